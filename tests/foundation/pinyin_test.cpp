/*
 * Tests the GBK-to-pinyin conversion and its table. GbkCharToPinyin reads one character, of one or
 * two GBK bytes, from a pointer and a length. A two-byte code is looked up in PinyinTable (lead
 * 0x81–0xFE, trail 0x40–0xFE) as a syllable number, and 0 or an out-of-range number gives an empty
 * text. Some symbol rows read as digits, Latin letters or Latin spellings of Greek letters.
 * PinyinInitials walks a whole text, given as a QString or as GBK bytes, and keeps the first
 * letter of each character's reading.
 */
#include "Pinyin.h"
#include "PinyinTable.h"

#include <gtest/gtest.h>

namespace {

// Packs the listed byte values into a buffer and reads the first character from it.
QString py(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return GbkCharToPinyin(b.constData(), int(b.size()));
}

} // namespace

TEST(Pinyin, TellingRowsOfTheTable)
{
    // Covers common and rare characters, readings of several syllables, the ideographic zero, and
    // codes with no reading.
    struct Case { int lead, trail; const char *pinyin; } cases[] = {
        {0xB0, 0xA1, "a"},      // 啊
        {0xB1, 0xA3, "bao"},    // 保
        {0xD6, 0xD0, "zhong"},  // 中
        {0x81, 0x40, "yu"},     // 丂
        {0xF7, 0xFE, "zha"},    // 齄
        {0xB9, 0xFA, "guo"},    // 国
        {0xC2, 0xC0, "lv"},     // 吕
        {0x83, 0xC4, "baike"},  // 兡
        {0x83, 0xC5, "gongli"}, // 兣
        {0x86, 0xED, "jialun"}, // 嗧
        {0xA9, 0x96, "ling"},   // 〇
        {0xA1, 0xA1, ""},       // the ideographic space
        {0xFE, 0x50, ""},       // lead FE has none
        {0xFE, 0xA0, ""},
        {0xB0, 0x7F, ""},       // never a character
        {0xB0, 0xFF, ""},       // outside the table
        {0xFF, 0xA1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(py({c.lead, c.trail}), QString::fromLatin1(c.pinyin)) << std::hex << c.lead << " " << c.trail;
    // Syllable numbers run from 1 to SyllableCount; 0 and anything past the end give an empty
    // text.
    EXPECT_STREQ(PinyinTable::Syllable(1), "a");
    EXPECT_STREQ(PinyinTable::Syllable(0), "");
    EXPECT_STREQ(PinyinTable::Syllable(PinyinTable::SyllableCount + 1), "");
    EXPECT_STREQ(PinyinTable::Syllable(PinyinTable::SyllableCount), "zuo");
    // Lead byte FE holds no syllable for any trail.
    for (int t = 0x40; t <= 0xFE; ++t)
        EXPECT_EQ(PinyinTable::Entry(0xFE, quint8(t)), 0) << t;
    int withSyllable = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            withSyllable += PinyinTable::Entry(quint8(lead), quint8(trail)) != 0;
    // A range, not an exact count, of two-byte codes that have a reading.
    EXPECT_GT(withSyllable, 20800);
    EXPECT_LT(withSyllable, 21100);
}

TEST(Pinyin, OneByteWhitelist)
{
    for (int b = 0; b < 256; ++b) {
        // The one-byte characters that read as themselves are printable ASCII except the blank,
        // apostrophe, comma, slash, semicolon, equals sign, backslash, underscore, backtick and
        // everything from the left brace up. Every control byte and every high byte gives nothing.
        const bool plain = (b >= 0x21 && b <= 0x26) || (b >= 0x28 && b <= 0x2B) || (b >= 0x2D && b <= 0x2E)
                           || (b >= 0x30 && b <= 0x3A) || b == 0x3C || (b >= 0x3E && b <= 0x5B)
                           || (b >= 0x5D && b <= 0x5E) || (b >= 0x61 && b <= 0x7A);
        const QString expected = plain ? QString(QChar(char16_t(b))) : QString();
        EXPECT_EQ(py({b}), expected) << b;
        // A lead byte with a trail below 0x40 is read as a one-byte character too.
        if (b >= 0x81) {
            EXPECT_EQ(py({b, 0x31}), QString()) << b;
        }
    }
    EXPECT_EQ(py({0x41, 0x31}), QStringLiteral("A")); // first byte below 0x81
    // A length of 0 reads nothing.
    EXPECT_EQ(GbkCharToPinyin("x", 0), QString());
}

TEST(Pinyin, SymbolRows)
{
    // A2 holds numbered symbols that read as their number, with unused codes between the runs. A3
    // gives ASCII only for parentheses, digits, letters and square brackets. A6 gives both cases
    // of Greek letters a Latin spelling.
    struct Case { int lead, trail; const char *pinyin; } cases[] = {
        // A2: numbered symbols.
        {0xA2, 0xA0, ""}, {0xA2, 0xA1, "1"}, {0xA2, 0xAA, "10"}, {0xA2, 0xAB, ""}, {0xA2, 0xB0, ""},
        {0xA2, 0xB1, "1"}, {0xA2, 0xC4, "20"}, {0xA2, 0xC5, "1"}, {0xA2, 0xD8, "20"}, {0xA2, 0xD9, "1"},
        {0xA2, 0xE2, "10"}, {0xA2, 0xE3, ""}, {0xA2, 0xE4, ""}, {0xA2, 0xE5, "1"}, {0xA2, 0xEE, "10"},
        {0xA2, 0xEF, ""}, {0xA2, 0xF0, ""}, {0xA2, 0xF1, "1"}, {0xA2, 0xFC, "12"}, {0xA2, 0xFD, ""},
        {0xA2, 0xFE, ""}, {0xA2, 0x50, ""},
        // A3: full-width parentheses, digits, letters, square brackets.
        {0xA3, 0xA8, "("}, {0xA3, 0xA9, ")"}, {0xA3, 0xAA, ""}, {0xA3, 0xAF, ""}, {0xA3, 0xB0, "0"},
        {0xA3, 0xB9, "9"}, {0xA3, 0xBA, ""}, {0xA3, 0xC0, ""}, {0xA3, 0xC1, "A"}, {0xA3, 0xDA, "Z"},
        {0xA3, 0xDB, "["}, {0xA3, 0xDC, ""}, {0xA3, 0xDD, "]"}, {0xA3, 0xE0, ""}, {0xA3, 0xE1, "a"},
        {0xA3, 0xFA, "z"}, {0xA3, 0xFB, ""}, {0xA3, 0xA1, ""}, {0xA3, 0xAE, ""},
        // A6: Greek.
        {0xA6, 0xA1, "a"}, {0xA6, 0xA8, "th"}, {0xA6, 0xB5, "ph"}, {0xA6, 0xB6, "kh"}, {0xA6, 0xB7, "ps"},
        {0xA6, 0xB8, "o"}, {0xA6, 0xB9, ""}, {0xA6, 0xC0, ""}, {0xA6, 0xC1, "a"}, {0xA6, 0xC8, "th"},
        {0xA6, 0xD8, "o"}, {0xA6, 0xD9, ""}, {0xA6, 0xA0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(py({c.lead, c.trail}), QString::fromLatin1(c.pinyin)) << std::hex << c.lead << " " << c.trail;
}

TEST(Pinyin, InitialsOfWholeTexts)
{
    // Each character adds the first letter of its reading, and ASCII letters and digits keep their
    // case. A symbol whose reading has several letters adds only its first character, so ⑩ gives 1
    // and θ gives t.
    struct Case { const char *utf8; const char *initials; } cases[] = {
        {"\xE4\xB8\xAD\xE5\x9B\xBD", "zg"},                                  // 中国
        {"\xE4\xBA\xBA" "A1", "rA1"},                                        // 人A1
        {" a,b_c ", "abc"},                                                  // blanks, commas, underscores vanish
        {"\xEF\xBC\xA1", "A"},                                               // full-width A
        {"\xCE\xB1\xCE\xB8", "at"},                                          // α θ
        {"\xE2\x91\xA0\xE2\x91\xA9", "11"},                                  // ① ⑩
        {"\xE4\xBA\xBA\xE5\x8A\x9B\xE8\xB5\x84\xE6\xBA\x90\xE5\x92\x8C\xE7\xA4\xBE\xE4\xBC\x9A\xE4\xBF\x9D\xE9\x9A\x9C", "rlzyhshbz"}, // 人力资源和社会保障
        {"\xE7\xBB\x9F\xE8\xAE\xA1\xE6\x8A\xA5\xE8\xA1\xA8", "tjbb"},        // 统计报表
        {"\xE5\x8C\x97\xE4\xBA\xAC\xE5\xB8\x82", "bjs"},                     // 北京市
        {"\xE7\x94\xB7", "n"}, {"\xE5\xA5\xB3", "n"},                        // 男 女
        {"\xE5\xB7\xB2\xE5\xA9\x9A", "yh"},                                  // 已婚
        {"\xE9\x95\xBF\xE5\xBA\xA6\xE5\x9C\xB0\xE5\x8C\xBA", "cddq"},              // 长度地区: the common readings
        {"\xE3\x80\x82\xEF\xBC\x8C", ""},                                    // 。，
        {"\xF0\x9F\x98\x80" "x", "x"},                                       // no GBK form: nothing
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PinyinInitials(QString::fromUtf8(c.utf8)), QString::fromLatin1(c.initials)) << c.utf8;

    // Byte forms: a cut character at the end adds nothing; a lead byte
    // takes the next byte with it even when that is no trail byte.
    EXPECT_EQ(PinyinInitials(QByteArray("\xD6\xD0\xB9")), QStringLiteral("z"));
    // A lone lead byte at the end is dropped.
    EXPECT_EQ(PinyinInitials(QByteArray("a\xD6")), QStringLiteral("a"));
    // D6 takes the 1 with it, so only b is read.
    EXPECT_EQ(PinyinInitials(QByteArray("\xD6" "1b")), QStringLiteral("b"));
    EXPECT_EQ(PinyinInitials(QByteArray("\x80" "c")), QStringLiteral("c")); // 128 is no lead byte
    // Lead bytes start at 0x81.
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_FALSE(IsLeadByte(0x80));
    // GbkCharInitial gives only the initial of one character, and nothing for a code without a
    // reading.
    EXPECT_EQ(GbkCharInitial("\xD6\xD0", 2), QStringLiteral("z"));
    EXPECT_EQ(GbkCharInitial("\xA1\xA1", 2), QString());
}
