// The first run's registration of the top unit against the test server: what
// it wipes, the one operator it leaves, and that a refused or failed
// registration leaves every table as it was.

#include "MessageRecorder.h"
#include "OperatorsTestSupport.h"
#include "PasswordHash.h"
#include "TBaseDataCenter.h"
#include "TBuildSettings.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSqlQuery>

using qvtest::TestDb;

namespace {

// The unit every test registers. The fixture puts org_unit, both managers, the operator and person
// R1 under it; person R2 has parent 'OTHER'.
const QString Unit = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");

// Each test gets a freshly seeded database and a data center opened on it, installed as
// SysVar.DataCenter. It also gets rows of an earlier use of that database, so what registration
// wipes and what it keeps can be counted.
class RegisterUnitTest : public ::testing::Test
{
protected:
    // dc is opened on db, so db must be built first; members are built in declaration order, and
    // db is declared before dc.
    RegisterUnitTest() : db(TestDb::SchemaAndSeed), dc(qvtest::openDataCenter(db))
    {
        // The code under test reaches the data center through the global, which is saved here and
        // restored by the destructor.
        savedDataCenter = SysVar.DataCenter;
        SysVar.DataCenter = dc.get();
        // The top unit: parent '-1', level 0.
        db.exec(QStringLiteral("insert into org_unit (Unit_ID, Parent_ID, sysType, unit_name, FLevel) values"
                               " ('%1', '-1', '0', '甲单位', 0)")
                    .arg(Unit));
        // An earlier use of the database: operators, persons, complex queries, a searcher.
        db.exec(QStringLiteral("insert into managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName,"
                               " Managers_Pwd, Fun_Acl) values ('M1', '%1', 'old', 'old', 'x', 'a'),"
                               " ('M2', '%1', 'admin', 'admin', 'y', 'b')")
                    .arg(Unit));
        // An operator row, expected to be wiped.
        db.exec(QStringLiteral("insert into operators (Managers_ID, Unit_ID, Managers_Name) values ('O1', '%1', 'o')")
                    .arg(Unit));
        // R1 is under the unit and R2 under another parent. A registration with person tables
        // removes both; with no person tables both stay.
        db.exec(QStringLiteral("insert into a01 (ID, A0101, PersonID, ParentID, flag, flag1, sort) values"
                               " ('R1', '张三', 'P1', '%1', 1, 0, 1), ('R2', '李四', 'P2', 'OTHER', 0, 0, 2)")
                    .arg(Unit));
        // A complex query with its condition and result rows, all three expected to be wiped.
        db.exec(QStringLiteral("insert into xscomplex (ID, sName) values ('Q1', 'query')"));
        db.exec(QStringLiteral("insert into xscomplexquery (ID, queryID) values ('Q1W', 'Q1')"));
        db.exec(QStringLiteral("insert into xscomplexresult (ID, queryID) values ('Q1R', 'Q1')"));
        // A searcher with its condition and field rows, all three expected to stay.
        db.exec(QStringLiteral("insert into xsquery (ID, sName) values ('S1', 'searcher')"));
        db.exec(QStringLiteral("insert into xsquerywhere (ID, queryID) values ('S1W', 'S1')"));
        db.exec(QStringLiteral("insert into xsqueryfields (ID, queryID) values ('S1F', 'S1')"));
        // One function that may not be used, so that the code list is seen to leave it out.
        db.exec(QStringLiteral("insert into sysfunction (Fun_Code, Fun_Name, Parent_Code, Fun_Level, Flag_Use,"
                               " Flag_Type, Flag_Order) values (' T-0001 ', 'usable', '0', 9, 1, 1, 1),"
                               " ('T-0002', 'unused', '0', 9, 0, 0, 2)"));
    }
    ~RegisterUnitTest() override { SysVar.DataCenter = savedDataCenter; }

    // Table is added to the statement as it is, so only fixed table names are passed.
    qlonglong count(const QString &Table) const
    {
        return db.scalar(QStringLiteral("select count(*) from ") + Table).toLongLong();
    }
    // The checksum of every table of the schema.
    QStringList checksums() const
    {
        // Every table of the current schema, in name order, so two lists can be compared entry by
        // entry. Names are back-quoted so one CHECKSUM TABLE statement covers them all and returns
        // one row per table.
        QSqlQuery tables(db.db());
        tables.exec(QStringLiteral("select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA = database()"
                                   " order by TABLE_NAME"));
        QStringList names;
        while (tables.next())
            names << u'`' + tables.value(0).toString() + u'`';
        QSqlQuery q(db.db());
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(q.exec(QStringLiteral("checksum table ") + names.join(u',')));
        QStringList sums;
        while (q.next())
            sums << q.value(0).toString() + u'=' + q.value(1).toString();
        return sums;
    }

