// FillUnitTree on the large benchmark database (make_bench_db): the whole tree
// (30,000 units and organisations at the default size) and one unit with its
// direct children; and FillUnitList without a condition (the unit list frame:
// every unit and organisation with the page's captions). Each beside the very
// same SELECT run through the mariadb client (its output thrown away). Before
// the timings it checks, on the server's session counters and the model's
// signals, how many statements one list fill sends and how many model resets
// it makes. The closing lines give our time over the client's.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_unit_tree [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchServer.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "TimeZoneSetup.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TreeListModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
QString g_rootID;
QString g_unitID, g_unitParent;
enum class Fill { WholeTree, OneUnit, WholeList };
QString g_fieldsSql;

struct Case
{
    QString sql; // the statement as one types it into the client
    int rows = 0;
};
std::map<Fill, Case> g_cases;

// The statement with its bound values written in as literals, as one would
// type it into the client.
QString literalSql(const TSqlStatement &st)
{
    QString out;
    int v = 0;
    for (const QChar c : st.Sql) {
        if (c == u'?' && v < st.Values.size())
            out += u'\'' + TBaseDataCenter::EscapeMySql(st.Values.at(v++).toString()) + u'\'';
        else
            out += c;
    }
    return out;
}

// The statement the last fill ran on Query, with its bound values written in
// as literals.
QString lastStatement(QSqlQuery &Query)
{
    return literalSql({Query.lastQuery(), Query.boundValues()});
}

