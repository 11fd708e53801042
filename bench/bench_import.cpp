// ImportTableFromStream of a 100,000-row data packet (decode, the columns read,
// delete, batched inserts in one transaction) beside loading the same rows
// through the mariadb client from one file holding the columns' read, the
// DELETE and one multi-row INSERT in one transaction, timed on the server
// (from before the read to after the COMMIT), so that starting the client and
// connecting do not count.
//
//   build/bench/bench_import        (starts a private MariaDB under /tmp, stops it at the end)

#include "BenchSize.h"
#include "BenchReport.h"
#include "DataPacket.h"
#include "TimeZoneSetup.h"
#include "ServiceController.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Number of rows both benchmarks load. The same count drives the packet's rows and the SQL file's
// INSERT, so both sides write identical data.
const int Rows = BenchSize(100000, 1000);
// The account restriction, the connection's database and the client's default database all use
// this name. The DDL and the SQL file spell bench_import literally, so those must change together
// with it.
const char *const Schema = "bench_import";

// Built once in main before any benchmark runs. It starts the server, creates the table, builds
// the packet and the SQL file from the same generated rows, then connects the data centre. ok
// becomes true only if every step succeeded, and both benchmarks skip without it.
struct Setup
{
    // Holds the server's port and password files, ddl.sql and rows.sql. Its path is also used as
    // the service name.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qvbench-XXXXXX")};
    int port = 0;
    QString password;
    QByteArray packet;
    QString sqlFile;
    std::unique_ptr<TMySQLDataCenter> dc;
    bool ok = false;

    // Returns the file's trimmed UTF-8 text, or an empty string when it cannot be opened. An empty
    // port therefore turns into 0 through toInt.
    QString read(const QString &name)
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    // The password goes through MYSQL_PWD, not the command line, and --no-defaults keeps option
    // files out. It returns true only when the client finishes within 600000 ms with exit code 0.
    // Standard output is handed back even on failure.
    bool client(const QString &inputFile, const QStringList &extra = {}, QByteArray *output = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MYSQL_PWD"), password);
        p.setProcessEnvironment(env);
        if (!inputFile.isEmpty())
            p.setStandardInputFile(inputFile);
        p.start(QStringLiteral("mariadb"), QStringList{QStringLiteral("--no-defaults"), QStringLiteral("-h127.0.0.1"),
                                                       QStringLiteral("-P%1").arg(port), QStringLiteral("-uqorvel")} + extra);
        // A timeout makes waitForFinished false, so a hung client counts as a failure and its
        // stderr is printed.
        const bool done = p.waitForFinished(600000) && p.exitCode() == 0;
        if (!done)
            std::fprintf(stderr, "mariadb client failed: %s\n", p.readAllStandardError().constData());
        if (output)
            *output = p.readAllStandardOutput();
        return done;
    }

    Setup()
    {
        // The server's account may use this benchmark's database only.
        qputenv("QV_DB_SCHEMAS", Schema);
        // Any early return from here on leaves ok false, so the benchmarks report "no server"
        // instead of running.
        if (!ServiceController::Start(dir.path(), 180000))
            return;
        port = read(QStringLiteral("port")).toInt();
        password = read(QStringLiteral("password"));
        QFile ddl(dir.filePath(QStringLiteral("ddl.sql")));
        ddl.open(QIODevice::WriteOnly);
        ddl.write("CREATE DATABASE bench_import DEFAULT CHARACTER SET utf8mb4;\n"
                  "CREATE TABLE bench_import.persons (ID varchar(36) NOT NULL PRIMARY KEY, unitID varchar(36),"
                  " A0101 varchar(100), A0104 int, A0107 datetime, pay decimal(12,2), memo text, KEY (unitID))"
                  " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n");
        ddl.close();
        // Run with no database argument, since the DDL creates the database and qualifies the
        // table name itself.
        if (!client(ddl.fileName()))
            return;

        DataPacket p;
        // Same order and types as the table's columns and the INSERT column list; Decimal 12,2
        // matches decimal(12,2).
        p.fields = {{QStringLiteral("ID"), DataPacket::Text, 36, 0, 0},      {QStringLiteral("unitID"), DataPacket::Text, 36, 0, 0},
                    {QStringLiteral("A0101"), DataPacket::Text, 100, 0, 0},  {QStringLiteral("A0104"), DataPacket::Integer, 0, 0, 0},
                    {QStringLiteral("A0107"), DataPacket::DateTime, 0, 0, 0}, {QStringLiteral("pay"), DataPacket::Decimal, 12, 2, 0},
                    {QStringLiteral("memo"), DataPacket::Memo, 0, 0, 0}};
        QFile sql(dir.filePath(QStringLiteral("rows.sql")));
        sql.open(QIODevice::WriteOnly);
        // Timed on the server as ours runs it: the table's columns read from an
        // empty result, then the delete and the rows in one transaction.
        sql.write("SET @qv_t0 = NOW(6);\nSELECT * FROM persons WHERE 1=0;\nSTART TRANSACTION;\nDELETE FROM persons;\n"
                  "INSERT INTO persons (ID,unitID,A0101,A0104,A0107,pay,memo) VALUES ");
        const QDateTime base(QDate(1960, 1, 1), QTime(0, 0));
        for (int i = 0; i < Rows; ++i) {
            // Example: i=3 gives 00000003-0000-0000-0000-000000000021, which is 36 characters and
            // fits varchar(36).
            const QString id = QStringLiteral("%1-0000-0000-0000-%2").arg(i, 8, 10, QLatin1Char('0')).arg(i * 7, 12, 10, QLatin1Char('0'));
            // U plus 35 digits is 36 characters, and i % 500 spreads the rows over 500 units;
            // i=501 lands in the same unit as i=1.
            const QString unit = QStringLiteral("U%1").arg(i % 500, 35, 10, QLatin1Char('0'));
            // The name holds a quote and non-ASCII text, so the SQL side must pass through
            // EscapeMySql.
            const QString name = QString::fromUtf8("张三丰%1 O'Brien").arg(i);
            // Example: i=2 gives 7214 s past the base, 1960-01-01 02:00:14.
            const QDateTime born = base.addSecs(qint64(i) * 3607);
            // Example: i=123 gives 1123.23.
            const QString pay = QStringLiteral("%1.%2").arg(1000 + i % 9000).arg(i % 100, 2, 10, QLatin1Char('0'));
            // Every row with i % 3 == 0 has no memo, which becomes a null QVariant in the packet
            // and NULL in the SQL.
            const QString memo = i % 3 ? QStringLiteral("remark %1 \\ backslash").arg(i) : QString();
            p.rows.append({id, unit, name, i % 90, born, pay, memo.isEmpty() ? QVariant() : QVariant(memo)});
            // The first row gets no leading comma, so all rows form one multi-row INSERT. Only the
            // name and the memo need escaping, because the ids, units and pay hold only digits and
            // letters.
            QString line = QStringLiteral("%1('%2','%3','%4',%5,'%6',%7,%8)")
                               .arg(i ? QStringLiteral(",") : QString(), id, unit, TBaseDataCenter::EscapeMySql(name))
                               .arg(i % 90)
                               .arg(born.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), pay,
                                    memo.isEmpty() ? QStringLiteral("NULL") : u'\'' + TBaseDataCenter::EscapeMySql(memo) + u'\'');
            sql.write(line.toUtf8());
        }
        // The last SELECT prints 'qv-elapsed' and the microseconds since @qv_t0. The client
        // benchmark reads this line as its iteration time.
        sql.write(";\nCOMMIT;\nSELECT 'qv-elapsed', TIMESTAMPDIFF(MICROSECOND, @qv_t0, NOW(6));\n");
        sql.close();
        sqlFile = sql.fileName();
        if (!p.encode(&packet))
            return;

        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = QStringLiteral("127.0.0.1");
        t.Port = port;
        t.Database = QString::fromLatin1(Schema);
        t.User = QStringLiteral("qorvel");
        t.Password = password;
        // The connection settings go into SysVar before the data centre is created and connected.
        SysVar.ConnectionString = t.ToText();
        SysVar.DataBaseServiceName = dir.path();
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        dc->Connect(error);
        // Connect reports failure only through error, so a non-empty text means no connection.
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return;
        }
        ok = true;
    }

    ~Setup()
    {
        // The connection is dropped before the server is stopped.
        dc.reset();
        ServiceController::Stop(dir.path(), 120000);
    }
};

