// Unit data packages (.dps) on the large benchmark database (make_bench_db):
// the full package of the top unit with every unit below it (all of org_unit,
// a01 and c01 to c12, about 7.4 million rows), and its receive into an empty
// second database (<database>_dps: the same tables and metadata, one
// receiving unit).
//
// Beside them: our export's very statements (recorded by an untimed warm-up
// export before the timed ones, which also leaves both sides the same warm
// server) through one mariadb client process, its rows deflated on as many threads as
// our package writer uses into a file that is synced; for comparison, the raw
// equivalents of the same rows: mariadb-dump of the
// person tables and org_unit, its output streamed through plain zlib into a
// file and synced (once on one thread, once in blocks on as many threads as
// our package writer deflates on: both figures are printed); and that file inflated and streamed into the mariadb client
// importing it into the second database's emptied tables. Both raw sides
// count the client processes' start. The peak resident memory of this
// process is reported after each of our operations (counter "peak MB").
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_data_packages [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "ParallelDeflate.h"
#include "MessageRoutine.h"
#include "TDataPackage.h"
#include "TNodeData.h"
#include "TPackageLog.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace {

// The threads our package writer deflates on (TPackedFileWriter's default).
constexpr int PackThreads = 2;

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc, g_dc2;
std::unique_ptr<QTemporaryDir> g_tmp;
QString g_top, g_package, g_dumpFile, g_second;
QStringList g_tables; // the person tables
const QString g_receiver = QStringLiteral("BENCH-DPS-RECEIVER");
qint64 g_rows = 0;
// The statements one export of ours ran, as the client runs them (recorded
// by the untimed warm-up export; key-table inserts rebuilt with their values).
QByteArray g_exportScript;
QStringList g_unitIDs, g_personIDs; // what ours puts into its key tables

class QuietSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(Text));
        return false;
    }
};

class LastLine : public TPackageLog
{
public:
    void AppendLine(const QString &Line) override { last = Line; }
    QString last;
};

double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void exec(TMySQLDataCenter &Dc, const QString &Sql)
{
    BenchExec(Dc.FConnection, Sql);
}

QStringList column(TMySQLDataCenter &Dc, const QString &Sql)
{
    return BenchColumn(Dc.FConnection, Sql);
}

// The second database: every table of the first, empty, with the metadata
// and dictionaries copied and one receiving unit.
void makeSecond()
{
    MakeBenchSecondDatabase(g_dc->FConnection, g_second);
}

void clearSecond()
{
    for (const QString &t : g_tables + QStringList{QStringLiteral("org_unit")})
        exec(*g_dc2, QStringLiteral("TRUNCATE TABLE `%1`").arg(t));
    exec(*g_dc2, QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, "
                                "flag1, FLevel) VALUES ('%1', '-1', '0', 'BENCH-DPS', 'bench receiver', 0, 0, 1)")
                     .arg(g_receiver));
}

TNodeData node(const QString &Unit, const QString &File)
{
    TNodeData n;
    n.UnitID = Unit;
    n.UnitName = QStringLiteral("top unit");
    n.FileName = File;
    return n;
}

// The recorded statements of an export as a client script. A key table's
// insert is recorded without most of its values: it is written again with the
// next of the IDs that ours put into that table (units into the units' tables,
// persons into the persons'), in the same batches.
QByteArray exportScript(const QStringList &Recorded)
{
    const QString units1 = g_dc->KeyTableName(QStringLiteral("qv_collect_units"));
    const QString units2 = g_dc->KeyTableName(QStringLiteral("qv_dps_units"));
    const QString persons = g_dc->KeyTableName(QStringLiteral("qv_dps_persons"));
    QHash<QString, qsizetype> next;
    QByteArray script;
    int selects = 0;
    for (const QString &r : Recorded) {
        const qsizetype arrow = r.indexOf(QStringLiteral(" <- "));
        const QString sql = (arrow < 0 ? r : r.left(arrow)).trimmed();
        QString line;
        if (sql.startsWith(QLatin1String("insert into "), Qt::CaseInsensitive) && sql.contains(QLatin1String(" (ID) values (?)"))) {
            const QString table = sql.mid(12, sql.indexOf(QStringLiteral(" (ID)")) - 12);
            const QStringList *ids = table == persons ? &g_personIDs
                                     : (table == units1 || table == units2) ? &g_unitIDs : nullptr;
            if (!ids)
                throw std::runtime_error(QStringLiteral("an insert into an unknown key table: ").append(sql.left(100)).toStdString());
            const qsizetype count = sql.count(u'?');
            qsizetype &at = next[table];
            if (at + count > ids->size())
                throw std::runtime_error("the recorded key inserts hold more IDs than the export's units and persons");
            QStringList values;
            for (qsizetype i = at; i < at + count; ++i)
                values << u'\'' + TBaseDataCenter::EscapeMySql(ids->at(i)) + u'\'';
            at += count;
            line = sql.left(sql.indexOf(QStringLiteral(" values ")) + 8) + u'(' + values.join(QStringLiteral("),(")) + u')';
        } else {
            if (r.contains(QStringLiteral("... (")) || r.contains(QStringLiteral(" bytes>")))
                throw std::runtime_error(QStringLiteral("a recorded statement lost its values: ").append(r.left(200)).toStdString());
            line = BenchServer::recordedAsLiteral(r).trimmed();
            if (line.startsWith(QLatin1String("select "), Qt::CaseInsensitive))
                ++selects;
        }
        script += line.toUtf8();
        script += ";\n";
    }
    if (selects < g_tables.size() + 1)
        throw std::runtime_error("the export's recorded statements lack its reads");
    std::printf("raw export: %lld statements (%d reads), %.1f MB of script\n", qlonglong(Recorded.size()), selects,
                double(script.size()) / 1e6);
    return script;
}

