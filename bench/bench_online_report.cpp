// The online upload on the large benchmark database (make_bench_db): a unit
// subtree of about 5,000 persons, every report table (a01, c01 to c12 and the
// photos) read into its data set, and the marking of the sent rows afterwards.
//
// Beside each, the same statements go through the mariadb client: the
// SELECTs the upload ran in a warm-up run (every value written in) and every statement a warm-up marking ran (the
// queued updates, the sent rows read again under a lock, the marks of the
// unchanged ones), in one transaction.
// The subtree is chosen the same way in every run (units in key order). The client's time is measured on the
// server, from a SET @t0 = NOW(6) before the statements to a SELECT after
// them. Before every run of either side the subtree's flags are set afresh
// (not timed): about half of the rows unsent.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_online_report [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchSize.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "MessageRoutine.h"
#include "TOnlineReportUpload.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
TOnlineReportChoice g_choice;
QStringList g_tables; // the report tables
QStringList g_units;  // the subtree, the unit first
QStringList g_resetSql;
QByteArray g_selectScript, g_updateScript;
qint64 g_rows = 0, g_marked = 0;
int g_persons = 0;

const int TargetPersons = BenchSize(5000, 200);

// Answers every question with Yes and keeps nothing.
class YesSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &, int Kind, const QString &) override { return Kind == 3; }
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

QString literalList(const QStringList &Values)
{
    QStringList q;
    for (const QString &v : Values)
        q << quoted(v);
    return q.join(u',');
}

void reset()
{
    for (const QString &s : std::as_const(g_resetSql))
        exec(s);
}

// The unit whose subtree holds the number of persons nearest to the target
// (subtree sizes jump by levels: on the default database about 2,500 or
// about 22,000).
void chooseSubtree()
{
    QHash<QString, QStringList> children;
    QHash<QString, int> persons;
    QStringList units;
    {
        QSqlQuery q(g_dc->FConnection);
        // In key order, so that the same database gives the same subtree in every run.
        q.exec(QStringLiteral("SELECT Unit_ID, Parent_ID FROM org_unit WHERE sysType = '0' ORDER BY Unit_ID"));
        while (q.next()) {
            children[q.value(1).toString()] << q.value(0).toString();
            units << q.value(0).toString();
        }
        q.exec(QStringLiteral("SELECT parentID, count(*) FROM a01 GROUP BY parentID"));
        while (q.next())
            persons[q.value(0).toString()] = q.value(1).toInt();
    }
    QHash<QString, int> total;
    std::function<int(const QString &)> sum = [&](const QString &Id) {
        int n = persons.value(Id);
        for (const QString &c : children.value(Id))
            n += sum(c);
        total[Id] = n;
        return n;
    };
    for (const QString &top : children.value(QStringLiteral("-1")))
        sum(top);
    QString best;
    for (const QString &u : std::as_const(units))
        if (best.isEmpty() || qAbs(total.value(u) - TargetPersons) < qAbs(total.value(best) - TargetPersons))
            best = u;
    if (best.isEmpty())
        throw std::runtime_error("no units; run make_bench_db first");
    g_persons = total.value(best);
    g_units = {best};
    TOnlineReportUpload::CollectSubUnitIds(*g_dc, best, g_units);
}

void BM_DataSets(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        TOnlineReportUpload upload(*g_dc);
        state.ResumeTiming();
        if (upload.Prepare(g_choice) != TOnlineReportUpload::Outcome::Done)
            state.SkipWithError("Prepare failed");
        state.PauseTiming();
        g_rows = 0;
        for (const DataPacket &set : std::as_const(upload.DataSets))
            g_rows += set.rows.size();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(g_rows);
}

void BM_Marking(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        TOnlineReportUpload upload(*g_dc);
        if (upload.Prepare(g_choice) != TOnlineReportUpload::Outcome::Done)
            state.SkipWithError("Prepare failed");
        state.ResumeTiming();
        upload.MarkSent();
    }
    state.counters["rows"] = double(g_marked);
}

double clientMicroseconds(const QByteArray &Script)
{
    QString error;
    QByteArray output;
    if (!g_server.runClient(Script, &error, &output, {QStringLiteral("--batch"), QStringLiteral("--skip-column-names")}))
        throw std::runtime_error(error.toStdString());
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? -1 : lines.last().trimmed().toDouble();
}

QByteArray resetScript()
{
    QByteArray s;
    for (const QString &r : std::as_const(g_resetSql))
        s += r.toUtf8() + ";\n";
    return s;
}

void BM_ClientSelects(benchmark::State &state)
{
    const QByteArray script = resetScript() + "SET @t0 = NOW(6);\n" + g_selectScript
                              + "SELECT TIMESTAMPDIFF(MICROSECOND, @t0, NOW(6));\n";
    for (auto _ : state)
        state.SetIterationTime(clientMicroseconds(script) / 1e6);
    state.counters["rows"] = double(g_rows);
}

