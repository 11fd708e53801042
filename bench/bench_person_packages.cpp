// Unit person packages (.dpsn) on the large benchmark database (make_bench_db):
// the export of a unit of 5,000 persons in the unit and ten organisations
// (made from copies of existing persons' rows, see makeUnit), every person
// table (a01, c01 to c12) and the photos, and the receive of that package
// into an empty unit.
//
// Beside them, the raw equivalents of the same rows: mariadb-dump of the
// person tables and photos (where parentID is the unit) and of the unit's
// organisation rows, its output compressed with plain zlib into a file and
// synced (once on one thread, once in blocks on as many threads as our package
// writer deflates on: both figures are printed); and that file inflated and
// imported by the mariadb client into empty copies of the tables. Both raw
// sides count the client processes' start.
//
// Each timed receive and import starts from the same state: its tables made
// empty first (our rows deleted, the copies truncated), then the server left
// to purge the deleted rows and write out its dirty pages (see SettleInnoDb), so
// that neither side pays for the work the other, or an earlier run, left
// behind. The server is shared, so settling has a time limit.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_person_packages [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "ParallelDeflate.h"
#include "MessageRoutine.h"
#include "TExportTable.h"
#include "TNodeData.h"
#include "TOrgSubtreeNode.h"
#include "TPackageLog.h"
#include "TPersonPackage.h"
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
#include <QThread>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace {

// The threads our package writer deflates on (TPackedFileWriter's default).
constexpr int PackThreads = 2;

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
std::unique_ptr<QTemporaryDir> g_tmp;
QString g_unit, g_package, g_dumpFile, g_importFile;
const QString g_receiver = QStringLiteral("BENCH-PACKAGE-RECEIVER");
QStringList g_tables; // the person tables and the photo table
QStringList g_orgs;
int g_persons = 0;
qint64 g_packageBytes = 0, g_dumpBytes = 0;

constexpr int TargetPersons = 5000;
constexpr const char *CopyPrefix = "pkgcopy_";

class QuietSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(Text));
        return false;
    }
};

class StderrLog : public TPackageLog
{
public:
    void AppendLine(const QString &Line) override { last = Line; }
    QString last;
};

void exec(const QString &Sql)
{
    QSqlQuery q(g_dc->FConnection);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql.left(300)).toStdString());
}

QString quoted(const QString &Value)
{
    QString v = Value;
    v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + v + u'\'';
}

// The unit BENCH-PACKAGE (made afresh, not timed): copies of every row of
// 5,000 persons of the database, photos included, a sixth of them in the unit
// itself and the others in ten organisations, five of them nested in the
// other five.
const QString g_unitID = QStringLiteral("BENCH-PACKAGE");

void dropUnit()
{
    exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID = %1 OR Unit_ID LIKE 'BENCH-PACKAGE-O%'").arg(quoted(g_unitID)));
    for (const QString &t : std::as_const(g_tables))
        exec(QStringLiteral("DELETE FROM %1 WHERE parentID = %2").arg(t, quoted(g_unitID)));
}

void makeUnit()
{
    dropUnit();
    exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, flag1, FLevel, "
                        "Flag_Order, hasChild) VALUES (%1, '-1', '0', 'BENCH-PKG', 'bench package unit', 0, 0, 1, 1, 1)")
             .arg(quoted(g_unitID)));
    for (int i = 1; i <= 10; ++i)
        exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, flag1, "
                            "FLevel, Flag_Order, hasChild) VALUES ('BENCH-PACKAGE-O%1', %2, '1', 'BENCH-PKG-%1', "
                            "'organisation %1', 0, 0, %3, %1, %4)")
                 .arg(i)
                 .arg(i <= 5 ? quoted(g_unitID) : QStringLiteral("'BENCH-PACKAGE-O%1'").arg(i - 5))
                 .arg(i <= 5 ? 2 : 3)
                 .arg(i <= 5 ? 1 : 0));
    exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_chosen"));
    exec(QStringLiteral("CREATE TEMPORARY TABLE bench_chosen AS SELECT personID, parentID FROM a01 "
                        "WHERE parentID <> %1 ORDER BY ID LIMIT %2")
             .arg(quoted(g_unitID))
             .arg(TargetPersons));
    for (const QString &t : std::as_const(g_tables)) {
        exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_rows"));
        exec(QStringLiteral("CREATE TEMPORARY TABLE bench_rows AS SELECT t.* FROM %1 t "
                            "JOIN bench_chosen p ON t.personID = p.personID AND t.parentID = p.parentID")
                 .arg(t));
        exec(QStringLiteral("UPDATE bench_rows SET ID = upper(uuid()), parentID = %1, unitID = CASE "
                            "WHEN crc32(personID) MOD 6 = 0 THEN NULL "
                            "ELSE concat('BENCH-PACKAGE-O', 1 + crc32(personID) MOD 10) END")
                 .arg(quoted(g_unitID)));
        exec(QStringLiteral("INSERT INTO %1 SELECT * FROM bench_rows").arg(t));
    }
    exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_rows"));
    g_unit = g_unitID;
    g_persons = TargetPersons;
}

