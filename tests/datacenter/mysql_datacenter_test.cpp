/*
 * Integration tests for TMySQLDataCenter and its siblings, run against MySQL schemas made by
 * qvtest::TestDb and, for the service and reconnect tests, a PrivateServer that the tests stop and
 * restart. Connected pairs a fresh schema with a data centre connected to it through
 * SysVar.ConnectionString. packetOf and import turn a DataPacket into a stream for
 * ImportTableFromStream. The tests cover connect errors and service starts, escaped and bound
 * values, record counts, statement recording with masked passwords, schema-scoped probes, posting
 * rows against their old values, budgeted all-or-nothing imports, strict session mode on every
 * connection, and the column-room checks that refuse a value before anything is written. The data
 * centres read and write the global SysVar, and several tests set back the fields they change.
 */
#include "DataCenterTestSupport.h"
#include "DataCenterSql.h"
#include "DataPacket.h"
#include "PrivateServer.h"
#include "EDatabaseError.h"
#include "ServiceController.h"
#include "TBatchInsert.h"
#include "TDataCenterFactory.h"
#include "TMySQLDataCenter.h"
#include "TOperatorClass.h"
#include "TSqlServerDataCenter.h"
#include "TSysVar.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// kService1 starts the connect error for a bad text, wrong password, unknown schema or another
// driver. kService2 starts it when the server cannot be reached and its service cannot be started.
const QString kService1 = QString::fromUtf8("数据库连接错误，请确认数据库正确安装并打开服务1, 详细：");
const QString kService2 = QString::fromUtf8("数据库连接错误，请确认数据库正确安装并打开服务2, 详细：");

// A data centre connected to a fresh test schema.
struct Connected
{
    // Throws instead of asserting, so a test never goes on with an unconnected data centre. The
    // connection text is placed in SysVar before Connect is called.
    explicit Connected(qvtest::TestDb::Content content = qvtest::TestDb::Schema) : db(content)
    {
        SysVar.ConnectionString = connectionTextFor(db.schema());
        QString error;
        dc.Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    }
    // db is declared before dc, so the schema exists before the data centre is built and outlives
    // it on destruction.
    qvtest::TestDb db;
    TMySQLDataCenter dc;
};

// Serialises a packet to bytes and turns an encode failure into an exception.
QByteArray packetOf(const DataPacket &p)
{
    QByteArray bytes;
    QString error;
    if (!p.encode(&bytes, &error))
        throw std::runtime_error(error.toStdString());
    return bytes;
}

// Wraps the bytes in a read-only QBuffer and imports them into table. Exceptions from the import
// reach the test unchanged.
void import(TBaseDataCenter &dc, const QByteArray &bytes, const QString &table)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(buffer.size()); // the import rewinds the stream itself
    dc.ImportTableFromStream(buffer, table);
}

using qvtest::PrivateServer;

// Shorthand for UTF-8 literals.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Whether Sql is a read of the columns' rooms.
bool isRoomRead(const QString &Sql)
{
    // A statement counts as a room read when it queries information_schema for NUMERIC_SCALE, in
    // any letter case. The ColumnRooms tests count loads this way.
    return Sql.contains(QStringLiteral("information_schema"), Qt::CaseInsensitive)
           && Sql.contains(QStringLiteral("NUMERIC_SCALE"), Qt::CaseInsensitive);
}

// Runs Write and returns the message of any EValueRefused it throws, or an empty string if it
// returns normally. Other exceptions pass through and fail the test.
QString refusalOf(const std::function<void()> &Write)
{
    try {
        Write();
    } catch (const EValueRefused &e) {
        return e.Message;
    }
    return QString();
}

} // namespace

