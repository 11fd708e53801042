/*
 * Converts between the stored text of a workbook and its byte form, holding one checked byte
 * image. The text is trimmed, must carry the prefix and must decode as strict base 64. Bytes are
 * kept only once WorkbookCodec decodes them into a scratch workbook.
 */
#include "WorkbookTextForm.h"

#include "Workbook.h"
#include "WorkbookCodec.h"

bool WorkbookTextForm::SetText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(prefix())) {
        m_error = QStringLiteral("not a workbook text");
        return false;
    }
    const QByteArray base64 = trimmed.mid(prefix().size()).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        m_error = QStringLiteral("workbook text damaged (not base 64)");
        return false;
    }
    return LoadBytes(*decoded);
}

QByteArray WorkbookTextForm::GetBytes() const
{
    return m_bytes;
}

bool WorkbookTextForm::LoadBytes(const QByteArray &bytes)
{
    Workbook probe;
    // The throwaway workbook only tests the bytes. On failure m_bytes keeps the previous image and
    // m_error holds the codec's message.
    if (WorkbookCodec::decode(bytes, probe, &m_error) != WorkbookCodec::Ok)
        return false;
    m_bytes = bytes;
    m_error.clear();
    return true;
}

QString WorkbookTextForm::GetText() const
{
    if (m_bytes.isEmpty())
        return QString();
    return prefix() + QString::fromLatin1(m_bytes.toBase64());
}
