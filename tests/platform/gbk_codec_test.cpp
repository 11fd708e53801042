#include "GbkCodec.h"
#include "XmlText.h"

#include <gtest/gtest.h>

TEST(GbkCodec, RoundTripsChineseAndAscii)
{
    const struct { const char *utf8; QByteArray gbk; } cases[] = {
        {"", QByteArray()},
        {"abc 123", QByteArray("abc 123")},
        {"\xE4\xB8\xAD\xE6\x96\x87", QByteArray("\xD6\xD0\xCE\xC4")},          // 中文
        {"\xE4\xBA\xBA\xE5\x91\x98" "A", QByteArray("\xC8\xCB\xD4\xB1" "A")},     // 人员A
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        bool ok = false;
        EXPECT_EQ(GbkCodec::fromUnicode(text, &ok), c.gbk) << c.utf8;
        EXPECT_TRUE(ok);
        EXPECT_EQ(GbkCodec::toUnicode(c.gbk), text) << c.utf8;
    }
}

TEST(GbkCodec, UnrepresentableAndInvalidInputNeverFails)
{
    bool ok = true;
    // U+1F600 (outside the BMP) and U+0E01 (Thai) have no GBK form.
    const QString text = QString::fromUtf8("a\xF0\x9F\x98\x80" "b\xE0\xB8\x81" "c");
    EXPECT_EQ(GbkCodec::fromUnicode(text, &ok), QByteArray("a?b?c"));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(GbkCodec::canEncode(text));
    EXPECT_TRUE(GbkCodec::canEncode(QString::fromUtf8("\xE4\xB8\xAD")));

    // A cut lead byte at the end and a bad pair in the middle.
    const QString decoded = GbkCodec::toUnicode(QByteArray("A\xD6\xD0" "\xFF" "B\xD6"));
    EXPECT_EQ(decoded.left(2), QString::fromUtf8("A\xE4\xB8\xAD"));
    EXPECT_TRUE(decoded.contains(u'B'));
    EXPECT_TRUE(decoded.contains(QChar(QChar::ReplacementCharacter)));
}

#include <iconv.h>

namespace {

// What iconv itself makes of Bytes (GBK to UTF-16LE), or false where it refuses them.
bool iconvDecodes(const QByteArray &Bytes, QString &Out)
{
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    char16_t buffer[8];
    char *in = const_cast<char *>(Bytes.constData());
    size_t inLeft = size_t(Bytes.size());
    char *out = reinterpret_cast<char *>(buffer);
    size_t outLeft = sizeof(buffer);
    const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return false;
    Out = QString(reinterpret_cast<const QChar *>(buffer), qsizetype((sizeof(buffer) - outLeft) / 2));
    return true;
}

bool iconvEncodes(char16_t C, QByteArray &Out)
{
    iconv_t cd = iconv_open("GBK", "UTF-16LE");
    char buffer[8];
    char *in = reinterpret_cast<char *>(&C);
    size_t inLeft = 2;
    char *out = buffer;
    size_t outLeft = sizeof(buffer);
    const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return false;
    Out = QByteArray(buffer, qsizetype(sizeof(buffer) - outLeft));
    return true;
}

} // namespace

// The codec's tables give exactly what iconv gives, for every character of
// the BMP and every byte pair of GBK.
TEST(GbkCodec, AgreesWithIconvEverywhere)
{
    for (int c = 0x80; c < 0x10000; ++c) {
        if (QChar::isSurrogate(char16_t(c)))
            continue;
        QByteArray expected;
        const bool encodes = iconvEncodes(char16_t(c), expected);
        bool ok = true;
        const QByteArray got = GbkCodec::fromUnicode(QString(QChar(char16_t(c))), &ok);
        ASSERT_EQ(ok, encodes) << std::hex << c;
        if (encodes)
            ASSERT_EQ(got, expected) << std::hex << c;
        else
            ASSERT_EQ(got, QByteArray("?")) << std::hex << c;
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const QByteArray pair{char(lead), char(trail)};
            QString expected;
            if (iconvDecodes(pair, expected) && expected.size() == 1) {
                ASSERT_EQ(GbkCodec::toUnicode(pair), expected) << std::hex << lead << ' ' << trail;
                ASSERT_EQ(GbkCodec::toUtf8(pair.constData(), 2), expected.toUtf8());
            }
        }
    }
    // Mixed text through both directions at once.
    const QString text = QString::fromUtf8("数据包 data 年度 2010\r\n人员ＡＢ");
    EXPECT_EQ(GbkCodec::toUnicode(GbkCodec::fromUnicode(text)), text);
    const QByteArray gbk = GbkCodec::fromUnicode(text);
    EXPECT_EQ(GbkCodec::toUtf8(gbk.constData(), gbk.size()), text.toUtf8());
}

// The byte writer of attribute values must give exactly what the text path
// gives (escape, then encode), for every character and for broken UTF-8.
TEST(GbkCodec, AttributeBytesAreTheEscapedTextInGbk)
{
    const auto viaText = [](const QByteArray &Utf8) {
        return GbkCodec::fromUnicode(XmlAttributeText(QString::fromUtf8(Utf8)));
    };
    const auto direct = [](const QByteArray &Utf8) {
        QByteArray out("x=\"");
        AppendXmlAttributeGbk(out, Utf8.constData(), Utf8.size());
        return out.mid(3);
    };
    const QByteArray cases[] = {
        "",
        "plain 123 abc",
        "\"<&>\r\n\t end",
        QByteArray("nul\0and\x01\x1F ctl", 15),
        "\xE5\xBC\x95\"\xE5\x8F\xB7<\xE5\xB0\x8F>&",          // 引"号<小>&
        "\xF0\xA0\x80\x80 \xF0\x9F\x98\x80",                  // U+20000, U+1F600
        "\xE0\xB8\x81 \xEF\xBF\xBD \xC2\xA0 \xE3\x80\x80",    // Thai, U+FFFD, U+00A0, U+3000
        "\xEF\xBB\xBF" "bom",
        "\xEF\xBB\xBF\xEF\xBB\xBF" "two marks",
        "\xEF\xBB\xBF" "mark, then cut \xE4\xB8",
        "cut \xE4\xB8",                                       // a character cut short
        "lone \x80 \xBF continuation",
        "overlong \xC0\xAF \xE0\x80\xAF",
        "surrogate \xED\xA0\x80 \xED\xBF\xBF",
        "too high \xF4\x90\x80\x80 \xF5\x80\x80\x80",
        "\xE4\xB8\xAD mixed \xFF\xFE",
    };
    for (const QByteArray &c : cases)
        EXPECT_EQ(direct(c), viaText(c)) << c.toHex().toStdString();
    // Every character, each alone and between others.
    for (char32_t code = 1; code < 0x110000; code += (code < 0x10000 ? 1 : 0x3F)) {
        if (code >= 0xD800 && code < 0xE000)
            continue;
        const QByteArray one = QString::fromUcs4(&code, 1).toUtf8();
        ASSERT_EQ(direct(one), viaText(one)) << std::hex << quint32(code);
        const QByteArray framed = "a" + one + "&" + one;
        ASSERT_EQ(direct(framed), viaText(framed)) << std::hex << quint32(code);
    }
}