TEST(MySqlDataCenter, ConnectsWithGoodTextsAndReportsBadOnes)
{
    qvtest::TestDb db(qvtest::TestDb::Empty);
    {
        TMySQLDataCenter dc;
        SysVar.ConnectionString = connectionTextFor(db.schema());
        // error starts out non-empty, so the test shows that Connect clears it on success.
        QString error = QStringLiteral("x");
        dc.Connect(error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(SysVar.DataBaseConnected);
        // OpenSql returns the row count, and DATABASE() must name the test schema taken from the
        // connection text.
        EXPECT_EQ(dc.OpenSql(QStringLiteral("select DATABASE()")), 1);
        ASSERT_TRUE(dc.FQuery.next());
        EXPECT_EQ(dc.FQuery.value(0).toString(), db.schema());
        // LastServiceReport stays empty when no service start was tried.
        EXPECT_TRUE(dc.LastServiceReport.isEmpty());
    }
    // A wrong password, an unknown schema, a text cut off after Host, and a non-MySQL driver.
    const QString bad[] = {
        connectionTextFor(db.schema(), QStringLiteral("wrong-password")),
        connectionTextFor(QStringLiteral("no_such_schema_qv")),
        QStringLiteral("Driver=QMYSQL;Host"),
        QStringLiteral("Driver=QPSQL;Host=127.0.0.1"),
    };
    for (const QString &text : bad) {
        TMySQLDataCenter dc;
        SysVar.ConnectionString = text;
        // A service name that cannot be started. The empty report below shows Connect never tried
        // it for these failures.
        SysVar.DataBaseServiceName = QStringLiteral("-never-started");
        QString error;
        dc.Connect(error);
        EXPECT_TRUE(error.startsWith(kService1)) << error.toStdString();
        // The driver's detail is appended after the fixed prefix.
        EXPECT_GT(error.size(), kService1.size()) << "the detail follows";
        EXPECT_FALSE(SysVar.DataBaseConnected);
        EXPECT_TRUE(dc.LastServiceReport.isEmpty()) << "no service start for a reachable server";
    }
}

TEST(MySqlDataCenter, StartsTheStoppedServerAndConnectsOnTheSecondTry)
{
    PrivateServer server;
    ASSERT_TRUE(server.ok) << "the private server did not start";
    ASSERT_GT(server.port, 0);
    // Stops the private server and confirms it is down before connecting, waiting up to 60 s and
    // 10 s.
    ASSERT_TRUE(server.run({QStringLiteral("stop"), server.dir.path()}, 60000));
    ASSERT_FALSE(ServiceController::IsRunning(server.dir.path(), 10000));

    TConnectionText t;
    t.Driver = QStringLiteral("QMYSQL");
    t.Host = QStringLiteral("127.0.0.1");
    t.Port = server.port;
    t.User = QStringLiteral("qorvel");
    t.Password = server.password;
    SysVar.ConnectionString = t.ToText();
    // The service name here is the server's directory, the same argument
    // ServiceController::IsRunning takes.
    SysVar.DataBaseServiceName = server.dir.path();
    TMySQLDataCenter dc;
    // A short retry delay keeps the wait between the failed first connect and the second try
    // small.
    dc.RetryDelayMs = 200;
    QString error;
    dc.Connect(error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(SysVar.DataBaseConnected);
    // The report begins with "started", and the second try connects.
    EXPECT_TRUE(dc.LastServiceReport.startsWith(QStringLiteral("started"))) << dc.LastServiceReport.toStdString();
    EXPECT_TRUE(ServiceController::IsRunning(server.dir.path(), 10000));
    EXPECT_EQ(dc.OpenSql(QStringLiteral("select 1")), 1);
}

TEST(MySqlDataCenter, UnreachableServerWhoseServiceCannotStartGivesTheSecondText)
{
    // A port nobody listens on, and a service name the controller refuses.
    const QString text = connectionTextFor(QStringLiteral("x"), QString(), 1);
    SysVar.ConnectionString = text;
    SysVar.DataBaseServiceName = QStringLiteral("-bad");
    TMySQLDataCenter dc;
    dc.RetryDelayMs = 10;
    QString error;
    dc.Connect(error);
    EXPECT_TRUE(error.startsWith(kService2)) << error.toStdString();
    EXPECT_FALSE(SysVar.DataBaseConnected);
    // The failed start still leaves a report.
    EXPECT_FALSE(dc.LastServiceReport.isEmpty());
}

TEST(MySqlDataCenter, StatementsRoundTripQuotesBackslashesAndChinese)
{
    Connected c(qvtest::TestDb::Empty);
    c.dc.ExecSql(QStringLiteral("create table t (id int primary key, v varchar(200))"));
    // Values mixing single and double quotes, backslashes, statement text, Chinese, tabs and
    // newlines.
    const QString values[] = {QStringLiteral("O'Brien\\x"), QStringLiteral("\\'; drop table t; --"),
                              QString::fromUtf8("张三丰\xF0\xA0\x80\x80"), QStringLiteral("\"quoted\"\t\n"), QStringLiteral("\\")};
    int id = 0;
    for (const QString &v : values) {
        // Once as an escaped literal, once bound.
        EXPECT_EQ(c.dc.ExecSql(QStringLiteral("insert into t values (%1, '%2')").arg(++id).arg(TBaseDataCenter::EscapeMySql(v))), 1);
        // ExecSql with a value list binds them. Both the escaped form above and this form must
        // store the same text.
        EXPECT_EQ(c.dc.ExecSql(QStringLiteral("insert into t values (?, ?)"), {++id, v}), 1);
    }
    // id ends at 10, two inserts for each of the five values, and OpenSql returns that count.
    EXPECT_EQ(c.dc.OpenSql(QStringLiteral("select id, v from t order by id")), id);
    int n = 0;
    while (c.dc.FQuery.next()) {
        // Rows come back in id order, so rows 2k and 2k+1 both hold values[k], one from each
        // insert form.
        EXPECT_EQ(c.dc.FQuery.value(1).toString(), values[n / 2]) << n;
        ++n;
    }
    EXPECT_EQ(n, id);
    // A bound comparison finds both copies of the Chinese value.
    EXPECT_EQ(c.dc.OpenSql(QStringLiteral("select v from t where v = ?"), {values[2]}), 2);
}

TEST(MySqlDataCenter, ErrorsAreRaisedOrReturnedAsText)
{
    Connected c(qvtest::TestDb::Empty);
    try {
        // The EDatabaseError carries the server message, the statement as given and MySQL's native
        // code as text.
        c.dc.ExecSql(QStringLiteral("insert into no_such_table values (1)"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("no_such_table")));
        EXPECT_EQ(e.Statement, QStringLiteral("insert into no_such_table values (1)"));
        EXPECT_EQ(e.NativeCode, QStringLiteral("1146"));
    }
    QString error;
    // ExecSqlGetError reports a failure through error instead of throwing, and leaves error empty
    // on success.
    c.dc.ExecSqlGetError(QStringLiteral("select * from nowhere"), error);
    EXPECT_TRUE(error.contains(QStringLiteral("nowhere")));
    c.dc.ExecSqlGetError(QStringLiteral("create table ok_t (a int)"), error);
    EXPECT_TRUE(error.isEmpty());
}

TEST(MySqlDataCenter, RecordCountOnScrollableAndForwardOnlyResults)
{
    Connected c(qvtest::TestDb::Empty);
    c.dc.ExecSql(QStringLiteral("create table t (a int)"));
    c.dc.ExecSql(QStringLiteral("insert into t values (1),(2),(3),(4)"));
    // With a bound 1, rows 2, 3 and 4 match, giving a count of 3. The first next() then lands on
    // the first row, 2.
    EXPECT_EQ(c.dc.OpenSql(QStringLiteral("select a from t where a > ?"), {1}), 3);
    ASSERT_TRUE(c.dc.FQuery.next());
    EXPECT_EQ(c.dc.FQuery.value(0).toInt(), 2);
    // Drivers that cannot tell the size (ODBC): counted on a scrollable result, and
    // on a forward-only one by reading it and running it again.
    for (bool forwardOnly : {false, true}) {
        // A query on the data centre's own connection, set scrollable or forward-only in turn.
        QSqlQuery q(c.dc.FConnection);
        q.setForwardOnly(forwardOnly);
        c.dc.OpenSqlOn(QStringLiteral("select a from t where a <> ? order by a"), q, {3});
        // RecordCount must give 3 in both modes. The next() calls after it must still start at the
        // first row, 1.
        EXPECT_EQ(TBaseDataCenter::RecordCount(q, false), 3) << forwardOnly;
        ASSERT_TRUE(q.next()) << "the rows can be read from the first one";
        EXPECT_EQ(q.value(0).toInt(), 1);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
    // An empty result counts zero.
    EXPECT_EQ(c.dc.OpenSql(QStringLiteral("select a from t where a > 9")), 0);
}

TEST(MySqlDataCenter, DebugModeRecordsEveryStatementWithPasswordsMasked)
{
    Connected c(qvtest::TestDb::Schema);
    SysVar.SqlRecorder.clear();
    // With VersionType 1 nothing is recorded. From the switch to 0 below, every statement is
    // recorded.
    SysVar.VersionType = QStringLiteral("1");
    c.dc.ExecSql(QStringLiteral("select 1"));
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());
    SysVar.VersionType = QStringLiteral("0");
    c.dc.ExecSql(QStringLiteral("insert into managers (Managers_ID, Managers_LoginName, Managers_Pwd) values ('1', 'a', 'secret1')"));
    // The password is a literal in the insert and a bound value here, and neither may appear in
    // the record.
    c.dc.ExecSql(QStringLiteral("update managers set Managers_Pwd = ? where Managers_ID = ?"), {QStringLiteral("secret2"), 1});
    c.dc.OpenSql(QStringLiteral("select count(*) from managers"));
    QSqlQuery q(c.dc.FConnection);
    // The tag passed to ExecSqlOn prefixes its record as "Trace >> ".
    c.dc.ExecSqlOn(QStringLiteral("delete from managers where Managers_Pwd='secret2'"), q, QStringLiteral("Trace"));
    // VersionType is set back before the checks, so statements run afterwards are not recorded.
    SysVar.VersionType = QStringLiteral("1");
    // Four records: the insert, the update, the count and the tagged delete.
    ASSERT_EQ(SysVar.SqlRecorder.size(), 4);
    for (const QString &s : std::as_const(SysVar.SqlRecorder))
        EXPECT_FALSE(s.contains(QStringLiteral("secret"))) << s.toStdString();
    EXPECT_TRUE(SysVar.SqlRecorder[2].startsWith(QStringLiteral("select count(*)")));
    EXPECT_TRUE(SysVar.SqlRecorder[3].startsWith(QStringLiteral("Trace >> delete from managers")));
}

TEST(MySqlDataCenter, ProbesAnswerForTheConnectedSchemaOnly)
{
    Connected c(qvtest::TestDb::Empty);
    // other is a second schema on the same server. It holds a table only it has and a same-named
    // table with a different column.
    qvtest::TestDb other(qvtest::TestDb::Empty);
    other.exec(QStringLiteral("create table only_other (x int)"));
    other.exec(QStringLiteral("create table both_t (in_other int)"));
    c.dc.ExecSql(QStringLiteral("create table both_t (mine int)"));
    c.dc.ExecSql(QStringLiteral("create table A01 (A0101 varchar(10))"));
    EXPECT_TRUE(c.dc.TableExists(QStringLiteral("both_t")));
    EXPECT_TRUE(c.dc.TableExists(QStringLiteral("A01")));
    // Table and field names match regardless of letter case.
    EXPECT_TRUE(c.dc.TableExists(QStringLiteral("a01")));
    EXPECT_FALSE(c.dc.TableExists(QStringLiteral("only_other")));
    // A name carrying quote text is looked up as a name and is not found.
    EXPECT_FALSE(c.dc.TableExists(QStringLiteral("a01' or '1'='1")));
    EXPECT_TRUE(c.dc.FieldExists(QStringLiteral("both_t"), QStringLiteral("mine")));
    // Only the connected schema's both_t is searched, so the column in_other is not found.
    EXPECT_FALSE(c.dc.FieldExists(QStringLiteral("both_t"), QStringLiteral("in_other")));
    EXPECT_TRUE(c.dc.FieldExists(QStringLiteral("A01"), QStringLiteral("a0101")));
    EXPECT_FALSE(c.dc.FieldExists(QStringLiteral("only_other"), QStringLiteral("x")));
}

TEST(MySqlDataCenter, ClearSystemTablesEmptiesTheThreeTables)
{
    Connected c(qvtest::TestDb::Schema);
    c.db.exec(QStringLiteral("insert into sysfunction (Fun_Code) values ('01')"));
    c.db.exec(QStringLiteral("insert into operators (Managers_ID) values ('m')"));
    c.db.exec(QStringLiteral("insert into operator_role (Role_ID) values ('r')"));
    c.db.exec(QStringLiteral("insert into managers (Managers_ID) values ('keep')"));
    // sysfunction, operators and operator_role are emptied, and managers keeps its row.
    c.dc.ClearSystemTables();
    for (const char *t : {"sysfunction", "operators", "operator_role"})
        EXPECT_EQ(c.db.scalar(QStringLiteral("select count(*) from ") + QLatin1String(t)).toInt(), 0) << t;
    EXPECT_EQ(c.db.scalar(QStringLiteral("select count(*) from managers")).toInt(), 1);
}

TEST(MySqlDataCenter, PostAsSqlWritesChangedRowsOnly)
{
    Connected c(qvtest::TestDb::Empty);
    // ID is the primary key, seq is an auto-increment column and memo has the default dflt, which
    // the insert case below relies on.
    c.db.exec(QStringLiteral("create table p (ID varchar(36) primary key, seq int auto_increment unique, name varchar(50),"
                             " born datetime, memo varchar(50) default 'dflt')"));
    c.db.exec(QStringLiteral("insert into p (ID, name, born, memo) values ('k1', 'old', '2000-01-02 03:04:05', 'm')"));
    const QDateTime born(QDate(2000, 1, 2), QTime(3, 4, 5));
    // Builds a posted row for k1. Each field gives its name, kind, a flag set only on seq, its old
    // value and its new value, and only name and born take the arguments.
    auto row = [&](const QVariant &name, const QVariant &newBorn) {
        TPostedRow r;
        r.SqlText = QStringLiteral("select * from P");
        r.Fields = {{QStringLiteral("ID"), TPostedField::Text, false, QStringLiteral("k1"), QStringLiteral("k1")},
                    {QStringLiteral("seq"), TPostedField::Numeric, true, 1, 1},
                    {QStringLiteral("name"), TPostedField::Text, false, QStringLiteral("old"), name},
                    {QStringLiteral("born"), TPostedField::DateTime, false, born, newBorn},
                    {QStringLiteral("memo"), TPostedField::Text, false, QStringLiteral("m"), QStringLiteral("m")}};
        return r;
    };
    SysVar.VersionType = QStringLiteral("0");
    SysVar.SqlRecorder.clear();
    // Unchanged: nothing runs.
    c.dc.PostAsSql(row(QStringLiteral("old"), born));
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());
    // Changed text with a quote and a backslash, date set to NULL.
    c.dc.PostAsSql(row(QStringLiteral("O'Brien\\x"), QVariant()));
    ASSERT_EQ(SysVar.SqlRecorder.size(), 1);
    // Only changed fields are set: name as a bound parameter and born as a literal NULL.
    EXPECT_TRUE(SysVar.SqlRecorder[0].startsWith(QStringLiteral("BeforePost >> update `p` set `name`=?,`born`=NULL where")));
    SysVar.VersionType = QStringLiteral("1");
    EXPECT_EQ(c.db.scalar(QStringLiteral("select name from p")).toString(), QStringLiteral("O'Brien\\x"));
    EXPECT_TRUE(c.db.scalar(QStringLiteral("select born from p")).isNull());
    // The row changed elsewhere since it was read: the post fails, nothing is overwritten.
    c.db.exec(QStringLiteral("update p set name = 'theirs', born = NULL"));
    // name and memo were changed elsewhere, so the stored row no longer matches the old values
    // posted. PostAsSql throws, and the other writer's name stays.
    TPostedRow stale = row(QStringLiteral("mine"), QVariant());
    stale.Fields[2].OldValue = QStringLiteral("O'Brien\\x");
    stale.Fields[3].OldValue = QVariant();
    stale.Fields[4].OldValue = QStringLiteral("m");
    c.db.exec(QStringLiteral("update p set memo = 'changed'"));
    EXPECT_THROW(c.dc.PostAsSql(stale), EDatabaseError);
    EXPECT_EQ(c.db.scalar(QStringLiteral("select name from p")).toString(), QStringLiteral("theirs"));
    // A row deleted elsewhere fails too.
    c.db.exec(QStringLiteral("delete from p"));
    // With the row gone there is nothing to match, so the post throws.
    EXPECT_THROW(c.dc.PostAsSql(row(QStringLiteral("x"), QVariant())), EDatabaseError);
    // Inserting leaves NULL fields and the auto-increment column to the database.
    TPostedRow ins = row(QString::fromUtf8("新人"), QVariant());
    ins.Inserting = true;
    ins.Fields[0].NewValue = QStringLiteral("k2");
    ins.Fields[4].NewValue = QVariant();
    c.dc.PostAsSql(ins);
    EXPECT_EQ(c.db.scalar(QStringLiteral("select concat(name, '/', memo) from p where ID='k2'")).toString(), QString::fromUtf8("新人/dflt"));
    // A table without a primary key cannot be posted to safely.
    c.db.exec(QStringLiteral("create table nokey (name varchar(10))"));
    c.db.exec(QStringLiteral("insert into nokey values ('a')"));
    TPostedRow nk;
    nk.SqlText = QStringLiteral("select * from nokey");
    nk.Fields = {{QStringLiteral("name"), TPostedField::Text, false, QStringLiteral("a"), QStringLiteral("b")}};
    // Without a primary key the row cannot be identified, so the post throws and the stored name
    // stays a.
    EXPECT_THROW(c.dc.PostAsSql(nk), EDatabaseError);
    EXPECT_EQ(c.db.scalar(QStringLiteral("select name from nokey")).toString(), QStringLiteral("a"));
}

// The packet and its rows are held within the budget of a received file
// (MaxReceiveHeldMB): a packet whose rows would pass it fails before a row is
// written; one within it is imported.
TEST(MySqlDataCenter, ImportTableFromStreamHoldsTheRowsWithinTheReceivedFilesBudget)
{
    Connected c(qvtest::TestDb::Empty);
    c.db.exec(QStringLiteral("create table d (n int primary key, code varchar(10))"));
    c.db.exec(QStringLiteral("insert into d values (1, 'old')"));
    DataPacket p;
    p.fields = {{QStringLiteral("n"), DataPacket::Integer, 0, 0, 0}, {QStringLiteral("code"), DataPacket::Text, 10, 0, 0}};
    // 20000 rows, each an integer and a NULL.
    for (int i = 0; i < 20000; ++i)
        p.rows.append({10 + i, QVariant()}); // 2.3 MB once decoded
    // A copy of SysVar lets the budget be set back after the test.
    const TSysVar saved = SysVar;
    // 2 MB is below the decoded size, so the import must fail before writing.
    SysVar.MaxReceiveHeldMB = 2;
    try {
        import(c.dc, packetOf(p), QStringLiteral("d"));
        ADD_FAILURE() << "imported past the budget";
    } catch (const EDatabaseError &e) {
        const QString text = e.Message;
        // The message states the memory the packet needs and the per-file limit it passes.
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("数据包需要超过1.")) && text.contains(QString::fromUtf8(
                        "MB内存, 超过了读取一个接收文件的上限")))
            << e.what();
    }
    // The old row is untouched, so nothing was written.
    EXPECT_EQ(c.db.scalar(QStringLiteral("select group_concat(code) from d")).toString(), QStringLiteral("old"));
    // 3 MB is enough for the same packet.
    SysVar.MaxReceiveHeldMB = 3;
    import(c.dc, packetOf(p), QStringLiteral("d"));
    SysVar = saved;
    // The import replaced the table. Old row 1 is gone, leaving exactly the 20000 packet rows,
    // numbered 10 to 20009.
    EXPECT_EQ(c.db.scalar(QStringLiteral("select count(*) from d")).toInt(), 20000);
}

