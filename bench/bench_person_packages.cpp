// Unit person packages (.dpsn) on the large benchmark database (make_bench_db):
// the export of a unit of 5,000 persons in the unit and ten organisations
// (made from copies of existing persons' rows, see makeUnit), every person
// table (a01, c01 to c12) and the photos, and the receive of that package
// into a unit that holds the rows of a receive before (which it replaces).
//
// The export's raw side: mariadb-dump of the person tables and photos (where
// parentID is the unit) and of the unit's organisation rows, its output
// compressed with plain zlib into a file and synced (once on one thread, once
// in blocks on as many threads as our package writer deflates on: both
// figures are printed); it counts the client processes' start.
//
// The receive's raw side does the work ours does on the server, through one
// mariadb client process, timed on the server (SET @qv_t0 = NOW(6) before the
// statements, the difference after them), plus the inflate of its script from
// a zlib file, timed here: one transaction of the very statements a warm-up
// receive of ours ran (from the SQL recorder, values written in): the
// checks' reads, the subtree read, the deletes of the receiver's rows in every
// person table and the photos and of its organisations, the organisation
// inserts one by one, as many multi-row inserts of as many rows in the same
// order into the same tables, and the count and update of hasChild. The
// recorder gives a multi-row insert by its table and row count only; its rows
// are those ours stored, dumped after the warm-up (shuffled: ours inserts in
// the document's order, which for their random keys is no order, where the
// dump comes in key order). Ours is timed whole: the unpack, the document's
// check and read, and the same statements.
//
// Each timed receive and import starts from the same state: the receiver
// holding a package's rows (ours' last, or the raw script's own, which it
// runs once untimed first), then the server left to purge the deleted rows
// and write out its dirty pages (see SettleInnoDb), so that neither side pays
// for the work the other, or an earlier run, left behind. The server is
// shared, so settling has a time limit.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_person_packages [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchSize.h"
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
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <random>
#include <algorithm>
#include <stdexcept>

#include <unistd.h>

