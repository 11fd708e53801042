// ExportListToExcel of the whole unit list of the large benchmark database
// (FillUnitList: 30,000 units and organisations at the default size), beside
// libxlsxwriter alone writing the same cells with the same formats (title
// merge, bold rows, medium outline and thin inner lines, 宋体 9 centred over the
// whole sheet, column widths, no grid lines), the texts taken from the grid
// and the file synced and renamed inside the timing on both sides. The closing
// line gives our time over libxlsxwriter's.
//
//   build/bench/make_bench_db                 (once; see bench/README.md)
//   build/bench/bench_list_export [--database qv_bench] [--server-dir DIR | --host ...]

#include "TimeZoneSetup.h"
#include "BenchDataCenter.h"
#include "BenchReport.h"
#include "BenchServer.h"
#include "ListExport.h"
#include "TExcelApplication.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TreeListModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <memory>

namespace {

TreeListModel *g_grid = nullptr;
QTemporaryDir *g_dir = nullptr;
const QString kTitle = QStringLiteral("单位列表");

void removeShown()
{
    QDir other(g_dir->filePath(QStringLiteral("temp/other")));
    for (const QString &f : other.entryList(QDir::Files))
        other.remove(f);
}

void BM_ExportListToExcel(benchmark::State &state)
{
    for (auto _ : state) {
        ExportListToExcel(*g_grid, kTitle);
        state.PauseTiming();
        removeShown();
        state.ResumeTiming();
    }
    state.counters["nodes"] = g_grid->nodeCount();
}

// The same workbook written straight through libxlsxwriter, inside the timing
// as ours: the grid's texts taken from its nodes, nine border formats by
// position, the widths given, the file written under a temporary name, synced
// and renamed over the target (ours saves through the checked save).
void BM_Libxlsxwriter(benchmark::State &state)
{
    QList<int> visible;
    for (int c = 0; c < g_grid->columns().size(); ++c)
        if (g_grid->columns()[c].visible)
            visible << c;
    const QByteArray file = QFile::encodeName(g_dir->filePath(QStringLiteral("raw.xlsx")));
    const QByteArray part = file + ".part";
    const int K = int(visible.size());
    for (auto _ : state) {
        QList<QList<QByteArray>> rows;
        rows.reserve(g_grid->nodeCount());
        g_grid->forEachNode([&](TreeListNode *node) {
            QList<QByteArray> r;
            r.reserve(K);
            for (int c : std::as_const(visible))
                r << node->text(c).toUtf8();
            rows << r;
            return true;
        });
        const int last = 3 + int(rows.size());
        lxw_workbook *wb = workbook_new(part.constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        auto makeFormat = [wb](bool bold, int left, int right, int top, int bottom) {
            lxw_format *f = workbook_add_format(wb);
            format_set_font_name(f, "宋体");
            format_set_font_size(f, 9);
            format_set_align(f, LXW_ALIGN_CENTER);
            if (bold) format_set_bold(f);
            format_set_left(f, uint8_t(left));
            format_set_right(f, uint8_t(right));
            format_set_top(f, uint8_t(top));
            format_set_bottom(f, uint8_t(bottom));
            return f;
        };
        lxw_format *sheet = makeFormat(false, 0, 0, 0, 0);
        std::map<int, lxw_format *> formats;
        auto format = [&](int c, int r) {
            const bool bold = r <= 3;
            const int key = (bold << 4) | ((c == 1) << 3) | ((c == K) << 2) | ((r == 1) << 1) | (r == last);
            auto it = formats.find(key);
            if (it == formats.end())
                it = formats.emplace(key, makeFormat(bold, c == 1 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN,
                                                     c == K ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN,
                                                     r == 1 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN,
                                                     r == last ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN)).first;
            return it->second;
        };
        for (int c = 1; c <= K; ++c)
            worksheet_set_column_pixels(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), 80, sheet);
        worksheet_set_column(ws, lxw_col_t(K), 16383, LXW_DEF_COL_WIDTH, sheet);
        worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        worksheet_merge_range(ws, 0, 0, 1, lxw_col_t(K - 1), kTitle.toUtf8().constData(), format(1, 1));
        for (int c = 1; c <= K; ++c)
            worksheet_write_string(ws, 2, lxw_col_t(c - 1), g_grid->columns()[visible[c - 1]].caption.toUtf8().constData(), format(c, 3));
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 1; c <= K; ++c)
                worksheet_write_string(ws, lxw_row_t(r + 3), lxw_col_t(c - 1), rows[r][c - 1].constData(), format(c, r + 4));
        bool ok = workbook_close(wb) == LXW_NO_ERROR;
        const int fd = ::open(part.constData(), O_RDONLY);
        ok = ok && fd >= 0 && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok && ::rename(part.constData(), file.constData()) == 0;
        if (!ok)
            state.SkipWithError("libxlsxwriter failed");
    }
    state.counters["nodes"] = g_grid->nodeCount();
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
    BenchServer server;
    QString error;
    if (!server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_list_export: %s\n", qPrintable(error));
        return 1;
    }
    SysVar.VersionType = QStringLiteral("1");
    std::unique_ptr<TMySQLDataCenter> dc = ConnectBenchDataCenter(server, error);
    if (!dc) {
        std::fprintf(stderr, "bench_list_export: %s\n", qPrintable(error));
        return 1;
    }
    TreeListModel grid;
    dc->FillUnitList(grid, QString());
    if (grid.nodeCount() == 0) {
        std::fprintf(stderr, "bench_list_export: %s holds no units; run make_bench_db first\n", qPrintable(server.database));
        return 1;
    }
    int visible = 0;
    for (const auto &c : grid.columns())
        visible += c.visible;
    std::printf("database %s: %d nodes, %d visible columns\n", qPrintable(server.database), grid.nodeCount(), visible);
    QTemporaryDir dir;
    g_grid = &grid;
    g_dir = &dir;
    SysVar.SysPath = dir.path() + u'/';
    TExcelApplication::SetDesktopOpener([](const QString &) { return true; });

    RegisterBench("ExportListToExcel/unit list", BM_ExportListToExcel)->Unit(benchmark::kMillisecond)->UseRealTime();
    RegisterBench("libxlsxwriter/unit list", BM_Libxlsxwriter)->Unit(benchmark::kMillisecond)->UseRealTime();
    PairReporter reporter;
    reporter.AddPair("ExportListToExcel", "ExportListToExcel/unit list", "libxlsxwriter/unit list", "libxlsxwriter alone");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failed() ? 1 : 0;
}
