// The batch unit import on the large benchmark database (make_bench_db):
//   - a sheet of 5,000 units read by ReadExcelSheet, beside XlsxReader reading
//     the same file and the same rows taken straight from its cells;
//   - its rows imported below one unit ("BENCHUNITS") by the dialog's import
//     (the codes read once, one INSERT per row, each its own transaction, the
//     log line of every row), beside the same 5,000 single-row INSERTs through
//     the mariadb client (timed on the server). Before each run of either
//     side the units of the run before are deleted and the server is left to
//     purge them (SettleInnoDb, untimed), so that neither side's timed part
//     pays for the other's deletion.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   QT_QPA_PLATFORM=offscreen build/bench/bench_unit_import [--database qv_bench] [--server-dir DIR | --host ...]

#include "BenchSize.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "CommonHelpers.h"
#include "TExcelApplication.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"
#include "TformMutImportUnit.h"
#include "UnitImportFields.h"
#include "Workbook.h"
#include "WorkbookNumberFormat.h"
#include "WorkbookSheet.h"
#include "XlsxReader.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

BenchServer g_server;
std::unique_ptr<TMySQLDataCenter> g_dc;
QString g_workbook;
QStringList g_targets;
QStringList g_rawInserts;

const QString Parent = QStringLiteral("BENCHUNITS");
const int UnitCount = BenchSize(5000, 50);

void exec(const QString &Sql)
{
    QSqlQuery q(g_dc->FConnection);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql).toStdString());
}

QStringList unitRow(int I)
{
    return {QStringLiteral("BU%1").arg(I, 5, 10, QLatin1Char('0')), QStringLiteral("基准单位%1").arg(I),
            QStringLiteral("110*国有企业"), QStringLiteral("010-%1").arg(60000000 + I), QString(),
            QStringLiteral("11*北京"), QStringLiteral("学院路 %1 号").arg(I), QStringLiteral("100080"),
            QStringLiteral("1*企业"), QStringLiteral("A*农业")};
}

void makeWorkbook()
{
    TExcelApplication excel;
    TExcelWorkbook &book = excel.WorkBooks().Add();
    TExcelWorksheet sheet = book.Sheets(1);
    sheet.Cells(1, 1).SetValues({g_targets});
    QList<QStringList> rows;
    for (int i = 1; i <= UnitCount; ++i)
        rows << unitRow(i);
    sheet.Cells(2, 1).SetValues(rows);
    book.SaveAs(g_workbook);
    excel.Quit();
}

