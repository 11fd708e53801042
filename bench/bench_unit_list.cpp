// FillUnitList without a condition (the unit list frame's fill) on the large
// benchmark database (make_bench_db: 30,000 units and organisations at the
// default size), beside the very same SELECT run through the mariadb client
// (its output thrown away). Before the timings it checks, on the server's
// session counters and the model's signals, how many statements one fill sends
// and how many model resets it makes. The closing line gives our time over the
// client's.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_unit_list [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchDataCenter.h"
#include "BenchServer.h"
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
QString g_sql;
int g_rows = 0;

// The statement the fill ran, with its bound values written in as literals,
// as one would type it into the client.
QString lastStatement(QSqlQuery &Query)
{
    const QVariantList values = Query.boundValues();
    QString out;
    int v = 0;
    for (const QChar c : Query.lastQuery()) {
        if (c == u'?' && v < values.size())
            out += u'\'' + TBaseDataCenter::EscapeMySql(values.at(v++).toString()) + u'\'';
        else
            out += c;
    }
    return out + u';';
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

void BM_FillUnitList(benchmark::State &state)
{
    TreeListModel model;
    for (auto _ : state) {
        g_dc->FillUnitList(model, QString());
        benchmark::DoNotOptimize(model.nodeCount());
    }
    state.counters["nodes"] = model.nodeCount();
}

// The client runs the statement Repeat times in one process (so that starting
// the process and connecting weigh little); the time given is one statement's.
void BM_MariadbClient(benchmark::State &state)
{
    constexpr int Repeat = 5;
    QByteArray script;
    for (int i = 0; i < Repeat; ++i)
        script += g_sql.toUtf8() + '\n';
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(g_server.clientEnv());
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        QStringList args = g_server.clientArgs();
        args.insert(1, QStringLiteral("--batch")); // after --no-defaults
        p.start(QStringLiteral("mariadb"), args);
        p.write(script);
        p.closeWriteChannel();
        p.waitForFinished(600000);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (p.exitCode() != 0) {
            state.SkipWithError("the mariadb client failed");
            break;
        }
        state.SetIterationTime(seconds / Repeat);
    }
    state.counters["rows"] = g_rows;
}

// Prints the ratio of ours to the client's beside Google Benchmark's table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double ours = -1, raw = -1;
        for (const auto &[name, t] : m_times) {
            if (name.find("FillUnitList") != std::string::npos)
                ours = t;
            else if (name.find("mariadb") != std::string::npos)
                raw = t;
        }
        if (ours > 0 && raw > 0)
            std::printf("FillUnitList, whole list: ours %.2f ms, mariadb client %.2f ms, ratio %.2f\n", ours, raw, ours / raw);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_unit_list: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_unit_list: %s\n", qPrintable(error));
        return 1;
    }
    {
        QSqlQuery q(g_dc->FConnection);
        q.exec(QStringLiteral("SELECT COUNT(*) FROM org_unit"));
        if (!q.next() || q.value(0).toInt() == 0) {
            std::fprintf(stderr, "bench_unit_list: %s holds no units; run make_bench_db first\n",
                         qPrintable(g_server.database));
            return 1;
        }
    }

    // One fill, watched: the statements it sends (less what reading the
    // counters adds by itself, measured with nothing in between) and the
    // model's resets and row signals.
    {
        TreeListModel model;
        int resets = 0, inserts = 0;
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
        const auto idle0 = sessionCounters();
        const auto idle1 = sessionCounters();
        g_dc->FillUnitList(model, QString());
        g_sql = lastStatement(g_dc->FQuery);
        const auto after = sessionCounters();
        const qlonglong statements = (after.first - idle1.first) - (idle1.first - idle0.first);
        const qlonglong selects = (after.second - idle1.second) - (idle1.second - idle0.second);
        g_rows = model.nodeCount();
        std::printf("database %s: %d units and organisations listed\n"
                    "one fill: %lld statement(s) sent, %lld of them SELECT; %d model reset(s), %d row insertion signal(s)\n"
                    "statement:%s\n",
                    qPrintable(g_server.database), g_rows, statements, selects, resets, inserts, qPrintable(g_sql));
    }

    benchmark::RegisterBenchmark("FillUnitList/whole list", BM_FillUnitList)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("mariadb client/whole list", BM_MariadbClient)->Unit(benchmark::kMillisecond)->UseManualTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dc.reset();
    return 0;
}
