// The chart picker on a 200,000-row by 10-column query result: ShowCellChart's
// copy of the grid (counts, copy, paste, cursor in one change, with the sheet
// on screen) and its header read, beside the raw equivalent: copying the same
// workbook by value (its cells made its own) and reading its first column in a
// plain loop. The counter model_signals is the number of model signals the
// copy gave the sheet on screen (1: one reset, no signal per cell).
//
//   build/bench/bench_chart_picker

#include "BenchSize.h"
#include "BenchReport.h"
#include "TChartCheckList.h"
#include "TformChart.h"
#include "WorkbookWidget.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

namespace {

const int Rows = BenchSize(200000, 2000);
constexpr int Columns = 10;

const Workbook &grid()
{
    static const Workbook book = [] {
        QList<QStringList> rows;
        rows.reserve(Rows);
        QStringList header;
        for (int c = 0; c < Columns; ++c)
            header << QStringLiteral("列%1").arg(c + 1);
        rows << header;
        for (int r = 1; r < Rows; ++r) {
            QStringList row;
            row.reserve(Columns);
            row << QString::fromUtf8("张三") + QString::number(r) << QString::number(r % 977)
                << QString::number(1950 + r % 50) << QStringLiteral("320102198501011234") << QString::number(r % 7)
                << QString::number(1000 + r % 5000) << QStringLiteral("12.5") << QString::fromUtf8("在职")
                << QString::number(r * 3) << QString::number(r);
            rows << row;
        }
        Workbook b;
        b.SetRows(Rows, 0);
        b.SetCols(Columns, 0);
        b.SetCellStrings(1, 1, 0, rows);
        return b;
    }();
    return book;
}

void BM_ShowCellChartCopyAndHeaders(benchmark::State &state)
{
    Workbook source = grid();
    qint64 signalCount = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<TformChart>(false);
        form->show();
        QCoreApplication::processEvents();
        QAbstractItemModel *model = form->ACell->view()->model();
        qint64 signals_ = 0;
        QObject::connect(model, &QAbstractItemModel::dataChanged, [&signals_] { ++signals_; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [&signals_] { ++signals_; });
        state.ResumeTiming();
        form->CopyFromGrid(source);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(form->RowList()->Count());
        state.PauseTiming();
        if (form->RowList()->Count() != Rows - 1 || form->ColList()->Count() != Columns - 1)
            state.SkipWithError("headers not read");
        signalCount = signals_;
        form.reset();
        state.ResumeTiming();
    }
    state.counters["model_signals"] = double(signalCount);
}

void BM_RawCopyByValueAndFirstColumn(benchmark::State &state)
{
    const Workbook &source = grid();
    for (auto _ : state) {
        Workbook copy(source);
        // The sheets are shared until a write; the picker's copy owns its cells
        // (the grid is written again by the next query), so this one must too.
        copy.SetCellString(1, 1, 0, copy.GetCellString(1, 1, 0));
        QStringList captions;
        for (int r = 2; r <= copy.GetRows(0); ++r) {
            QString text = copy.GetCellString(1, r, 0);
            if (text.isEmpty())
                break;
            captions.append(std::move(text));
        }
        benchmark::DoNotOptimize(captions.size());
        state.PauseTiming();
        { Workbook gone(std::move(copy)); }
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InterleaveRepetitions(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    grid();
    RegisterBench("BM_ShowCellChartCopyAndHeaders", BM_ShowCellChartCopyAndHeaders)->Unit(benchmark::kMillisecond)->Iterations(5);
    RegisterBench("BM_RawCopyByValueAndFirstColumn", BM_RawCopyByValueAndFirstColumn)->Unit(benchmark::kMillisecond)->Iterations(5);
    PairReporter reporter;
    reporter.AddPair("ShowCellChart copy and headers, 200,000 x 10", "BM_ShowCellChartCopyAndHeaders",
                     "BM_RawCopyByValueAndFirstColumn", "copy by value and first column");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
