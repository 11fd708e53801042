#include "XmlText.h"

#include "GbkCodec.h"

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