TEST(MySqlDataCenter, ImportTableFromStreamReplacesRowsOrChangesNothing)
{
    Connected c(qvtest::TestDb::Empty);
    c.db.exec(QStringLiteral("create table d (n int auto_increment primary key, code varchar(10) not null, name varchar(50),"
                             " at datetime, amount decimal(10,2), pic blob, unique key (code))"));
    c.db.exec(QStringLiteral("insert into d (code, name) values ('old1', 'a'), ('old2', 'b')"));
    auto count = [&] { return c.db.scalar(QStringLiteral("select count(*) from d")).toInt(); };

    DataPacket p;
    // CODE matches the column code despite its case. not_a_column is ignored while other fields
    // match, and only a packet matching nothing is refused below.
    p.fields = {{QStringLiteral("n"), DataPacket::Integer, 0, 0, 0}, {QStringLiteral("CODE"), DataPacket::Text, 10, 0, 0},
                {QStringLiteral("name"), DataPacket::Text, 50, 0, 0}, {QStringLiteral("at"), DataPacket::DateTime, 0, 0, 0},
                {QStringLiteral("amount"), DataPacket::Decimal, 10, 2, 0}, {QStringLiteral("pic"), DataPacket::Blob, 0, 0, 0},
                {QStringLiteral("not_a_column"), DataPacket::Text, 5, 0, 0}};
    // A packet of no rows, an empty stream and a damaged packet leave the rows alone.
    import(c.dc, packetOf(p), QStringLiteral("d"));
    import(c.dc, QByteArray(), QStringLiteral("d"));
    // A packet cut to 30 bytes throws. The packet of no rows and the empty stream above were
    // accepted without change.
    EXPECT_THROW(import(c.dc, packetOf(p).left(30), QStringLiteral("d")), EDatabaseError);
    EXPECT_EQ(count(), 2);

    // Seven rows. Row 3 has an empty name, amounts run 0.25, 1.25 and so on, and each pic is two
    // bytes, one of them zero.
    for (int i = 0; i < 7; ++i)
        p.rows.append({900 + i, QStringLiteral("c%1").arg(i), i == 3 ? QVariant(QString()) : QVariant(QString::fromUtf8("名%1").arg(i)),
                       QDateTime(QDate(2020, 1, 1 + i), QTime(8, 0)), QStringLiteral("%1.25").arg(i), QByteArray("\x00\x01", 2), QStringLiteral("z")});
    // The fifth row repeats a code: that insert fails in the third batch, and every old row is still there.
    c.dc.ImportBatchRows = 2;
    // dup is a copy, so p keeps its distinct codes for the full import that follows.
    DataPacket dup = p;
    dup.rows[4][1] = QStringLiteral("c0");
    EXPECT_THROW(import(c.dc, packetOf(dup), QStringLiteral("d")), EDatabaseError);
    // Two batches, four rows, had gone out before the failure, yet none remain and both old rows
    // are back. The emptying and the inserts were undone together.
    EXPECT_EQ(c.db.scalar(QStringLiteral("select group_concat(code order by code) from d")).toString(), QStringLiteral("old1,old2"));

    import(c.dc, packetOf(p), QStringLiteral("d"));
    // The seven packet rows replaced the two old ones.
    EXPECT_EQ(count(), 7);
    EXPECT_EQ(c.db.scalar(QStringLiteral("select count(*) from d where n >= 900")).toInt(), 0) << "auto-increment left to the database";
    EXPECT_EQ(c.db.scalar(QStringLiteral("select name from d where code='c2'")).toString(), QString::fromUtf8("名2"));
    EXPECT_TRUE(c.db.scalar(QStringLiteral("select name from d where code='c3'")).isNull()) << "empty text stays NULL";
    EXPECT_EQ(c.db.scalar(QStringLiteral("select amount from d where code='c4'")).toString(), QStringLiteral("4.25"));
    EXPECT_EQ(c.db.scalar(QStringLiteral("select at from d where code='c6'")).toDateTime(), QDateTime(QDate(2020, 1, 7), QTime(8, 0)));
    // The blob keeps its zero byte.
    EXPECT_EQ(c.db.scalar(QStringLiteral("select hex(pic) from d where code='c0'")).toString(), QStringLiteral("0001"));

    // Inside the caller's transaction the import joins it: the caller's rollback undoes it.
    DataPacket one = p;
    one.rows = {p.rows[0]};
    ASSERT_TRUE(c.dc.FConnection.transaction());
    import(c.dc, packetOf(one), QStringLiteral("d"));
    // Inside the transaction the replace shows only the one packet row.
    EXPECT_EQ(c.dc.OpenSql(QStringLiteral("select * from d")), 1);
    ASSERT_TRUE(c.dc.FConnection.rollback());
    // After the caller's rollback the seven earlier rows are back.
    EXPECT_EQ(count(), 7);

    // A packet that matches no column, and a table name that is not a name, are refused.
    DataPacket alien;
    alien.fields = {{QStringLiteral("zzz"), DataPacket::Text, 5, 0, 0}};
    alien.rows = {{QStringLiteral("x")}};
    EXPECT_THROW(import(c.dc, packetOf(alien), QStringLiteral("d")), EDatabaseError);
    // A table name carrying statement text throws before any change.
    EXPECT_THROW(import(c.dc, packetOf(p), QStringLiteral("d; drop table d")), EDatabaseError);
    EXPECT_EQ(count(), 7);
}

