// Person records on the large benchmark database (make_bench_db):
//
// - LoadPersonData of one person with a photo, over every person page (the
//   basic form and the twelve grid pages of c01 to c12);
// - DeletePersons of a whole unit of 5,000 persons (about 180,000 rows in
//   fourteen tables, half of them reported, so about 90,000 change orders);
// - MovePersons of the 5,000 persons of a unit to another unit (all their rows
//   in the same fourteen tables: the read of the table list, then one UPDATE
//   per table, the keys bound, in one transaction).
//
// Beside each, the very statements the operation ran (taken in one warm-up
// call through the data centre's StatementRecorded seam, every bound value
// written in as a literal) go through the mariadb client; the client's time
// is measured on the server, from a SET @t0 = NOW(6) before the statements to
// a SELECT after them, so that starting the client and connecting do not
// count. The three units are real units of org_unit, made at the start and
// removed at the end (the move refuses a target unit that is not there). The
// unit to delete is filled afresh before every run (not timed) from 5,000
// existing persons: copies of all their rows under a unit key of its own,
// "BENCHDEL"; then the server is left to purge and write out what that left
// (SettleInnoDb), for both sides, so that neither pays for it in its timed
// part. The unit whose persons move ("BENCHMOV") is filled once in the same
// way; the runs move its persons to "BENCHMV2" and back in turn, and both go
// at the end.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_persons [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchSize.h"
#include "BenchServer.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "TimeZoneSetup.h"
#include "TMySQLDataCenter.h"
#include "TPersionInfoManager.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"
#include "TSysVar.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>
#include <map>
#include <memory>

namespace {

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
TPersionInfoManager g_manager;
QString g_parentID, g_personID;
QStringList g_loadSql, g_deleteSql, g_populateSql;
QStringList g_moveSql[2]; // there and back
QStringList g_movePersons, g_tables;
int g_loadRows = 0, g_deleteRows = 0, g_orders = 0, g_moveRows = 0;

const QString DeleteUnit = QStringLiteral("BENCHDEL");
const QString MoveUnits[2] = {QStringLiteral("BENCHMOV"), QStringLiteral("BENCHMV2")};
const int PersonCount = BenchSize(5000, 100);

void exec(const QString &Sql)
{
    QSqlQuery q(g_dc->FConnection);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql).toStdString());
}

// The rows of the benchmark's own units go.
QStringList removeStatements(const QStringList &Tables, const QStringList &Units)
{
    QStringList s;
    for (const QString &u : Units) {
        s << QStringLiteral("DELETE FROM t_sysorder WHERE FKeyFieldValue='%1'").arg(u);
        for (const QString &t : Tables)
            s << QStringLiteral("DELETE FROM %1 WHERE parentID='%2'").arg(t, u);
    }
    return s;
}

// The unit Unit: copies of every row of 5,000 persons of the generated units,
// flag 1 on about half.
QStringList populateStatements(const QStringList &Tables, const QString &Unit = DeleteUnit)
{
    QStringList s = removeStatements(Tables, {Unit});
    s << QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_chosen")
      << QStringLiteral("CREATE TEMPORARY TABLE bench_chosen AS SELECT personID, parentID FROM a01 "
                        "WHERE parentID NOT LIKE 'BENCH%' ORDER BY ID LIMIT %1")
             .arg(PersonCount);
    for (const QString &t : Tables) {
        s << QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_rows")
          << QStringLiteral("CREATE TEMPORARY TABLE bench_rows AS SELECT t.* FROM %1 t "
                            "JOIN bench_chosen p ON t.personID=p.personID AND t.parentID=p.parentID")
                 .arg(t)
          << QStringLiteral("UPDATE bench_rows SET ID=upper(uuid()), parentID='%1'").arg(Unit)
          << QStringLiteral("UPDATE bench_rows SET flag=crc32(ID) MOD 2")
          << QStringLiteral("INSERT INTO %1 SELECT * FROM bench_rows").arg(t);
    }
    s << QStringLiteral("DROP TEMPORARY TABLE IF EXISTS bench_rows");
    return s;
}

void populate()
{
    for (const QString &s : std::as_const(g_populateSql))
        exec(s);
}

void BM_LoadPersonData(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_dc->LoadPersonData(g_parentID, g_personID));
    state.counters["rows"] = g_loadRows;
    state.counters["statements"] = double(g_loadSql.size());
}

