// Small mends of the data centre: the system-table clear in one transaction,
// calculation words limited to the two aggregates, the next module ID taken
// inside the save's transaction, and weaker password hashes renewed at login.

#include "EDatabaseError.h"
#include "OperatorsTestSupport.h"
#include "PasswordHash.h"
#include "TCurQryInfo.h"
#include "TQueryConfig.h"
#include "TUserCenter.h"
#include "TestDb.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <stdexcept>

using qvtest::TestDb;

TEST(SystemTables, TheClearEmptiesAllThreeOrNone)
{
    TestDb db(TestDb::Schema);
    auto dc = qvtest::openDataCenter(db);
    // One row in each of the three tables, so "111" means all untouched and "000" means all
    // emptied.
    db.exec(QStringLiteral("insert into sysfunction (Fun_Code, Fun_Name) values ('10', 'f')"));
    db.exec(QStringLiteral("insert into operators (Managers_ID) values ('o1')"));
    db.exec(QStringLiteral("insert into operator_role (Role_ID) values ('r1')"));
    const auto counts = [&db] {
        return db
            .scalar(QStringLiteral("select concat((select count(*) from sysfunction), (select count(*) from "
                                   "operators), (select count(*) from operator_role))"))
            .toString();
    };
    // The last of the three deletes fails: the first two are undone.
    dc->Runner().BeforeStatement = [](const QString &sql) {
        // The hook runs before each statement the runner executes; throwing on the operator_role
        // delete fails the clear after the other two deletes have run.
        if (sql.contains(QLatin1String("operator_role")))
            throw EDatabaseError(QStringLiteral("injected"), sql);
    };
    EXPECT_THROW(dc->ClearSystemTables(), EDatabaseError);
    // Hook removed so the count query and the second clear run normally.
    dc->Runner().BeforeStatement = nullptr;
    EXPECT_EQ(counts(), QStringLiteral("111"));
    // The failed clear rolled back and closed its transaction, so the next clear starts a fresh
    // one.
    EXPECT_FALSE(dc->TransactionOpen());
    dc->ClearSystemTables();
    EXPECT_EQ(counts(), QStringLiteral("000"));
}

TEST(CalculationWords, OnlyTheTwoAggregatesReachTheStatement)
{
    const struct
    {
        const char *stored;
        const char *function; // null: refused
    } cases[] = {
        {"求和(SUM)", "SUM"}, {"计数(COUNT)", "COUNT"}, {"SUM", "SUM"},         {"count", "COUNT"},
        {"SLEEP", nullptr},   {"MAX", nullptr},         {"BENCHMARK", nullptr}, {"SUM(1)) or sleep(5", nullptr},
        {"求和", nullptr},
    };
    // Accepted forms are the bare word in any case or the word in parentheses after a label; a
    // label alone, another function, or text that merely begins with SUM throws.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        if (c.function) {
            EXPECT_EQ(TBaseDataCenter::AggregateFunction(QString::fromUtf8(c.stored)), QString::fromUtf8(c.function));
        } else {
            EXPECT_THROW(TBaseDataCenter::AggregateFunction(QString::fromUtf8(c.stored)), EDatabaseError);
        }
    }

    // A stored searcher whose calculation word is SLEEP: its statement is
    // never built, so nothing of it runs.
    TestDb db(TestDb::Schema);
    auto dc = qvtest::openDataCenter(db);
    TCurQryInfo info;
    info.QueryName = QStringLiteral("q");
    // Two result fields; the second stores SLEEP in the position where the first stores an empty
    // calculation word.
    info.Results = {{QString(), QStringLiteral("a01"), QStringLiteral("A0101"), QString(), QStringLiteral("varchar"),
                     QString(), QStringLiteral("0"), QStringLiteral("1")},
                    {QString(), QStringLiteral("a01"), QStringLiteral("A0104"), QString(), QStringLiteral("int"),
                     QStringLiteral("SLEEP"), QStringLiteral("0"), QStringLiteral("0")}};
    // Saving succeeds: the calculation word is checked only when the statement is built.
    ASSERT_TRUE(dc->SaveSearcher(info));
    TQueryConfig config;
    config.QueryID = info.QueryID;
    try {
        // BuildSearcherSql must throw; reaching the next line is a failure.
        dc->BuildSearcherSql(config);
        ADD_FAILURE() << "SLEEP was taken: " << config.SelectSql.toStdString();
    } catch (const EDatabaseError &e) {
        // The error names the refused word.
        EXPECT_TRUE(e.Message.contains(QStringLiteral("SLEEP"))) << e.Message.toStdString();
    }
    // No partly built statement containing the word is left in SelectSql.
    EXPECT_FALSE(config.SelectSql.contains(QStringLiteral("SLEEP")));
}