    TestDb db;
    qvtest::MessageRecorder rec;
    std::unique_ptr<TBaseDataCenter> dc;
    TBaseDataCenter *savedDataCenter = nullptr;
};

TEST_F(RegisterUnitTest, ABlankUnitKeyChangesNothingAndSaysNothing)
{
    const QStringList before = checksums();
    // A null key, an empty key, spaces, and a tab with a space: each is refused, which shows
    // blanks are trimmed before the check.
    for (const QString &key : {QString(), QStringLiteral(""), QStringLiteral("   "), QStringLiteral("\t ")}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(dc->RegisterUnit(key, QStringLiteral("admin"), TBuildSettings::InitialOperatorPassword()));
    }
    // A blank key is refused without a message.
    EXPECT_TRUE(rec.messages.isEmpty()) << qPrintable(rec.lastText());
    EXPECT_EQ(checksums(), before);
}

TEST_F(RegisterUnitTest, TheEarlierUseGoesAndOneOperatorWithEveryUsableFunctionComes)
{
    // ASSERT, because every check below reads what the registration wrote.
    ASSERT_TRUE(dc->RegisterUnit(Unit, QStringLiteral("admin"), TBuildSettings::InitialOperatorPassword()))
        << qPrintable(rec.lastText());
    EXPECT_TRUE(rec.messages.isEmpty()) << qPrintable(rec.lastText());
    // The registration opened its own transaction and closed it again.
    EXPECT_FALSE(dc->TransactionOpen());

    // Both old managers are gone, including M2 whose login was already 'admin'; the one row left
    // is the new one.
    EXPECT_EQ(count(QStringLiteral("managers")), 1);
    EXPECT_EQ(count(QStringLiteral("operators")), 0);
    EXPECT_EQ(count(QStringLiteral("a01")), 0);
    for (const char *t : {"xscomplex", "xscomplexquery", "xscomplexresult"})
        EXPECT_EQ(count(QString::fromLatin1(t)), 0) << t;
    for (const char *t : {"xsquery", "xsquerywhere", "xsqueryfields"})
        EXPECT_EQ(count(QString::fromLatin1(t)), 1) << t << " (searchers stay)";
    EXPECT_EQ(count(QStringLiteral("t_sysorder")), 0) << "the wipe writes no change orders";

    QSqlQuery row(db.db());
    ASSERT_TRUE(row.exec(QStringLiteral("select Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, Managers_Pwd,"
                                        " Fun_Acl, Data_ACL, Flag_admin, Operator_ID from managers")));
    ASSERT_TRUE(row.next());
    // A new 36-character ID, not M2's reused.
    EXPECT_EQ(row.value(0).toString().size(), 36);
    EXPECT_NE(row.value(0).toString(), QStringLiteral("M2"));
    EXPECT_EQ(row.value(1).toString(), Unit);
    EXPECT_EQ(row.value(2).toString(), QStringLiteral("admin"));
    EXPECT_EQ(row.value(3).toString(), QStringLiteral("admin"));
    const QString stored = row.value(4).toString();
    // The password is stored as a hash and checks against the initial password.
    EXPECT_TRUE(PasswordHash::IsHashed(stored));
    EXPECT_TRUE(PasswordHash::Verify(TBuildSettings::InitialOperatorPassword(), stored));
    const QString acl = row.value(5).toString();
    EXPECT_FALSE(acl.contains(u';')) << "one part: menu functions only";
    QSqlQuery usable(db.db());
    // The expected codes come from the database, trimmed, so ' T-0001 ' counts as T-0001 and
    // T-0002 (Flag_Use 0) is left out.
    ASSERT_TRUE(usable.exec(QStringLiteral("select trim(Fun_Code) from sysfunction where Flag_Use = 1")));
    QSet<QString> expected;
    while (usable.next())
        expected.insert(usable.value(0).toString());
    const QStringList codes = acl.split(u',');
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()), expected);
    // The size check catches duplicate codes that the set comparison would hide.
    EXPECT_EQ(codes.size(), expected.size());
    EXPECT_TRUE(codes.contains(QStringLiteral("T-0001"))) << "codes are trimmed";
    EXPECT_FALSE(codes.contains(QStringLiteral("T-0002")));
    // Data_ACL is written as an empty string, not left NULL.
    EXPECT_EQ(row.value(6).toString(), QString());
    EXPECT_FALSE(row.value(6).isNull());
    EXPECT_EQ(row.value(7).toString(), QStringLiteral("0"));

    // The first operator logs in with the initial password.
    TUnitInfo unit;
    // Login fills SysVar.UnitInfo, so it is pointed at a local unit for the call and restored
    // before that unit goes out of scope. The unit ID read back shows login found the registered
    // unit.
    TUnitInfo *savedUnit = SysVar.UnitInfo;
    SysVar.UnitInfo = &unit;
    TUserCenter user;
    user.UserLoginName = QStringLiteral("admin");
    user.UserPassWord = TBuildSettings::InitialOperatorPassword();
    EXPECT_TRUE(dc->Login(user)) << qPrintable(SysVar.LastErrorMsg);
    SysVar.UnitInfo = savedUnit;
    EXPECT_EQ(unit.UnitID, Unit);
}

