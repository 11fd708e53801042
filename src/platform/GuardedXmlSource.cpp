#include "GuardedXmlSource.h"

#include "GbkCodec.h"

#include <QRegularExpression>

#include <cstring>

namespace {

constexpr qint64 ChunkBytes = 256 * 1024;

QString sizeText(qint64 Bytes)
{
    if (Bytes >= 1024 * 1024 && Bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(Bytes / (1024 * 1024));
    return QStringLiteral("%1 bytes").arg(Bytes);
}

// The length of the GBK bytes that end in whole characters.
qsizetype wholeGbk(const QByteArray &Bytes)
{
    const qsizetype end = Bytes.size();
    qsizetype i = 0;
    while (i < end) {
        const uchar c = uchar(Bytes.at(i));
        if (c < 0x81 || c == 0xFF)
            ++i;
        else if (i + 1 < end)
            i += 2;
        else
            break;
    }
    return i;
}

// The length of the UTF-8 bytes that end in whole characters.
qsizetype wholeUtf8(const QByteArray &Bytes)
{
    qsizetype i = Bytes.size();
    int back = 0;
    while (i > 0 && back < 4 && (uchar(Bytes.at(i - 1)) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    if (i > 0) {
        const uchar lead = uchar(Bytes.at(i - 1));
        const int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (need > back)
            return i - 1;
    }
    return Bytes.size();
}

} // namespace

GuardedXmlSource::GuardedXmlSource(QIODevice &Source, Encoding Coding, const Limits &Limit, const QString &What)
    : m_source(Source), m_coding(Coding), m_limit(Limit), m_what(What)
{
}

bool GuardedXmlSource::openReadOnly()
{
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 GuardedXmlSource::bytesAvailable() const
{
    return (m_out.size() - m_outAt) + QIODevice::bytesAvailable();
}

qint64 GuardedXmlSource::readData(char *Data, qint64 MaxSize)
{
    while (m_outAt >= m_out.size()) {
        if (refused())
            return -1;
        if (m_sourceDone)
            return 0;
        if (!fill())
            return -1;
    }
    const qint64 n = std::min<qint64>(MaxSize, m_out.size() - m_outAt);
    memcpy(Data, m_out.constData() + m_outAt, size_t(n));
    m_outAt += n;
    return n;
}

bool GuardedXmlSource::refuse(const QString &Why, qint64 Limit)
{
    if (m_refusal.isEmpty() && Why.isEmpty())
        m_refusal = QStringLiteral("the %1 is refused: it holds a document type declaration (at byte %2), "
                                   "which none of these files has")
                        .arg(m_what)
                        .arg(m_offset);
    else if (m_refusal.isEmpty())
        m_refusal = QStringLiteral("the %1 is refused: %2 longer than %3 (at byte %4)")
                        .arg(m_what, Why, sizeText(Limit))
                        .arg(m_offset);
    setErrorString(m_refusal);
    m_out.clear();
    m_outAt = 0;
    return false;
}

bool GuardedXmlSource::fill()
{
    m_out.clear();
    m_outAt = 0;
    QByteArray bytes = m_source.read(ChunkBytes);
    if (bytes.isEmpty()) {
        m_sourceDone = true;
        bytes = std::exchange(m_carry, QByteArray());
        if (bytes.isEmpty())
            return true;
    } else if (!m_carry.isEmpty()) {
        bytes.prepend(std::exchange(m_carry, QByteArray()));
    }
    if (!m_started) {
        m_started = true;
        if (m_coding == Encoding::GbkUnlessUtf8 && bytes.startsWith("\xEF\xBB\xBF")) {
            m_utf8 = true;
            bytes.remove(0, 3);
        }
        if (m_coding != Encoding::AsIs) {
            // The declaration names the bytes' encoding; the text handed on is
            // UTF-8 already, so the declaration goes.
            static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
            const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(bytes.left(512)));
            if (m.hasMatch()) {
                static const QRegularExpression utf8(QStringLiteral("encoding\\s*=\\s*[\"']utf-?8[\"']"),
                                                     QRegularExpression::CaseInsensitiveOption);
                if (m_coding == Encoding::GbkUnlessUtf8 && utf8.match(m.captured(0)).hasMatch())
                    m_utf8 = true;
                bytes.remove(0, m.capturedEnd());
            }
        }
    }
    if (m_coding == Encoding::AsIs) {
        m_out = std::move(bytes);
    } else {
        // An incomplete character waits for the next chunk (at the end it
        // goes as it is, and decodes to a replacement character).
        const qsizetype whole = m_sourceDone ? bytes.size() : m_utf8 ? wholeUtf8(bytes) : wholeGbk(bytes);
        m_carry = bytes.mid(whole);
        bytes.truncate(whole);
        m_out = m_utf8 ? std::move(bytes) : GbkCodec::toUtf8(bytes.constData(), bytes.size());
    }
    if (!scan(m_out.constData(), m_out.size()))
        return false;
    return true;
}

bool GuardedXmlSource::scan(const char *P, qsizetype N)
{
    const char *const start = P;
    const char *const end = P + N;
    const auto at = [&](const char *Q) { return m_offset + (Q - start); };
    const auto markup = [&](qint64 Bytes) {
        m_run += Bytes;
        return m_run <= m_limit.Markup;
    };
    while (P < end) {
        switch (m_state) {
        case State::Text: {
            const char *lt = static_cast<const char *>(memchr(P, '<', size_t(end - P)));
            const qint64 n = (lt ? lt : end) - P;
            m_run += n;
            if (m_run > m_limit.Text) {
                m_offset = at(P + n);
                return refuse(QStringLiteral("a text between two tags is"), m_limit.Text);
            }
            if (!lt)
                return (m_offset = at(end)), true;
            P = lt + 1;
            m_state = State::Open;
            m_run = 1;
            break;
        }
        case State::Open:
            m_state = *P == '!' ? State::Bang : *P == '?' ? State::Instruction : State::Tag;
            if (m_state != State::Tag) {
                ++P;
                ++m_run;
            }
            break;
        case State::Bang:
            if (*P == '-') {
                m_state = State::BangDash;
            } else if (*P == '[') {
                m_state = State::CdataOpen;
                m_cdataMatched = 1;
            } else {
                m_offset = at(P);
                return refuse(QString(), 0);
            }
            ++P;
            ++m_run;
            break;
        case State::BangDash:
            // "<!-" not followed by "-" is no comment: the XML reader says so.
            m_state = *P == '-' ? State::Comment : State::Tag;
            if (m_state == State::Comment) {
                ++P;
                ++m_run;
            }
            break;
        case State::CdataOpen: {
            static const char open[] = "[CDATA[";
            if (*P != open[m_cdataMatched]) {
                m_offset = at(P);
                return refuse(QString(), 0);
            }
            ++P;
            ++m_run;
            if (++m_cdataMatched == 7)
                m_state = State::Cdata;
            break;
        }
        case State::Comment:
        case State::CommentDash:
        case State::CommentDashDash:
        case State::Cdata:
        case State::CdataBracket:
        case State::CdataBracketBracket:
        case State::Instruction:
        case State::InstructionQuestion: {
            const char c = *P++;
            switch (m_state) {
            case State::Comment: m_state = c == '-' ? State::CommentDash : State::Comment; break;
            case State::CommentDash: m_state = c == '-' ? State::CommentDashDash : State::Comment; break;
            case State::CommentDashDash:
                m_state = c == '>' ? State::Text : c == '-' ? State::CommentDashDash : State::Comment;
                break;
            case State::Cdata: m_state = c == ']' ? State::CdataBracket : State::Cdata; break;
            case State::CdataBracket: m_state = c == ']' ? State::CdataBracketBracket : State::Cdata; break;
            case State::CdataBracketBracket:
                m_state = c == '>' ? State::Text : c == ']' ? State::CdataBracketBracket : State::Cdata;
                break;
            case State::Instruction: m_state = c == '?' ? State::InstructionQuestion : State::Instruction; break;
            default: m_state = c == '>' ? State::Text : c == '?' ? State::InstructionQuestion : State::Instruction; break;
            }
            if (m_state == State::Text) {
                m_run = 0;
            } else if (!markup(1)) {
                m_offset = at(P);
                return refuse(QStringLiteral("a comment, instruction or CDATA section is"), m_limit.Markup);
            }
            break;
        }
        case State::Tag: {
            const char *q = P;
            while (q < end && *q != '>' && *q != '"' && *q != '\'')
                ++q;
            if (!markup((q - P) + (q < end ? 1 : 0))) {
                m_offset = at(q);
                return refuse(QStringLiteral("a tag with its attributes is"), m_limit.Markup);
            }
            if (q == end)
                return (m_offset = at(end)), true;
            if (*q == '>') {
                m_state = State::Text;
                m_run = 0;
            } else {
                m_state = State::Quoted;
                m_quote = *q;
                m_value = 0;
            }
            P = q + 1;
            break;
        }
        case State::Quoted: {
            const char *q = static_cast<const char *>(memchr(P, m_quote, size_t(end - P)));
            const qint64 n = (q ? q : end) - P;
            m_value += n;
            if (m_value > m_limit.Attribute) {
                m_offset = at(P + n);
                return refuse(QStringLiteral("an attribute value is"), m_limit.Attribute);
            }
            if (!markup(n + (q ? 1 : 0))) {
                m_offset = at(P + n);
                return refuse(QStringLiteral("a tag with its attributes is"), m_limit.Markup);
            }
            if (!q)
                return (m_offset = at(end)), true;
            m_state = State::Tag;
            P = q + 1;
            break;
        }
        }
    }
    m_offset = at(end);
    return true;
}
