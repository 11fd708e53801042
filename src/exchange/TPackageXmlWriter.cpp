#include "TPackageXmlWriter.h"

#include "GbkCodec.h"

namespace {
constexpr qsizetype BlockChars = 64 * 1024;
}

bool TPackageXmlWriter::Open()
{
    m_pending.reserve(BlockChars + 4096);
    return m_file.open();
}

bool TPackageXmlWriter::WriteLine(const QString &Line)
{
    m_pending += Line;
    m_pending += QLatin1String("\r\n");
    return m_pending.size() < BlockChars || flush();
}

bool TPackageXmlWriter::flush()
{
    if (m_pending.isEmpty())
        return true;
    bool ok = true;
    const QByteArray bytes = GbkCodec::fromUnicode(m_pending, &ok);
    m_pending.resize(0); // keeps its block for the next lines
    if (!ok) {
        m_error = QStringLiteral("a character without a GBK form reached the file");
        return false;
    }
    return m_file.write(bytes);
}

bool TPackageXmlWriter::Commit()
{
    return flush() && m_file.commit();
}