TNodeData node(const QString &Unit, const QString &File)
{
    TNodeData n;
    n.UnitID = Unit;
    n.FileName = File;
    return n;
}

void BM_Export(benchmark::State &state)
{
    StderrLog log;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!TPersonPackage(*g_dc).ExportUnitPersonPackage(nullptr, node(g_unit, g_package), &log))
            state.SkipWithError(qPrintable(log.last));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    g_packageBytes = QFileInfo(g_package).size();
    state.counters["persons"] = g_persons;
    state.counters["MB"] = double(g_packageBytes) / 1e6;
}

void clearReceiver()
{
    if (!g_dc->DeleteUnitTreeData(g_receiver))
        throw std::runtime_error("cannot clear the receiving unit");
}

void BM_Receive(benchmark::State &state)
{
    StderrLog log;
    for (auto _ : state) {
        clearReceiver();
        SettleInnoDb(g_dc->FConnection);
        QElapsedTimer t;
        t.start();
        if (!TPersonPackage(*g_dc).ImportUnitPersonPackage(nullptr, node(g_receiver, g_package), &log))
            state.SkipWithError(qPrintable(log.last));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    clearReceiver();
    state.counters["persons"] = g_persons;
}

QByteArray runDump(const QStringList &Args)
{
    QProcess p;
    p.setProcessEnvironment(g_server.clientEnv());
    QStringList args = g_server.clientArgs(false);
    args << QStringLiteral("--single-transaction") << QStringLiteral("--no-create-info") << QStringLiteral("--compact")
         << QStringLiteral("--skip-triggers") << QStringLiteral("--no-autocommit") << Args;
    p.start(QStringLiteral("mariadb-dump"), args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("cannot start mariadb-dump");
    QByteArray out;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    out += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("mariadb-dump failed: " + p.readAllStandardError()).toStdString());
    return out;
}

// Deflates Data (zlib's default level) into File on Threads threads (see
// ParallelDeflate), and puts the file on disk as ours puts its package.
void deflateParallelTo(const QByteArray &Data, const QString &File, int Threads)
{
    QFile f(File);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the dump");
    ParallelDeflate deflater(f, Threads);
    deflater.add(Data);
    deflater.finish();
    if (!f.flush() || ::fsync(f.handle()) != 0)
        throw std::runtime_error("cannot write the dump");
    g_dumpBytes = f.size();
}

// Deflates Data (zlib's default level) into File on this thread, and puts the
// file on disk as ours puts its package.
void deflateTo(const QByteArray &Data, const QString &File)
{
    uLongf size = compressBound(uLong(Data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(Data.constData()),
                  uLong(Data.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.truncate(qsizetype(size));
    QFile f(File);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.flush() || ::fsync(f.handle()) != 0)
        throw std::runtime_error("cannot write the dump");
    g_dumpBytes = out.size();
}

QByteArray inflateFrom(const QString &File, qsizetype Size)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the dump");
    const QByteArray in = f.readAll();
    QByteArray out(Size, Qt::Uninitialized);
    uLongf size = uLongf(Size);
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(in.constData()),
                   uLong(in.size()))
        != Z_OK)
        throw std::runtime_error("uncompress failed");
    out.truncate(qsizetype(size));
    return out;
}

QByteArray dumpAll()
{
    QStringList ids{g_unit};
    ids << g_orgs;
    QStringList list;
    for (const QString &id : std::as_const(ids))
        list << quoted(id);
    QByteArray out = runDump(QStringList{QStringLiteral("--where=parentID=") + quoted(g_unit), g_server.database}
                             + g_tables);
    out += runDump({QStringLiteral("--where=Unit_ID in (") + list.join(u',') + u')', g_server.database,
                    QStringLiteral("org_unit")});
    return out;
}

qsizetype g_dumpSize = 0;

void BM_DumpAndDeflate(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QByteArray dump = dumpAll();
        deflateTo(dump, g_dumpFile);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        g_dumpSize = dump.size();
    }
    state.counters["MB"] = double(g_dumpBytes) / 1e6;
}