void BM_LoadClient(benchmark::State &state)
{
    for (auto _ : state) {
        QString error;
        const double ms = g_server.serverTimedClientMs({}, g_loadSql, 20, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["rows"] = g_loadRows;
}

void BM_DeletePersons(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        populate();
        SettleInnoDb(g_dc->FConnection);
        state.ResumeTiming();
        if (!g_dc->DeletePersons(DeleteUnit, {}, QStringLiteral("0"), true))
            state.SkipWithError("DeletePersons failed");
    }
    state.counters["rows"] = g_deleteRows;
    state.counters["orders"] = g_orders;
}

void BM_DeleteClient(benchmark::State &state)
{
    QStringList timed{QStringLiteral("START TRANSACTION")};
    timed << g_deleteSql << QStringLiteral("COMMIT");
    for (auto _ : state) {
        // The unit made as for ours, and the server left to settle first.
        populate();
        SettleInnoDb(g_dc->FConnection);
        QString error;
        const double ms = g_server.serverTimedClientMs(QByteArray(), timed, 1, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["rows"] = g_deleteRows;
    state.counters["orders"] = g_orders;
}

// Iteration i moves the persons from MoveUnits[i % 2] to the other unit.
void BM_MovePersons(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const int from = i++ % 2;
        if (!g_dc->MovePersons(g_movePersons, MoveUnits[from], MoveUnits[1 - from], QString()))
            state.SkipWithError("MovePersons failed");
    }
    if (i % 2)
        g_dc->MovePersons(g_movePersons, MoveUnits[1], MoveUnits[0], QString());
    state.counters["rows"] = g_moveRows;
    state.counters["statements"] = double(g_moveSql[0].size());
}

// One repeat moves there and back (each the table list read, then the updates
// in a transaction): half of it is one move.
void BM_MoveClient(benchmark::State &state)
{
    QStringList timed;
    for (const QStringList &move : g_moveSql)
        timed << move;
    for (auto _ : state) {
        QString error;
        const double ms = g_server.serverTimedClientMs({}, timed, 1, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 2 / 1000.0);
    }
    state.counters["rows"] = g_moveRows;
    state.counters["statements"] = double(g_moveSql[0].size());
}

// The rows and units the benchmark made go: the database is left as the
// generator made it.
bool removeBenchRows()
{
    try {
        for (const QString &s : removeStatements(g_tables, {DeleteUnit, MoveUnits[0], MoveUnits[1]}))
            exec(s);
        for (const QString &u : {DeleteUnit, MoveUnits[0], MoveUnits[1]})
            DropBenchUnit(g_dc->FConnection, u);
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_persons: %s\n", e.what());
        return false;
    }
}

int rowsOf(const QString &Sql)
{
    QSqlQuery q(g_dc->FConnection);
    q.exec(Sql);
    return q.next() ? q.value(0).toInt() : 0;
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
        std::fprintf(stderr, "bench_persons: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_persons: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    SysVar.PersionInfoManager = &g_manager;
    try {
        if (g_dc->LoadPersonPages(g_manager) == 0)
            throw std::runtime_error("no person pages; run make_bench_db first");
        // A person with a photo (every person has rows in every further table).
        {
            QSqlQuery q(g_dc->FConnection);
            q.exec(QStringLiteral("SELECT parentID, personID FROM xspictures ORDER BY ID LIMIT 1"));
            if (!q.next())
                throw std::runtime_error("no photos; run make_bench_db first");
            g_parentID = q.value(0).toString();
            g_personID = q.value(1).toString();
        }
        QStringList &tables = g_tables;
        {
            QSqlQuery q(g_dc->FConnection);
            q.exec(QStringLiteral("SELECT DISTINCT tableID FROM xslistnation WHERE type <> '3'"));
            while (q.next())
                tables << q.value(0).toString();
        }
        g_populateSql = populateStatements(tables);
        // The units are real units: the delete and the move check theirs.
        MakeBenchUnit(g_dc->FConnection, DeleteUnit, QStringLiteral("bench delete unit"));
        MakeBenchUnit(g_dc->FConnection, MoveUnits[0], QStringLiteral("bench move unit"));
        MakeBenchUnit(g_dc->FConnection, MoveUnits[1], QStringLiteral("bench move unit 2"));

        // Warm-up calls give the statements for the client, every value in.
        {
            BenchStatementCapture capture(*g_dc);
            g_dc->LoadPersonData(g_parentID, g_personID);
            g_loadSql = capture.Statements;
        }
        for (const TQvPersonPage *p : std::as_const(g_manager.Pages))
            for (const TQvPersonTable *t : p->Tables)
                g_loadRows += int(t->Rows.size());
        populate();
        for (const QString &t : std::as_const(tables))
            g_deleteRows += rowsOf(QStringLiteral("SELECT count(*) FROM %1 WHERE parentID='%2'").arg(t, DeleteUnit));
        {
            BenchStatementCapture capture(*g_dc);
            if (!g_dc->DeletePersons(DeleteUnit, {}, QStringLiteral("0"), true))
                throw std::runtime_error("DeletePersons failed");
            g_deleteSql = capture.Statements;
        }
        g_orders = rowsOf(QStringLiteral("SELECT count(*) FROM t_sysorder WHERE FKeyFieldValue='%1'").arg(DeleteUnit));

        // The unit whose persons move, and the statements of a move there and back.
        for (const QString &s : removeStatements(tables, {MoveUnits[1]}) + populateStatements(tables, MoveUnits[0]))
            exec(s);
        {
            QSqlQuery q(g_dc->FConnection);
            q.exec(QStringLiteral("SELECT personID FROM a01 WHERE parentID='%1'").arg(MoveUnits[0]));
            while (q.next())
                g_movePersons << q.value(0).toString();
        }
        for (const QString &t : std::as_const(tables))
            g_moveRows += rowsOf(QStringLiteral("SELECT count(*) FROM %1 WHERE parentID='%2'").arg(t, MoveUnits[0]));
        // Every statement of a move there and back, in order, as the move
        // ran it (the read of the table list, the locks of the units and of
        // the persons, the updates), with all its values, in one transaction.
        for (int from = 0; from < 2; ++from) {
            BenchStatementCapture capture(*g_dc);
            if (!g_dc->MovePersons(g_movePersons, MoveUnits[from], MoveUnits[1 - from], QString()))
                throw std::runtime_error("MovePersons failed");
            g_moveSql[from] << QStringLiteral("START TRANSACTION") << capture.Statements << QStringLiteral("COMMIT");
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_persons: %s\n", e.what());
        removeBenchRows();
        return 1;
    }
    std::printf("database %s: person %s: %d rows in %lld statements; unit %s: %d persons, %d rows, %d orders\n",
                qPrintable(g_server.database), qPrintable(g_personID), g_loadRows, qlonglong(g_loadSql.size()),
                qPrintable(DeleteUnit), PersonCount, g_deleteRows, g_orders);
    std::printf("unit %s: %lld persons moved, %d rows in %lld statements\n", qPrintable(MoveUnits[0]),
                qlonglong(g_movePersons.size()), g_moveRows, qlonglong(g_moveSql[0].size()));
    std::printf("first statement of LoadPersonData:\n%s\ndelete statements:\n%s\n", qPrintable(g_loadSql.value(0)),
                qPrintable(g_deleteSql.mid(0, 3).join(u'\n')));

    RegisterBench("LoadPersonData/one person", BM_LoadPersonData)->Unit(benchmark::kMillisecond)->UseRealTime();
    RegisterBench("mariadb client/LoadPersonData", BM_LoadClient)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    RegisterBench("DeletePersons/unit of 5000", BM_DeletePersons)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    RegisterBench("mariadb client/DeletePersons", BM_DeleteClient)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
    RegisterBench("MovePersons/unit of 5000", BM_MovePersons)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(4);
    RegisterBench("mariadb client/MovePersons", BM_MoveClient)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
    PairReporter reporter;
    reporter.AddPair("LoadPersonData", "LoadPersonData/one person", "mariadb client/LoadPersonData", "mariadb client");
    reporter.AddPair("DeletePersons", "DeletePersons/unit of 5000", "mariadb client/DeletePersons", "mariadb client");
    reporter.AddPair("MovePersons", "MovePersons/unit of 5000", "mariadb client/MovePersons", "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The moved persons and the change orders of the last delete go: the
    // database is left as the generator made it.
    const bool removed = removeBenchRows();
    benchmark::Shutdown();
    if (reporter.Failed()) {
        std::fprintf(stderr, "bench_persons: a benchmark failed\n");
        return 1;
    }
    return removed ? 0 : 1;
}