void BM_ClientUpdates(benchmark::State &state)
{
    const QByteArray script = resetScript() + "SET @t0 = NOW(6);\nSTART TRANSACTION;\n" + g_updateScript
                              + "COMMIT;\nSELECT TIMESTAMPDIFF(MICROSECOND, @t0, NOW(6));\n";
    for (auto _ : state)
        state.SetIterationTime(clientMicroseconds(script) / 1e6);
    state.counters["rows"] = double(g_marked);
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
        std::fprintf(stderr, "bench_online_report: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_online_report: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    YesSink yes;
    SetMessageSink(&yes);
    try {
        chooseSubtree();
        {
            QSqlQuery q(g_dc->FConnection);
            q.exec(QStringLiteral("SELECT tableID FROM xstable WHERE tableType IN ('1','2','4') ORDER BY tableID"));
            while (q.next())
                g_tables << q.value(0).toString();
        }
        const QString list = literalList(g_units);
        // The unit stands as after an earlier upload to the same server unit
        // (the first upload to another would send every row): every run,
        // the first included, sends the same rows.
        g_resetSql << QStringLiteral("UPDATE org_unit SET flag = 0 WHERE Unit_ID IN (%1)").arg(list)
                   << QStringLiteral("UPDATE org_unit SET Remote_Unit_ID = 'BENCH-SERVER-UNIT' WHERE Unit_ID = %1")
                          .arg(quoted(g_units.first()))
                   << QStringLiteral("UPDATE t_sysorder SET Flag = '0' WHERE FType = 'bench'");
        for (const QString &t : std::as_const(g_tables))
            g_resetSql << QStringLiteral("UPDATE %1 SET flag = crc32(ID) MOD 2 WHERE parentID IN (%2)").arg(t, list);
        // What the runs change is kept on this connection and put back at the end.
        exec(QStringLiteral("CREATE TEMPORARY TABLE bench_units AS SELECT Unit_ID, flag, Remote_Unit_ID FROM org_unit "
                            "WHERE Unit_ID IN (%1)")
                 .arg(list));
        for (const QString &t : std::as_const(g_tables))
            exec(QStringLiteral("CREATE TEMPORARY TABLE bench_flags_%1 AS SELECT ID, flag FROM %1 WHERE parentID IN (%2)")
                     .arg(t, list));
        exec(QStringLiteral("DELETE FROM t_sysorder WHERE FType = 'bench'"));
        exec(QStringLiteral("INSERT INTO t_sysorder (ID, FType, FTableID, FKeyFieldID, FKeyFieldValue, FDate, Flag, Flag1) "
                            "SELECT upper(uuid()), 'bench', 'a01', 'id', seq, NOW(), '0', '0' FROM seq_1_to_500"));

        g_choice.HasLocalUnit = true;
        g_choice.LocalUnitID = g_units.first();
        g_choice.LocalHasChildren = g_units.size() > 1;
        g_choice.HasServerUnit = true;
        g_choice.ServerUnitID = QStringLiteral("BENCH-SERVER-UNIT");
        g_choice.ServerParentID = QStringLiteral("-1");
        g_choice.IncludeSub = true;
        for (const QString &t : std::as_const(g_tables))
            g_choice.Tabs.append({t, t, false, {}});

        // The statements of both sides: the selects are the very statements
        // the upload ran in a warm-up, every bound value written in.
        reset();
        TOnlineReportUpload upload(*g_dc);
        {
            BenchStatementCapture capture(*g_dc);
            if (upload.Prepare(g_choice) != TOnlineReportUpload::Outcome::Done)
                throw std::runtime_error("Prepare failed");
            for (const QString &st : std::as_const(capture.Statements))
                g_selectScript += st.toUtf8() + '\n';
        }
        for (const DataPacket &set : std::as_const(upload.DataSets))
            g_rows += set.rows.size();
        for (const TOnlineReportUpload::TSentRows &sent : std::as_const(upload.Sent))
            g_marked += sent.Keys.size();
        // The marking's statements are the ones a warm-up marking ran, every
        // value written in: the queued updates, and for each table its sent
        // rows read again under a lock and the unchanged ones marked (on the
        // freshly reset flags, every sent row is unchanged), whatever the
        // marking's code queues or runs.
        {
            BenchStatementCapture capture(*g_dc);
            upload.MarkSent();
            for (const QString &st : std::as_const(capture.Statements))
                g_updateScript += st.toUtf8() + '\n';
        }
        reset();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_online_report: %s\n", e.what());
        return 1;
    }
    std::printf("database %s: unit %s with %lld units below, %d persons; %lld rows sent in %lld tables, "
                "%lld rows marked\n",
                qPrintable(g_server.database), qPrintable(g_units.first()), qlonglong(g_units.size() - 1), g_persons,
                g_rows, qlonglong(g_tables.size() + 2), g_marked);

    RegisterBench("upload/data sets", BM_DataSets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
    RegisterBench("mariadb client/data sets", BM_ClientSelects)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
    RegisterBench("upload/marking", BM_Marking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
    RegisterBench("mariadb client/marking", BM_ClientUpdates)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(4);
    PairReporter reporter;
    reporter.AddPair("upload, data sets", "upload/data sets", "mariadb client/data sets", "mariadb client");
    reporter.AddPair("upload, marking", "upload/marking", "mariadb client/marking", "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The flags as they were, and the orders made for the run gone: the
    // database is left as it was found.
    try {
        exec(QStringLiteral("UPDATE org_unit u JOIN bench_units b ON u.Unit_ID = b.Unit_ID "
                            "SET u.flag = b.flag, u.Remote_Unit_ID = b.Remote_Unit_ID"));
        for (const QString &t : std::as_const(g_tables))
            exec(QStringLiteral("UPDATE %1 t JOIN bench_flags_%1 b ON t.ID = b.ID SET t.flag = b.flag").arg(t));
        exec(QStringLiteral("DELETE FROM t_sysorder WHERE FType = 'bench'"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_online_report: %s\n", e.what());
    }
    SetMessageSink(nullptr);
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
