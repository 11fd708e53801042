// The person editor choosing a unit of 5,000 persons on the large benchmark
// database (make_bench_db): the person list (with the photo on the list page,
// of which only whether one is stored is read) filled into the list's model,
// and the first person's pages shown, beside the same statements through the
// mariadb client (timed on the server, as bench_persons does). The unit,
// "BENCHEDIT", is made once (not timed) from copies of every row of 5,000
// existing persons, as bench_persons makes its unit.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   QT_QPA_PLATFORM=offscreen build/bench/bench_person_editor [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchSize.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "TFramePersonEdit.h"
#include "TMySQLDataCenter.h"
#include "TPersionInfoManager.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"
#include "TreeListModel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
TPersionInfoManager g_manager;
TFramePersonEdit *g_frame = nullptr;
QStringList g_sql;
QStringList g_tables; // the person tables
int g_listStatements = 0, g_blobReads = 0, g_resets = 0, g_resetsPerChoice = 0, g_persons = 0;

const QString Unit = QStringLiteral("BENCHEDIT");
const int PersonCount = BenchSize(5000, 100);

QString literalSql(const QString &Recorded)
{
    return BenchServer::recordedAsLiteral(Recorded) + u';';
}

void exec(const QString &Sql)
{
    QSqlQuery q(g_dc->FConnection);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql).toStdString());
}

void makeUnit(const QStringList &Tables)
{
    for (const QString &t : Tables)
        exec(QStringLiteral("DELETE FROM %1 WHERE parentID='%2'").arg(t, Unit));
    exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_chosen"));
    exec(QStringLiteral("CREATE TEMPORARY TABLE bench_chosen AS SELECT personID, parentID FROM a01 "
                        "WHERE parentID NOT IN ('%1','BENCHDEL') ORDER BY ID LIMIT %2")
             .arg(Unit)
             .arg(PersonCount));
    for (const QString &t : Tables) {
        exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_rows"));
        exec(QStringLiteral("CREATE TEMPORARY TABLE bench_rows AS SELECT t.* FROM %1 t "
                            "JOIN bench_chosen p ON t.personID=p.personID AND t.parentID=p.parentID")
                 .arg(t));
        exec(QStringLiteral("UPDATE bench_rows SET ID=upper(uuid()), parentID='%1'").arg(Unit));
        exec(QStringLiteral("INSERT INTO %1 SELECT * FROM bench_rows").arg(t));
    }
    exec(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_rows"));
}

void choose()
{
    g_frame->CurInfo = TCurInfo();
    g_frame->CurInfo.parentID = Unit;
    if (g_frame->LoadPersonList())
        g_frame->LoadPageRecords();
}

void BM_Choose(benchmark::State &state)
{
    for (auto _ : state)
        choose();
    state.counters["persons"] = g_persons;
    state.counters["statements"] = double(g_sql.size());
}

void BM_Client(benchmark::State &state)
{
    constexpr int Repeat = 5;
    QByteArray script = "SET @t0 = NOW(6);\n";
    for (int i = 0; i < Repeat; ++i)
        for (const QString &s : std::as_const(g_sql))
            script += s.toUtf8() + "\n";
    script += "SELECT TIMESTAMPDIFF(MICROSECOND, @t0, NOW(6));\n";
    for (auto _ : state) {
        QString error;
        QByteArray output;
        if (!g_server.runClient(script, &error, &output,
                                {QStringLiteral("--batch"), QStringLiteral("--skip-column-names")})) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const QList<QByteArray> lines = output.trimmed().split('\n');
        state.SetIterationTime((lines.isEmpty() ? 0.0 : lines.last().trimmed().toDouble()) / 1e6 / Repeat);
    }
}

// The closing line of the pair (from the medians, as the other benchmarks),
// then the counts of one choice.
class EditorReporter : public PairReporter
{
public:
    void Finalize() override
    {
        PairReporter::Finalize();
        std::printf("list statements %d, picture bytes read for the list %d, list model resets %d\n", g_listStatements,
                    g_blobReads, g_resetsPerChoice);
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_person_editor: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_person_editor: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    SysVar.DataCenter = g_dc.get();
    SysVar.PersionInfoManager = &g_manager;
    SysVar.RegUnitType = 1;
    try {
        QStringList &tables = g_tables;
        {
            QSqlQuery q(g_dc->FConnection);
            q.exec(QStringLiteral("SELECT DISTINCT tableID FROM xslistnation WHERE type <> '3'"));
            while (q.next())
                tables << q.value(0).toString();
        }
        if (tables.isEmpty())
            throw std::runtime_error("no person tables; run make_bench_db first");
        // The photo on the list page.
        exec(QStringLiteral("DELETE FROM xslistnation WHERE ID=99001"));
        exec(QStringLiteral("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) "
                            "SELECT 99001, pageCode, 'xspictures', 'pictureContext', 'photo', '4', '1', 99 "
                            "FROM xspagenation WHERE pageName='人员列表' LIMIT 1"));
        makeUnit(tables);
        if (g_dc->LoadPersonPages(g_manager) == 0)
            throw std::runtime_error("no person pages");
        g_frame = new TFramePersonEdit;
        if (!g_frame->BuildPages())
            throw std::runtime_error("no person pages");
        QObject::connect(g_frame->PersonList(), &QAbstractItemModel::modelReset, [] { ++g_resets; });
        g_resets = 0;
        // One choice in debug mode gives the statements for the client.
        SysVar.VersionType = QStringLiteral("0");
        const qsizetype from = SysVar.SqlRecorder.size();
        choose();
        for (qsizetype i = from; i < SysVar.SqlRecorder.size(); ++i) {
            const QString &s = SysVar.SqlRecorder.at(i);
            g_sql << literalSql(s);
            if (s.contains(QStringLiteral("parentID=?")) && !s.contains(QStringLiteral("personID=?"))) {
                ++g_listStatements;
                g_blobReads += s.contains(QStringLiteral("`xspictures`.`pictureContext`,"));
            }
        }
        SysVar.VersionType = QStringLiteral("1");
        g_resetsPerChoice = g_resets;
        g_persons = g_frame->PersonList()->topLevelCount();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_person_editor: %s\n", e.what());
        delete g_frame;
        g_dc.reset();
        return 1;
    }
    std::printf("unit %s: %d persons listed, %lld statements per choice\n", qPrintable(Unit), g_persons,
                qlonglong(g_sql.size()));
    for (const QString &s : std::as_const(g_sql))
        std::printf("  %s\n", qPrintable(s));

    RegisterBench("person editor/choose a unit of 5000", BM_Choose)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    RegisterBench("mariadb client/the same statements", BM_Client)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    EditorReporter reporter;
    reporter.AddPair("choosing a unit", "person editor/choose a unit of 5000", "mariadb client/the same statements",
                     "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete g_frame;
    // The unit's rows and the photo on the list page go: the database is left
    // as it was found.
    try {
        for (const QString &t : std::as_const(g_tables))
            exec(QStringLiteral("DELETE FROM %1 WHERE parentID='%2'").arg(t, Unit));
        exec(QStringLiteral("DELETE FROM xslistnation WHERE ID=99001"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_person_editor: %s\n", e.what());
    }
    // The connection closes while the application and its SQL driver exist.
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