// The rows as the mariadb client gets them, each as the import writes it: one
// transaction that takes the code saves' turn (the top unit's row), locks the
// parent (reading its child mark), looks the code up with a locking read,
// then INSERTs the row, the values as literals; the first row marks the
// parent, which the later rows then find marked.
void makeRawInserts()
{
    const auto lit = [](const QString &V) { return u'\'' + TBaseDataCenter::EscapeMySql(V) + u'\''; };
    QStringList columns{QStringLiteral("Unit_ID"), QStringLiteral("Parent_ID"), QStringLiteral("Flag_Use"),
                        QStringLiteral("Flag_Order"), QStringLiteral("systype"), QStringLiteral("Flag"),
                        QStringLiteral("Flag1"), QStringLiteral("FLevel"), QStringLiteral("cDate"),
                        QStringLiteral("hasChild")};
    for (const TUnitImportField &f : UnitImportFields)
        columns << QString::fromLatin1(f.Column);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const TSqlStatement parentLock = static_cast<const TBaseDataCenter &>(*g_dc).LockedSelectStatement(
        QStringLiteral("org_unit"), g_dc->QuoteName(QStringLiteral("hasChild")),
        g_dc->QuoteName(QStringLiteral("Unit_ID")) + QStringLiteral(" = ?"), {Parent}, true);
    for (int i = 1; i <= UnitCount; ++i) {
        QStringList values{lit(NewGuidText()), lit(Parent), lit(QStringLiteral("1")), lit(QStringLiteral("99")),
                           lit(QStringLiteral("0")), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"),
                           lit(now), QStringLiteral("0")};
        const QStringList row = unitRow(i);
        for (int f = 0; f < int(UnitImportFields.size()); ++f) {
            QString v = row.at(f);
            if (UnitImportFields.at(f).Dictionary)
                v = v.section(u'*', 0, 0);
            values << lit(v);
        }
        g_rawInserts << QStringLiteral("START TRANSACTION")
                     << QStringLiteral("SELECT coalesce((SELECT MIN(`Unit_ID`) FROM org_unit WHERE Parent_ID = '-1'), "
                                       "(SELECT MIN(`Unit_ID`) FROM org_unit)) INTO @qv_turn")
                     << QStringLiteral("SELECT `Unit_ID` FROM org_unit WHERE `Unit_ID` = @qv_turn FOR UPDATE")
                     << BenchLiteralSql(parentLock.Sql, parentLock.Values)
                     << QStringLiteral("SELECT `Unit_ID` FROM org_unit WHERE `unit_code` = %1 FOR UPDATE").arg(lit(row.at(0)))
                     << QStringLiteral("insert into org_unit (") + columns.join(u',') + QStringLiteral(") values(")
                            + values.join(u',') + u')';
        if (i == 1)
            g_rawInserts << BenchLiteralSql(TformMutImportUnit::MarkParentSql(), {Parent});
        g_rawInserts << QStringLiteral("COMMIT");
    }
    // The mark after the last row, as the import writes it.
    g_rawInserts << BenchLiteralSql(TformMutImportUnit::MarkParentSql(), {Parent});
}

// The units of the run before go, and the parent is unmarked again, as
// before the first import under it.
void clearUnits()
{
    exec(QStringLiteral("DELETE FROM org_unit WHERE Parent_ID='%1'").arg(Parent));
    exec(QStringLiteral("UPDATE org_unit SET hasChild=0 WHERE Unit_ID='%1'").arg(Parent));
}

// One read as the dialog makes it.
QList<QStringList> readSheet()
{
    QString sheet;
    QList<QStringList> rows;
    QStringList headers;
    TformMutImportUnit::ReadExcelSheet(g_workbook, QString::fromUtf8(UnitImportKeyCaption), 1, 1, 2, sheet, rows,
                                       headers, g_targets);
    return rows;
}

// The same rows straight from the workbook that XlsxReader reads: the
// captions of row 1 up to the first empty cell, then from row 2, while the
// key caption's cell is not empty, the cells of the ten captions' columns, a
// text as it is and a number as its format shows it.
QList<QStringList> readWithXlsxReader(QString &Error)
{
    Workbook book;
    if (!XlsxReader::read(g_workbook, book, &Error))
        return {};
    const WorkbookSheet &s = *book.sheet(0);
    const auto value = [&](int Row, int Column) {
        const WorkbookCell *c = s.cell(Column, Row);
        if (!c || c->kind == WorkbookCell::Empty)
            return QString();
        if (c->kind == WorkbookCell::Text)
            return c->text;
        return WorkbookNumberFormat::display(
            c->number, book.styles().value(c->style ? c->style : s.columnStyles.styleOf(Column)).numberFormat);
    };
    QStringList headers;
    for (int c = 1; !value(1, c).isEmpty(); ++c)
        headers << value(1, c);
    QList<int> columns;
    for (const QString &t : std::as_const(g_targets))
        columns << int(headers.indexOf(t)) + 1;
    const int key = int(headers.indexOf(QString::fromUtf8(UnitImportKeyCaption))) + 1;
    QList<QStringList> rows;
    for (int r = 2; !value(r, key).isEmpty(); ++r) {
        QStringList row;
        row.reserve(columns.size());
        for (int c : std::as_const(columns))
            row << value(r, c);
        rows << row;
    }
    return rows;
}

