// The connection to a server that dies, comes back or stops answering, on a
// private server of each test: one reconnect outside a transaction, a failed
// action inside one, and the read time limit.

#include "DataCenterTestSupport.h"
#include "EDatabaseError.h"
#include "MessageRecorder.h"
#include "PrivateServer.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

using qvtest::PrivateServer;

namespace {

// A private server with the program's database holding one table of rows
// "old1" and "old2", and a data centre connected to it.
struct LossFixture
{
    explicit LossFixture(const QString &options = QString())
    {
        if (!server.ok || !server.createDatabase())
            throw std::runtime_error("the private server did not start");
        SysVar.ConnectionString = server.connectionText(QStringLiteral("velmdb_c"), options);
        QString error;
        dc.Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        dc.ExecSql(QStringLiteral("create table t (k varchar(20) primary key) engine=InnoDB"));
        dc.ExecSql(QStringLiteral("insert into t (k) values ('old1'), ('old2')"));
    }
    // What the server holds, read on the data centre's connection.
    QString rows()
    {
        dc.OpenSql(QStringLiteral("select coalesce(group_concat(k order by k separator ','), '') from t"));
        dc.FQuery.next();
        return dc.FQuery.value(0).toString();
    }

    PrivateServer server;
    TMySQLDataCenter dc;
};

QString errorOf(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const EDatabaseError &e) {
        return e.Message;
    }
    return QString();
}

} // namespace

TEST(ConnectionLoss, ARestartedServerIsReachedAgainWithOneReconnect)
{
    LossFixture f;
    const auto kill = [&f] { ASSERT_TRUE(f.server.killAndRestart()); };

    // A read: connected again and run again.
    kill();
    EXPECT_EQ(f.rows(), QStringLiteral("old1,old2"));
    EXPECT_EQ(f.dc.Runner().Reconnects(), 1);
    EXPECT_TRUE(SysVar.DataBaseConnected);

    // An action of several writes: its transaction begins on the new connection.
    kill();
    EXPECT_TRUE(f.dc.ExecSqlList(QStringList{QStringLiteral("delete from t where k = 'old1'"),
                                             QStringLiteral("insert into t (k) values ('new')")}));
    EXPECT_EQ(f.dc.Runner().Reconnects(), 2);
    EXPECT_EQ(f.rows(), QStringLiteral("new,old2"));

    // A lone write whose connection broke while it was sent: the server may
    // have run it, so it is not run twice; it fails saying so, and the
    // connection is back for the next one.
    kill();
    const QString error = errorOf([&f] { f.dc.ExecSql(QStringLiteral("insert into t (k) values ('once')")); });
    if (!error.isEmpty()) {
        EXPECT_TRUE(error.contains(QString::fromUtf8("不能确定这条语句是否已经执行"))) << error.toStdString();
        f.dc.ExecSql(QStringLiteral("insert into t (k) values ('once')"));
    }
    EXPECT_EQ(f.dc.Runner().Reconnects(), 3);
    EXPECT_TRUE(SysVar.DataBaseConnected);
    EXPECT_EQ(f.rows(), QStringLiteral("new,old2,once"));
    EXPECT_EQ(f.dc.Runner().Reconnects(), 3) << "one reconnect for each loss";
}

TEST(ConnectionLoss, ATransactionSpanningTheKillFailsAndLeavesTheOldRows)
{
    LossFixture f;
    {
        qvtest::MessageRecorder messages;
        int statements = 0;
        f.dc.Runner().BeforeStatement = [&](const QString &sql) {
            if (sql.startsWith(QLatin1String("insert")) && ++statements == 1) {
                f.dc.Runner().BeforeStatement = nullptr;
                ASSERT_TRUE(f.server.killAndRestart());
            }
        };
        EXPECT_FALSE(f.dc.ExecSqlList(
            QStringList{QStringLiteral("delete from t"), QStringLiteral("insert into t (k) values ('new')")}));
        f.dc.Runner().BeforeStatement = nullptr;
        EXPECT_TRUE(messages.lastText().contains(QString::fromUtf8("这次操作没有完成")))
            << messages.lastText().toStdString();
        EXPECT_FALSE(SysVar.DataBaseConnected) << "the lost connection is what the user sees";
        EXPECT_EQ(f.dc.Runner().Reconnects(), 0) << "nothing of the action is tried again";
    }
    // The next action connects again and finds every old row.
    EXPECT_EQ(f.rows(), QStringLiteral("old1,old2"));
    EXPECT_EQ(f.dc.Runner().Reconnects(), 1);
    EXPECT_TRUE(SysVar.DataBaseConnected);

    // A scope held by a window around several operations, the same way.
    const QString error = errorOf([&f] {
        TTransactionScope tx = f.dc.Transaction();
        f.dc.ExecSql(QStringLiteral("delete from t"));
        ASSERT_TRUE(f.server.killAndRestart());
        f.dc.ExecSql(QStringLiteral("insert into t (k) values ('new')"));
        tx.Commit();
    });
    EXPECT_TRUE(error.contains(QString::fromUtf8("所做的修改都没有保存"))) << error.toStdString();
    EXPECT_EQ(f.rows(), QStringLiteral("old1,old2"));
    EXPECT_EQ(f.dc.Runner().Reconnects(), 2);
}

