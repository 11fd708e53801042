#include "GbkCodec.h"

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
