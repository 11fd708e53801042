/*
 * Exercises the shared helpers: GUID and timestamp text, the SQL trace that SysVar.VersionType
 * switches on, full-width to half-width conversion and integer parsing, date and number reading,
 * the checks a TColumnRoom makes against a column's type and size, running an outside program, and
 * reading and writing the ODBC server entry. Tests that change the global SysVar copy it first and
 * assign the copy back at the end, so one test's settings do not carry into the next. Most cases
 * sit in tables, and each failure prints its input.
 */
#include "CommonHelpers.h"
#include "EConvertError.h"
#include "TColumnRoom.h"
#include "TSysVar.h"

#include <QRegularExpression>
#include <QSet>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CommonHelpers, NewGuidTextIsUpperCaseWithoutBraces)
{
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    // Two hundred GUIDs must all be 36 characters, 32 upper-case hex digits and four hyphens, and
    // all distinct.
    for (int i = 0; i < 200; ++i) {
        const QString g = NewGuidText();
        EXPECT_EQ(g.size(), 36);
        EXPECT_TRUE(form.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(CommonHelpers, NowTextForm)
{
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    // Only the shape is checked: four-digit year, then two-digit fields, with a space before the
    // time.
    EXPECT_TRUE(form.match(NowText()).hasMatch()) << NowText().toStdString();
}

TEST(CommonHelpers, TraceSqlOnlyInDebugMode)
{
    const TSysVar saved = SysVar;
    SysVar.SqlRecorder.clear();
    // VersionType "1" records nothing and "0" records each statement, so only the second statement
    // appears.
    SysVar.VersionType = QStringLiteral("1");
    TraceSql(QStringLiteral("select 1"));
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());
    SysVar.VersionType = QStringLiteral("0");
    TraceSql(QStringLiteral("select 2"));
    EXPECT_EQ(SysVar.SqlRecorder, QStringList{QStringLiteral("select 2")});
    SysVar = saved;
}

TEST(CommonHelpers, TheStatementRecordKeepsTheLatestWithinItsLimit)
{
    const TSysVar saved = SysVar;
    SysVar.SqlRecorder.clear();
    SysVar.VersionType = QStringLiteral("0");
    // Twice the limit plus 17 forces trimming more than once. The kept count may be anywhere from
    // half the limit up to the limit.
    const int total = int(SqlRecorderLimit) * 2 + 17;
    for (int i = 0; i < total; ++i)
        TraceSql(QStringLiteral("select %1").arg(i));
    EXPECT_LE(SysVar.SqlRecorder.size(), SqlRecorderLimit);
    EXPECT_GE(SysVar.SqlRecorder.size(), SqlRecorderLimit / 2);
    // The newest in execution order, none missing between the oldest kept and the last.
    const int first = total - int(SysVar.SqlRecorder.size());
    for (int i = 0; i < SysVar.SqlRecorder.size(); ++i)
        ASSERT_EQ(SysVar.SqlRecorder.at(i), QStringLiteral("select %1").arg(first + i));
    SysVar = saved;
}

TEST(CommonHelpers, TextConversionTable)
{
    enum Op { Half, IntOk, IntThrows, Guid };
    struct Case { Op op; const char *in; const char *out; };
    // Half cases go through ToHalfWidth. IntOk cases must parse to the value of their output text,
    // and IntThrows cases must raise EConvertError. The Guid case checks NewGuidText's form again.
    const Case cases[] = {
        // Full-width letters, digits and signs become ASCII; the ideographic
        // space and full stop too; the full-width full stop and Chinese stay.
        {Half, "\xEF\xBC\xA1\xEF\xBD\x9A\xEF\xBC\x90\xEF\xBC\x99", "Az09"},
        {Half, "\xE3\x80\x80\xE3\x80\x82", " ."},
        {Half, "\xEF\xBC\x8E", "\xEF\xBC\x8E"},
        {Half, "\xEF\xBC\x81\xEF\xBD\x9E\xEF\xBC\x88\xEF\xBC\x89", "!~()"},
        {Half, "\xE4\xB8\xAD\xE5\x9B\xBD abc", "\xE4\xB8\xAD\xE5\x9B\xBD abc"},
        {Half, "\xE2\x80\x94\xC2\xB7\xEF\xBF\xA5", "\xE2\x80\x94\xC2\xB7\xEF\xBF\xA5"}, // dash, middle dot, yen sign
        {Half, "\xF0\x9F\x98\x80" "A", "\xF0\x9F\x98\x80" "A"},                         // outside GBK
        {Half, "", ""},
        {IntOk, "  ", "0"},
        {IntOk, "", "0"},
        {IntOk, " 12 ", "12"},
        {IntOk, "-7", "-7"},
        {IntOk, "+3", "3"},
        {IntOk, "2147483647", "2147483647"},
        {IntThrows, "abc", nullptr},
        {IntThrows, "1 2", nullptr},
        {IntThrows, "12.5", nullptr},
        {IntThrows, "-", nullptr},
        {IntThrows, "2147483648", nullptr},
        {IntThrows, "\xEF\xBC\x91", nullptr}, // full-width 1
        {Guid, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const QString in = QString::fromUtf8(c.in);
        switch (c.op) {
        case Half:
            EXPECT_EQ(ToHalfWidth(in), QString::fromUtf8(c.out)) << c.in;
            break;
        case IntOk:
            // Blank text reads as 0 and surrounding spaces are dropped. Inner spaces, decimals, a
            // lone sign, 2147483648 and a full-width digit all throw.
            EXPECT_EQ(StrToIntOrZero(in), QString::fromUtf8(c.out).toInt()) << c.in;
            break;
        case IntThrows:
            EXPECT_THROW(StrToIntOrZero(in), EConvertError) << c.in;
            break;
        case Guid: {
            const QString g = NewGuidText();
            EXPECT_FALSE(g.contains(u'{') || g.contains(u'}'));
            EXPECT_EQ(g, g.toUpper());
            EXPECT_EQ(g.size(), 36);
            break;
        }
        }
    }
    // Every one of the 94 full-width forms U+FF01..U+FF5E but the full stop.
    for (char16_t c = 0xFF01; c <= 0xFF5E; ++c) {
        // Each form maps to code point c - 0xFF01 + 33. For example, 0xFF21 gives 32 + 33 = 65,
        // 'A'. 0xFF0E is the one that stays as it is.
        const QString expected = c == 0xFF0E ? QString(QChar(c)) : QString(QChar(char16_t(c - 0xFF01 + 33)));
        EXPECT_EQ(ToHalfWidth(QString(QChar(c))), expected) << int(c);
    }
}

TEST(CommonHelpers, TypedDatesAndNumbers)
{
    struct DateCase
    {
        const char *text;
        DateReading reading;
        QDate day;
    };
    // Hyphens, slashes and dots are accepted as separators, and eight bare digits too, after
    // surrounding spaces are trimmed. Impossible days, seven digits, a time part and any year
    // below 1 are refused.
    const DateCase dates[] = {
        {"2020-03-04", DateReading::Day, QDate(2020, 3, 4)},  {"2020-3-4", DateReading::Day, QDate(2020, 3, 4)},
        {"2020/3/4", DateReading::Day, QDate(2020, 3, 4)},    {"2020/03/04", DateReading::Day, QDate(2020, 3, 4)},
        {"2020.3.4", DateReading::Day, QDate(2020, 3, 4)},    {"20200304", DateReading::Day, QDate(2020, 3, 4)},
        {" 2020-3-4 ", DateReading::Day, QDate(2020, 3, 4)},  {"", DateReading::Empty, QDate()},
        {"  ", DateReading::Empty, QDate()},                  {"2020-02-30", DateReading::Refused, QDate()},
        {"abc", DateReading::Refused, QDate()},               {"2020/13/1", DateReading::Refused, QDate()},
        {"2020-3-4x", DateReading::Refused, QDate()},         {"2020304", DateReading::Refused, QDate()},
        {"2020-03-04 10:00:00", DateReading::Refused, QDate()},
        // No year below 1: the server stores none.
        {"-2020-1-1", DateReading::Refused, QDate()},         {"-2020/1/1", DateReading::Refused, QDate()},
        {"0000-01-01", DateReading::Refused, QDate()},        {"0001-01-01", DateReading::Day, QDate(1, 1, 1)},
    };
    for (const DateCase &c : dates) {
        // day starts as 1-1-1, so the check sees whether ReadDateText resets it to an invalid date
        // on Empty and Refused.
        QDate day(1, 1, 1);
        EXPECT_EQ(ReadDateText(QString::fromUtf8(c.text), &day), c.reading) << c.text;
        EXPECT_EQ(day, c.day) << c.text;
    }
    EXPECT_EQ(BadDateMessage(QStringLiteral("出生日期")), QStringLiteral("\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!"));

    struct NumberCase
    {
        const char *text;
        bool number, whole;
    };
    // The second argument of IsNumberText also requires a whole number. A leading space, a
    // trailing dot, an exponent and full-width digits make the text no number at all.
    const NumberCase numbers[] = {
        {"12", true, true},    {"-3", true, true},     {"+7", true, true},     {"1.25", true, false},
        {"12a", false, false}, {"abc", false, false},  {"1.2.3", false, false}, {"", false, false},
        {"1.", false, false},  {"-", false, false},    {" 12", false, false},   {"１２", false, false},
        {"1e5", false, false},
    };
    for (const NumberCase &c : numbers) {
        EXPECT_EQ(IsNumberText(QString::fromUtf8(c.text)), c.number) << c.text;
        EXPECT_EQ(IsNumberText(QString::fromUtf8(c.text), true), c.whole) << c.text;
    }
    // "Decimal" is accepted with a capital letter.
    EXPECT_TRUE(IsNumberType(QStringLiteral("Decimal")));
    EXPECT_TRUE(IsWholeNumberType(QStringLiteral("int")));
    EXPECT_FALSE(IsNumberType(QStringLiteral("varchar")));
    EXPECT_EQ(BadNumberMessage(QStringLiteral("年数")), QStringLiteral("\"年数\"必须是数字!"));
}

TEST(CommonHelpers, TypedValuesAgainstTheColumnsRoom)
{
    // The cases pin the refusal texts: too many decimals, not a number, out of range, not whole,
    // too many characters or bytes, and not a date. Empty text always fits.
    const TColumnRoom money = TColumnRoom::FromServer(QStringLiteral("decimal"), -1, -1, 20, 2);
    const TColumnRoom roundNumber = TColumnRoom::FromServer(QStringLiteral("DECIMAL"), -1, -1, 5, 0);
    const TColumnRoom integer = TColumnRoom::FromServer(QStringLiteral("int"), -1, -1, 10, 0);
    const TColumnRoom small = TColumnRoom::FromServer(QStringLiteral("tinyint"), -1, -1, 3, 0, true);
    const TColumnRoom name = TColumnRoom::FromServer(QStringLiteral("varchar"), 4, 16, -1, -1);
    const TColumnRoom note = TColumnRoom::FromServer(QStringLiteral("text"), 65535, 65535, -1, -1);
    const TColumnRoom day = TColumnRoom::FromServer(QStringLiteral("datetime"), -1, -1, -1, -1);
    const TColumnRoom unsignedMoney = TColumnRoom::FromServer(QStringLiteral("decimal"), -1, -1, 10, 2, true);
    struct Case
    {
        const TColumnRoom *room;
        QString text;
        const char *refusal; // empty: it fits
    };
    // Trailing zeros do not count as decimals, and leading zeros do not count toward the 18
    // integer digits a 20,2 decimal leaves. A 19-digit integer part is out of range.
    const Case cases[] = {
        {&money, QStringLiteral("123.45"), ""},
        {&money, QStringLiteral(" -123.4 "), ""},
        {&money, QStringLiteral("123.450"), ""}, // the same value: nothing rounded
        {&money, QStringLiteral("123.456"), "\"工资\"最多2位小数!"},
        {&money, QStringLiteral("123.45a"), "\"工资\"必须是数字!"},
        {&money, QStringLiteral("1e3"), "\"工资\"必须是数字!"},
        {&money, QStringLiteral("000000000000000001234567890123456.5"), ""},
        {&money, QStringLiteral("1234567890123456789"), "\"工资\"超出数值范围!"},
        {&roundNumber, QStringLiteral("12.5"), "\"工资\"必须是整数!"},
        {&roundNumber, QStringLiteral("12.0"), ""},
        {&roundNumber, QStringLiteral("99999"), ""},
        {&roundNumber, QStringLiteral("100000"), "\"工资\"超出数值范围!"},
        {&integer, QStringLiteral("12a"), "\"工资\"必须是数字!"},
        {&integer, QStringLiteral("12.5"), "\"工资\"必须是整数!"},
        {&integer, QStringLiteral("-2147483648"), ""},
        {&integer, QStringLiteral("2147483648"), "\"工资\"超出数值范围!"},
        {&integer, QStringLiteral("99999999999999999999999"), "\"工资\"超出数值范围!"},
        {&small, QStringLiteral("255"), ""},
        {&small, QStringLiteral("-1"), "\"工资\"超出数值范围!"},
        {&name, QStringLiteral("张三丰𠀀"), ""}, // four characters, one outside the basic plane
        {&name, QStringLiteral("张三丰𠀀x"), "\"工资\"最多4个字符!"},
        {&note, QString(65535, u'a'), ""},
        {&note, QString(21846, QChar(0x5F20)), "\"工资\"最多65535个字节!"},
        {&day, QStringLiteral("whatever"), "\"工资\"不是有效日期，请按yyyy-MM-dd输入!"},
        {&day, QStringLiteral("明天"), "\"工资\"不是有效日期，请按yyyy-MM-dd输入!"},
        {&day, QStringLiteral("2024-13-01"), "\"工资\"不是有效日期，请按yyyy-MM-dd输入!"},
        {&day, QStringLiteral("2024-1-5"), ""},
        {&day, QStringLiteral("2024-01-05 08:30:00"), ""},
        {&day, QStringLiteral("1899-12-30"), ""},
        {&unsignedMoney, QStringLiteral("-0.5"), "\"工资\"超出数值范围!"},
        {&unsignedMoney, QStringLiteral("-0.00"), ""},
        {&unsignedMoney, QStringLiteral("0.5"), ""},
        {&money, QStringLiteral("-0.5"), ""},
        {&integer, QString(), ""},
        {&name, QString(), ""},
    };
    // Every column is named 工资, so only the refusal's kind changes from case to case.
    for (const Case &c : cases)
        EXPECT_EQ(c.room->Refusal(c.text, QStringLiteral("工资")), QString::fromUtf8(c.refusal)) << qPrintable(c.text);
    // The program's sort numbers and other integers.
    EXPECT_EQ(TColumnRoom::Integer().Refusal(QStringLiteral("12a"), QStringLiteral("排序")),
              QStringLiteral("\"排序\"必须是数字!"));
    EXPECT_EQ(TColumnRoom::Integer().Refusal(QStringLiteral("12"), QStringLiteral("排序")), QString());
}

TEST(CommonHelpers, RunHiddenWaitsWithATimeout)
{
    // true runs and succeeds. A missing program gives false rather than an exception.
    EXPECT_TRUE(RunHidden(QStringLiteral("true"), {}, true));
    EXPECT_FALSE(RunHidden(QStringLiteral("/no/such/program"), {}, true));
    QElapsedTimer timer;
    timer.start();
    // A 300 ms limit on a 10 s sleep must give false well within 5 s.
    EXPECT_FALSE(RunHidden(QStringLiteral("sleep"), {QStringLiteral("10")}, true, 300));
    EXPECT_LT(timer.elapsed(), 5000);
    // Arguments are passed as they are, never through a shell.
    QTemporaryDir dir;
    // The file name holds a space and a semicolon. If it went through a shell, a separate file
    // named x would appear.
    const QString target = dir.filePath(QStringLiteral("a b;touch x"));
    EXPECT_TRUE(RunHidden(QStringLiteral("touch"), {target}, true));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
}

TEST(CommonHelpers, OdbcServerGoesToTheUserFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("odbc.ini"));
    const QByteArray old = qgetenv("ODBCINI");
    // ODBCINI points the user's ODBC file into the temporary folder, so the test never touches a
    // real one. It is restored, or removed, at the end.
    qputenv("ODBCINI", path.toLocal8Bit());
    EXPECT_EQ(ReadOdbcServer(QStringLiteral("mysql")), QString());
    WriteOdbcServer(QStringLiteral("mysql"), QStringLiteral("db.corp"));
    // The name is written as "mysql" and read back as "MySQL", so the lookup must ignore case.
    EXPECT_EQ(ReadOdbcServer(QStringLiteral("MySQL")), QStringLiteral("db.corp"));
    if (old.isEmpty())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", old);
}
