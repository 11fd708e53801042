// The data centre's shared internals against the test server: the transaction
// scope in every way it is used, the statement runner, the readers of cells
// and the error text, and a non-database exception inside each operator
// operation.

#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "MessageRecorder.h"
#include "OperatorsTestSupport.h"
#include "PasswordHash.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TestDb.h"
#include "TreeListModel.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using qvtest::TestDb;

namespace {

// A data centre on a schema with one small InnoDB table; what is committed is
// read through the schema's own connection, a session of its own.
struct ScopeFixture
{
    // The table is made through the schema's own session before the data centre opens, so every
    // case starts with an empty t and no transaction open on the data centre's connection.
    ScopeFixture() : db(TestDb::Empty)
    {
        db.exec(QStringLiteral("create table t (k varchar(20) primary key) engine=InnoDB"));
        dc = qvtest::openDataCenter(db);
    }
    // The key goes in as a bound value, so a repeated key makes the statement itself fail on the
    // primary key, which the duplicate-key case relies on.
    void insert(const QString &k) { dc->ExecSql(QStringLiteral("insert into t (k) values (?)"), {k}); }
    // Reads through the schema's own session, so rows the data centre has written but not
    // committed stay unseen here. Coalesce turns the NULL that group_concat gives for an empty
    // table into an empty string; rows b and a read as "a,b".
    QString committed() const
    {
        return db.scalar(QStringLiteral("select coalesce(group_concat(k order by k separator ','), '') from t"))
            .toString();
    }
    // Ends the data centre's connection from the second session.
    void killConnection()
    {
        // The id comes from the data centre's own connection, and finish() releases that result
        // before the KILL is sent from the other session. The data centre's next statement then
        // meets a connection the server has already ended.
        QSqlQuery q(dc->FConnection);
        dc->Runner().RunUnrecorded(q, {QStringLiteral("select connection_id()"), {}});
        q.next();
        const qlonglong id = q.value(0).toLongLong();
        q.finish();
        db.exec(QStringLiteral("KILL %1").arg(id));
    }

    TestDb db;
    std::unique_ptr<TBaseDataCenter> dc;
};

// A failure that is not an EDatabaseError, so the loops can tell a failure a case throws on
// purpose from one the data centre raised.
struct Injected : std::runtime_error
{
    Injected() : std::runtime_error("injected failure") {}
};

// How a case's act ended, as the loop sees it from the exception it caught, if any.
enum class Ends { Normally, WithDatabaseError, WithOtherError };

struct ScopeCase
{
    const char *name;
    // Runs on a fresh fixture, so a killed connection or a leftover row never reaches the next
    // case.
    std::function<void(ScopeFixture &)> act;
    Ends ends;
    const char *committed;  // the rows another session sees afterwards
    bool openAfter = false; // a transaction is still open on the connection afterwards
};

} // namespace

