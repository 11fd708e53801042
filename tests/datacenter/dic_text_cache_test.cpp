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

    cache.store(QStringLiteral("BD"), {});
    EXPECT_EQ(cache.lookup(QStringLiteral("BD"), QStringLiteral("01")), QString());
    EXPECT_EQ(cache.dictionaryCount(), 2);
    cache.clear();
    EXPECT_FALSE(cache.contains(QStringLiteral("AB")));
}