// The statements of our export through one mariadb client process (rows as
// tab-separated text, read as they come), deflated in blocks on Threads
// threads into a file put on disk as ours puts its package.
void sameStatementsAndDeflate(int Threads)
{
    const QString file = g_dumpFile + QStringLiteral(".statements");
    QProcess p;
    p.setProcessEnvironment(g_server.clientEnv());
    QStringList args = g_server.clientArgs(false);
    args << QStringLiteral("--batch") << QStringLiteral("--raw") << QStringLiteral("--skip-column-names")
         << QStringLiteral("--quick") << g_server.database;
    p.start(QStringLiteral("mariadb"), args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("cannot start the mariadb client");
    p.write(g_exportScript);
    p.closeWriteChannel();
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the rows");
    ParallelDeflate deflater(out, Threads);
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        deflater.add(p.readAllStandardOutput());
    }
    deflater.add(p.readAllStandardOutput());
    deflater.finish();
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw std::runtime_error("cannot write the rows");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("the mariadb client failed: " + p.readAllStandardError()).toStdString());
}

// The server's reads of pages from disk so far (pages its buffer pool did not hold).
qint64 poolReads()
{
    QSqlQuery q(g_dc->FConnection);
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Innodb_buffer_pool_reads'")) || !q.next())
        return 0;
    return q.value(1).toLongLong();
}

// An untimed export before the timed ones, recorded for the raw side: it also
// brings the rows of the package into the server's buffer pool, so that both
// sides start from the same warm server (timed first after other work, ours
// read much of the tables from disk and the raw side, run after it, did not:
// 46.7 s beside 24.1 s on a server started minutes before).
bool warmUpAndRecord(QString &Error)
{
    LastLine log;
    const qsizetype from = SysVar.SqlRecorder.size();
    SysVar.VersionType = QStringLiteral("0"); // the recorder records
    const qint64 reads = poolReads();
    QElapsedTimer t;
    t.start();
    const bool ok = TDataPackage(*g_dc).ExportDataPackage(node(g_top, g_package), true, false, &log, QString(), QString());
    const qint64 ms = t.elapsed();
    SysVar.VersionType = QStringLiteral("1");
    const QStringList recorded = SysVar.SqlRecorder.mid(from);
    SysVar.SqlRecorder.resize(from);
    if (!ok) {
        Error = QStringLiteral("the warm-up export failed: ") + log.last;
        return false;
    }
    try {
        g_exportScript = exportScript(recorded);
    } catch (const std::exception &e) {
        Error = QString::fromStdString(e.what());
        return false;
    }
    std::printf("warm-up export (untimed, recorded): %lld ms, %lld pages read from disk by the server\n",
                qlonglong(ms), qlonglong(poolReads() - reads));
    return true;
}

void BM_Export(benchmark::State &state)
{
    LastLine log;
    const qint64 reads = poolReads();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!TDataPackage(*g_dc).ExportDataPackage(node(g_top, g_package), true, false, &log, QString(), QString()))
            state.SkipWithError(qPrintable(log.last));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = double(g_rows);
    state.counters["MB"] = double(QFileInfo(g_package).size()) / 1e6;
    state.counters["peak MB"] = peakMb();
    state.counters["disk pages"] = double(poolReads() - reads);
}