// Each case acts, then the loop checks three things: how the case ended, what another session sees
// afterwards, and whether a transaction is still open.
TEST(TransactionScope, OwnJoinedNestedAndFailedCommit)
{
    const ScopeCase cases[] = {
        {"own scope commits",
         [](ScopeFixture &f) {
             // No transaction is open yet, so the scope begins one and owns it.
             TTransactionScope tx(*f.dc);
             EXPECT_TRUE(tx.Owns());
             f.insert(QStringLiteral("a"));
             EXPECT_EQ(f.committed(), QString()) << "nothing is seen before the commit";
             tx.Commit();
         },
         Ends::Normally, "a"},
        {"own scope that throws rolls back",
         [](ScopeFixture &f) {
             TTransactionScope tx(*f.dc);
             f.insert(QStringLiteral("a"));
             f.insert(QStringLiteral("b"));
             // The throw unwinds tx before any commit, so its destructor rolls back both inserts.
             // The loop counts this as WithOtherError and expects no rows.
             throw Injected();
         },
         Ends::WithOtherError, ""},
        {"own scope left without commit rolls back",
         [](ScopeFixture &f) {
             // Leaving the block without Commit rolls back, yet nothing is thrown, so the case
             // ends Normally with no rows.
             TTransactionScope tx = f.dc->Transaction();
             f.insert(QStringLiteral("a"));
         },
         Ends::Normally, ""},
        {"a failed statement inside rolls back the earlier ones",
         [](ScopeFixture &f) {
             TTransactionScope tx(*f.dc);
             f.insert(QStringLiteral("a"));
             // The failing insert throws before Commit is reached, and the unwound scope also
             // takes back the first "a".
             f.insert(QStringLiteral("a")); // duplicate key
             tx.Commit();
         },
         Ends::WithDatabaseError, ""},
        {"joined scope: the caller's commit decides",
         [](ScopeFixture &f) {
             // Only outer begins the transaction. The inner scope finds it open and joins it.
             TTransactionScope outer(*f.dc);
             {
                 TTransactionScope inner(*f.dc);
                 EXPECT_FALSE(inner.Owns());
                 f.insert(QStringLiteral("a"));
                 inner.Commit();
             }
             EXPECT_TRUE(f.dc->TransactionOpen()) << "the joined commit ends nothing";
             EXPECT_EQ(f.committed(), QString());
             outer.Commit();
         },
         Ends::Normally, "a"},
        {"joined scope: the caller rolls back what the inner one committed",
         [](ScopeFixture &f) {
             // Begun straight on the QSqlDatabase, so no scope owns it. The inner scope joins, its
             // Commit leaves the transaction open, and the plain rollback removes "a".
             ASSERT_TRUE(f.dc->FConnection.transaction());
             {
                 TTransactionScope inner(*f.dc);
                 f.insert(QStringLiteral("a"));
                 inner.Commit();
             }
             EXPECT_TRUE(f.dc->TransactionOpen());
             ASSERT_TRUE(f.dc->FConnection.rollback());
         },
         Ends::Normally, ""},
        {"a transaction begun and ended by plain statements is seen, without a statement to ask",
         [](ScopeFixture &f) {
             // The begin is sent by a plain query and never passes through the runner. Any
             // statement the runner sends from here on is collected in asked, and the last check
             // allows no in_transaction query among them. TransactionOpen must therefore know of
             // this transaction without asking the server.
             QSqlQuery q(f.dc->FConnection);
             ASSERT_TRUE(q.exec(QStringLiteral("start transaction")));
             QStringList asked;
             f.dc->Runner().BeforeStatement = [&](const QString &Sql) { asked << Sql; };
             EXPECT_TRUE(f.dc->TransactionOpen());
             {
                 TTransactionScope inner(*f.dc);
                 EXPECT_FALSE(inner.Owns());
                 f.insert(QStringLiteral("a"));
                 inner.Commit();
             }
             // The rollback also passes outside the runner; TransactionOpen must still see that
             // the transaction has ended.
             ASSERT_TRUE(q.exec(QStringLiteral("rollback")));
             EXPECT_FALSE(f.dc->TransactionOpen());
             f.dc->Runner().BeforeStatement = nullptr;
             EXPECT_EQ(asked.filter(QStringLiteral("in_transaction")), QStringList());
         },
         Ends::Normally, ""},
        {"joined scope: an inner failure leaves the caller's transaction open for the caller",
         [](ScopeFixture &f) {
             // The outer scope owns the transaction. The inner scope only joined, so when the
             // throw unwinds it, it leaves a and b in the caller's transaction.
             TTransactionScope outer(*f.dc);
             f.insert(QStringLiteral("a"));
             try {
                 TTransactionScope inner(*f.dc);
                 f.insert(QStringLiteral("b"));
                 throw Injected();
             } catch (const Injected &) {
             }
             EXPECT_TRUE(f.dc->TransactionOpen()) << "the inner scope did not roll the caller's work back";
             throw Injected(); // the caller gives up: its scope rolls back a and b
         },
         Ends::WithOtherError, ""},
        {"nested scopes: an outer failure undoes the inner commit",
         [](ScopeFixture &f) {
             // Of the three levels only outer owns the transaction. The middle and inner commits
             // end nothing, so the throw after "c" rolls back a, b and c alike.
             TTransactionScope outer(*f.dc);
             {
                 TTransactionScope middle(*f.dc);
                 f.insert(QStringLiteral("a"));
                 {
                     TTransactionScope inner(*f.dc);
                     f.insert(QStringLiteral("b"));
                     inner.Commit();
                 }
                 middle.Commit();
             }
             f.insert(QStringLiteral("c"));
             throw Injected();
         },
         Ends::WithOtherError, ""},
        {"nested scopes: the outer commit keeps every level",
         [](ScopeFixture &f) {
             // Only the outer commit ends the transaction. The check reads the rows sorted, so b
             // and then a read as "a,b".
             TTransactionScope outer(*f.dc);
             {
                 TTransactionScope inner(*f.dc);
                 f.insert(QStringLiteral("b"));
                 inner.Commit();
             }
             f.insert(QStringLiteral("a"));
             outer.Commit();
         },
         Ends::Normally, "a,b"},
        {"the connection killed just before the commit",
         [](ScopeFixture &f) {
             // With the connection gone, Commit must throw an EDatabaseError that names a
             // statement. ADD_FAILURE is reached only if Commit returns as though it had
             // succeeded.
             TTransactionScope tx(*f.dc);
             f.insert(QStringLiteral("a"));
             f.killConnection();
             tx.Commit();
             ADD_FAILURE() << "the commit was reported as a success";
         },
         Ends::WithDatabaseError, ""},
        {"the connection lost before the begin: the scope connects again and goes on",
         [](ScopeFixture &f) {
             // The lost connection is found when the scope begins. One reconnect follows, and the
             // transaction runs on the new connection.
             f.killConnection();
             TTransactionScope tx(*f.dc);
             EXPECT_EQ(f.dc->Runner().Reconnects(), 1);
             f.insert(QStringLiteral("a"));
             tx.Commit();
         },
         Ends::Normally, "a"},
        {"a commit that fails before it reaches the server rolls back",
         [](ScopeFixture &f) {
             // Throws just before the runner sends "commit". The Injected exception leaves Commit,
             // the scope rolls back, and the case ends WithOtherError.
             f.dc->Runner().BeforeStatement = [](const QString &sql) {
                 if (sql == QLatin1String("commit"))
                     throw Injected();
             };
             TTransactionScope tx(*f.dc);
             f.insert(QStringLiteral("a"));
             tx.Commit();
         },
         Ends::WithOtherError, ""},
    };
    // Each case gets a fixture of its own, so nothing left by one case, such as a killed
    // connection, a hook or a row, is seen by the next.
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScopeFixture f;
        Ends ended = Ends::Normally;
        QString statement;
        try {
            c.act(f);
        } catch (const EDatabaseError &e) {
            ended = Ends::WithDatabaseError;
            statement = e.Statement;
        } catch (const Injected &) {
            ended = Ends::WithOtherError;
        }
        // Clears any hook a case left behind, so the checks that follow run without it.
        f.dc->Runner().BeforeStatement = nullptr;
        EXPECT_EQ(int(ended), int(c.ends)) << statement.toStdString();
        EXPECT_EQ(f.committed(), QString::fromUtf8(c.committed));
        // In the killed-connection case the loop checks that the error names the failed step, and
        // skips the check on TransactionOpen.
        if (QByteArray(c.name).contains("killed just before"))
            EXPECT_FALSE(statement.isEmpty()) << "the error names the step that failed";
        else
            EXPECT_EQ(f.dc->TransactionOpen(), c.openAfter);
    }
}

