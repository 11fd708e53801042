// A searcher on the large benchmark database (make_bench_db): persons of a01
// joined with their education (c01) and titles (c04), shown with three
// dictionary texts, under a dictionary condition on c01's degree, run into the
// workbook model by RunSearcherToCell; beside the very same SELECT (values
// written in as literals) through the mariadb client, its output thrown away.
// The closing line gives our time over the client's.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_searcher [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchServer.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "TimeZoneSetup.h"
#include "TCurQryInfo.h"
#include "TMySQLDataCenter.h"
#include "TQueryConfig.h"
#include "TSysVar.h"
#include "Workbook.h"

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
TQueryConfig g_config;
QString g_clientSql;
int g_rows = 0;

QString literalSql(const QString &sql, const QVariantList &values)
{
    QString out;
    int v = 0;
    for (const QChar c : sql) {
        if (c == u'?' && v < values.size())
            out += u'\'' + TBaseDataCenter::EscapeMySql(values.at(v++).toString()) + u'\'';
        else
            out += c;
    }
    return out + u';';
}

void BM_RunSearcherToCell(benchmark::State &state)
{
    Workbook book;
    for (auto _ : state) {
        g_dc->RunSearcherToCell(book, g_config);
        benchmark::DoNotOptimize(book.GetRows(0));
    }
    state.counters["rows"] = book.GetRows(0) - 6;
}

// The same SELECT through one mariadb client process, timed on the server
// (start-up and connection do not count); one statement's time.
void BM_MariadbClient(benchmark::State &state)
{
    for (auto _ : state) {
        QString error;
        const double ms = g_server.serverTimedClientMs({}, {g_clientSql}, 2, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["rows"] = g_rows;
}

TArray condition(const char *table, const char *field, const QString &dic)
{
    return {QString(), QString::fromLatin1(table), QString::fromLatin1(field), dic, QString(), QStringLiteral("varchar"),
            QStringLiteral("等于"), QStringLiteral("并且"), QString(), QStringLiteral("0")};
}

TArray result(const char *table, const char *field, const char *dic)
{
    return {QString(), QString::fromLatin1(table), QString::fromLatin1(field), QString::fromLatin1(dic),
            QStringLiteral("varchar"), QString(), QStringLiteral("0"), QStringLiteral("0")};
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
        std::fprintf(stderr, "bench_searcher: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.DataBaseType = 1;
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_searcher: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    // The degree most persons have: the condition keeps a large share of the join.
    QString degree;
    {
        QSqlQuery q(g_dc->FConnection);
        if (!q.exec(QStringLiteral("SELECT C0101 FROM c01 WHERE C0101 IS NOT NULL GROUP BY C0101 "
                                   "ORDER BY COUNT(*) DESC LIMIT 1"))
            || !q.next()) {
            std::fprintf(stderr, "bench_searcher: %s holds no c01 rows; run make_bench_db first\n",
                         qPrintable(g_server.database));
            return 1;
        }
        degree = q.value(0).toString();
    }

    // The searcher is saved, prepared as the runner prepares it, and deleted at the end.
    TCurQryInfo info;
    info.QueryName = QStringLiteral("bench_searcher");
    info.Conditions = {condition("c01", "C0101", QStringLiteral("XL"))};
    info.Results = {result("a01", "A0101", ""), result("a01", "A0102", "XB"), result("c01", "C0101", "XL"),
                    result("c04", "C0401", "ZC"), result("c04", "C0402", "")};
    if (!g_dc->SaveSearcher(info)) {
        std::fprintf(stderr, "bench_searcher: the searcher could not be saved\n");
        return 1;
    }
    g_config.QueryID = info.QueryID;
    g_dc->BuildSearcherSql(g_config);
    g_config.Wheres[0].value = degree;
    const TSqlStatement where = g_dc->SearcherConditionSql(g_config);
    g_clientSql = literalSql(g_config.SelectSql + where.Sql + u' ' + g_config.GroupBy, g_config.SelectValues + where.Values);
    {
        Workbook book;
        g_dc->RunSearcherToCell(book, g_config);
        g_rows = book.GetRows(0) - 6;
    }
    std::printf("database %s: %d rows\nstatement:%s\n", qPrintable(g_server.database), g_rows, qPrintable(g_clientSql));

    RegisterBench("RunSearcherToCell", BM_RunSearcherToCell)->Unit(benchmark::kMillisecond)->UseRealTime();
    RegisterBench("mariadb client", BM_MariadbClient)->Unit(benchmark::kMillisecond)->UseManualTime();
    PairReporter reporter;
    reporter.AddPair("RunSearcherToCell", "RunSearcherToCell", "mariadb client", "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dc->DeleteSearcher(info.QueryID, true);
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