void BM_Receive(benchmark::State &state)
{
    LastLine log;
    for (auto _ : state) {
        try {
            clearSecond();
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
        QElapsedTimer t;
        t.start();
        QString error;
        if (!TDataPackage(*g_dc2).ImportDataPackage(2, node(g_receiver, g_package), &log, false, false, true, error))
            state.SkipWithError(qPrintable(error + log.last));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = double(g_rows);
    state.counters["peak MB"] = peakMb();
}

// mariadb-dump of the person tables and org_unit, deflated as it comes: on
// this thread as one stream (Threads 0), or in blocks on Threads threads (see
// ParallelDeflate); the file put on disk as ours puts its package.
void dumpAndDeflate(int Threads = 0)
{
    const QString file = Threads > 0 ? g_dumpFile + QStringLiteral(".parallel") : g_dumpFile;
    QProcess p;
    p.setProcessEnvironment(g_server.clientEnv());
    QStringList args = g_server.clientArgs(false);
    args << QStringLiteral("--single-transaction") << QStringLiteral("--no-create-info") << QStringLiteral("--compact")
         << QStringLiteral("--skip-triggers") << QStringLiteral("--no-autocommit") << g_server.database << g_tables
         << QStringLiteral("org_unit");
    p.start(QStringLiteral("mariadb-dump"), args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("cannot start mariadb-dump");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the dump");
    std::unique_ptr<ParallelDeflate> parallel;
    if (Threads > 0)
        parallel = std::make_unique<ParallelDeflate>(out, Threads);
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    const auto pump = [&](const QByteArray &In, int Flush) {
        if (parallel) {
            parallel->add(In);
            if (Flush == Z_FINISH)
                parallel->finish();
            return;
        }
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(In.constData()));
        z.avail_in = uInt(In.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, Flush);
            out.write(buffer.constData(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        pump(p.readAllStandardOutput(), Z_NO_FLUSH);
    }
    pump(p.readAllStandardOutput(), Z_FINISH);
    deflateEnd(&z);
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw std::runtime_error("cannot write the dump");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("mariadb-dump failed: " + p.readAllStandardError()).toStdString());
}

// The dump inflated as it is read and streamed into the client on the second database.
void inflateAndImport()
{
    QProcess p;
    p.setProcessEnvironment(g_server.clientEnv());
    QStringList args = g_server.clientArgs(false);
    args << g_second;
    p.start(QStringLiteral("mariadb"), args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("cannot start the mariadb client");
    QFile in(g_dumpFile);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the dump");
    z_stream z{};
    inflateInit(&z);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    int rc = Z_OK;
    p.write("SET autocommit=0;\n");
    while (rc != Z_STREAM_END) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty())
            break;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        z.avail_in = uInt(chunk.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            z.avail_out = uInt(buffer.size());
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                throw std::runtime_error("inflate failed");
            p.write(buffer.constData(), buffer.size() - z.avail_out);
            // A client that ended (refused the database, say) takes nothing
            // more: waiting for it to would never end.
            while (p.bytesToWrite() > (8 << 20))
                if (!p.waitForBytesWritten(1000) && p.state() == QProcess::NotRunning)
                    throw std::runtime_error(("the mariadb client ended during the import: " + p.readAllStandardError())
                                                 .toStdString());
        } while (z.avail_out == 0);
    }
    inflateEnd(&z);
    p.write("COMMIT;\n");
    p.closeWriteChannel();
    if (!p.waitForFinished(3600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("mariadb import failed: " + p.readAllStandardError()).toStdString());
}

void BM_DumpAndDeflate(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        dumpAndDeflate();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["MB"] = double(QFileInfo(g_dumpFile).size()) / 1e6;
}

// The same, deflated on as many threads as the package writer uses, into a
// file of its own (the receive's raw side inflates the one-thread side's
// single stream).
void BM_DumpAndDeflateParallel(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        dumpAndDeflate(PackThreads);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    const QString file = g_dumpFile + QStringLiteral(".parallel");
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
    QFile::remove(file);
}

void BM_SameStatementsParallel(benchmark::State &state)
{
    const qint64 reads = poolReads();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        try {
            sameStatementsAndDeflate(PackThreads);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    const QString file = g_dumpFile + QStringLiteral(".statements");
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
    state.counters["disk pages"] = double(poolReads() - reads);
    QFile::remove(file);
}

void BM_InflateAndImport(benchmark::State &state)
{
    for (auto _ : state) {
        try {
            for (const QString &t : g_tables + QStringList{QStringLiteral("org_unit")})
                exec(*g_dc2, QStringLiteral("TRUNCATE TABLE `%1`").arg(t));
            QElapsedTimer t;
            t.start();
            inflateAndImport();
            state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    // The repetitions keep Google Benchmark's order (no InterleaveRepetitions):
    // the receive's raw side reads the file the export's raw side writes, and
    // one repetition takes minutes.
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    g_server.extraDatabases = {(parser.isSet(QStringLiteral("database")) ? parser.value(QStringLiteral("database"))
                                                                          : g_server.database)
                               + QStringLiteral("_dps")};
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_data_packages: %s\n", qPrintable(error));
        return 1;
    }
    g_second = g_server.database + QStringLiteral("_dps");
    SysVar.VersionType = QStringLiteral("1");
    SysVar.RegUnitType = 1;
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_data_packages: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    QuietSink sink;
    SetMessageSink(&sink);
    try {
        g_tmp = std::make_unique<QTemporaryDir>();
        SysVar.SysPath = g_tmp->path() + u'/';
        g_package = g_tmp->path() + QStringLiteral("/top.dps");
        g_dumpFile = g_tmp->path() + QStringLiteral("/dump.sql.z");
        g_dc->GetPersonTableIDs(g_tables);
        g_top = column(*g_dc, QStringLiteral("SELECT Unit_ID FROM org_unit WHERE Parent_ID = '-1' OR Parent_ID IS NULL "
                                             "OR Parent_ID = '' ORDER BY FLevel, Unit_ID LIMIT 1"))
                    .value(0);
        for (const QString &t : std::as_const(g_tables))
            g_rows += column(*g_dc, QStringLiteral("SELECT count(*) FROM `%1`").arg(t)).value(0).toLongLong();
        // The units and persons the export puts into its key tables, as it
        // collects them (each once, in the order collected).
        g_dc->CollectUnitIDs(g_top, g_unitIDs, true, true);
        g_unitIDs.removeDuplicates();
        g_dc->CollectPersonIDs(g_personIDs, g_unitIDs, false);
        g_personIDs.removeDuplicates();
        makeSecond();
        BenchServer second = g_server;
        second.database = g_second;
        g_dc2 = ConnectBenchDataCenter(second, error);
        if (!g_dc2)
            throw std::runtime_error(error.toStdString());
        clearSecond();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_data_packages: %s\n", e.what());
        return 1;
    }
    std::printf("database %s: top unit %s, %lld person tables, %lld person rows; received into %s\n",
                qPrintable(g_server.database), qPrintable(g_top), qlonglong(g_tables.size()), qlonglong(g_rows),
                qPrintable(g_second));
    const bool warm = warmUpAndRecord(error);
    if (!warm)
        std::fprintf(stderr, "bench_data_packages: %s\n", qPrintable(error));

    RegisterBench("dps export", BM_Export)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    RegisterBench("mariadb-dump + parallel zlib", BM_DumpAndDeflateParallel)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    RegisterBench("mariadb-dump + zlib", BM_DumpAndDeflate)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    RegisterBench("same statements + parallel zlib", BM_SameStatementsParallel)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    RegisterBench("dps receive", BM_Receive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    RegisterBench("zlib + mariadb import", BM_InflateAndImport)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    PairReporter reporter;
    reporter.AddPair("unit data package export (top unit)", "dps export",
                     "same statements + parallel zlib",
                     QStringLiteral("its statements through the mariadb client and zlib on %1 threads")
                         .arg(PackThreads)
                         .toStdString());
    reporter.AddPair("unit data package export (top unit), beside whole tables (for comparison)", "dps export",
                     "mariadb-dump + zlib", "mariadb-dump and zlib on one thread");
    reporter.AddPair("unit data package export (top unit), beside whole tables (for comparison)", "dps export",
                     "mariadb-dump + parallel zlib",
                     QStringLiteral("mariadb-dump and zlib on %1 threads").arg(PackThreads).toStdString());
    reporter.AddPair("unit data package receive (top unit)", "dps receive", "zlib + mariadb import",
                     "zlib and mariadb client");
    if (warm)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dc2.reset();
    try {
        exec(*g_dc, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(g_second));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_data_packages: %s\n", e.what());
    }
    SetMessageSink(nullptr);
    g_dc.reset();
    return warm && !reporter.Failed() ? 0 : 1;
}