TEST(DataCenterFactory, PicksTheDialectOfTheDatabaseType)
{
    SysVar.DataBaseType = 1;
    // DataCenterInstance returns the same object while DataBaseType stays 1, and a SQL Server one
    // for 2.
    TBaseDataCenter *a = DataCenterInstance();
    EXPECT_NE(dynamic_cast<TMySQLDataCenter *>(a), nullptr);
    EXPECT_EQ(DataCenterInstance(), a);
    SysVar.DataBaseType = 2;
    TBaseDataCenter *b = DataCenterInstance();
    EXPECT_NE(dynamic_cast<TSqlServerDataCenter *>(b), nullptr);
    EXPECT_NE(static_cast<void *>(a), static_cast<void *>(b));
    // Type 3 is not a known type and throws with the unknown-type message.
    SysVar.DataBaseType = 3;
    try {
        DataCenterInstance();
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message, QString::fromUtf8("不能识别的数据库类型"));
    }
    // Sets the type back to 1 for later tests.
    SysVar.DataBaseType = 1;
}

TEST(SqlServerDataCenter, RefusedConnectionGivesTheFirstTextAtOnce)
{
    // Port 1 with the ODBC driver gives the first error text, whereas the MySQL test above with
    // port 1 and an unstartable service gives the second.
    SysVar.ConnectionString = QStringLiteral("Driver=QODBC;Port=1;Database=x;User=sa;Password=p;Host=127.0.0.1");
    SysVar.DataBaseServiceName = QStringLiteral("-never");
    TSqlServerDataCenter dc;
    QString error;
    dc.Connect(error);
    EXPECT_TRUE(error.startsWith(kService1)) << error.toStdString();
    EXPECT_FALSE(SysVar.DataBaseConnected);
}

