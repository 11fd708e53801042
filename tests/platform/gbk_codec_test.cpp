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