TEST(ReportModuleIDs, TwoSavesAtOnceNeverShareAnID)
{
    TestDb db(TestDb::Schema);
    // Two data centres on one test database, so the second can save while the first is mid-save.
    auto first = qvtest::openDataCenter(db);
    auto second = qvtest::openDataCenter(db);
    QString error;
    // The first save takes 00000001.
    first->SaveModule(QString(), QStringLiteral("甲"), QString(), QStringLiteral("0"), QStringLiteral("0"),
                      QStringLiteral("1"), QStringLiteral("1"), QString(), false, error);
    // The second save runs whole while the first has read the stored IDs and
    // not yet written its own.
    first->Runner().BeforeStatement = [&](const QString &sql) {
        // Fires only at the insert, after the first save has read the stored IDs and picked its
        // own.
        if (!sql.startsWith(QLatin1String("insert into xsmodulerpt")))
            return;
        // Cleared before the nested save so the hook fires once.
        first->Runner().BeforeStatement = nullptr;
        QString e;
        // The second save commits 00000002, the ID the first save has picked.
        second->SaveModule(QString(), QStringLiteral("乙"), QString(), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("1"), QStringLiteral("2"), QString(), false, e);
    };
    // The first save's insert then fails, and it throws instead of storing a second row under the
    // same ID.
    EXPECT_THROW(first->SaveModule(QString(), QStringLiteral("丙"), QString(), QStringLiteral("0"), QStringLiteral("0"),
                                   QStringLiteral("1"), QStringLiteral("3"), QString(), false, error),
                 EDatabaseError);
    EXPECT_FALSE(first->TransactionOpen());
    // Only the two committed rows exist; the failed save left nothing.
    EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(concat(moduleID, moduleName) order by moduleID) from "
                                       "xsmodulerpt"))
                  .toString(),
              QString::fromUtf8("00000001甲,00000002乙"));
    // Tried again, the save takes the next free ID.
    first->SaveModule(QString(), QStringLiteral("丙"), QString(), QStringLiteral("0"), QStringLiteral("0"),
                      QStringLiteral("1"), QStringLiteral("3"), QString(), false, error);
    // Run again, the save reads the stored IDs afresh and takes the next one.
    EXPECT_EQ(db.scalar(QStringLiteral("select moduleID from xsmodulerpt where moduleName = '丙'")).toString(),
              QStringLiteral("00000003"));
    // A direct insert of an existing moduleID is refused by the schema itself.
    EXPECT_THROW(db.exec(QStringLiteral("insert into xsmodulerpt (moduleID) values ('00000003')")), std::runtime_error);
}

TEST(PasswordRehash, AWeakerHashIsRenewedAtTheNextGoodLogin)
{
    TestDb db(TestDb::Schema);
    auto dc = qvtest::openDataCenter(db);
    // Cases place the stored hash below, at and above the current default iteration count.
    const int current = PasswordHash::DefaultIterations();
    const struct
    {
        const char *name;
        int iterations; // of the stored hash
        const char *typed;
        bool loggedIn;
        bool renewed;
    } cases[] = {
        {"weak", current / 2, "pw", true, true},
        {"wrongpw", current / 2, "nope", false, false},
        {"current", current, "pw", true, false},
        {"stronger", current * 2, "pw", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every account stores a hash of pw; only the typed password differs.
        const QString stored = PasswordHash::Hash(QStringLiteral("pw"), c.iterations);
        db.exec(QStringLiteral("insert into managers (Managers_ID, Managers_Name, Managers_LoginName, Managers_Pwd, "
                               "Fun_Acl) values ('%1', '%1', '%1', '%2', '10')")
                    .arg(QString::fromLatin1(c.name), stored));
        TUserCenter user;
        user.UserLoginName = QString::fromLatin1(c.name);
        user.UserPassWord = QString::fromLatin1(c.typed);
        EXPECT_EQ(dc->Login(user), c.loggedIn);
        const QString after = db.scalar(QStringLiteral("select Managers_Pwd from managers where Managers_ID = '%1'")
                                            .arg(QString::fromLatin1(c.name)))
                                  .toString();
        // A hash counts as renewed exactly when its stored text changed.
        EXPECT_EQ(after != stored, c.renewed) << after.toStdString();
        // Renewed or not, the stored hash still verifies pw, so a wrong password never replaces
        // it.
        EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("pw"), after));
        if (c.renewed) {
            // A renewed hash uses the current iteration count, so it no longer needs rehashing.
            EXPECT_TRUE(after.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(current))) << after.toStdString();
            EXPECT_FALSE(PasswordHash::NeedsRehash(after));
        }
    }
}

// A name must be the whole text: a line end after it (which "$" alone lets
// through) or before it, or anything else, refuses it before it reaches a
// statement.
TEST(Names, OnlyAWholeNameReachesAStatement)
{
    const struct
    {
        QString name;
        bool valid;
    } cases[] = {
        {QStringLiteral("a01"), true},
        {QStringLiteral("_x"), true},
        {QStringLiteral("A") + QString(63, u'9'), true},
        {QStringLiteral("a01\n"), false},
        {QStringLiteral("a01\r\n"), false},
        {QStringLiteral("\na01"), false},
        {QStringLiteral("a0\n1"), false},
        {QStringLiteral("a01 "), false},
        {QStringLiteral("1a"), false},
        {QStringLiteral("A") + QString(64, u'9'), false},
        {QString(), false},
        {QStringLiteral("a01`"), false},
    };
    // IsValidName and CheckName agree: a letter or underscore first, then letters, digits or
    // underscores, 64 characters at most ("A" plus 63 nines passes, plus 64 fails).
    for (const auto &c : cases) {
        const std::string what = c.name.toUtf8().toStdString();
        EXPECT_EQ(TBaseDataCenter::IsValidName(c.name), c.valid) << what;
        if (c.valid)
            EXPECT_NO_THROW(TBaseDataCenter::CheckName(c.name)) << what;
        else
            EXPECT_THROW(TBaseDataCenter::CheckName(c.name), EDatabaseError) << what;
    }
}
