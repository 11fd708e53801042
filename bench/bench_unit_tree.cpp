// FillUnitTree on the large benchmark database (make_bench_db): the whole tree
// (30,000 units and organisations at the default size) and one unit with its
// direct children, beside the very same SELECT run through the mariadb client
// (its output thrown away). The closing lines give our time over the client's.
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
QString g_wholeSql, g_unitSql;
int g_wholeRows = 0, g_unitRows = 0;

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

void BM_FillUnitTree(benchmark::State &state, bool whole)
{
    TreeListModel model;
    for (auto _ : state) {
        if (whole)
            g_dc->FillUnitTree(model, g_rootID, QStringLiteral("-1"));
        else
            g_dc->FillUnitTree(model, g_unitID, g_unitParent);
        benchmark::DoNotOptimize(model.nodeCount());
    }
    state.counters["nodes"] = model.nodeCount();
}

// The same statement through one mariadb client process, Repeat times, timed
// on the server (start-up and connection do not count); one statement's time.
void BM_MariadbClient(benchmark::State &state, bool whole)
{
    const int repeat = whole ? 5 : 200;
    const QString &sql = whole ? g_wholeSql : g_unitSql;
    for (auto _ : state) {
        QString error;
        const double ms = g_server.serverTimedClientMs({}, {sql}, repeat, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["rows"] = whole ? g_wholeRows : g_unitRows;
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
        std::fprintf(stderr, "bench_unit_tree: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_unit_tree: %s\n", qPrintable(error));
        return 1;
    }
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
    g_wholeSql = literalSql(g_dc->UnitTreeStatement(fields, g_rootID, QStringLiteral("-1")));
    g_unitSql = literalSql(g_dc->UnitTreeStatement(fields, g_unitID, g_unitParent));
    {
        TreeListModel m;
        g_dc->FillUnitTree(m, g_rootID, QStringLiteral("-1"));
        g_wholeRows = m.nodeCount();
        g_dc->FillUnitTree(m, g_unitID, g_unitParent);
        g_unitRows = m.nodeCount();
    }
    std::printf("database %s: %d units and organisations; one unit: %d nodes\nstatement:%s\n", qPrintable(g_server.database),
                g_wholeRows, g_unitRows, qPrintable(g_wholeSql));

    benchmark::RegisterBenchmark("FillUnitTree/whole tree", BM_FillUnitTree, true)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("mariadb client/whole tree", BM_MariadbClient, true)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("FillUnitTree/one unit", BM_FillUnitTree, false)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("mariadb client/one unit", BM_MariadbClient, false)->Unit(benchmark::kMillisecond)->UseManualTime();
    PairReporter reporter;
    reporter.AddPair("FillUnitTree, whole tree", "FillUnitTree/whole tree", "mariadb client/whole tree", "mariadb client");
    reporter.AddPair("FillUnitTree, one unit", "FillUnitTree/one unit", "mariadb client/one unit", "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dc.reset();
    return 0;
}