namespace {

// The threads our package writer deflates on (TPackedFileWriter's default).
constexpr int PackThreads = 2;

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
std::unique_ptr<QTemporaryDir> g_tmp;
QString g_unit, g_package, g_dumpFile, g_importFile;
// The timed exports write a file of their own: every receive reads the package
// made before the benchmarks, whichever ran before it.
QString g_exportFile;
const QString g_receiver = QStringLiteral("BENCH-PACKAGE-RECEIVER");
QStringList g_tables; // the person tables and the photo table
QStringList g_orgs;
int g_persons = 0;
qint64 g_packageBytes = 0, g_dumpBytes = 0;

const int TargetPersons = BenchSize(5000, 100);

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
        if (!TPersonPackage(*g_dc).ExportUnitPersonPackage(nullptr, node(g_unit, g_exportFile), &log))
            state.SkipWithError(qPrintable(log.last));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    g_packageBytes = QFileInfo(g_exportFile).size();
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
    // The receiver holds the rows of the receive before (the warm-up's at
    // first), which each receive replaces.
    for (auto _ : state) {
        SettleInnoDb(g_dc->FConnection);
        QElapsedTimer t;
        t.start();
        if (!TPersonPackage(*g_dc).ImportUnitPersonPackage(nullptr, node(g_receiver, g_package), &log))
            state.SkipWithError(qPrintable(log.last));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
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

void BM_DumpAndDeflate(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QByteArray dump = dumpAll();
        deflateTo(dump, g_dumpFile);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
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

// The receive's statements, as ours ran them in a warm-up receive (from the
// SQL recorder, values written in): the reads, the subtree delete, the
// organisation inserts, the count and update of hasChild. Its multi-row
// inserts are recorded by their table and row count only; the raw side sends
// as many statements of as many rows, in the same order, with the rows ours
// stored (dumped by mariadb-dump after the warm-up, one line per row,
// shuffled: ours inserts them in the document's order, which for their random
// keys is no order, where the dump comes in key order).
struct RecordedInsert
{
    QString Table;
    int Rows = 0;
};

// The table of "insert into `t` (...)", or empty.
QString insertTable(const QString &Sql)
{
    static const QRegularExpression head(QStringLiteral("^insert into `?([A-Za-z0-9_]+)`?"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(Sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The rows of a recorded multi-row insert of a person table or the photos:
// "... x N rows" (values written on the client) or "(?,..),(?,..) <- ..."
// (bound values); 0 for any other statement.
int recordedRows(const QString &Recorded)
{
    static const QRegularExpression literal(QStringLiteral(" x (\\d+) rows$"));
    const QRegularExpressionMatch m = literal.match(Recorded);
    if (m.hasMatch())
        return m.captured(1).toInt();
    const qsizetype arrow = Recorded.indexOf(QStringLiteral(" <- "));
    const QString sql = arrow < 0 ? Recorded : Recorded.left(arrow);
    const qsizetype values = sql.indexOf(QStringLiteral(" values "), 0, Qt::CaseInsensitive);
    return values < 0 ? 0 : int(sql.mid(values).count(QStringLiteral("(")));
}

QByteArray g_rawScript; // the timed statements, deflated into g_importFile
qsizetype g_rawScriptSize = 0;
int g_rawStatements = 0, g_rawInserts = 0;
qint64 g_rawRows = 0;

// Per table, the rows of the receiver as mariadb-dump writes them, each
// "(...)" without the INSERT head.
QHash<QString, QList<QByteArray>> receiverRows()
{
    QHash<QString, QList<QByteArray>> out;
    for (const QString &t : std::as_const(g_tables)) {
        const QByteArray dump = runDump({QStringLiteral("--skip-extended-insert"),
                                         QStringLiteral("--where=parentID=") + quoted(g_receiver), g_server.database,
                                         t});
        const QByteArray head = "INSERT INTO `" + t.toUtf8() + "` VALUES ";
        QList<QByteArray> &rows = out[t.toLower()];
        for (const QByteArray &line : dump.split('\n')) {
            if (!line.startsWith(head))
                continue;
            QByteArray row = line.mid(head.size());
            if (row.endsWith(';'))
                row.chop(1);
            rows << row;
        }
        std::mt19937 random(20240601u + uint(rows.size()));
        std::shuffle(rows.begin(), rows.end(), random);
    }
    return out;
}

// A warm-up receive into the receiver, recorded, and the raw side's script
// made from it (not timed).
void makeRawReceive()
{
    StderrLog log;
    // The first fills the receiver, so that the recorded one replaces rows
    // and organisations, as every timed receive does.
    bool ok = TPersonPackage(*g_dc).ImportUnitPersonPackage(nullptr, node(g_receiver, g_package), &log);
    const qsizetype from = SysVar.SqlRecorder.size();
    SysVar.VersionType = QStringLiteral("0"); // the recorder records
    ok = ok && TPersonPackage(*g_dc).ImportUnitPersonPackage(nullptr, node(g_receiver, g_package), &log);
    SysVar.VersionType = QStringLiteral("1");
    if (!ok)
        throw std::runtime_error(QStringLiteral("the warm-up receive failed: ").append(log.last).toStdString());
    const QStringList recorded = SysVar.SqlRecorder.mid(from);
    SysVar.SqlRecorder.resize(from);

    QHash<QString, QList<QByteArray>> rows = receiverRows();
    QHash<QString, qsizetype> next;
    // The organisation inserts have more values than the recorder shows: the
    // rows come from the dump too, by their Unit_ID (the first value of each
    // insert and the table's first column).
    const auto firstValue = [](const QString &Recorded) {
        const qsizetype arrow = Recorded.indexOf(QStringLiteral(" <- "));
        return arrow < 0 ? QString() : Recorded.mid(arrow + 4).section(QStringLiteral(", "), 0, 0);
    };
    QStringList orgIDs;
    for (const QString &r : recorded)
        if (insertTable(r).compare(QLatin1String("org_unit"), Qt::CaseInsensitive) == 0)
            orgIDs << firstValue(r);
    QHash<QString, QByteArray> orgRows;
    if (!orgIDs.isEmpty()) {
        const QByteArray dump = runDump({QStringLiteral("--skip-extended-insert"),
                                         QStringLiteral("--where=Unit_ID in (") + orgIDs.join(u',') + u')',
                                         g_server.database, QStringLiteral("org_unit")});
        const QByteArray head = "INSERT INTO `org_unit` VALUES ";
        for (const QByteArray &line : dump.split('\n'))
            if (line.startsWith(head))
                orgRows.insert(QString::fromUtf8(line.mid(head.size() + 1).split(',').value(0)), line);
    }
    QByteArray script = "START TRANSACTION;\n";
    for (const QString &r : recorded) {
        const QString table = insertTable(r);
        if (!table.isEmpty() && rows.contains(table.toLower())) {
            const int count = recordedRows(r);
            QList<QByteArray> &all = rows[table.toLower()];
            qsizetype &at = next[table.toLower()];
            if (count <= 0 || at + count > all.size())
                throw std::runtime_error(QStringLiteral("the recorded insert does not match the dump: ").append(r.left(200)).toStdString());
            script += "INSERT INTO `" + table.toUtf8() + "` VALUES ";
            for (int i = 0; i < count; ++i) {
                if (i)
                    script += ',';
                script += all.at(at + i);
            }
            script += ";\n";
            at += count;
            g_rawRows += count;
            ++g_rawInserts;
        } else if (table.compare(QLatin1String("org_unit"), Qt::CaseInsensitive) == 0) {
            const QByteArray line = orgRows.value(firstValue(r));
            if (line.isEmpty())
                throw std::runtime_error(QStringLiteral("the dump lacks the organisation ").append(firstValue(r)).toStdString());
            script += line + '\n';
        } else {
            if (r.contains(QStringLiteral("... (")) || r.contains(QStringLiteral(" bytes>")))
                throw std::runtime_error(QStringLiteral("a recorded statement lost its values: ").append(r.left(200)).toStdString());
            QString sql = BenchServer::recordedAsLiteral(r).trimmed();
            // The organisations that the receiver holds when the script runs
            // are those it inserts itself (the recorded delete names those
            // of the first warm-up).
            if (sql.startsWith(QLatin1String("delete from org_unit where Unit_ID in ("), Qt::CaseInsensitive)) {
                if (sql.count(u',') + 1 != orgIDs.size())
                    throw std::runtime_error("the recorded organisation delete does not match the inserts");
                sql = QStringLiteral("delete from org_unit where Unit_ID in (") + orgIDs.join(u',') + u')';
            }
            if (sql.compare(QLatin1String("start transaction"), Qt::CaseInsensitive) == 0
                || sql.compare(QLatin1String("commit"), Qt::CaseInsensitive) == 0)
                continue;
            std::printf("  raw receive statement: %s\n", qPrintable(sql.left(150)));
            script += sql.toUtf8();
            script += sql.endsWith(u';') ? "\n" : ";\n";
        }
        ++g_rawStatements;
    }
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
        if (next.value(it.key()) != it.value().size())
            throw std::runtime_error(QStringLiteral("the dump holds rows ours did not insert: ").append(it.key()).toStdString());
    script += "COMMIT;\n";
    g_rawScript = script;
    g_rawScriptSize = script.size();
    deflateTo(script, g_importFile);
}

void BM_InflateAndImport(benchmark::State &state)
{
    // Ours left the receiver holding its rows under organisations of its
    // own; the script deletes and inserts those of the warm-up, so it runs
    // once untimed first: every timed run then replaces a package's rows,
    // as every timed receive of ours does.
    QString error;
    clearReceiver();
    if (g_server.serverTimedScriptMs({}, g_rawScript, &error) < 0) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        SettleInnoDb(g_dc->FConnection);
        QElapsedTimer t;
        t.start();
        const QByteArray script = inflateFrom(g_importFile, g_rawScriptSize + 4096);
        const double inflateMs = double(t.nsecsElapsed()) / 1e6;
        const double ms = g_server.serverTimedScriptMs({}, script, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime((inflateMs + ms) / 1000.0);
    }
    state.counters["statements"] = g_rawStatements;
    state.counters["inserts"] = g_rawInserts;
    state.counters["rows"] = double(g_rawRows);
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    InterleaveRepetitions(argc, argv);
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
    BenchDataCenterEnd end(g_dc);
    QuietSink sink;
    SetMessageSink(&sink);
    try {
        g_tmp = std::make_unique<QTemporaryDir>();
        SysVar.SysPath = g_tmp->path() + u'/';
        g_package = g_tmp->path() + QStringLiteral("/unit.dpsn");
        g_exportFile = g_tmp->path() + QStringLiteral("/export.dpsn");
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
        // The package, a warm-up receive of it and the raw side's statements
        // (not timed).
        StderrLog log;
        if (!TPersonPackage(*g_dc).ExportUnitPersonPackage(nullptr, node(g_unit, g_package), &log))
            throw std::runtime_error(QStringLiteral("the export failed: ").append(log.last).toStdString());
        makeRawReceive();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_person_packages: %s\n", e.what());
        SetMessageSink(nullptr);
        g_dc.reset();
        return 1;
    }
    std::printf("database %s: unit %s with %lld organisations and %d persons, %lld tables\n",
                qPrintable(g_server.database), qPrintable(g_unit), qlonglong(g_orgs.size()), g_persons,
                qlonglong(g_tables.size()));
    std::printf("receive: %d statements in one transaction, %d of them multi-row inserts of %lld rows (%.1f MB of "
                "statements)\n",
                g_rawStatements, g_rawInserts, qlonglong(g_rawRows), double(g_rawScriptSize) / 1e6);

    RegisterBench("dpsn export", BM_Export)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    RegisterBench("mariadb-dump + zlib", BM_DumpAndDeflate)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    RegisterBench("mariadb-dump + parallel zlib", BM_DumpAndDeflateParallel)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    // A receive takes seconds: once per repetition.
    RegisterBench("dpsn receive", BM_Receive)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    RegisterBench("zlib + mariadb import", BM_InflateAndImport)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    PairReporter reporter;
    reporter.AddPair("unit person package export", "dpsn export", "mariadb-dump + zlib",
                     "mariadb-dump and zlib on one thread");
    reporter.AddPair("unit person package export", "dpsn export", "mariadb-dump + parallel zlib",
                     QStringLiteral("mariadb-dump and zlib on %1 threads").arg(PackThreads).toStdString());
    reporter.AddPair("unit person package receive", "dpsn receive", "zlib + mariadb import", "zlib and mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    try {
        clearReceiver();
        exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID = ") + quoted(g_receiver));
        dropUnit();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_person_packages: %s\n", e.what());
    }
    SetMessageSink(nullptr);
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