// Each side reads the file once untimed first, so that neither pays for a
// cold file cache or for the allocator's first growth.
void BM_ReadExcelSheet(benchmark::State &state)
{
    benchmark::DoNotOptimize(readSheet());
    for (auto _ : state) {
        const QList<QStringList> rows = readSheet();
        if (rows.size() != UnitCount)
            state.SkipWithError("the sheet was not read");
        benchmark::DoNotOptimize(rows);
    }
    state.counters["units"] = UnitCount;
}

void BM_XlsxReader(benchmark::State &state)
{
    QString error;
    benchmark::DoNotOptimize(readWithXlsxReader(error));
    for (auto _ : state) {
        const QList<QStringList> rows = readWithXlsxReader(error);
        if (rows.size() != UnitCount)
            state.SkipWithError(qPrintable(error.isEmpty() ? QStringLiteral("the sheet was not read") : error));
        benchmark::DoNotOptimize(rows);
    }
}

void BM_Import(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearUnits();
        SettleInnoDb(g_dc->FConnection, false);
        TformMutImportUnit form(Parent, 1);
        form.Prepare();
        form.ChooseOpenFile = [](const QString &, const QString &, const QString &) { return g_workbook; };
        form.btnSelectClick();
        state.ResumeTiming();
        form.StartImport();
        state.PauseTiming();
        if (form.lvLog->topLevelItemCount() != UnitCount
            || form.lvLog->topLevelItem(UnitCount - 1)->text(1) != QStringLiteral("导入成功!"))
            state.SkipWithError("the units were not imported");
        state.ResumeTiming();
    }
    state.counters["units"] = UnitCount;
}

void BM_ClientInserts(benchmark::State &state)
{
    for (auto _ : state) {
        clearUnits();
        SettleInnoDb(g_dc->FConnection, false);
        QString error;
        const double ms = g_server.serverTimedClientMs(QByteArray(), g_rawInserts, 1, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    InterleaveRepetitions(argc, argv);
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    SetTimeZoneOnce();
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.process(app);
    QString error;
    if (!g_server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_unit_import: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    g_dc = ConnectBenchDataCenter(g_server, error);
    if (!g_dc) {
        std::fprintf(stderr, "bench_unit_import: %s\n", qPrintable(error));
        return 1;
    }
    BenchDataCenterEnd end(g_dc);
    SysVar.DataCenter = g_dc.get();
    QTemporaryDir dir;
    g_workbook = dir.filePath(QStringLiteral("units.xlsx"));
    for (const TUnitImportField &f : UnitImportFields)
        g_targets << QString::fromUtf8(f.Caption);
    try {
        exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID='%1'").arg(Parent));
        exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, flag, FLevel) "
                            "VALUES ('%1', '-1', '0', '批量导入基准', 'BENCHUNITS', 0, 0)")
                 .arg(Parent));
        makeWorkbook();
        makeRawInserts();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_unit_import: %s\n", e.what());
        SysVar.DataCenter = nullptr;
        g_dc.reset();
        return 1;
    }
    std::printf("a sheet of %d units below %s\n", UnitCount, qPrintable(Parent));

    // A read takes some 25 ms: ten of them make a repetition that one busy
    // moment of the machine does not decide.
    RegisterBench("ReadExcelSheet", BM_ReadExcelSheet)->Unit(benchmark::kMillisecond)->Iterations(10);
    RegisterBench("XlsxReader", BM_XlsxReader)->Unit(benchmark::kMillisecond)->Iterations(10);
    RegisterBench("Import", BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    RegisterBench("ClientInserts", BM_ClientInserts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    PairReporter reporter;
    reporter.AddPair("ReadExcelSheet of 5000 units", "ReadExcelSheet", "XlsxReader", "XlsxReader and its rows");
    reporter.AddPair("unit import of 5000 rows", "Import", "ClientInserts", "mariadb client");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    try {
        clearUnits();
        exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID='%1'").arg(Parent));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_unit_import: %s\n", e.what());
    }
    // The connection goes before the application and its SQL driver do.
    SysVar.DataCenter = nullptr;
    g_dc.reset();
    return reporter.Failed() ? 1 : 0;
}
