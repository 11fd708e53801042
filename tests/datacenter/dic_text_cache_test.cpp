#include "TDicTextCache.h"

#include <gtest/gtest.h>

TEST(DicTextCache, AnswersOnlyForStoredDictionariesAndMatchesLikeTheServer)
{
    TDicTextCache cache;
    EXPECT_FALSE(cache.lookup(QStringLiteral("AB"), QStringLiteral("01")).has_value());

    cache.store(QStringLiteral("AB"), {{QStringLiteral("01"), QStringLiteral("  北京  ")},
                                       {QStringLiteral("x1"), QStringLiteral("甲")}});
    struct Case { const char *dic; const char *item; std::optional<QString> text; };
    const Case cases[] = {
        {"AB", "01", QString::fromUtf8("北京")},   // stored texts are trimmed
        {"ab", "01", QString::fromUtf8("北京")},   // the collation ignores case...
        {"AB ", "X1 ", QString::fromUtf8("甲")},   // ...and trailing blanks
        {"AB", "02", QString()},                   // absent from a stored dictionary: known empty
        {"AB", " 01", QString()},                  // leading blanks do count
        {"BD", "01", std::nullopt},                // a dictionary never read: no answer
    };
    for (const Case &c : cases) {
        const auto got = cache.lookup(QString::fromUtf8(c.dic), QString::fromUtf8(c.item));
        EXPECT_EQ(got, c.text) << c.dic << "/" << c.item;
    }

    // A dictionary of digit codes is still asked like the server: trailing
    // blanks dropped, a code with letters simply absent.
    cache.store(QStringLiteral("CD"), {{QStringLiteral("01 "), QStringLiteral("一")}, {QStringLiteral("7"), QStringLiteral("七")}});
    const Case digitCases[] = {
        {"CD", "01", QString::fromUtf8("一")},
        {"CD", "01  ", QString::fromUtf8("一")},
        {"cd", "7 ", QString::fromUtf8("七")},
        {"CD", "7A", QString()},
        {"CD", "\u212A", QString()},
    };
    for (const Case &c : digitCases) {
        const auto got = cache.lookup(QString::fromUtf8(c.dic), QString::fromUtf8(c.item));
        EXPECT_EQ(got, c.text) << c.dic << "/" << c.item;
    }
    // The same codes asked one after another in both dictionaries.
    EXPECT_EQ(cache.lookup(QStringLiteral("AB"), QStringLiteral("X1")), QString::fromUtf8("甲"));
    EXPECT_EQ(cache.lookup(QStringLiteral("CD"), QStringLiteral("7")), QString::fromUtf8("七"));
    EXPECT_EQ(cache.lookup(QStringLiteral("AB"), QStringLiteral("7")), QString());

    cache.store(QStringLiteral("BD"), {});
    EXPECT_EQ(cache.lookup(QStringLiteral("BD"), QStringLiteral("01")), QString());
    EXPECT_EQ(cache.dictionaryCount(), 3);
    cache.clear();
    EXPECT_FALSE(cache.contains(QStringLiteral("AB")));
}
