// Pictures of the chart windows for the documentation: the source picker on a
// small table with rows and columns checked, and the chart window drawing bars
// and a pie of that table. Needs no database; run under xvfb-run:
//   qv_chart_screenshots <picker.png> <bars.png> <pie.png>
#include "ToolWait.h"
#include "TChartCheckList.h"
#include "TformChart.h"
#include "TformChartClass.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>

namespace {

bool shoot(int Mode, const QString &Title, const TChartMatrix &Source, const QString &File)
{
    TformChartClass chart;
    chart.Mode = Mode;
    chart.Title = Title;
    chart.Source = Source;
    chart.SourceItem = Mode >= 2 ? 0 : -1;
    chart.Prepare();
    chart.show();
    wait(800);
    return chart.grab().save(File);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <picker.png> <bars.png> <pie.png>\n", argv[0]);
        return 2;
    }
    const char *table[][5] = {
        {"单位", "在职人数", "离休人数", "退休人数", "合同人数"},
        {"市人社局", "120", "8", "46", "35"},
        {"市教育局", "310", "21", "132", "80"},
        {"市卫健委", "260", "12", "98", "110.5"},
        {"市统计局", "75", "3", "28", "12"},
    };
    Workbook grid;
    grid.SetRows(5, 0);
    grid.SetCols(5, 0);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            grid.SetCellString(c + 1, r + 1, 0, QString::fromUtf8(table[r][c]));

    TformChart picker(false);
    picker.CopyFromGrid(grid);
    picker.RowList()->SetAllChecked(true);
    for (int c = 0; c < 3; ++c)
        picker.ColList()->SetChecked(c, true);
    picker.edtTitle->setText(QString::fromUtf8("各单位人员构成"));
    TChartMatrix bars, pie;
    picker.SetChartOpener([&](int Mode, const QString &, const TChartMatrix &Source, int) {
        (Mode == 0 ? bars : pie) = Source;
    });
    picker.ShowBars();
    picker.show();
    wait(800);
    bool ok = picker.grab().save(QString::fromLocal8Bit(argv[1]));

    picker.RowList()->SetAllChecked(false);
    picker.RowList()->SetChecked(1, true);
    picker.ColList()->SetAllChecked(true);
    picker.ShowRowPie();
    ok = shoot(0, picker.edtTitle->text(), bars, QString::fromLocal8Bit(argv[2])) && ok;
    ok = shoot(2, QString::fromUtf8("市教育局人员构成"), pie, QString::fromLocal8Bit(argv[3])) && ok;
    return ok ? 0 : 1;
}