// A commit whose connection dies makes the whole ExecSqlList fail, with the update error shown to
// the user, and the earlier statements take no effect.
TEST(TransactionScope, FailedCommitOfAnOperationIsItsFailure)
{
    ScopeFixture f;
    qvtest::MessageRecorder messages;
    f.insert(QStringLiteral("old"));
    // The hook clears itself before killing, so it acts only at the first "commit" and never again
    // while the KILL is under way.
    f.dc->Runner().BeforeStatement = [&f](const QString &sql) {
        if (sql == QLatin1String("commit")) {
            f.dc->Runner().BeforeStatement = nullptr;
            f.killConnection();
        }
    };
    EXPECT_FALSE(f.dc->ExecSqlList(
        QStringList{QStringLiteral("delete from t"), QStringLiteral("insert into t (k) values ('new')")}));
    EXPECT_TRUE(messages.lastText().startsWith(QString::fromUtf8("更新数据出现错误!")))
        << messages.lastText().toStdString();
    // The delete and the insert belonged to the transaction whose commit was lost, so the other
    // session still sees only "old".
    EXPECT_EQ(f.committed(), QStringLiteral("old"));
}

// Each form of statement goes through the runner. Errors must carry the failing statement's text
// and the server's own error code.
TEST(SqlRunner, PlainWithoutValuesBoundWithThemErrorsCarryTheStatement)
{
    ScopeFixture f;
    TSqlRunner &runner = f.dc->Runner();
    QSqlQuery q(f.dc->FConnection);
    // Without values the text runs as it is: a "?" in a literal stays a character.
    runner.Run(q, {QStringLiteral("select '?'"), {}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("?"));
    // With values they are bound, whatever they hold.
    const QString hostile = QStringLiteral("x'); drop t; --");
    // The bound text is stored exactly as given. Its length is read back to show that no character
    // was lost or added.
    runner.Run(q, {QStringLiteral("insert into t (k) values (?)"), {hostile}});
    runner.Run(q, {QStringLiteral("select k, length(k) from t where k = ?"), {hostile}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), hostile);
    EXPECT_EQ(q.value(1).toInt(), hostile.size());
    runner.Run(q, {QStringLiteral("delete from t"), {}});

    // Both forms, without and with values, must report MySQL's code 1146 for a missing table,
    // along with the statement's text as written.
    const TSqlStatement bad[] = {
        {QStringLiteral("select * from no_such_table"), {}},
        {QStringLiteral("select * from no_such_table where k = ?"), {1}},
    };
    for (const TSqlStatement &s : bad) {
        try {
            runner.Run(q, s);
            ADD_FAILURE() << "no error for " << s.Sql.toStdString();
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.Statement, s.Sql);
            EXPECT_EQ(e.NativeCode, QStringLiteral("1146"));
            EXPECT_FALSE(e.Message.isEmpty());
        }
    }

    // A prepared statement run for several sets of values.
    runner.Prepare(q, QStringLiteral("insert into t (k) values (?), (?)"));
    // The statement is prepared once and run for each set of values. Outside a transaction each
    // run takes effect at once, so the other session later reads a,b,c,d.
    runner.RunPrepared(
        q, {QStringLiteral("insert into t (k) values (?), (?)"), {QStringLiteral("a"), QStringLiteral("b")}},
        QString());
    runner.RunPrepared(
        q, {QStringLiteral("insert into t (k) values (?), (?)"), {QStringLiteral("c"), QStringLiteral("d")}},
        QString());
    EXPECT_EQ(f.committed(), QStringLiteral("a,b,c,d"));
    // "a" is already stored, so the run fails with MySQL's duplicate-key code 1062. The error
    // carries the prepared text with its placeholders, not the values.
    try {
        runner.RunPrepared(
            q, {QStringLiteral("insert into t (k) values (?), (?)"), {QStringLiteral("e"), QStringLiteral("a")}},
            QString());
        ADD_FAILURE() << "a duplicate key passed";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.NativeCode, QStringLiteral("1062"));
        EXPECT_EQ(e.Statement, QStringLiteral("insert into t (k) values (?), (?)"));
    }
}

