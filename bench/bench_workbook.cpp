// Writing a 200,000-row by 10-column query result into the workbook model and
// exporting it to .xlsx, beside the raw equivalents: copying the same texts
// into a plain vector, and writing them with libxlsxwriter directly.
//
// The model keeps each cell's text and its kind (empty, text or number: the
// export and the formats read it), so the vector copy keeps the same two for
// each cell, a vector of them per row.
//
//   build/bench/bench_workbook

#include "BenchSize.h"
#include "BenchReport.h"
#include "TimeZoneSetup.h"
#include "Workbook.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <vector>

namespace {

// Every benchmark here uses this row count: the model benchmarks size their sheet from it, three
// benchmarks report Rows * Columns items per iteration, and BM_ImportXlsx expects exactly this
// many rows back.
const int Rows = BenchSize(200000, 2000);
constexpr int Columns = 10;

const QList<QStringList> &result()
{
    // The rows are built on the first call only and kept in a function-local static, so every
    // benchmark reads the same rows. main calls result() before registering anything, so building
    // them stays outside all timings.
    static const QList<QStringList> rows = [] {
        QList<QStringList> out;
        out.reserve(Rows);
        for (int r = 0; r < Rows; ++r) {
            QStringList row;
            row.reserve(Columns);
            // Each row mixes fixed texts, some of them non-ASCII, with texts derived from r. For r
            // = 1000 the first cell is 00001000 (zero-padded to eight digits), 1950 + 1000 % 50
            // gives 1950-01-01, 1000 % 7 gives 6, and 1000 + 1000 % 5000 gives 2000.
            row << QStringLiteral("%1").arg(r, 8, 10, QLatin1Char('0')) << QString::fromUtf8("张三") + QString::number(r % 977)
                << QString::number(1950 + r % 50) + QStringLiteral("-01-01") << QStringLiteral("320102198501011234")
                << QString::fromUtf8("南京市鼓楼区") << QString::number(r % 7) << QString::number(1000 + r % 5000)
                << QStringLiteral("A01") << QString::fromUtf8("在职") << QString::number(r);
            out.append(row);
        }
        return out;
    }();
    return rows;
}

// This builds the sheet the export and import benchmarks start from: Columns + 3 columns and Rows
// + 6 rows, with the whole result written as one block from column 1, row 1.
Workbook filledWorkbook()
{
    Workbook book;
    book.SetRows(Rows + 6, 0);
    book.SetCols(Columns + 3, 0);
    book.SetCellStrings(1, 1, 0, result());
    return book;
}

// Each iteration sizes a fresh workbook inside the timed loop, then hands it the whole result in
// one SetCellStrings call starting at column 1, row 2.
void BM_ModelBlockWrite(benchmark::State &state)
{
    const auto &rows = result();
    for (auto _ : state) {
        Workbook book;
        book.SetRows(Rows + 6, 0);
        book.SetCols(Columns + 3, 0);
        benchmark::DoNotOptimize(book.SetCellStrings(1, 2, 0, rows));
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}

// The same cells are written one SetCellString at a time between beginUpdate and endUpdate.
// Reading cell (1, 2) afterwards keeps the writes from being dropped as unused.
void BM_ModelCellByCellInOneUpdate(benchmark::State &state)
{
    const auto &rows = result();
    for (auto _ : state) {
        Workbook book;
        book.SetRows(Rows + 6, 0);
        book.SetCols(Columns + 3, 0);
        book.beginUpdate();
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns; ++c)
                book.SetCellString(c + 1, r + 2, 0, rows[r][c]);
        book.endUpdate();
        benchmark::DoNotOptimize(book.GetCellString(1, 2, 0));
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}

// A cell as the plainest store of a result keeps it: its text and its kind.
struct RawCell
{
    QString text;
    // Set to 0 for empty text and 1 for any other text; nothing here tells numbers apart.
    quint8 kind;
};

// This is the raw side of the block-write pair. Each row's vector is reserved to the row's length
// before its cells are appended, so no row reallocates while it is filled.
void BM_RawVectorCopy(benchmark::State &state)
{
    const auto &rows = result();
    for (auto _ : state) {
        std::vector<std::vector<RawCell>> cells(Rows);
        for (int r = 0; r < Rows; ++r) {
            std::vector<RawCell> &row = cells[size_t(r)];
            row.reserve(size_t(rows[r].size()));
            for (const QString &text : rows[r])
                row.push_back(RawCell{text, quint8(text.isEmpty() ? 0 : 1)});
        }
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * Rows * Columns);
}

void BM_ExportXlsx(benchmark::State &state)
{
    const Workbook book = filledWorkbook();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("result.xlsx"));
    // Each iteration exports a copy of the prepared workbook, so building the cells stays outside
    // the timing. Any return other than 1 marks the run as failed.
    for (auto _ : state)
        if (Workbook(book).ExportExcelFile(file) != 1)
            state.SkipWithError("export failed");
}

void BM_ImportXlsx(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("result.xlsx"));
    // The file is written once, untimed, with the model's own export. Each iteration then imports
    // it into a new workbook and fails unless the import returns 1 and GetRows(0) equals Rows.
    if (filledWorkbook().ExportExcelFile(file) != 1) {
        state.SkipWithError("export failed");
        return;
    }
    for (auto _ : state) {
        Workbook book;
        if (book.ImportExcelSheet(file) != 1 || book.GetRows(0) != Rows)
            state.SkipWithError("import failed");
    }
}

void BM_RawLibxlsxwriter(benchmark::State &state)
{
    const auto &rows = result();
    QTemporaryDir dir;
    const QByteArray file = dir.filePath(QStringLiteral("raw.xlsx")).toUtf8();
    for (auto _ : state) {
        lxw_workbook_options options{};
        // Constant-memory mode writes each row to disk as it goes, which works only when rows
        // arrive in order, as the outer loop gives them. Each cell's text is converted to UTF-8 on
        // every write.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Columns; ++c)
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
        if (workbook_close(wb) != LXW_NO_ERROR)
            state.SkipWithError("raw export failed");
    }
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    InterleaveRepetitions(argc, argv);
    QApplication app(argc, argv);   // the workbook library carries its widgets
    benchmark::Initialize(&argc, argv);
    result();
    // Iteration counts are fixed: three for each in-memory write and one for each file benchmark.
    RegisterBench("BM_ModelBlockWrite", BM_ModelBlockWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
    RegisterBench("BM_ModelCellByCellInOneUpdate", BM_ModelCellByCellInOneUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
    RegisterBench("BM_RawVectorCopy", BM_RawVectorCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
    RegisterBench("BM_ExportXlsx", BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);
    RegisterBench("BM_ImportXlsx", BM_ImportXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);
    RegisterBench("BM_RawLibxlsxwriter", BM_RawLibxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(1);
    PairReporter reporter;
    reporter.AddPair("workbook model, 200,000 x 10 block write", "BM_ModelBlockWrite", "BM_RawVectorCopy", "vector copy");
    reporter.AddPair(".xlsx export, 200,000 x 10", "BM_ExportXlsx", "BM_RawLibxlsxwriter", "libxlsxwriter alone");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