TEST_F(RegisterUnitTest, ADatabaseWithoutPersonTablesHasNothingToDelete)
{
    // Removing every xslistnation row but type '3' leaves the registration no person tables to
    // clear. The password given here is not the initial one.
    db.exec(QStringLiteral("delete from xslistnation where type <> '3'"));
    ASSERT_TRUE(dc->RegisterUnit(Unit, QStringLiteral("admin"), QStringLiteral("735"))) << qPrintable(rec.lastText());
    EXPECT_EQ(count(QStringLiteral("managers")), 1);
    EXPECT_EQ(count(QStringLiteral("a01")), 2) << "a table the pages do not name is no person table";
}

TEST_F(RegisterUnitTest, AFailureAnywhereLeavesEveryTableAsItWas)
{
    // Each case makes one step of the registration fail with its own text. Covered are the
    // operator insert and the deletes from operators, a01 and xscomplexresult.
    const struct
    {
        const char *trigger;
        const char *shown;
    } cases[] = {
        {"before insert on managers", "managers refused"},
        {"before delete on operators", "operators refused"},
        {"before delete on a01", "a01 refused"},
        {"before delete on xscomplexresult", "xscomplexresult refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trigger);
        // SQLSTATE '45000' is the generic user-signalled error of SIGNAL, and message_text carries
        // the reason the test looks for.
        db.exec(QStringLiteral("create trigger refuse_it %1 for each row signal sqlstate '45000' set message_text = '%2'")
                    .arg(QLatin1String(c.trigger), QLatin1String(c.shown)));
        // Taken per case, after the trigger exists and before the call, so the comparison covers
        // only this registration.
        const QStringList before = checksums();
        rec.clear();
        EXPECT_FALSE(dc->RegisterUnit(Unit, QStringLiteral("admin"), QStringLiteral("735")));
        EXPECT_FALSE(dc->TransactionOpen());
        EXPECT_EQ(checksums(), before);
        ASSERT_FALSE(rec.messages.isEmpty());
        const auto &last = rec.messages.last();
        // The last message begins with the registration-failure prefix and is of kind 1. Some
        // recorded message carries the server's own text.
        EXPECT_TRUE(last.text.startsWith(QStringLiteral("单位注册失败! 详细："))) << qPrintable(last.text);
        EXPECT_EQ(last.kind, 1);
        bool named = false;
        for (const auto &m : std::as_const(rec.messages))
            named = named || m.text.contains(QLatin1String(c.shown));
        EXPECT_TRUE(named) << "the server's reason is shown";
        // Dropped so the next case can make a trigger of the same name.
        db.exec(QStringLiteral("drop trigger refuse_it"));
    }
}

// With a transaction already open, RegisterUnit joins it and commits nothing, leaving the decision
// to the caller.
TEST_F(RegisterUnitTest, InsideTheCallersTransactionTheCallerDecides)
{
    {
        // Leaving this scope without a commit rolls the transaction back, as the closing comment
        // says.
        TTransactionScope scope = dc->Transaction();
        ASSERT_TRUE(dc->RegisterUnit(Unit, QStringLiteral("admin"), QStringLiteral("735")));
        EXPECT_TRUE(dc->TransactionOpen()) << "the registration joined and did not commit";
    } // not committed: rolled back
    // The seeded counts: two managers, two persons, one complex query, as before the registration.
    EXPECT_EQ(count(QStringLiteral("managers")), 2);
    EXPECT_EQ(count(QStringLiteral("a01")), 2);
    EXPECT_EQ(count(QStringLiteral("xscomplex")), 1);
}

} // namespace