TEST(ConnectionLoss, AFrozenServerEndsAStatementAtTheReadTimeLimit)
{
    LossFixture f(QStringLiteral("MYSQL_OPT_READ_TIMEOUT=2"));
    EXPECT_EQ(f.dc.FReadTimeoutSeconds, 2);
    ASSERT_TRUE(f.server.freeze()) << "the server's process was not found or did not stop";
    QElapsedTimer clock;
    clock.start();
    const QString error = errorOf([&f] { f.dc.OpenSql(QStringLiteral("select count(*) from t")); });
    const qint64 took = clock.elapsed();
    f.server.resume();
    EXPECT_TRUE(error.startsWith(QString::fromUtf8("数据库服务器在 2 秒内没有应答，操作没有完成：")))
        << error.toStdString();
    EXPECT_GE(took, 1500);
    EXPECT_LT(took, 8000) << "ended at the limit, not after a reconnect to the frozen server";
    EXPECT_FALSE(SysVar.DataBaseConnected);
    // Answering again: the next statement connects anew.
    EXPECT_EQ(f.rows(), QStringLiteral("old1,old2"));
    EXPECT_EQ(f.dc.Runner().Reconnects(), 1);
    EXPECT_TRUE(SysVar.DataBaseConnected);
}

// Statements read in turn may take longer than the read time limit together
// (their rows handed out take time): a loss after that is no frozen server.
// The connection is opened again and the reads go on from the statement
// whose answer was lost, every row handed out once.
TEST(ConnectionLoss, ReadsInTurnLongerThanTheTimeLimitGoOnAfterALoss)
{
    LossFixture f(QStringLiteral("MYSQL_OPT_READ_TIMEOUT=2"));
    // Another session holds the rows, so that the second statement waits on
    // the server until the server goes.
    TMySQLDataCenter other;
    QString error;
    other.Connect(error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(other.FConnection.transaction());
    QSqlQuery lock(other.FConnection);
    ASSERT_TRUE(lock.exec(QStringLiteral("select k from t for update")));
    QStringList got;
    f.dc.Runner().ReadRowsEach({{QStringLiteral("select k from t order by k"), {}},
                                {QStringLiteral("select k from t order by k desc for update"), {}}},
                               [&](int Statement, const TSqlRow &Row) {
                                   got << QStringLiteral("%1:%2").arg(Statement).arg(Row.Text(0));
                                   if (got.size() == 1) {
                                       QThread::msleep(2600);
                                       ASSERT_TRUE(f.server.killAndRestart());
                                   }
                               });
    EXPECT_EQ(got, (QStringList{QStringLiteral("0:old1"), QStringLiteral("0:old2"), QStringLiteral("1:old2"),
                                QStringLiteral("1:old1")}));
    EXPECT_EQ(f.dc.Runner().Reconnects(), 1);
    EXPECT_TRUE(SysVar.DataBaseConnected);
}

TEST(ConnectionLoss, TheConnectionGetsTimeLimitsAndNeverTheLibrarysOwnReconnect)
{
    qvtest::TestDb db(qvtest::TestDb::Empty);
    struct Case
    {
        const char *options;
        const char *expected;
        int readLimit;
    } cases[] = {
        {"", "MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=60;MYSQL_OPT_WRITE_TIMEOUT=30;CLIENT_FOUND_ROWS", 60},
        {"MYSQL_OPT_RECONNECT=1;MYSQL_OPT_READ_TIMEOUT=5",
         "MYSQL_OPT_READ_TIMEOUT=5;MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_WRITE_TIMEOUT=30;CLIENT_FOUND_ROWS", 5},
        {"MYSQL_OPT_WRITE_TIMEOUT=7;MYSQL_OPT_CONNECT_TIMEOUT=3",
         "MYSQL_OPT_WRITE_TIMEOUT=7;MYSQL_OPT_CONNECT_TIMEOUT=3;MYSQL_OPT_READ_TIMEOUT=60;CLIENT_FOUND_ROWS", 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        TConnectionText t;
        QString error;
        ASSERT_TRUE(TConnectionText::Parse(connectionTextFor(db.schema()), &t, &error));
        t.Options = QString::fromLatin1(c.options);
        SysVar.ConnectionString = t.ToText();
        TMySQLDataCenter dc;
        dc.Connect(error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(dc.FConnection.connectOptions(), QString::fromLatin1(c.expected));
        EXPECT_EQ(dc.FReadTimeoutSeconds, c.readLimit);
    }
}
