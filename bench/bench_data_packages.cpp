// Unit data packages (.dps) on the large benchmark database (make_bench_db):
// the full package of the top unit with every unit below it (all of org_unit,
// a01 and c01 to c12, about 7.4 million rows), and its receive into an empty
// second database (<database>_dps: the same tables and metadata, one
// receiving unit).
//
// Beside them, the raw equivalents of the same rows: mariadb-dump of the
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
    QSqlQuery q(Dc.FConnection);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql.left(300)).toStdString());
}

QStringList column(TMySQLDataCenter &Dc, const QString &Sql)
{
    QSqlQuery q(Dc.FConnection);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql).toStdString());
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The second database: every table of the first, empty, with the metadata
// and dictionaries copied and one receiving unit.
void makeSecond()
{
    exec(*g_dc, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(g_second));
    exec(*g_dc, QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET utf8mb4").arg(g_second));
    const QStringList tables = column(*g_dc, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                            "table_schema = DATABASE() AND table_type = 'BASE TABLE'"));
    for (const QString &t : tables) {
        exec(*g_dc, QStringLiteral("CREATE TABLE `%1`.`%2` LIKE `%2`").arg(g_second, t));
        const QString lower = t.toLower();
        if (lower.startsWith(QLatin1String("xs")) && lower != QLatin1String("xspictures"))
            exec(*g_dc, QStringLiteral("INSERT INTO `%1`.`%2` SELECT * FROM `%2`").arg(g_second, t));
    }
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

void BM_Export(benchmark::State &state)
{
    LastLine log;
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
}

void BM_Receive(benchmark::State &state)
{
    LastLine log;
    for (auto _ : state) {
        clearSecond();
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
            while (p.bytesToWrite() > (8 << 20))
                p.waitForBytesWritten(1000);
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

void BM_InflateAndImport(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &t : g_tables + QStringList{QStringLiteral("org_unit")})
            exec(*g_dc2, QStringLiteral("TRUNCATE TABLE `%1`").arg(t));
        QElapsedTimer t;
        t.start();
        inflateAndImport();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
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

    RegisterBench("dps export", BM_Export)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    RegisterBench("mariadb-dump + parallel zlib", BM_DumpAndDeflateParallel)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    RegisterBench("mariadb-dump + zlib", BM_DumpAndDeflate)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    RegisterBench("dps receive", BM_Receive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    RegisterBench("zlib + mariadb import", BM_InflateAndImport)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    PairReporter reporter;
    reporter.AddPair("unit data package export (top unit)", "dps export", "mariadb-dump + zlib",
                     "mariadb-dump and zlib on one thread");
    reporter.AddPair("unit data package export (top unit)", "dps export", "mariadb-dump + parallel zlib",
                     QStringLiteral("mariadb-dump and zlib on %1 threads").arg(PackThreads).toStdString());
    reporter.AddPair("unit data package receive (top unit)", "dps receive", "zlib + mariadb import",
                     "zlib and mariadb client");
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
    return 0;
}
