#include "XmlText.h"

#include "GbkCodec.h"

#include <cstring>

namespace {

// Whether the single character C has a GBK form: asked of the codec once per
// character, then read from two bit tables.
bool gbkHolds(char16_t C)
{
    static quint64 known[65536 / 64];
    static quint64 holds[65536 / 64];
    const quint64 bit = quint64(1) << (C % 64);
    if (!(known[C / 64] & bit)) {
        if (GbkCodec::canEncode(QString(QChar(C))))
            holds[C / 64] |= bit;
        known[C / 64] |= bit;
    }
    return holds[C / 64] & bit;
}

bool plain(char16_t C)
{
    if (C < 0x80)
        return C >= 0x20 && C != u'&' && C != u'<' && C != u'>' && C != u'"';
    return !QChar::isSurrogate(C) && gbkHolds(C);
}

QString reference(char32_t Code)
{
    return QStringLiteral("&#x") + QString::number(quint32(Code), 16).toUpper() + u';';
}

} // namespace

QString XmlAttributeText(const QString &Value)
{
    // Most values need nothing: they are handed back as they are.
    qsizetype first = 0;
    const qsizetype size = Value.size();
    const QChar *data = Value.constData();
    while (first < size && plain(data[first].unicode()))
        ++first;
    if (first == size)
        return Value;
    QString out;
    out.reserve(Value.size() + 8);
    const qsizetype n = Value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Value.at(i).unicode();
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        case u'\r': out += QLatin1String("&#13;"); continue;
        case u'\n': out += QLatin1String("&#10;"); continue;
        case u'\t': out += QLatin1String("&#9;"); continue;
        default: break;
        }
        if (c < 0x80) {
            out += QChar(c); // other control characters go as they are
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(Value.at(i + 1).unicode())) {
            out += reference(QChar::surrogateToUcs4(c, Value.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            out += QChar(QChar::ReplacementCharacter); // a lone half: no character at all
        } else if (gbkHolds(c)) {
            out += QChar(c);
        } else {
            out += reference(c);
        }
    }
    return out;
}

namespace {

char *writeReference(char *W, char32_t Code)
{
    char hex[8];
    int n = 0;
    do {
        hex[n++] = "0123456789ABCDEF"[Code & 0xF];
        Code >>= 4;
    } while (Code != 0);
    memcpy(W, "&#x", 3);
    W += 3;
    while (n > 0)
        *W++ = hex[--n];
    *W++ = ';';
    return W;
}

char *writeText(char *W, const char *Text, size_t N)
{
    memcpy(W, Text, N);
    return W + N;
}

bool continuation(uchar C)
{
    return (C & 0xC0) == 0x80;
}

} // namespace

void AppendXmlAttributeGbk(QByteArray &Out, const char *Utf8, qsizetype Size)
{
    const qsizetype start = Out.size();
    // No input byte gives more than six output bytes ("&quot;"; a character
    // of two to four bytes at most "&#x10FFFF;"): room is made once.
    Out.resize(start + 6 * Size);
    char *const begin = Out.data();
    char *w = begin + start;
    const quint16 *gbk = GbkCodec::encodeTable();
    const uchar *p = reinterpret_cast<const uchar *>(Utf8);
    const uchar *const end = p + Size;
    // As the text's decoder does, a byte-order mark at the start is dropped.
    if (Size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            switch (c) {
            case '&': w = writeText(w, "&amp;", 5); break;
            case '<': w = writeText(w, "&lt;", 4); break;
            case '>': w = writeText(w, "&gt;", 4); break;
            case '"': w = writeText(w, "&quot;", 6); break;
            case '\r': w = writeText(w, "&#13;", 5); break;
            case '\n': w = writeText(w, "&#10;", 5); break;
            case '\t': w = writeText(w, "&#9;", 4); break;
            default: *w++ = char(c); break; // other control characters go as they are
            }
            ++p;
            continue;
        }
        // Well-formed UTF-8 only; anything else takes the way through a text,
        // which replaces it as the text's decoder does.
        char32_t code = 0;
        int length = 0;
        if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && continuation(p[1])) {
            code = char32_t(c & 0x1F) << 6 | (p[1] & 0x3F);
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF && end - p >= 3 && continuation(p[1]) && continuation(p[2])
                   && (c != 0xE0 || p[1] >= 0xA0) && (c != 0xED || p[1] < 0xA0)) {
            code = char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            length = 3;
        } else if (c >= 0xF0 && c <= 0xF4 && end - p >= 4 && continuation(p[1]) && continuation(p[2])
                   && continuation(p[3]) && (c != 0xF0 || p[1] >= 0x90) && (c != 0xF4 || p[1] < 0x90)) {
            code = char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6
                   | (p[3] & 0x3F);
            length = 4;
        } else {
            Out.truncate(start);
            Out += GbkCodec::fromUnicode(XmlAttributeText(QString::fromUtf8(Utf8, Size)));
            return;
        }
        p += length;
        const quint16 g = code < 0x10000 ? gbk[code] : 0;
        if (g == 0) {
            w = writeReference(w, code);
        } else if (g > 0xFF) {
            *w++ = char(g >> 8);
            *w++ = char(g & 0xFF);
        } else {
            *w++ = char(g);
        }
    }
    Out.truncate(w - begin);
}

bool Utf8TrimsEmpty(const char *Utf8, qsizetype Size)
{
    // The bytes of a longer character are all above 0x20; the byte-order
    // mark that the decoding drops is skipped.
    qsizetype i = Size >= 3 && memcmp(Utf8, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (i < Size && uchar(Utf8[i]) <= 0x20)
        ++i;
    return i == Size;
}