// Version type "0" is the setting under which statements are recorded; the clerks fixture sets "1"
// to run without the recorder. The recorder is emptied first so that only this test's statements
// are counted.
TEST(SqlRunner, TheRecorderSeesEachRecordedStatementOnce)
{
    ScopeFixture f;
    const QString savedVersion = SysVar.VersionType;
    SysVar.VersionType = QStringLiteral("0");
    SysVar.SqlRecorder.clear();
    QSqlQuery q(f.dc->FConnection);
    q.setForwardOnly(true);
    f.dc->OpenSqlOn(QStringLiteral("select k from t"), q); // counted, not recorded twice
    f.dc->Runner().Run(
        q, {QStringLiteral("update t set k = ? where k = ?"), {QStringLiteral("pw"), QStringLiteral("x")}, true},
        QStringLiteral("Trace"));
    // Runs without leaving anything in the recorder.
    f.dc->Runner().RunUnrecorded(q, {QStringLiteral("select 2"), {}});
    {
        TTransactionScope tx(*f.dc); // the probe, begin and commit are no statements of the operation
        f.insert(QStringLiteral("a"));
        tx.Commit();
    }
    // Copied before the settings are restored and the recorder is emptied.
    const QStringList recorded = SysVar.SqlRecorder;
    SysVar.VersionType = savedVersion;
    SysVar.SqlRecorder.clear();
    // Exactly three entries: the read, recorded once; the masked update; and the insert with its
    // value. The unrecorded select and the scope's own statements add nothing.
    ASSERT_EQ(recorded.size(), 3) << recorded.join(u'\n').toStdString();
    EXPECT_EQ(recorded.at(0), QStringLiteral("select k from t"));
    EXPECT_EQ(recorded.at(1), QStringLiteral("Trace >> update t set k = ? where k = ? <- '***', '***'"));
    EXPECT_EQ(recorded.at(2), QStringLiteral("insert into t (k) values (?) <- 'a'"));
}

