#include "Pinyin.h"

#include "GbkCodec.h"
#include "PinyinTable.h"

namespace {

// One-byte characters that stand for themselves: punctuation, digits, letters
// (not the blank, ' , / ; = \ _ ` nor { | } ~).
bool isPlainByte(quint8 b)
{
    return (b >= 0x21 && b <= 0x26) || (b >= 0x28 && b <= 0x2B) || (b >= 0x2D && b <= 0x2E)
           || (b >= 0x30 && b <= 0x3A) || b == 0x3C || (b >= 0x3E && b <= 0x5B) || (b >= 0x5D && b <= 0x5E)
           || (b >= 0x61 && b <= 0x7A);
}

// Row A2: the numbers of the numbered symbols.
QString numberedSymbol(quint8 trail)
{
    struct Range { quint8 first, last; };
    static const Range ranges[] = {{0xA1, 0xAA}, {0xB1, 0xC4}, {0xC5, 0xD8}, {0xD9, 0xE2}, {0xE5, 0xEE}, {0xF1, 0xFC}};
    for (const Range &r : ranges) {
        if (trail >= r.first && trail <= r.last)
            return QString::number(trail - r.first + 1);
    }
    return QString();
}

// Row A3: the full-width parentheses, digits, letters and square brackets.
QString fullWidthAscii(quint8 trail)
{
    const bool has = trail == 0xA8 || trail == 0xA9 || (trail >= 0xB0 && trail <= 0xB9)
                     || (trail >= 0xC1 && trail <= 0xDB) || trail == 0xDD || (trail >= 0xE1 && trail <= 0xFA);
    return has ? QString(QChar(char16_t(trail - 0x80))) : QString();
}

// Row A6: the Greek letters, capitals and small ones, in alphabet order.
QString greekLetter(quint8 trail)
{
    static const char *const names[24] = {"a", "b", "g", "d", "e", "z", "e", "th", "i", "k", "l", "m",
                                          "n", "x", "o", "p", "r", "s", "t", "u", "ph", "kh", "ps", "o"};
    if (trail >= 0xA1 && trail <= 0xB8)
        return QString::fromLatin1(names[trail - 0xA1]);
    if (trail >= 0xC1 && trail <= 0xD8)
        return QString::fromLatin1(names[trail - 0xC1]);
    return QString();
}

} // namespace

bool IsLeadByte(quint8 Byte)
{
    return Byte > 128;
}

QString GbkCharToPinyin(const char *Bytes, int Length)
{
    if (Length <= 0 || !Bytes)
        return QString();
    const quint8 lead = quint8(Bytes[0]);
    const quint8 trail = Length >= 2 ? quint8(Bytes[1]) : 0;
    if (Length < 2 || lead < 0x81 || trail < 0x40)
        return isPlainByte(lead) ? QString(QChar(char16_t(lead))) : QString();
    switch (lead) {
    case 0xA2:
        return trail > 0xA0 ? numberedSymbol(trail) : QString();
    case 0xA3:
        return fullWidthAscii(trail);
    case 0xA6:
        return greekLetter(trail);
    default:
        // Codes outside the table (lead or trail 0xFF) have no syllable.
        return QString::fromLatin1(PinyinTable::Syllable(PinyinTable::Entry(lead, trail)));
    }
}

QString GbkCharInitial(const char *Bytes, int Length)
{
    return GbkCharToPinyin(Bytes, Length).left(1);
}

QString PinyinInitials(const QByteArray &Gbk)
{
    QString out;
    const qsizetype n = Gbk.size();
    for (qsizetype i = 0; i < n;) {
        const int length = IsLeadByte(quint8(Gbk[i])) && i + 1 < n ? 2 : 1;
        out += GbkCharInitial(Gbk.constData() + i, length);
        i += length;
    }
    return out;
}

QString PinyinInitials(const QString &Text)
{
    // Character by character, so that a character without a GBK form adds
    // nothing instead of the converter's "?".
    QByteArray gbk;
    gbk.reserve(Text.size() * 2);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        qsizetype len = 1;
        if (Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())
            len = 2;
        bool ok = false;
        const QByteArray bytes = GbkCodec::fromUnicode(Text.mid(i, len), &ok);
        if (ok)
            gbk += bytes;
        i += len - 1;
    }
    return PinyinInitials(gbk);
}