// A server configured without strict mode, and a session made lenient after
// connecting: every connection of the program (the first, one opened again,
// one made again after a loss) runs strict, so that a value that does not fit
// its column fails instead of being cut; table-structure statements (a wide
// table, innodb_strict_mode off) still go through.
TEST(MySqlDataCenter, EveryConnectionIsStrictOnALenientServer)
{
    const QByteArray savedExtra = qgetenv("QV_DB_EXTRA");
    // An empty sql-mode is added to the private server's start, and the environment is restored as
    // soon as the server exists.
    qputenv("QV_DB_EXTRA", savedExtra + " --sql-mode=");
    PrivateServer server;
    qputenv("QV_DB_EXTRA", savedExtra);
    ASSERT_TRUE(server.ok && server.createDatabase());
    SysVar.ConnectionString = server.connectionText(QStringLiteral("velmdb_c"));
    TMySQLDataCenter dc;
    QString error;
    dc.Connect(error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    const auto value = [&dc](const char *Sql) {
        QSqlQuery q = dc.OpenForwardOnly(QString::fromLatin1(Sql));
        return q.next() ? q.value(0).toString() : QStringLiteral("(none)");
    };
    // The server's global mode is empty, so any strictness seen must come from the session mode
    // the data centre sets.
    ASSERT_EQ(value("select @@GLOBAL.sql_mode"), QString());
    // SessionSqlMode is the mode expected on every session the data centre opens.
    EXPECT_EQ(value("select @@SESSION.sql_mode"), TMySQLDataCenter::SessionSqlMode());

    dc.ExecSql(QStringLiteral("create table t (s varchar(3), d decimal(5,2)) engine=InnoDB"));
    // Clears t and inserts four characters into varchar(3). A strict session gives refused, a
    // lenient one stores the cut value abc.
    const auto cutsOrFails = [&dc, &value] {
        dc.ExecSql(QStringLiteral("delete from t"));
        try {
            dc.ExecSql(QStringLiteral("insert into t (s) values (?)"), {QStringLiteral("abcd")});
        } catch (const EDatabaseError &) {
            return QStringLiteral("refused");
        }
        return value("select s from t");
    };
    EXPECT_EQ(cutsOrFails(), QStringLiteral("refused"));
    // Lenient as the server would have it: the text is cut.
    dc.ExecSql(QStringLiteral("SET SESSION sql_mode = ''"));
    EXPECT_EQ(cutsOrFails(), QStringLiteral("abc"));
    // Connected again: strict again.
    dc.Connect(error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_EQ(value("select @@SESSION.sql_mode"), TMySQLDataCenter::SessionSqlMode());
    EXPECT_EQ(cutsOrFails(), QStringLiteral("refused"));
    // Made again after the connection was lost.
    dc.ExecSql(QStringLiteral("SET SESSION sql_mode = ''"));
    // killAndRestart drops the connection. The next statement reconnects through Runner, whose
    // Reconnects count rises, and the new session is strict.
    ASSERT_TRUE(server.killAndRestart());
    EXPECT_EQ(value("select @@SESSION.sql_mode"), TMySQLDataCenter::SessionSqlMode());
    EXPECT_GE(dc.Runner().Reconnects(), 1);
    EXPECT_EQ(cutsOrFails(), QStringLiteral("refused"));

    // A table wider than an InnoDB row of full texts is still made and changed.
    QList<TSqlStatement> wide;
    QString columns;
    // 150 varchar(100) columns in utf8mb4 make the table wider than an InnoDB row of full texts.
    for (int i = 1; i <= 150; ++i)
        columns += QStringLiteral(", c%1 varchar(100)").arg(i);
    wide << TSqlStatement{QStringLiteral("create table wide (ID varchar(36) not null primary key") + columns
                              + QStringLiteral(") engine=InnoDB default charset=utf8mb4"),
                          {}};
    wide << TSqlStatement{QStringLiteral("alter table wide add column c151 varchar(100)"), {}};
    try {
        // ExecStructureStatements must let the create and the alter through on a strict session. A
        // failure is only recorded, so FieldExists still runs.
        dc.ExecStructureStatements(wide);
    } catch (const EDatabaseError &e) {
        ADD_FAILURE() << qPrintable(e.Message);
    }
    EXPECT_TRUE(dc.FieldExists(QStringLiteral("wide"), QStringLiteral("c151")));
}

// A table's rooms are read once per connection and kept, until a structure
// statement on the connection or a new connection: a change made elsewhere is
// seen only then, one made through the data centre at once.
TEST(ColumnRooms, AreReadOncePerConnectionAndAgainAfterAStructureStatement)
{
    Connected c(qvtest::TestDb::Empty);
    int roomReads = 0;
    // BeforeStatement sees each statement the runner executes. Adding the bool counts room reads
    // as 0 or 1.
    c.dc.Runner().BeforeStatement = [&roomReads](const QString &Sql) { roomReads += isRoomRead(Sql); };
    c.db.exec(u("create table t (d decimal(10,2), s varchar(5))"));
    const auto refusal = [&c](const char *Text) {
        // Table and field are given as T and D and must still find t.d.
        return c.dc.ValueRefusal(u("T"), u("D"), QString::fromLatin1(Text), u("金额"));
    };
    // decimal(10,2) allows two decimals: 0.125 is refused and 0.12 accepted.
    EXPECT_EQ(refusal("0.125"), u("\"金额\"最多2位小数!"));
    EXPECT_EQ(refusal("0.12"), QString());
    EXPECT_EQ(c.dc.ValueRefusal(u("t"), u("s"), u("abcdef"), u("名称")), u("\"名称\"最多5个字符!"));
    // An unknown field or table gives no refusal.
    EXPECT_EQ(c.dc.ValueRefusal(u("t"), u("nothere"), u("abcdef"), u("名称")), QString());
    EXPECT_EQ(c.dc.ValueRefusal(u("nosuchtable"), u("x"), u("abcdef"), u("名称")), QString());
    EXPECT_EQ(roomReads, 2) << "t once, the missing table once";
    // Another connection's change is not seen until a structure statement here.
    c.db.exec(u("alter table t modify d decimal(10,3)"));
    // The other connection widened d to three decimals, but the kept rooms still refuse 0.125.
    EXPECT_EQ(refusal("0.125"), u("\"金额\"最多2位小数!"));
    // An alter through ExecSql on this connection drops the kept rooms. The next probe reads t
    // again, seeing both changes, as the third read.
    c.dc.ExecSql(u("alter table t modify s varchar(8)"));
    EXPECT_EQ(refusal("0.125"), QString());
    EXPECT_EQ(c.dc.ValueRefusal(u("t"), u("s"), u("abcdef"), u("名称")), QString());
    EXPECT_EQ(roomReads, 3);
    // A new connection reads them again.
    c.db.exec(u("alter table t modify d decimal(10,1)"));
    QString error;
    c.dc.Connect(error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // After reconnecting d has one decimal, so 0.12 is now refused.
    EXPECT_EQ(refusal("0.12"), u("\"金额\"最多1位小数!"));
    // A structure statement that fails forgets them too.
    c.db.exec(u("alter table t modify d decimal(10,2)"));
    EXPECT_THROW(c.dc.ExecSql(u("alter table t modify nothere int")), EDatabaseError);
    // d is back to two decimals here, so 0.12 passes only because the rooms were read again after
    // the failed alter.
    EXPECT_EQ(refusal("0.12"), QString());
}

// The rows every writer from outside gathers (TBatchInsert, here or
// elsewhere) are held to the columns: a value that does not fit throws before
// any statement, naming the table, the field and the value, on a strict and
// on a lenient session alike; nothing is rounded or cut.
TEST(ColumnRooms, BatchedRowsThatDoNotFitAreRefusedBeforeAnyStatement)
{
    Connected c(qvtest::TestDb::Empty);
    c.db.exec(u("create table r (n int, u int unsigned, d decimal(10,2), du decimal(10,2) unsigned, s varchar(50), "
                "m text, at datetime)"));
    const QStringList columns{u("n"), u("u"), u("d"), u("du"), u("s"), u("m"), u("at")};
    // Sixty copies of one character, ten past varchar(50).
    const QString sixty(60, QChar(0x5F20));
    // A row that fits every column. The 50-character text fills s exactly, and m keeps its
    // trailing blanks.
    const QVariantList good{1, 2, u("0.25"), 0.5, QString(50, QChar(0x5F20)), u("x  "), QDateTime::currentDateTime()};
    // Worked limits: 1.5 is not an integer whether given as text or double, and -1 is out of range
    // for int unsigned. In decimal(10,2), 99999999.999 is refused for its third decimal, while
    // 123456789 has nine integer digits against the eight that 10 minus 2 allows.
    const struct
    {
        int column;
        QVariant value;
        QString refusal;
    } cases[] = {
        {0, u("1.5"), u("表 r 的字段 n 的值 \"1.5\" 与本机的列不符: \"n\"必须是整数!")},
        {0, 1.5, u("表 r 的字段 n 的值 \"1.5\" 与本机的列不符: \"n\"必须是整数!")},
        {1, -1, u("表 r 的字段 u 的值 \"-1\" 与本机的列不符: \"u\"超出数值范围!")},
        {2, u("0.125"), u("表 r 的字段 d 的值 \"0.125\" 与本机的列不符: \"d\"最多2位小数!")},
        {2, 0.125, u("表 r 的字段 d 的值 \"0.125\" 与本机的列不符: \"d\"最多2位小数!")},
        {2, u("99999999.999"), u("表 r 的字段 d 的值 \"99999999.999\" 与本机的列不符: \"d\"最多2位小数!")},
        {2, u("123456789"), u("表 r 的字段 d 的值 \"123456789\" 与本机的列不符: \"d\"超出数值范围!")},
        {3, u("-0.5"), u("表 r 的字段 du 的值 \"-0.5\" 与本机的列不符: \"du\"超出数值范围!")},
        {4, sixty, u("表 r 的字段 s 的值 \"%1\" 与本机的列不符: \"s\"最多50个字符!").arg(sixty)},
    };
    // The same refusals are expected on the default strict session and after it is made lenient.
    for (const bool lenient : {false, true}) {
        if (lenient)
            c.dc.ExecSql(u("SET SESSION sql_mode = ''"));
        for (const auto &k : cases) {
            QVariantList row = good;
            row[k.column] = k.value;
            // Gathered here and written by Add.
            EXPECT_EQ(refusalOf([&] {
                          // The good row is added first. The refusal must come before any
                          // statement, so the good row is not written either.
                          TBatchInsert b(c.dc, u("r"), columns);
                          b.Add(good);
                          b.Add(row);
                          b.Flush();
                      }),
                      k.refusal)
                << k.value.toString().toStdString();
            // Gathered elsewhere into a batch of the insert's.
            EXPECT_EQ(refusalOf([&] {
                          // The Elsewhere mode gathers rows into a TRowBatch from NewBatch, and
                          // Run checks them the same way before writing.
                          TBatchInsert b(c.dc, u("r"), columns, TBatchInsert::Gathering::Elsewhere);
                          TRowBatch batch = b.NewBatch();
                          batch.Add(good);
                          batch.Add(row);
                          b.Run(batch);
                      }),
                      k.refusal);
        }
    }
    EXPECT_EQ(c.db.scalar(u("select count(*) from r")).toInt(), 0) << "the good rows before never went out";
    TBatchInsert b(c.dc, u("r"), columns);
    b.Add(good);
    b.Flush();
    // du's 0.5 is stored as 0.50, and m keeps length 3, trailing blanks and all.
    EXPECT_EQ(c.db.scalar(u("select concat(d, '/', du, '/', length(m)) from r")).toString(), u("0.25/0.50/3"));
}

// The first-run download's table replace holds every row to the columns
// before the table is emptied: a value that does not fit refuses it with the
// old rows kept.
TEST(ColumnRooms, ATableFromAPacketIsRefusedWholeBeforeItIsEmptied)
{
    Connected c(qvtest::TestDb::Empty);
    // The packet declares wider fields than these columns, and the local columns decide.
    c.db.exec(u("create table d (code varchar(4), amount decimal(10,2))"));
    c.db.exec(u("insert into d values ('old', 1)"));
    // The session is lenient, so only the data centre's own check can refuse.
    c.dc.ExecSql(u("SET SESSION sql_mode = ''"));
    DataPacket p;
    p.fields = {{u("code"), DataPacket::Text, 10, 0, 0}, {u("amount"), DataPacket::Text, 20, 0, 0}};
    const struct
    {
        QVariantList row;
        QString refusal;
    } cases[] = {
        {{u("abcde"), u("1")}, u("表 d 的字段 code 的值 \"abcde\" 与本机的列不符: \"code\"最多4个字符!")},
        {{u("ab"), u("0.125")}, u("表 d 的字段 amount 的值 \"0.125\" 与本机的列不符: \"amount\"最多2位小数!")},
    };
    for (const auto &k : cases) {
        // A fitting first row, then the case row. The refusal names the second and must leave the
        // old row.
        p.rows = {{u("new"), u("2")}, k.row};
        QByteArray bytes;
        QString error;
        ASSERT_TRUE(p.encode(&bytes, &error)) << error.toStdString();
        // This buffer starts at position 0, unlike the one import() builds.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(refusalOf([&] { c.dc.ImportTableFromStream(buffer, u("d")); }), k.refusal);
        EXPECT_EQ(c.db.scalar(u("select group_concat(code) from d")).toString(), u("old"));
    }
}

// The operator dialog's values are held to the columns of managers: a name
// of 110 characters is refused in the clerk's words naming the field.
TEST(ColumnRooms, AnOperatorsValuesAreHeldToTheirColumns)
{
    // SchemaAndSeed supplies the managers table.
    Connected c(qvtest::TestDb::SchemaAndSeed);
    c.dc.ExecSql(u("SET SESSION sql_mode = ''"));
    TOperatorClass op;
    op.ManagersID = u("M-long");
    op.UserName = QString(110, u'n');
    op.PassWord = u("pw");
    QString error;
    // InsertOperator returns false and puts the refusal text in error.
    EXPECT_FALSE(c.dc.InsertOperator(op, error));
    EXPECT_EQ(error, u("\"用户名\"最多100个字符!"));
    QString field;
    // OperatorRefusal gives the same text and names the offending column through field.
    EXPECT_EQ(c.dc.OperatorRefusal(op, &field), u("\"用户名\"最多100个字符!"));
    EXPECT_EQ(field, u("Managers_Name"));
    op.UserName = u("short");
    op.Memo = QString(501, u'm');
    // A memo of 501 characters passes the 500 limit.
    EXPECT_EQ(c.dc.OperatorRefusal(op, &field), u("\"备注\"最多500个字符!"));
    EXPECT_EQ(field, u("Managers_Memo"));
    // The refused insert wrote no row.
    EXPECT_EQ(c.db.scalar(u("select count(*) from managers where Managers_ID = 'M-long'")).toInt(), 0);
    op.Memo = u("ok");
    // With every value fitting, the insert succeeds.
    EXPECT_TRUE(c.dc.InsertOperator(op, error)) << error.toStdString();
}
