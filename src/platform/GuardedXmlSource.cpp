/*
 * Acts as a QIODevice between a source device and a QXmlStreamReader: it reads the source in 256
 * KB chunks, converts GBK to UTF-8 or passes UTF-8 through, and puts its own Declaration in front
 * of the first chunk. readData calls fill each time the converted output is used up. On the first
 * chunk, fill runs start, which rejects wide encodings, removes the file's own declaration and
 * chooses GBK or UTF-8. Every chunk then passes through scan, a byte state machine whose state
 * (m_state, m_run, m_value, m_depth) carries across chunk boundaries and which refuses over-long
 * text, tags, values, markup and nesting. A refusal keeps the first reason, sets errorString and
 * empties the output; from then on readData returns -1.
 */
#include "GuardedXmlSource.h"

#include "GbkCodec.h"

#include <QRegularExpression>

#include <cstring>

namespace {

// When the input is GBK, 256 KB of it can grow to as much as 384 KB of UTF-8, since each two-byte
// character becomes three bytes.
constexpr qint64 ChunkBytes = 256 * 1024;

// For example, 16777216 gives "16 MB", 1572864 gives "1572864 bytes" because it is not whole
// megabytes, and 1000 gives "1000 bytes".
QString sizeText(qint64 Bytes)
{
    if (Bytes >= 1024 * 1024 && Bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(Bytes / (1024 * 1024));
    return QStringLiteral("%1 bytes").arg(Bytes);
}

// The length of the GBK bytes that end in whole characters.
qsizetype wholeGbk(const QByteArray &Bytes)
{
    // The walk starts from the front because a trail byte can look like a lead; for example, "41
    // B0" returns 1 and B0 waits as carry.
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
    // Steps back over at most four continuation bytes, then asks the lead how many it needs; for
    // example, an ending "E4 B8" gives back = 1 against a need of 2, so the cut falls before E4.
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
    // Either the last character is complete or it is ASCII, so every byte goes.
    return Bytes.size();
}

} // namespace

GuardedXmlSource::GuardedXmlSource(QIODevice &Source, Encoding Coding, const Limits &Limit, const QString &What)
    : m_source(Source), m_coding(Coding), m_limit(Limit), m_what(What)
{
}

bool GuardedXmlSource::openReadOnly()
{
    // Unbuffered means QIODevice keeps no buffer of its own, so the pending bytes are only those
    // in m_out and readData sees every read.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 GuardedXmlSource::bytesAvailable() const
{
    return (m_out.size() - m_outAt) + QIODevice::bytesAvailable();
}

qint64 GuardedXmlSource::readData(char *Data, qint64 MaxSize)
{
    // This loops because a fill can leave m_out empty, for instance when a chunk is entirely
    // carry. The refusal is checked first, so every read after a refusal fails.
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

// An empty Why stands for a document type declaration. Only the first reason is kept, and the
// offset is the one the caller set before calling.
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

// Like refuse, but takes the caller's finished message; scan uses it for nesting and attribute
// counts, start for a foreign encoding.
bool GuardedXmlSource::refuseText(const QString &Text)
{
    if (m_refusal.isEmpty())
        m_refusal = Text;
    setErrorString(m_refusal);
    m_out.clear();
    m_outAt = 0;
    return false;
}

bool GuardedXmlSource::fill()
{
    // This is captured before start sets m_started, so only the first chunk's output receives the
    // Declaration.
    const bool first = !m_started;
    m_out.clear();
    m_outAt = 0;
    QByteArray bytes = m_source.read(ChunkBytes);
    // An empty read is taken as the end of the source; the carried incomplete character is then
    // sent on by itself.
    if (bytes.isEmpty()) {
        m_sourceDone = true;
        bytes = std::exchange(m_carry, QByteArray());
        if (bytes.isEmpty())
            return true;
    } else if (!m_carry.isEmpty()) {
        bytes.prepend(std::exchange(m_carry, QByteArray()));
    }
    // start may read further bytes and remove a byte-order mark and the declaration from this
    // first chunk.
    if (!m_started) {
        m_started = true;
        if (!start(bytes))
            return false;
    }
    // An incomplete character waits for the next chunk (at the end it goes
    // as it is, and decodes to a replacement character).
    const qsizetype whole = m_sourceDone ? bytes.size() : m_utf8 ? wholeUtf8(bytes) : wholeGbk(bytes);
    m_carry = bytes.mid(whole);
    bytes.truncate(whole);
    m_out = m_utf8 ? std::move(bytes) : GbkCodec::toUtf8(bytes.constData(), bytes.size());
    // The output is scanned before the Declaration is prepended, so offsets and limits count only
    // the source's bytes after conversion (with its own mark and declaration removed). Markup
    // bytes are the same ASCII in either encoding.
    if (!scan(m_out.constData(), m_out.size()))
        return false;
    if (first)
        m_out.prepend(Declaration);
    return true;
}

bool GuardedXmlSource::start(QByteArray &Bytes)
{
    // Enough for a byte-order mark and an ordinary declaration.
    while (Bytes.size() < 512) {
        // Tops the chunk up to 512 bytes, so a short first read still shows the whole byte-order
        // mark and declaration.
        const QByteArray more = m_source.read(512 - Bytes.size());
        if (more.isEmpty())
            break;
        Bytes.append(more);
    }
    const auto begins = [&Bytes](const char *Prefix, qsizetype N) {
        return Bytes.size() >= N && memcmp(Bytes.constData(), Prefix, size_t(N)) == 0;
    };
    const QString allowed = m_coding == Encoding::Gbk ? QStringLiteral("GBK")
        : m_coding == Encoding::Utf8                  ? QStringLiteral("UTF-8")
                                                      : QStringLiteral("GBK或UTF-8");
    const auto foreign = [&](const QString &Found) {
        return refuseText(QStringLiteral("文件是%1编码, 这种文件只用%2编码, 拒绝读取").arg(Found, allowed));
    };
    // Byte-order marks: the four-byte ones first, as "FF FE" begins both.
    if (begins("\x00\x00\xFE\xFF", 4))
        return foreign(QStringLiteral("UTF-32BE(按字节顺序标记)"));
    if (begins("\xFF\xFE\x00\x00", 4))
        return foreign(QStringLiteral("UTF-32LE(按字节顺序标记)"));
    if (begins("\xFE\xFF", 2))
        return foreign(QStringLiteral("UTF-16BE(按字节顺序标记)"));
    if (begins("\xFF\xFE", 2))
        return foreign(QStringLiteral("UTF-16LE(按字节顺序标记)"));
    bool bom = false;
    // A UTF-8 mark is refused only in GBK-only mode; otherwise it is removed, because the
    // handed-on text carries its own declaration.
    if (begins("\xEF\xBB\xBF", 3)) {
        if (m_coding == Encoding::Gbk)
            return foreign(QStringLiteral("UTF-8(按字节顺序标记)"));
        bom = true;
        Bytes.remove(0, 3);
    }
    // Without a mark, a zero byte among the first four is a character of a
    // wider encoding (no XML document holds the character 0): the XML
    // reader would take it for UTF-16 or UTF-32 by the same pattern.
    const qsizetype head = std::min<qsizetype>(Bytes.size(), 4);
    // Example: "3C 00 3F 00" fails the first three tests and has zero(1), so it is reported as
    // UTF-16LE. Positions past a short head count as zero, so a two-byte "3C 00" reads as
    // UTF-32LE.
    if (memchr(Bytes.constData(), 0, size_t(head))) {
        const auto zero = [&Bytes, head](int I) { return I >= head || Bytes.at(I) == 0; };
        const QString found = zero(1) && zero(2) && zero(3) ? QStringLiteral("UTF-32LE")
            : zero(0) && zero(1) && zero(2)                 ? QStringLiteral("UTF-32BE")
            : zero(0)                                       ? QStringLiteral("UTF-16BE")
            : zero(1)                                       ? QStringLiteral("UTF-16LE")
                                                            : QStringLiteral("双字节或四字节");
        return foreign(found + QStringLiteral("(没有字节顺序标记, 按开头的字节)"));
    }
    // The declaration names the bytes' encoding; what is handed on is UTF-8
    // with a declaration of its own, so the file's goes.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    static const QRegularExpression named(QStringLiteral("\\sencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    // Latin-1 maps each byte to one character, so capturedEnd is also a byte count for remove. The
    // declaration must open the text, optionally after whitespace.
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(Bytes.left(512)));
    QString declared;
    if (m.hasMatch()) {
        // A declaration without an encoding gives an empty name, which is treated like no
        // declaration at all.
        declared = named.match(m.captured(0)).captured(1).toUpper();
        Bytes.remove(0, m.capturedEnd());
    }
    const bool utf8 = declared == QLatin1String("UTF-8") || declared == QLatin1String("UTF8");
    const bool gbk = declared == QLatin1String("GB2312") || declared == QLatin1String("GBK")
        || declared == QLatin1String("GB18030");
    // Gbk mode ignores the declared name entirely. GbkUnlessUtf8 chooses UTF-8 when there is a
    // mark or a UTF-8 name, and GBK when there is no name or a GB name. Utf8 mode refuses any
    // other declared name but accepts the mark.
    switch (m_coding) {
    case Encoding::Gbk:
        break;
    case Encoding::GbkUnlessUtf8:
        if (!bom && !declared.isEmpty() && !utf8 && !gbk)
            return foreign(QStringLiteral("%1(按声明)").arg(declared.left(40)));
        m_utf8 = bom || utf8;
        break;
    case Encoding::Utf8:
        if (!declared.isEmpty() && !utf8)
            return foreign(QStringLiteral("%1(按声明)").arg(declared.left(40)));
        m_utf8 = true;
        break;
    }
    return true;
}

bool GuardedXmlSource::scan(const char *P, qsizetype N)
{
    const char *const start = P;
    const char *const end = P + N;
    // Turns a pointer within this chunk into a position in the whole scanned stream.
    const auto at = [&](const char *Q) { return m_offset + (Q - start); };
    // m_run counts the bytes of the current markup from its '<', across chunks, against the Markup
    // limit.
    const auto markup = [&](qint64 Bytes) {
        m_run += Bytes;
        return m_run <= m_limit.Markup;
    };
    while (P < end) {
        switch (m_state) {
        case State::Text: {
            const char *lt = static_cast<const char *>(memchr(P, '<', size_t(end - P)));
            const qint64 n = (lt ? lt : end) - P;
            // In text, m_run counts the bytes since the last markup ended; a run exactly at the
            // limit passes.
            m_run += n;
            if (m_run > m_limit.Text) {
                m_offset = at(P + n);
                return refuse(QStringLiteral("a text between two tags is"), m_limit.Text);
            }
            if (!lt)
                return (m_offset = at(end)), true;
            P = lt + 1;
            m_state = State::Open;
            // One byte for the '<' just passed.
            m_run = 1;
            break;
        }
        case State::Open:
            // For a tag, P is not advanced, so the Tag state reads this character again and counts
            // it there.
            m_state = *P == '!' ? State::Bang : *P == '?' ? State::Instruction : State::Tag;
            if (m_state != State::Tag) {
                ++P;
                ++m_run;
            }
            m_endTag = *P == '/';
            m_slash = false;
            m_attributes = 0;
            break;
        // "<!" followed by anything other than '-' or '[' (DOCTYPE, for one) is refused as a
        // document type declaration.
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
            // Matching starts at 1 because '[' has already been seen; seven matched characters
            // make "[CDATA[".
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
            // One byte at a time, these states watch for "-->", "]]>" and "?>"; an extra '-' or
            // ']' keeps the state one step from closing, so "--->" also ends a comment.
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
            // Closing markup resets the run; every byte inside counts against Markup.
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
            // A quote starts an attribute value, so a '>' inside quotes never ends the tag.
            while (q < end && *q != '>' && *q != '"' && *q != '\'')
                ++q;
            if (!markup((q - P) + (q < end ? 1 : 0))) {
                m_offset = at(q);
                return refuse(QStringLiteral("a tag with its attributes is"), m_limit.Markup);
            }
            // For example, in <ROW A="1"/> the Tag state resumes at "/>" after the value, and
            // q[-1] is '/'. When '>' follows a quote directly, m_slash keeps the false set at the
            // opening quote.
            if (q > P)
                m_slash = q[-1] == '/';
            if (q == end)
                return (m_offset = at(end)), true;
            if (*q == '>') {
                m_state = State::Text;
                m_run = 0;
                // An empty element is as deep as any (the reader opens it too), and opens nothing.
                if (m_endTag) {
                    m_depth = std::max(m_depth - 1, 0);
                } else if (m_depth + 1 > m_limit.Depth) {
                    m_offset = at(q);
                    return refuseText(QStringLiteral("元素嵌套超过%1层(第%2字节处), 这种文件只有几层, 拒绝读取")
                                          .arg(m_limit.Depth)
                                          .arg(m_offset));
                } else if (!m_slash) {
                    ++m_depth;
                }
            } else {
                // Every quoted value counts as one attribute against the Attributes limit.
                if (++m_attributes > m_limit.Attributes) {
                    m_offset = at(q);
                    return refuseText(QStringLiteral("一个元素的属性超过%1个(第%2字节处), 这种文件的元素没有这么多属性, 拒绝读取")
                                          .arg(m_limit.Attributes)
                                          .arg(m_offset));
                }
                m_slash = false;
                m_state = State::Quoted;
                m_quote = *q;
                // m_value counts this value alone against Attribute, across chunks, while the same
                // bytes also count toward Markup.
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
            // The value continues in the next chunk; m_quote and m_value carry over to it.
            if (!q)
                return (m_offset = at(end)), true;
            m_state = State::Tag;
            P = q + 1;
            break;
        }
        }
    }
    // Every path that leaves the loop ends here, with the offset moved past the whole chunk.
    m_offset = at(end);
    return true;
}
