// The batch print of person reports on the large benchmark database
// (make_bench_db): a module of three data sets (the basic data of a01 with
// two dictionary texts and the photo; education from c01 with two dictionary
// texts; work history from c02 with one) filled for 1,000 persons through
// PrintPersonReports, printing to nothing; beside the very same SELECTs
// (values written in as literals), three per person, through one mariadb
// client process, timed on the server (its start and connection not counted),
// its output into a scratch file. The closing line gives our time over the
// client's. The module is stored for the run and deleted afterwards.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_report [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchSize.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "ReportPreviewEntries.h"
#include "SheetHelpers.h"
#include "TQvReportModule.h"
#include "TQvReportPreview.h"
#include "TQvRportData.h"
#include "TReportPreviewHooks.h"
#include "TReportPreviewSteps.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"
#include "Workbook.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

const QString ModuleID = QStringLiteral("99000001");
const int Persons = BenchSize(1000, 20);

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
QStringList g_units, g_persons;
QStringList g_clientSql;
int g_statements = 0;
int g_jobs = 0;

// Printing to nothing: the fill is what is timed.
class NullPrinter : public TReportPreviewHooks
{
public:
    bool PrintSheet(Workbook &Book, int) override
    {
        benchmark::DoNotOptimize(Book.GetRows(0));
        ++g_jobs;
        return true;
    }
};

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

void BM_PrintPersonReports(benchmark::State &state)
{
    NullPrinter printer;
    TReportPreviewHooks *previous = SetReportPreviewHooks(&printer);
    for (auto _ : state) {
        g_jobs = 0;
        PrintPersonReports(ModuleID, g_units, g_persons, QString());
    }
    SetReportPreviewHooks(previous);
    state.counters["persons"] = double(g_persons.size());
    state.counters["jobs"] = g_jobs;
}

// Timed on the server, from before the first statement to after the last, so
// that starting the client and connecting do not count (ours is connected).
void BM_MariadbClient(benchmark::State &state)
{
    for (auto _ : state) {
        QString error;
        const double ms = g_server.serverTimedClientMs(QByteArray(), g_clientSql, 1, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["statements"] = g_statements;
}

bool exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(g_dc->FConnection);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        std::fprintf(stderr, "bench_report: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

bool storeModule()
{
    Workbook book;
    book.SetSheetLabel(0, QStringLiteral("report"));
    book.SetCols(8, 0);
    book.SetRows(30, 0);
    QString context;
    if (!CellToText(book, context))
        return false;
    if (!exec(QStringLiteral("DELETE FROM xsmodulemapping WHERE moduleID = ?"), {ModuleID})
        || !exec(QStringLiteral("DELETE FROM xsmodulerpt WHERE moduleID = ?"), {ModuleID})
        || !exec(QStringLiteral("INSERT INTO xsmodulerpt (moduleID, moduleName, context, mtext, mdate, type, flag, "
                                "useable, sort) VALUES (?, 'bench_report', ?, '', NOW(), '0', '0', '0', 999)"),
                 {ModuleID, context}))
        return false;
    struct Item
    {
        const char *table, *field, *dic, *type, *set, *recordType;
        int row, col;
    };
    const Item items[] = {
        {"a01", "A0101", "", "varchar", "1", "0", 2, 2},        {"a01", "A0102", "XB", "varchar", "1", "0", 2, 4},
        {"a01", "A0103", "", "datetime", "1", "0", 3, 2},       {"a01", "A0107", "ZZMM", "varchar", "1", "0", 3, 4},
        {"a01", "A0105", "", "varchar", "1", "0", 4, 2},
        {"xspictures", "pictureContext", "", "blob", "1", "0", 2, 6},
        {"c01", "C0101", "XL", "varchar", "2", "1", 8, 1},      {"c01", "C0102", "XW", "varchar", "2", "1", 8, 2},
        {"c01", "C0104", "", "varchar", "2", "1", 8, 3},        {"c01", "C0106", "", "datetime", "2", "1", 8, 4},
        {"c02", "C0201", "", "datetime", "3", "1", 16, 1},      {"c02", "C0202", "", "datetime", "3", "1", 16, 2},
        {"c02", "C0203", "", "varchar", "3", "1", 16, 3},       {"c02", "C0204", "ZW", "varchar", "3", "1", 16, 4},
    };
    for (const Item &i : items) {
        if (!exec(QStringLiteral("INSERT INTO xsmodulemapping (moduleID, pageName, fieldKey, tableID, fieldID, "
                                 "fieldName, dicID, mrow, mcol, type, flag, cDate, RecordType) "
                                 "VALUES (?, 'report', '0', ?, ?, ?, ?, ?, ?, ?, ?, NOW(), ?)"),
                  {ModuleID, QLatin1String(i.table), QLatin1String(i.field), QLatin1String(i.field),
                   QLatin1String(i.dic), QString::number(i.row), QString::number(i.col), QLatin1String(i.type),
                   QLatin1String(i.set), QLatin1String(i.recordType)}))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_report: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.DataBaseType = 1;
    SysVar.VersionType = QStringLiteral("1"); // not debug mode: print, and no statement recorder
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_report: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    SysVar.DataCenter = g_dc.get();
    TQvReportPreview cache;
    ReportPreview = &cache;

    // Persons spread over the database: every n-th a01 row.
    {
        QSqlQuery q(g_dc->FConnection);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM a01")) || !q.next() || q.value(0).toInt() < Persons) {
            std::fprintf(stderr, "bench_report: %s holds fewer than %d persons; run make_bench_db first\n",
                         qPrintable(g_server.database), Persons);
            return 1;
        }
        const int step = q.value(0).toInt() / Persons;
        q.exec(QStringLiteral("SELECT parentID, personID FROM a01 ORDER BY ID"));
        for (int i = 0; q.next() && g_persons.size() < Persons; ++i) {
            if (i % step)
                continue;
            g_units << q.value(0).toString();
            g_persons << q.value(1).toString();
        }
    }
    if (!storeModule())
        return 1;

    // The statements our fill runs, with their values, for the client.
    {
        TReportPreviewSteps steps;
        steps.ModuleID = ModuleID;
        if (!steps.LoadModule())
            return 1;
        for (int i = 0; i < g_persons.size(); ++i) {
            steps.UnitIDs = g_units.at(i);
            steps.PersonIDs = g_persons.at(i);
            for (const TQvRportData *d : steps.CurrentModule()->Data) {
                steps.BuildDataSetSql(d->flag, 0);
                g_clientSql << literalSql(d->Sql, d->Values);
                ++g_statements;
            }
        }
        std::printf("database %s: %d persons, %d statements, for example:\n%s\n", qPrintable(g_server.database),
                    int(g_persons.size()), g_statements,
                    qPrintable(literalSql(steps.CurrentModule()->Data.first()->Sql,
                                          steps.CurrentModule()->Data.first()->Values)));
    }

    RegisterBench("PrintPersonReports", BM_PrintPersonReports)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    RegisterBench("mariadb client", BM_MariadbClient)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    PairReporter reporter;
    reporter.AddPair(QStringLiteral("PrintPersonReports, %1 persons").arg(g_persons.size()).toStdString(), "PrintPersonReports", "mariadb client", "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    exec(QStringLiteral("DELETE FROM xsmodulemapping WHERE moduleID = ?"), {ModuleID});
    exec(QStringLiteral("DELETE FROM xsmodulerpt WHERE moduleID = ?"), {ModuleID});
    ReportPreview = nullptr;
    SysVar.DataCenter = nullptr;
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
