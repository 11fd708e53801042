// A complex query on the large benchmark database (make_bench_db): persons of
// a01 joined with their education (c01) and awards (c05), shown with three
// dictionary texts, under a condition on c01's degree that keeps about a
// tenth of the persons, built by TComplexQuerySql and run into the workbook
// model by RunQueryToCell; beside the very same SELECT (values written in as
// literals) through the mariadb client, its output thrown away. The closing
// line gives our time over the client's.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_complex_query [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "TComplexQuerySql.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"
#include "Workbook.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
TComplexQuerySql g_sql;
QStringList g_captions;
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

int runOnce(Workbook &book)
{
    g_dc->RunQueryToCell(book, g_captions, g_sql.Run.Sql, g_sql.GroupText, g_sql.Run.Values);
    return book.GetRows(0) - 6;
}

void BM_RunQueryToCell(benchmark::State &state)
{
    Workbook book;
    for (auto _ : state)
        benchmark::DoNotOptimize(runOnce(book));
    state.counters["rows"] = book.GetRows(0) - 6;
}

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
        std::fprintf(stderr, "bench_complex_query: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.DataBaseType = 1;
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_complex_query: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    // The degree whose persons come closest to a tenth of all persons.
    QString degree;
    {
        QSqlQuery q(g_dc->FConnection);
        double persons = 0;
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM a01")) && q.next())
            persons = q.value(0).toDouble();
        if (persons <= 0 || !q.exec(QStringLiteral("SELECT C0101, COUNT(DISTINCT personID) FROM c01 "
                                                   "WHERE C0101 IS NOT NULL GROUP BY C0101"))) {
            std::fprintf(stderr, "bench_complex_query: %s holds no persons; run make_bench_db first\n",
                         qPrintable(g_server.database));
            return 1;
        }
        double best = -1;
        while (q.next()) {
            const double off = std::fabs(q.value(1).toDouble() - persons / 10);
            if (best < 0 || off < best) {
                best = off;
                degree = q.value(0).toString();
            }
        }
    }
    const auto column = [](const char *t, const char *f, const char *dic) {
        return TComplexQuerySql::Column{QString::fromLatin1(t), QString::fromLatin1(f), QString::fromLatin1(dic)};
    };
    g_sql = TComplexQuerySql::Build(
        *g_dc, {{QStringLiteral("c01"), QStringLiteral("C0101"), QStringLiteral("等于"), QStringLiteral("并且"), degree}},
        {column("a01", "A0101", ""), column("a01", "A0102", "XB"), column("c01", "C0101", "XL"),
         column("c05", "C0501", ""), column("c05", "C0502", "JLJB")},
        {}, false);
    g_captions = {QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("学历"), QStringLiteral("奖励名称"),
                  QStringLiteral("奖励级别")};
    g_clientSql = literalSql(g_sql.Run.Sql + g_sql.GroupText, g_sql.Run.Values);
    {
        Workbook book;
        g_rows = runOnce(book);
    }
    std::printf("database %s: %d rows\nstatement:%s\n", qPrintable(g_server.database), g_rows, qPrintable(g_clientSql));

    RegisterBench("RunQueryToCell", BM_RunQueryToCell)->Unit(benchmark::kMillisecond)->UseRealTime();
    RegisterBench("mariadb client", BM_MariadbClient)->Unit(benchmark::kMillisecond)->UseManualTime();
    PairReporter reporter;
    reporter.AddPair("complex query into the workbook", "RunQueryToCell", "mariadb client", "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