// How cell values become text, and how entered text becomes bound values and error messages.
TEST(DataCenterSqlTexts, CellReadersAndBoundValues)
{
    using namespace DataCenterSql;
    // At midnight the DateAtMidnight form drops the time. The afternoon value keeps it in both
    // forms, and a plain date is never given a time.
    const QDateTime midnight(QDate(1899, 12, 30), QTime(0, 0));
    const QDateTime afternoon(QDate(2024, 2, 29), QTime(13, 5, 9));
    struct Case
    {
        QVariant value;
        const char *whole;
        const char *dateAtMidnight;
    } cases[] = {
        {QVariant(), "", ""},
        {QVariant(QMetaType(QMetaType::QString)), "", ""},
        {midnight, "1899-12-30 00:00:00", "1899-12-30"},
        {afternoon, "2024-02-29 13:05:09", "2024-02-29 13:05:09"},
        {QDate(2001, 1, 2), "2001-01-02", "2001-01-02"},
        {QStringLiteral("  text \t"), "  text \t", "  text \t"},
        {42, "42", "42"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(ValueText(c.value), QString::fromUtf8(c.whole));
        EXPECT_EQ(ValueText(c.value, DateForm::DateAtMidnight), QString::fromUtf8(c.dateAtMidnight));
    }
    // A null string is never bound as SQL NULL: BindText always turns it into a non-null string.
    EXPECT_FALSE(BindText(QString()).isNull());
    EXPECT_EQ(BindText(QStringLiteral("x")), QStringLiteral("x"));
    // IntOrNull gives NULL for blank text and trims the spaces around a number. 4000000000 is past
    // the 32-bit range and still comes back whole. Text that is not a number, such as "12a", comes
    // back unchanged as text.
    EXPECT_TRUE(IntOrNull(QStringLiteral("  ")).isNull());
    EXPECT_EQ(IntOrNull(QStringLiteral(" 12 ")).toLongLong(), 12);
    EXPECT_EQ(IntOrNull(QStringLiteral("4000000000")).toLongLong(), 4000000000LL);
    EXPECT_EQ(IntOrNull(QStringLiteral("12a")), QVariant(QStringLiteral("12a")));
    EXPECT_EQ(IntOrZero(QString()).toInt(), 0);
    // ErrorText gives the database error's message, and for other exceptions their what() text.
    EXPECT_EQ(ErrorText(EDatabaseError(QStringLiteral("server says"), QStringLiteral("select 1"))),
              QStringLiteral("server says"));
    EXPECT_EQ(ErrorText(std::runtime_error("no random bytes for a password salt")),
              QStringLiteral("no random bytes for a password salt"));
    EXPECT_EQ(ErrorText(std::bad_alloc()), QStringLiteral("std::bad_alloc"));
}

// ---- a non-database exception inside each operator operation -----------------------

namespace {

// The one unit that every operator row in these cases belongs to.
const QString UnitA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");

struct OperatorFixture
{
    // The fixture installs its own unit info and data centre into SysVar, keeping the previous
    // ones for the destructor. It writes the rows no case changes once: unit A, function "10" and
    // page P1. The password hash is computed once and reused by every reset.
    OperatorFixture() : db(TestDb::Schema), dc(qvtest::openDataCenter(db))
    {
        savedUnitInfo = SysVar.UnitInfo;
        savedDataCenter = SysVar.DataCenter;
        SysVar.UnitInfo = &unit;
        SysVar.DataCenter = dc.get();
        db.exec(QStringLiteral(
                    "insert into org_unit (Unit_ID, Parent_ID, sysType, unit_name) values ('%1', '-1', '0', 'A')")
                    .arg(UnitA));
        db.exec(
            QStringLiteral("insert into sysfunction (Fun_Code, Fun_Name, Parent_Code, Fun_Level, Flag_Use, Flag_Type,"
                           " Flag_Order) values ('10', 'f', '0', 1, 1, 0, 1)"));
        db.exec(
            QStringLiteral("insert into xspagenation (pageCode, pageName, flag1, sort) values ('P1', 'page', '3', 1)"));
        hash = PasswordHash::Hash(QStringLiteral("pw"));
    }
    // One operator "clerk" (password "pw") with role R1, logged out.
    void reset()
    {
        // Managers and roles are written anew for each case.
        db.exec(QStringLiteral("delete from managers"));
        db.exec(QStringLiteral("delete from operator_role"));
        db.exec(QStringLiteral(
            "insert into operator_role (Role_ID, Role_Name, Role_Memo, Fun_Acl) values ('R1', 'role', '', '10')"));
        db.exec(QStringLiteral(
                    "insert into managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, Managers_Pwd,"
                    " Managers_Memo, Fun_Acl, Operator_ID) values ('M1', '%1', 'clerk', 'clerk', '%2', '', '10', 'R1')")
                    .arg(UnitA, hash));
        // A new user for each case, so a login from an earlier case is never carried over.
        user = std::make_unique<TUserCenter>();
        user->UserLoginName = QStringLiteral("clerk");
        user->UserPassWord = QStringLiteral("pw");
    }
    ~OperatorFixture()
    {
        // The hook is cleared first, so no injected failure fires while the destructor restores
        // SysVar.
        dc->Runner().BeforeStatement = nullptr;
        SysVar.UnitInfo = savedUnitInfo;
        SysVar.DataCenter = savedDataCenter;
    }
    QString state() const
    {
        // Every manager's id, name, password hash and rights, and every role, in one text
        // separated by '#', so any change to either table shows up in the comparison. For example
        // "M1/clerk/…/10#R1/role//10", where the empty memo leaves two slashes side by side.
        return db
            .scalar(QStringLiteral("select concat((select group_concat(concat_ws('/', Managers_ID, Managers_Name,"
                                   " Managers_Pwd, Fun_Acl) order by Managers_ID) from managers), '#',"
                                   " (select group_concat(concat_ws('/', Role_ID, Role_Name, Role_Memo, Fun_Acl)"
                                   " order by Role_ID) from operator_role))"))
            .toString();
    }
    TOperatorClass other() const
    {
        // A second operator M2 in unit A, with password "new"; one replace case clears the
        // password to keep the stored one.
        TOperatorClass o;
        o.ManagersID = QStringLiteral("M2");
        o.UnitID = UnitA;
        o.UserName = QStringLiteral("second");
        o.PassWord = QStringLiteral("new");
        return o;
    }

    TestDb db;
    std::unique_ptr<TBaseDataCenter> dc;
    TUnitInfo unit;
    std::unique_ptr<TUserCenter> user;
    QString hash;
    TUnitInfo *savedUnitInfo = nullptr;
    TBaseDataCenter *savedDataCenter = nullptr;
};

// What an operation answers: true for success, false with its failure text.
using Operation = std::function<bool(OperatorFixture &, QString &)>;

// One operation under test, with the failure text it must give when a step fails.
struct OperatorCase
{
    const char *name;
    Operation run;
    const char *failurePrefix; // the operation's own text before the error's; null: the error passes on
};

} // namespace

TEST(OperatorOperations, ANonDatabaseExceptionAtAnyStepGivesTheFailureTextAndChangesNothing)
{
    const QString injected = QStringLiteral("injected failure");
    // Each case makes its operation answer with a success flag and a text. Login takes the text
    // from SysVar.LastErrorMsg, and the role cases take the last message recorded. An empty prefix
    // means the text is the error's own text alone.
    const OperatorCase cases[] = {
        {"Login",
         [](OperatorFixture &f, QString &text) {
             const bool ok = f.dc->Login(*f.user);
             text = SysVar.LastErrorMsg;
             return ok;
         },
         ""},
        {"ChangePassword",
         [](OperatorFixture &f, QString &text) {
             return f.dc->ChangePassword(*f.user, QStringLiteral("changed"), text);
         },
         "修改密码出错!\r\n详细: "},
        {"ResetPassword",
         [](OperatorFixture &f, QString &text) { return f.dc->ResetPassword(QStringLiteral("M1"), text); },
         "重置密码出错!\r\n详细: "},
        {"DeleteOperator",
         [](OperatorFixture &f, QString &text) { return f.dc->DeleteOperator(QStringLiteral("M1"), text); },
         "删除出错!\r\n详细: "},
        {"InsertOperator", [](OperatorFixture &f, QString &text) { return f.dc->InsertOperator(f.other(), text); }, ""},
        {"ReplaceOperator with a new password",
         [](OperatorFixture &f, QString &text) { return f.dc->ReplaceOperator(QStringLiteral("M1"), f.other(), text); },
         ""},
        {"ReplaceOperator keeping the password",
         [](OperatorFixture &f, QString &text) {
             TOperatorClass o = f.other();
             o.PassWord.clear();
             return f.dc->ReplaceOperator(QStringLiteral("M1"), o, text);
         },
         ""},
        {"DeleteRole", [](OperatorFixture &f, QString &text) { return f.dc->DeleteRole(QStringLiteral("R1"), text); },
         ""},
        {"InsertRole",
         [](OperatorFixture &f, QString &text) {
             qvtest::MessageRecorder messages;
             QString key;
             const bool ok = f.dc->InsertRole(QStringLiteral("r2"), QString(), QString(), key);
             text = messages.lastText();
             return ok;
         },
         "保存角色信息失败!\r\n"},
        {"UpdateRole",
         [](OperatorFixture &f, QString &text) {
             qvtest::MessageRecorder messages;
             const bool ok = f.dc->UpdateRole(QStringLiteral("R1"), QStringLiteral("renamed"), QString(), QString());
             text = messages.lastText();
             return ok;
         },
         "修改角色信息失败!\r\n"},
        // The reads and fills pass every error on to their window.
        {"LoadRights",
         [](OperatorFixture &f, QString &) {
             f.user->FunACL.clear();
             f.user->RoleID = QStringLiteral("R1");
             return f.dc->LoadRights(*f.user);
         },
         nullptr},
        {"GrantAllFunctions", [](OperatorFixture &f, QString &) { return f.dc->GrantAllFunctions(); }, nullptr},
        {"FillOperatorList",
         [](OperatorFixture &f, QString &) {
             TreeListModel m;
             f.dc->FillOperatorList(UnitA, m);
             return true;
         },
         nullptr},
        {"OperatorNameExists",
         [](OperatorFixture &f, QString &) { return f.dc->OperatorNameExists(QStringLiteral("clerk")); }, nullptr},
        {"FillRoleList",
         [](OperatorFixture &f, QString &) {
             TreeListModel m;
             f.dc->FillRoleList(m);
             return true;
         },
         nullptr},
        {"RoleNameExists", [](OperatorFixture &f, QString &) { return f.dc->RoleNameExists(QStringLiteral("role")); },
         nullptr},
        {"FillFunctionTree",
         [](OperatorFixture &f, QString &) {
             TreeListModel m;
             f.dc->FillFunctionTree(m);
             return true;
         },
         nullptr},
        {"FillPersonPageList",
         [](OperatorFixture &f, QString &) {
             TreeListModel m;
             f.dc->FillPersonPageList(m);
             return true;
         },
         nullptr},
    };
    // One fixture serves every case; reset restores its operator and role rows for each case.
    OperatorFixture f;
    for (const OperatorCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The failure is injected at the first step, then the second, and so
        // on, until the operation runs through without reaching it.
        // A failed step changes nothing, so the rows are laid out once a case.
        f.reset();
        const QString before = f.state();
        bool reachedTheEnd = false;
        // The hook counts each statement the runner is about to send and throws at number step.
        // The 20-step limit bounds the search.
        for (int step = 1; step <= 20 && !reachedTheEnd; ++step) {
            SCOPED_TRACE(step);
            int steps = 0;
            f.dc->Runner().BeforeStatement = [&steps, step](const QString &) {
                if (++steps == step)
                    throw Injected();
            };
            QString text;
            bool ok = false;
            bool passedOn = false;
            try {
                ok = c.run(f, text);
            } catch (const Injected &) {
                passedOn = true;
            }
            f.dc->Runner().BeforeStatement = nullptr;
            // The counter never reached step, so the operation ran to its end on fewer statements.
            // For example, an operation of three statements fails at steps 1 to 3, and at step 4
            // the counter stops at 3.
            if (steps < step) {
                reachedTheEnd = true; // no failure was injected: the operation's own result
                EXPECT_FALSE(passedOn);
                continue;
            }
            // Cases with a null prefix must let Injected reach the caller. The others catch it,
            // return false, and give the prefix followed by "injected failure".
            if (!c.failurePrefix) {
                EXPECT_TRUE(passedOn) << "the error reaches the caller unchanged";
            } else {
                EXPECT_FALSE(passedOn);
                EXPECT_FALSE(ok);
                EXPECT_EQ(text, QString::fromUtf8(c.failurePrefix) + injected);
            }
            // After each injected failure, no row may differ from before the case, and no
            // transaction may be left open on the connection.
            EXPECT_EQ(f.state(), before) << "a failed operation leaves every row as it was";
            EXPECT_FALSE(f.dc->TransactionOpen());
        }
        // Fails if the operation still hit the injected failure at every one of the 20 steps.
        EXPECT_TRUE(reachedTheEnd) << "the operation never got through";
    }
}