// The same dump deflated on as many threads as the package writer uses.
void BM_DumpAndDeflateParallel(benchmark::State &state)
{
    const QString file = g_dumpFile + QStringLiteral(".parallel");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QByteArray dump = dumpAll();
        deflateParallelTo(dump, file, PackThreads);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["MB"] = double(g_dumpBytes) / 1e6;
    QFile::remove(file);
}

void BM_InflateAndImport(benchmark::State &state)
{
    QByteArray truncate;
    for (const QString &t : std::as_const(g_tables))
        truncate += "TRUNCATE TABLE " + QByteArray(CopyPrefix) + t.toUtf8() + ";\n";
    truncate += "TRUNCATE TABLE " + QByteArray(CopyPrefix) + "org_unit;\n";
    for (auto _ : state) {
        QString error;
        if (!g_server.runClient(truncate, &error))
            state.SkipWithError(qPrintable(error));
        SettleInnoDb(g_dc->FConnection);
        QElapsedTimer t;
        t.start();
        const QByteArray script = inflateFrom(g_importFile, g_dumpSize + 4096);
        if (!g_server.runClient(script, &error))
            state.SkipWithError(qPrintable(error));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_person_packages: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_person_packages: %s\n", qPrintable(error));
        return 1;
    }
    QuietSink sink;
    SetMessageSink(&sink);
    try {
        g_tmp = std::make_unique<QTemporaryDir>();
        SysVar.SysPath = g_tmp->path() + u'/';
        g_package = g_tmp->path() + QStringLiteral("/unit.dpsn");
        g_dumpFile = g_tmp->path() + QStringLiteral("/dump.sql.z");
        g_importFile = g_tmp->path() + QStringLiteral("/import.sql.z");
        for (const TExportTable &t : g_dc->ExportPersonTables())
            g_tables << t.TableID;
        QString pictureTable, pictureField;
        if (g_dc->PersonPictureField(pictureTable, pictureField))
            g_tables << pictureTable;
        makeUnit();
        for (const TOrgSubtreeNode &o : g_dc->OrganisationSubtree(g_unit))
            g_orgs << o.UnitID;
        exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID = ") + quoted(g_receiver));
        exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, flag1) "
                            "VALUES (%1, '-1', '0', 'BENCH-RECV', 'bench receiver', 0, 0)")
                 .arg(quoted(g_receiver)));
        clearReceiver();
        // Empty copies of the tables for the raw import, and its dump with
        // their names (made once, not timed).
        QByteArray dump = dumpAll();
        g_dumpSize = dump.size() + 4096;
        for (const QString &t : g_tables + QStringList{QStringLiteral("org_unit")}) {
            exec(QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(QLatin1String(CopyPrefix), t));
            exec(QStringLiteral("CREATE TABLE %1%2 LIKE %2").arg(QLatin1String(CopyPrefix), t));
            dump.replace("INSERT INTO `" + t.toUtf8() + "`", "INSERT INTO `" + QByteArray(CopyPrefix) + t.toUtf8() + "`");
        }
        deflateTo(dump, g_importFile);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_person_packages: %s\n", e.what());
        return 1;
    }
    std::printf("database %s: unit %s with %lld organisations and %d persons, %lld tables\n",
                qPrintable(g_server.database), qPrintable(g_unit), qlonglong(g_orgs.size()), g_persons,
                qlonglong(g_tables.size()));

    benchmark::RegisterBenchmark("dpsn export", BM_Export)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("mariadb-dump + zlib", BM_DumpAndDeflate)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("mariadb-dump + parallel zlib", BM_DumpAndDeflateParallel)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("dpsn receive", BM_Receive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("zlib + mariadb import", BM_InflateAndImport)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    PairReporter reporter;
    reporter.AddPair("unit person package export", "dpsn export", "mariadb-dump + zlib",
                     "mariadb-dump and zlib on one thread");
    reporter.AddPair("unit person package export", "dpsn export", "mariadb-dump + parallel zlib",
                     QStringLiteral("mariadb-dump and zlib on %1 threads").arg(PackThreads).toStdString());
    reporter.AddPair("unit person package receive", "dpsn receive", "zlib + mariadb import", "zlib and mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    try {
        for (const QString &t : g_tables + QStringList{QStringLiteral("org_unit")})
            exec(QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(QLatin1String(CopyPrefix), t));
        clearReceiver();
        exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID = ") + quoted(g_receiver));
        dropUnit();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_person_packages: %s\n", e.what());
    }
    SetMessageSink(nullptr);
    g_dc.reset();
    return 0;
}