// The session's counters Questions (statements sent) and Com_select, read on
// the data centre's own connection in one statement.
std::pair<qlonglong, qlonglong> sessionCounters()
{
    QSqlQuery q(g_dc->FConnection);
    q.exec(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN ('Questions', 'Com_select')"));
    qlonglong questions = -1, selects = -1;
    while (q.next())
        (q.value(0).toString() == QLatin1String("Questions") ? questions : selects) = q.value(1).toLongLong();
    return {questions, selects};
}

void fill(TreeListModel &Model, Fill Kind)
{
    switch (Kind) {
    case Fill::WholeTree:
        g_dc->FillUnitTree(Model, g_rootID, QStringLiteral("-1"));
        break;
    case Fill::OneUnit:
        g_dc->FillUnitTree(Model, g_unitID, g_unitParent);
        break;
    case Fill::WholeList:
        g_dc->FillUnitList(Model, QString());
        break;
    }
}

void BM_Fill(benchmark::State &state, Fill Kind)
{
    TreeListModel model;
    for (auto _ : state) {
        fill(model, Kind);
        benchmark::DoNotOptimize(model.nodeCount());
    }
    state.counters["nodes"] = model.nodeCount();
}

// The same statement through one mariadb client process, Repeat times, timed
// on the server (start-up and connection do not count); one statement's time.
void BM_MariadbClient(benchmark::State &state, Fill Kind)
{
    const int repeat = Kind == Fill::OneUnit ? 200 : 5;
    const QString &sql = g_cases[Kind].sql;
    for (auto _ : state) {
        QString error;
        // Every fill reads the page's fields first, then runs its SELECT.
        const QStringList statements{g_fieldsSql, sql};
        const double ms = g_server.serverTimedClientMs({}, statements, repeat, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["rows"] = g_cases[Kind].rows;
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
        std::fprintf(stderr, "bench_unit_tree: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_unit_tree: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    {
        QSqlQuery q(g_dc->FConnection);
        q.exec(QStringLiteral("SELECT Unit_ID FROM org_unit WHERE Parent_ID='-1' LIMIT 1"));
        if (!q.next()) {
            std::fprintf(stderr, "bench_unit_tree: %s holds no unit tree; run make_bench_db first\n",
                         qPrintable(g_server.database));
            return 1;
        }
        g_rootID = q.value(0).toString();
        // A unit in the middle of the tree, with units and organisations below it.
        q.exec(QStringLiteral("SELECT u.Unit_ID, u.Parent_ID FROM org_unit u WHERE u.sysType='0' AND u.FLevel=3 "
                              "ORDER BY u.Flag_Order, u.Unit_ID LIMIT 1"));
        if (q.next()) {
            g_unitID = q.value(0).toString();
            g_unitParent = q.value(1).toString();
        } else {
            g_unitID = g_rootID;
            g_unitParent = QStringLiteral("-1");
        }
    }
    TUnitFieldList fields;
    g_dc->LoadUnitListFields(QStringLiteral("0000000011"), fields);
    // A fill (tree or list) reads the page's fields first: the raw side runs that statement too.
    g_fieldsSql = lastStatement(g_dc->FQuery);
    g_cases[Fill::WholeTree].sql = literalSql(g_dc->UnitTreeStatement(fields, g_rootID, QStringLiteral("-1")));
    g_cases[Fill::OneUnit].sql = literalSql(g_dc->UnitTreeStatement(fields, g_unitID, g_unitParent));
    {
        TreeListModel m;
        fill(m, Fill::WholeTree);
        g_cases[Fill::WholeTree].rows = m.nodeCount();
        fill(m, Fill::OneUnit);
        g_cases[Fill::OneUnit].rows = m.nodeCount();
    }
    std::printf("database %s: %d units and organisations; one unit: %d nodes\nstatement:%s\n", qPrintable(g_server.database),
                g_cases[Fill::WholeTree].rows, g_cases[Fill::OneUnit].rows, qPrintable(g_cases[Fill::WholeTree].sql));
    // One list fill, watched: the statements it sends (less what reading the
    // counters adds by itself, measured with nothing in between) and the
    // model's resets and row signals.
    {
        TreeListModel m;
        int resets = 0, inserts = 0;
        QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
        const auto idle0 = sessionCounters();
        const auto idle1 = sessionCounters();
        fill(m, Fill::WholeList);
        g_cases[Fill::WholeList].sql = literalSql(g_dc->UnitListStatement(fields, QString(), {}));
        const auto after = sessionCounters();
        g_cases[Fill::WholeList].rows = m.nodeCount();
        std::printf("whole list: %d nodes; one fill sends %lld statement(s), %lld of them SELECT; %d model reset(s), "
                    "%d row insertion signal(s)\nstatement:%s\n",
                    m.nodeCount(), (after.first - idle1.first) - (idle1.first - idle0.first),
                    (after.second - idle1.second) - (idle1.second - idle0.second), resets, inserts,
                    qPrintable(g_cases[Fill::WholeList].sql));
    }

    for (const auto &[kind, name] : {std::pair{Fill::WholeTree, "whole tree"}, std::pair{Fill::OneUnit, "one unit"},
                                     std::pair{Fill::WholeList, "whole list"}}) {
        const std::string ours = std::string(kind == Fill::WholeList ? "FillUnitList/" : "FillUnitTree/") + name;
        RegisterBench(ours, [kind](benchmark::State &state) { BM_Fill(state, kind); })->Unit(benchmark::kMillisecond)->UseRealTime();
        // Each run of the client repeats its statements (200 times for one
        // unit, 5 otherwise) and gives one statement's mean: a few runs are
        // enough, where Google Benchmark's own choice for a 1 ms manual time
        // was hundreds of client processes.
        RegisterBench(std::string("mariadb client/") + name, [kind](benchmark::State &state) { BM_MariadbClient(state, kind); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kind == Fill::OneUnit ? 5 : 3);
    }
    PairReporter reporter;
    reporter.AddPair("FillUnitTree, whole tree", "FillUnitTree/whole tree", "mariadb client/whole tree", "mariadb client");
    reporter.AddPair("FillUnitTree, one unit", "FillUnitTree/one unit", "mariadb client/one unit", "mariadb client");
    reporter.AddPair("FillUnitList, whole list", "FillUnitList/whole list", "mariadb client/whole list", "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
