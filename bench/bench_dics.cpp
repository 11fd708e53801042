// Dictionary lookups on the large benchmark database (make_bench_db), 100,000
// codes of the subjects dictionary "ZY" (about 4,000 items; 2 % of the codes
// asked do not exist):
//
// - one bound single-row query per lookup through the data centre's runner
//   (values bound on the client: one round trip), beside the very same
//   statements through one mariadb client process, timed on the server; and,
//   to compare the other way of binding, the same through the runner with the
//   server binding every statement (prepare, execute, close), and a statement
//   prepared once and only executed again (what a cache of prepared
//   statements gives at best);
// - GetDicItemText through the run's cache (warm) beside a plain hash table
//   of the same texts.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_dics [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchSize.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int Lookups = BenchSize(100000, 1000);
const QString Dic = QStringLiteral("ZY");
const QString LookupSql = QStringLiteral("select dicItemIllus from xsdicitem where dicID = ? and dicItemID = ?");

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
QStringList g_codes;
// Dictionary ID -> code -> text: a lookup finds its dictionary, then its
// code, as the cache's does.
QHash<QString, QHash<QString, QString>> g_plain;
// The one dictionary's table alone.
const QHash<QString, QString> *g_plainTexts = nullptr;

void lookups(benchmark::State &state, TSqlRunner::Binding Binding)
{
    g_dc->Runner().SetBinding(Binding);
    qsizetype found = 0;
    for (auto _ : state) {
        for (const QString &c : std::as_const(g_codes)) {
            g_dc->OpenSql(LookupSql, {Dic, c});
            if (g_dc->FQuery.next())
                found += g_dc->FQuery.value(0).toString().trimmed().isEmpty() ? 0 : 1;
        }
    }
    g_dc->Runner().SetBinding(TSqlRunner::Binding::Automatic);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_BoundLookups(benchmark::State &state) { lookups(state, TSqlRunner::Binding::Automatic); }
void BM_BoundLookupsServerBinding(benchmark::State &state) { lookups(state, TSqlRunner::Binding::Server); }

// The best a cache of prepared statements can do: prepared once, then only executed.
void BM_BoundLookupsKeptPrepared(benchmark::State &state)
{
    QSqlQuery q(g_dc->FConnection);
    q.prepare(LookupSql);
    qsizetype found = 0;
    for (auto _ : state) {
        for (const QString &c : std::as_const(g_codes)) {
            q.bindValue(0, Dic);
            q.bindValue(1, c);
            if (!q.exec()) {
                state.SkipWithError("exec failed");
                return;
            }
            if (q.next())
                found += q.value(0).toString().trimmed().isEmpty() ? 0 : 1;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_MariadbClient(benchmark::State &state)
{
    QStringList statements;
    statements.reserve(Lookups);
    for (const QString &c : std::as_const(g_codes))
        statements << QStringLiteral("select trim(dicItemIllus) from xsdicitem where dicID = '%1' and dicItemID = '%2'")
                          .arg(Dic, c);
    for (auto _ : state) {
        QString error;
        const double ms = g_server.serverTimedClientMs({}, statements, 1, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_GetDicItemText(benchmark::State &state)
{
    qsizetype found = 0;
    g_dc->GetDicItemText(Dic, g_codes.first()); // the one read of the dictionary
    for (auto _ : state)
        for (const QString &c : std::as_const(g_codes))
            found += g_dc->GetDicItemText(Dic, c).isEmpty() ? 0 : 1;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_PlainHash(benchmark::State &state)
{
    qsizetype found = 0;
    for (auto _ : state)
        for (const QString &c : std::as_const(g_codes)) {
            const auto dic = g_plain.constFind(Dic);
            found += (dic == g_plain.constEnd() ? QString() : dic->value(c)).isEmpty() ? 0 : 1;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_PlainHashOneDictionary(benchmark::State &state)
{
    qsizetype found = 0;
    for (auto _ : state)
        for (const QString &c : std::as_const(g_codes))
            found += g_plainTexts->value(c).isEmpty() ? 0 : 1;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    // The cached lookups take tens of milliseconds, so whatever else the
    // machine does moves one side's repetitions more than the other's.
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_dics: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1"); // nothing recorded
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_dics: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    // The codes to ask for, and the plain table from a read of its own, as
    // the cache has: made side by side, each stored code would lie next to
    // the asked one on the heap and be compared with it almost for free.
    QStringList items;
    {
        QSqlQuery q(g_dc->FConnection);
        q.exec(QStringLiteral("select dicItemID from xsdicitem where dicID = 'ZY' order by dicItemID"));
        while (q.next())
            items << q.value(0).toString();
        q.exec(QStringLiteral("select dicItemID, dicItemIllus from xsdicitem where dicID = 'ZY'"));
        QHash<QString, QString> &texts = g_plain[Dic];
        while (q.next())
            texts.insert(q.value(0).toString(), q.value(1).toString().trimmed());
        g_plainTexts = &texts;
    }
    if (items.size() < 100) {
        std::fprintf(stderr, "bench_dics: %s has no dictionary ZY; run make_bench_db first\n", qPrintable(g_server.database));
        return 1;
    }
    // The codes asked: spread over the dictionary, with repeats and 2 % misses.
    quint32 x = 12345;
    g_codes.reserve(Lookups);
    for (int i = 0; i < Lookups; ++i) {
        x = x * 1103515245u + 12345u;
        const qsizetype k = qsizetype((x >> 8) % quint32(items.size() + items.size() / 50));
        g_codes << (k < items.size() ? items.at(k) : QStringLiteral("NOSUCH%1").arg(k));
    }
    std::printf("database %s: dictionary ZY with %lld items, %d lookups\n", qPrintable(g_server.database),
                qlonglong(items.size()), Lookups);

    RegisterBench("bound lookups", BM_BoundLookups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    RegisterBench("mariadb client/bound lookups", BM_MariadbClient)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    // The two other ways of binding are only there to compare with: run once
    // whatever --benchmark_repetitions asks (they take most of the time).
    RegisterBench("bound lookups, server binding", BM_BoundLookupsServerBinding)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);
    RegisterBench("bound lookups, kept prepared", BM_BoundLookupsKeptPrepared)
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);
    RegisterBench("GetDicItemText", BM_GetDicItemText)->Unit(benchmark::kMillisecond)->UseRealTime();
    RegisterBench("plain hash", BM_PlainHash)->Unit(benchmark::kMillisecond)->UseRealTime();
    RegisterBench("plain hash, one dictionary", BM_PlainHashOneDictionary)->Unit(benchmark::kMillisecond)->UseRealTime();
    PairReporter reporter;
    reporter.AddPair("bound lookups, 100,000 (bound on the client)", "bound lookups", "mariadb client/bound lookups", "mariadb client");
    reporter.AddPair("bound lookups, server binding (for comparison)", "bound lookups, server binding", "mariadb client/bound lookups", "mariadb client");
    reporter.AddPair("bound lookups, kept prepared (for comparison)", "bound lookups, kept prepared", "mariadb client/bound lookups", "mariadb client");
    reporter.AddPair("GetDicItemText, 100,000 cached", "GetDicItemText", "plain hash", "plain hash tables, dictionary then code");
    reporter.AddPair("GetDicItemText, beside one dictionary's table alone (for comparison)", "GetDicItemText",
                     "plain hash, one dictionary", "plain hash table");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
