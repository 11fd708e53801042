/*
 * Checks TValidateClass, which tests a value against a numbered format rule. It also rewrites the
 * caption passed by reference into an error message with an optional hint line. Rule numbers 4 to
 * 13 each have a regular expression in the table returned by Rules. Any other number accepts every
 * value and leaves the caption as it was. The shared Validator instance keeps the expression of
 * its last call in Expr.
 */
#include "TValidateClass.h"

#include <gtest/gtest.h>

namespace {

const QString kBadFormat = QStringLiteral(" 输入格式不正确，请重新输入!");

// Builds the message for a caption: the caption in double quotes, then the fixed text, then a CRLF
// and hint line only when a hint is given.
QString expectedMessage(const QString &caption, const QString &hint)
{
    QString text = QLatin1Char('"') + caption + QLatin1Char('"') + kBadFormat;
    if (!hint.isEmpty())
        text += QStringLiteral("\r\n提示: ") + hint;
    return text;
}

} // namespace

TEST(ValidateClass, RulesAcceptAndRefuseValues)
{
    // Each row is a rule number, a value and whether it passes. Values are matched whole as given,
    // so a leading space or full-width digits fail the post rule. The ID card rule accepts a final
    // X in either case, but no other letter.
    const struct { int rule; const char *value; bool ok; } cases[] = {
        // post
        {9, "100010", true}, {9, "10001", false}, {9, "1000100", false},
        {9, "１０００１０", false},                     // full-width digits are no digits
        {9, " 100010", false},
        // number: anything that ends in digits
        {4, "3.14159", true}, {4, "-5", true}, {4, "abc1", true}, {4, "12a", false}, {4, "", false},
        // email
        {5, "li.ming-2@mail.Example.COM", true}, {5, "WANG@QORVEL.CN", true},
        {5, "a@b", false}, {5, "a b@c.cn", false}, {5, "@c.cn", false}, {5, "a@c.cn.", false},
        // tel
        {6, "13912345678", true}, {6, "1391234567", false}, {6, "139123456789", false},
        // web: the first character is one of h t p : /
        {7, "www.x.cn", false}, {7, "http://x", true}, {7, "t", true}, {7, "/x", true}, {7, "Http", false},
        // fax
        {8, "010-1234567", true}, {8, "0571-12345678", true}, {8, "01-1234567", false},
        {8, "010-123456789", false}, {8, "0101234567", false},
        // phone
        {10, "010-12345678901", true}, {10, "010-123456", false}, {10, "13912345678", true},
        {10, "1391234567", false},
        // username
        {11, "abc", true}, {11, "ab", false}, {11, "a_1234567890123456789", false},
        {11, "12dc", true}, {11, "张三丰", false}, {11, "ab张", false},
        // money
        {12, "354.039", true}, {12, "1", true}, {12, "1.", false}, {12, ".5", false}, {12, "-1", false},
        // ID card: 15 or 18 characters
        {13, "110105491231002", true}, {13, "11010549123100X", true},
        {13, "11010519491231002X", true}, {13, "11010519491231002x", true},
        {13, "1101051949123100", false}, {13, "010105194912310021", false},
        {13, "1101051949123100Y", false},
        // numbers that name no rule accept anything
        {3, "anything", true}, {0, "", true}, {14, "x", true}, {-9, "x", true},
    };
    TValidateClass validator;
    for (const auto &c : cases) {
        // message starts out as a caption because Validate rewrites it; its text is not checked
        // here.
        QString message = QStringLiteral("字段");
        EXPECT_EQ(validator.Validate(c.rule, QString::fromUtf8(c.value), message), c.ok)
            << "rule " << c.rule << " value " << c.value;
    }
}

TEST(ValidateClass, MessagesNameTheFieldAndGiveTheHint)
{
    const struct { int rule; const char *caption; const char *value; const char *hint; } cases[] = {
        {9, "邮编", "10001", "000000"},
        {9, "邮编", "100010", "000000"},           // built whatever the result
        {7, "主页", "www", "http://"},
        {4, "人数", "12a", "1,2.0,3.14159 ..."},
        {11, "用户名", "ab", "abc,12dc"},
        {12, "金额", "1.", "1,1.0,354.039 ..."},
        {13, "身份证号", "1101051949123100", ""},  // no hint line
        {5, "邮箱", "x", "zhangsan@example.com"},
        {6, "手机", "x", "139****5678"},
        {8, "传真", "x", "010-62345***"},
        {10, "电话", "x", "010-62345***或139****5678"},
    };
    TValidateClass validator;
    for (const auto &c : cases) {
        QString message = QString::fromUtf8(c.caption);
        validator.Validate(c.rule, QString::fromUtf8(c.value), message);
        EXPECT_EQ(message, expectedMessage(QString::fromUtf8(c.caption), QString::fromUtf8(c.hint)))
            << "rule " << c.rule;
    }
    // The post rule's whole message, spelled out once, confirms what expectedMessage builds.
    QString message = QStringLiteral("邮编");
    EXPECT_TRUE(validator.Validate(9, QStringLiteral("100010"), message));
    EXPECT_EQ(message, QStringLiteral("\"邮编\" 输入格式不正确，请重新输入!\r\n提示: 000000"));

    // A number that names no rule leaves the caption as it was.
    message = QStringLiteral("备注");
    EXPECT_TRUE(validator.Validate(3, QStringLiteral("x"), message));
    EXPECT_EQ(message, QStringLiteral("备注"));
}

TEST(ValidateClass, TableHoldsTenValidExpressionsInOrder)
{
    int count = 0;
    const TValidateClass::Rule *rules = TValidateClass::Rules(&count);
    // Rule 4 sits between 10 and 11 rather than first. Each Expression is read as UTF-8 and must
    // compile.
    ASSERT_EQ(count, 10);
    const char *numbers[] = {"5", "6", "7", "8", "9", "10", "4", "11", "12", "13"};
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(rules[i].Number, numbers[i]);
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(rules[i].Expression)).isValid()) << rules[i].Number;
    }
}

TEST(ValidateClass, OneInstanceServesCallsInTurn)
{
    // The shared instance keeps the last expression; a later call with another
    // rule is not disturbed by it.
    QString message = QStringLiteral("a");
    // The failing post check leaves Expr set to the post pattern. The username call that follows
    // replaces it and must still accept abc.
    EXPECT_FALSE(Validator.Validate(9, QStringLiteral("abc"), message));
    message = QStringLiteral("b");
    EXPECT_TRUE(Validator.Validate(11, QStringLiteral("abc"), message));
    // After both calls, Expr holds the username rule's pattern: three to twenty word characters.
    EXPECT_EQ(Validator.Expr.pattern(), QStringLiteral(R"(^\w{3,20}$)"));
}
