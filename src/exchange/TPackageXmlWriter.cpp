/*
 * Gathers GBK lines in m_pending and writes them out in blocks of about 64 KiB, either into a
 * packed file entry or into the checked save file. Open must come first. Commit flushes what
 * remains, then closes the entry or puts the file in place.
 */
#include "TPackageXmlWriter.h"

#include "GbkCodec.h"

namespace {
constexpr qsizetype BlockBytes = 64 * 1024;
}

bool TPackageXmlWriter::Open()
{
    m_pending.reserve(BlockBytes + 4096);
    if (m_packed) {
        m_packedFile = m_packed->Open(m_packedName);
        return true;
    }
    return m_file.open();
}

bool TPackageXmlWriter::WriteLine(const QString &Line)
{
    bool ok = true;
    m_pending += GbkCodec::fromUnicode(Line, &ok);
    if (!ok) {
        m_error = QStringLiteral("a character without a GBK form reached the file");
        return false;
    }
    m_pending += "\r\n";
    // Writes only once the block reaches 64 KiB, so most lines just append.
    return m_pending.size() < BlockBytes || flush();
}

bool TPackageXmlWriter::WriteGbkLine(const QByteArray &Line)
{
    m_pending += Line;
    m_pending += "\r\n";
    return m_pending.size() < BlockBytes || flush();
}

bool TPackageXmlWriter::flush()
{
    if (m_pending.isEmpty())
        return true;
    if (m_packedFile) {
        // The packed writer's Write reports nothing here, so this path gives true.
        m_packed->Write(m_packedFile, m_pending.constData(), m_pending.size());
        m_pending.resize(0);
        return true;
    }
    const bool ok = m_file.write(m_pending);
    m_pending.resize(0); // keeps its block for the next lines
    return ok;
}

bool TPackageXmlWriter::Commit()
{
    if (!flush())
        return false;
    if (m_packedFile) {
        m_packed->Close(m_packedFile);
        return true;
    }
    return m_file.commit();
}