// Points at the Setup that lives in main for the whole run.
Setup *setup = nullptr;

// Timed in real time; each iteration imports the whole packet into persons. A new QBuffer per
// iteration starts reading at position 0 every time.
void BM_ImportTableFromStream(benchmark::State &state)
{
    if (!setup->ok) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(setup->packet);
        buffer.open(QIODevice::ReadOnly);
        setup->dc->ImportTableFromStream(buffer, QStringLiteral("persons"));
    }
    // After the last iteration the table's row count is reported, so a correct import shows rows
    // equal to Rows.
    setup->dc->OpenSql(QStringLiteral("select count(*) from persons"));
    setup->dc->FQuery.next();
    state.counters["rows"] = setup->dc->FQuery.value(0).toDouble();
    state.counters["packet_MB"] = double(setup->packet.size()) / 1e6;
}

// Timed manually with the server's own measurement, so starting the client and connecting are left
// out.
void BM_MariadbClientMultiRowInsert(benchmark::State &state)
{
    if (!setup->ok) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        QByteArray out;
        // --batch gives tab-separated output and --skip-column-names drops headers, so the last
        // line is exactly qv-elapsed, a tab, then the microseconds. The schema argument is needed
        // because rows.sql names persons unqualified.
        if (!setup->client(setup->sqlFile, {QStringLiteral("--batch"), QStringLiteral("--skip-column-names"),
                                            QString::fromLatin1(Schema)},
                           &out)) {
            state.SkipWithError("client failed");
            break;
        }
        // The last line holds the server's time of the statements.
        const QList<QByteArray> last = out.trimmed().split('\n').last().split('\t');
        // Anything other than the two fields means the script did not reach its last SELECT.
        if (last.size() != 2 || last.at(0) != "qv-elapsed") {
            state.SkipWithError("the client's output has no time");
            break;
        }
        // Microseconds to seconds: 850000 becomes 0.85 s.
        state.SetIterationTime(last.at(1).trimmed().toDouble() / 1e6);
    }
    state.counters["sql_MB"] = double(QFile(setup->sqlFile).size()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    QCoreApplication app(argc, argv);
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    SysVar.VersionType = QStringLiteral("1");
    // s lives until main returns, after Shutdown, and its destructor then stops the server.
    Setup s;
    setup = &s;
    // Each benchmark runs two iterations; the client side uses manual time, ours real time.
    RegisterBench("BM_MariadbClientMultiRowInsert", BM_MariadbClientMultiRowInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    RegisterBench("BM_ImportTableFromStream", BM_ImportTableFromStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    PairReporter reporter;
    reporter.AddPair("ImportTableFromStream, 100,000 rows", "BM_ImportTableFromStream", "BM_MariadbClientMultiRowInsert",
                     "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Exits 1 when the reporter records a failure.
    return reporter.Failed() ? 1 : 0;
}
