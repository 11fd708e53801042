/*
 * Tests the chart picker form TformChart. It reads column headers from a sheet's first row and row
 * headers from its first column into two check lists, builds a TChartMatrix from the checked
 * entries, and passes it to a chart opener. The Picker fixture installs a PromptRecorder for
 * message boxes and replaces the opener with a recorder. Both are installed before CopyFromGrid,
 * so every later refusal or chart request is captured as data. The tests cover how headers are
 * read, how checked rows and columns become matrix values, the plain refusal boxes, and copying
 * large grids and whole workbook files.
 */
#include "ChartTestKit.h"
#include "TChartCheckList.h"
#include "TChartMatrix.h"
#include "TestDb.h"
#include "TformChart.h"
#include "WorkbookWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>

using charttest::PromptRecorder;
using charttest::sheetOf;
using charttest::u8;

namespace {

// Gathers each entry's caption in list order, so a whole list can be compared in one expectation.
QStringList captions(const TChartCheckList *List)
{
    QStringList out;
    for (int i = 0; i < List->Count(); ++i)
        out << List->Caption(i);
    return out;
}

// Gathers the sheet row or column number each entry was read from. In salaries() the entry 一月
// comes from column 2.
QList<int> numbers(const TChartCheckList *List)
{
    QList<int> out;
    for (int i = 0; i < List->Count(); ++i)
        out << List->Number(i);
    return out;
}

// One recorded chart request. The defaults -1 and -2 differ from the values the form sends (-1 for
// bars, 0 for a pie item), so a field that was never filled shows up in a comparison.
struct OpenedChart
{
    int mode = -1;
    QString title;
    TChartMatrix matrix;
    int item = -2;
};

// A picker on a sheet, with recorded boxes and chart requests.
struct Picker
{
    // WithFile gives the form its file-opening top panel; OpeningWorkbooksReplacesBothLists checks
    // that panel.
    explicit Picker(Workbook Grid, bool WithFile = false) : form(WithFile)
    {
        form.SetPrompts(rec.Prompts());
        // The lambda captures this, so recorded requests land in this Picker's opened list for as
        // long as the Picker lives.
        form.SetChartOpener([this](int Mode, const QString &Title, const TChartMatrix &Source, int Item) {
            opened.append({Mode, Title, Source, Item});
        });
        form.CopyFromGrid(Grid);
    }

    TformChart form;
    PromptRecorder rec;
    QList<OpenedChart> opened;
};

// A 4×4 sheet with corner 单位, three month columns and three rows. Its cells mix a negative number,
// non-numeric text, an empty cell and 1E+15, so the matrix values exercise ChartCellValue.
Workbook salaries()
{
    return sheetOf({{"单位", "一月", "二月", "三月"},
                    {"甲", "10", "12.5", "7"},
                    {"乙", "-3", "abc", "20"},
                    {"丙", "1E+15", "", "4"}});
}

} // namespace

// ChartCellValue accepts finite decimal text, including surrounding spaces and exponents. Any
// other text gives 0: empty, partly numeric, inf and nan, thousands separators, hex, and 1e999,
// which overflows.
TEST(ChartValues, FiniteDecimalsCountOtherTextIsZero)
{
    struct Case
    {
        const char *text;
        double value;
    };
    const Case cases[] = {{"12.5", 12.5}, {"-3", -3},    {" 7 ", 7},  {"1E+15", 1e15}, {"", 0},
                          {"abc", 0},     {"12a", 0},    {"inf", 0},  {"nan", 0},      {"-inf", 0},
                          {"1,000", 0},   {"0x10", 0},   {"1e999", 0}, {"0.25", 0.25}};
    for (const Case &c : cases)
        EXPECT_EQ(ChartCellValue(QString::fromUtf8(c.text)), c.value) << c.text;

    // The matrix carries the same values, read from the sheet's cells.
    Workbook sheet;
    // One header row, then one row per case: label rN in column 1 and the case text in column 2.
    sheet.SetCols(2, 0);
    sheet.SetRows(int(std::size(cases)) + 1, 0);
    sheet.SetCellString(1, 1, 0, u8("项目"));
    sheet.SetCellString(2, 1, 0, u8("值"));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        sheet.SetCellString(1, i + 2, 0, QStringLiteral("r%1").arg(i));
        sheet.SetCellString(2, i + 2, 0, QString::fromUtf8(cases[i].text));
    }
    Picker p(sheet);
    // Checking both 全选 boxes checks every row and column. Matrix row i then holds case i in its
    // only column.
    p.form.cbRow->setChecked(true);
    p.form.cbCol->setChecked(true);
    p.form.ShowBars();
    ASSERT_EQ(p.opened.size(), 1);
    const TChartMatrix &m = p.opened[0].matrix;
    ASSERT_EQ(m.RowCount(), int(std::size(cases)));
    for (int i = 0; i < m.RowCount(); ++i)
        EXPECT_EQ(m.Value(i, 0), cases[i].value) << cases[i].text;
}

// Columns are read from row 1 starting at column 2, and rows from column 1 starting at row 2. Each
// list stops at its first empty header. In "gaps end the headers", D after the blank column and z
// after the blank row are left out. An empty corner cell yields no lists at all.
TEST(ChartPicker, ReadHeadersOverSmallSheets)
{
    struct Case
    {
        const char *name;
        Workbook sheet;
        QStringList cols;
        QList<int> colNumbers;
        QStringList rows;
        QList<int> rowNumbers;
    };
    const Case cases[] = {
        {"one empty cell", Workbook(), {}, {}, {}, {}},
        {"empty corner", sheetOf({{"", "A", "B"}, {"x", "1", "2"}}), {}, {}, {}, {}},
        {"gaps end the headers",
         sheetOf({{"C", "A", "B", "", "D"}, {"x", "1", "2", "", "4"}, {"", "5", "6", "", "8"}, {"z", "9", "9", "", "9"}}),
         {u8("A"), u8("B")}, {2, 3}, {u8("x")}, {2}},
        {"no first row header", sheetOf({{"C", "A"}, {"", "1"}, {"y", "2"}}), {u8("A")}, {2}, {}, {}},
        {"corner only", sheetOf({{"C"}}), {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        // Each sheet replaces one that had lists of its own.
        Picker p(salaries());
        ASSERT_EQ(p.form.ColList()->Count(), 3);
        Workbook grid = c.sheet;
        p.form.CopyFromGrid(grid);
        EXPECT_EQ(captions(p.form.ColList()), c.cols) << c.name;
        EXPECT_EQ(numbers(p.form.ColList()), c.colNumbers) << c.name;
        EXPECT_EQ(captions(p.form.RowList()), c.rows) << c.name;
        EXPECT_EQ(numbers(p.form.RowList()), c.rowNumbers) << c.name;
        // CornerText always mirrors cell (1,1), including when that cell is empty.
        EXPECT_EQ(p.form.CornerText, grid.GetCellString(1, 1, 0)) << c.name;
    }
}

TEST(ChartPicker, OpeningWorkbooksReplacesBothLists)
{
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("second.xlsx"));
    ASSERT_EQ(sheetOf({{"年份", "男", "女"}, {"2020", "3", "4"}}).ExportExcelFile(xlsx), 1);

    Picker p(Workbook(), true);
    EXPECT_TRUE(p.form.panTop->isVisibleTo(&p.form));
    // The recorder answers the file dialog with this name. The button proposes the xls suffix with
    // a filter that also offers xlsx.
    p.rec.fileName = qvtest::sourcePath(QStringLiteral("tests/platform/data/small.xls"));
    p.form.RzBitBtn3->click();
    EXPECT_EQ(p.rec.lastSuffix, QStringLiteral("xls"));
    EXPECT_TRUE(p.rec.lastFilter.contains(QStringLiteral("*.xlsx")));
    EXPECT_EQ(captions(p.form.ColList()), QStringList({u8("编号"), u8("工资"), u8("出生日期")}));
    EXPECT_EQ(captions(p.form.RowList()), QStringList({u8("张三"), u8("李四")}));
    p.form.RowList()->SetChecked(1, true);

    // Loading a second workbook replaces both lists. The check put on 李四 above does not carry
    // over, so none are checked.
    ASSERT_TRUE(p.form.OpenWorkbookFile(xlsx));
    EXPECT_EQ(captions(p.form.ColList()), QStringList({u8("男"), u8("女")}));
    EXPECT_EQ(captions(p.form.RowList()), QStringList({u8("2020")}));
    EXPECT_EQ(p.form.RowList()->CheckedCount(), 0);

    // A file that is no workbook: a clear error, the sheet and lists kept.
    const QString bad = dir.filePath(QStringLiteral("bad.xls"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    // An unreadable file gives false and an error box. The previous sheet, corner text and lists
    // all stay.
    EXPECT_FALSE(p.form.OpenWorkbookFile(bad));
    ASSERT_FALSE(p.rec.boxes.isEmpty());
    EXPECT_TRUE(p.rec.boxes.last().error);
    EXPECT_TRUE(p.rec.lastText().startsWith(u8("打开文件出错!")));
    EXPECT_EQ(captions(p.form.ColList()), QStringList({u8("男"), u8("女")}));
    EXPECT_EQ(p.form.Book().GetCellString(1, 1, 0), u8("年份"));
    // A file that does not exist is refused the same way, again keeping the lists.
    EXPECT_FALSE(p.form.OpenWorkbookFile(dir.filePath(QStringLiteral("missing.xlsx"))));
    EXPECT_EQ(captions(p.form.RowList()), QStringList({u8("2020")}));
}

// Entries are checked out of order (三月 before 一月, 丙 before 甲), yet the matrix follows list order.
// ColumnTags hold sheet columns 2 and 4, RowNumbers hold sheet rows 2 and 4, and 1E+15 arrives as
// 1e15.
TEST(ChartPicker, MatrixFromCheckedRowsAndColumnsInListOrder)
{
    Picker p(salaries());
    p.form.ColList()->SetChecked(2, true);  // 三月
    p.form.ColList()->SetChecked(0, true);  // 一月
    p.form.RowList()->SetChecked(2, true);  // 丙
    p.form.RowList()->SetChecked(0, true);  // 甲
    p.form.edtTitle->setText(u8("工资"));
    p.form.FlatSpeedButton5->click();
    ASSERT_EQ(p.opened.size(), 1);
    const OpenedChart &c = p.opened[0];
    // Bars use mode 0 and item -1; pies use their own mode and item 0.
    EXPECT_EQ(c.mode, 0);
    EXPECT_EQ(c.title, u8("工资"));
    EXPECT_EQ(c.item, -1);
    EXPECT_EQ(c.matrix.CornerText, u8("单位"));
    EXPECT_EQ(c.matrix.ColumnCaptions, QStringList({u8("一月"), u8("三月")}));
    EXPECT_EQ(c.matrix.ColumnTags, QList<int>({2, 4}));
    EXPECT_EQ(c.matrix.RowCaptions, QStringList({u8("甲"), u8("丙")}));
    EXPECT_EQ(p.form.RowNumbers, QList<int>({2, 4}));
    EXPECT_EQ(c.matrix.Values, QList<QList<double>>({{10, 7}, {1e15, 4}}));

    // "全选" checks and unchecks a whole list in one change.
    int changes = 0;
    // Counting dataChanged shows that selecting all rows emits one change rather than one per row.
    QObject::connect(p.form.RowList(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    p.form.cbRow->setChecked(true);
    EXPECT_EQ(p.form.RowList()->CheckedCount(), 3);
    EXPECT_EQ(changes, 1);
    p.form.cbRow->setChecked(false);
    EXPECT_EQ(p.form.RowList()->CheckedCount(), 0);
    // Checking through the view's model works as a click does.
    const QModelIndex first = p.form.lvRow->model()->index(1, 0);
    EXPECT_TRUE(p.form.lvRow->model()->setData(first, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(p.form.RowList()->IsChecked(1));
}

TEST(ChartPicker, ButtonsRefuseWithPlainBoxes)
{
    struct Case
    {
        const char *name;
        QList<int> rows, cols;
        int button; // 0 bars, 2 row pie, 3 column pie
        const char *box; // nullptr: a chart opens
        int mode;
    };
    // Each refusal shows exactly one non-error box captioned 提示 and opens no chart. When only
    // columns are missing, bars ask for columns; when only rows are missing, they ask for rows. A
    // pie given two entries asks for exactly one.
    const Case cases[] = {
        {"bars without columns", {0}, {}, 0, "请选择列信息!", -1},
        {"bars without rows", {}, {0}, 0, "请选择行信息!", -1},
        {"bars", {0, 1}, {0, 1}, 0, nullptr, 0},
        {"row pie with two rows", {0, 1}, {0}, 2, "请选择一项行信息!", -1},
        {"row pie without rows", {}, {0}, 2, "请选择行信息!", -1},
        {"row pie without columns", {0}, {}, 2, "请选择列信息!", -1},
        {"row pie", {1}, {0, 1, 2}, 2, nullptr, 2},
        {"column pie with two columns", {0}, {0, 1}, 3, "请选择一项列信息!", -1},
        {"column pie without rows", {}, {1}, 3, "请选择行信息!", -1},
        {"column pie", {0, 1, 2}, {2}, 3, nullptr, 3},
    };
    for (const Case &c : cases) {
        Picker p(salaries());
        for (int r : c.rows)
            p.form.RowList()->SetChecked(r, true);
        for (int col : c.cols)
            p.form.ColList()->SetChecked(col, true);
        QPushButton *button = c.button == 0   ? p.form.FlatSpeedButton5
                              : c.button == 2 ? p.form.RzBitBtn2
                                              : p.form.RzBitBtn4;
        if (c.button == 3)
            p.form.ShowColumnPie(); // its button is hidden
        else
            button->click();
        if (c.box) {
            ASSERT_EQ(p.rec.boxes.size(), 1) << c.name;
            EXPECT_EQ(p.rec.boxes[0].text, u8(c.box)) << c.name;
            EXPECT_EQ(p.rec.boxes[0].caption, u8("提示")) << c.name;
            EXPECT_FALSE(p.rec.boxes[0].error) << c.name;
            EXPECT_TRUE(p.opened.isEmpty()) << c.name;
        } else {
            EXPECT_TRUE(p.rec.boxes.isEmpty()) << c.name;
            ASSERT_EQ(p.opened.size(), 1) << c.name;
            EXPECT_EQ(p.opened[0].mode, c.mode) << c.name;
            // For a pie, item is the index within the matrix, not within the list. The row pie
            // checks list row 1 (乙), yet item is 0, because 乙 is the matrix's only row.
            EXPECT_EQ(p.opened[0].item, c.mode == 0 ? -1 : 0) << c.name;
            EXPECT_EQ(p.opened[0].matrix.RowCount(), c.rows.size()) << c.name;
        }
    }
}

TEST(ChartPicker, HiddenBar2DrawsTheLastMatrixByColumns)
{
    // ShowBarsByColumns (mode 1) reuses the matrix of the last ShowBars instead of reading the
    // lists again. Unchecking every row in between still leaves three matrix rows.
    Picker p(salaries());
    EXPECT_FALSE(p.form.RzBitBtn1->isVisibleTo(&p.form));
    EXPECT_FALSE(p.form.RzBitBtn4->isVisibleTo(&p.form));
    p.form.cbRow->setChecked(true);
    p.form.cbCol->setChecked(true);
    p.form.ShowBars();
    p.form.RowList()->SetAllChecked(false); // Bar2 does not build again
    p.form.ShowBarsByColumns();
    ASSERT_EQ(p.opened.size(), 2);
    EXPECT_EQ(p.opened[1].mode, 1);
    EXPECT_EQ(p.opened[1].matrix.Values, p.opened[0].matrix.Values);
    EXPECT_EQ(p.opened[1].matrix.RowCount(), 3);
}

TEST(ChartPicker, CopyOfTheGridInOneChange)
{
    // A 6×20000 grid with a header row, one merged range and the cursor moved away from the
    // origin.
    Workbook grid;
    grid.SetCols(6, 0);
    grid.SetRows(20000, 0);
    QList<QStringList> rows;
    rows << QStringList({u8("编号"), u8("姓名"), u8("年龄"), u8("工资"), u8("部门"), u8("备注")});
    // Row r holds its number, a name, age 20 + r % 40, salary r × 1.5, a department and an empty
    // note.
    for (int r = 1; r < 20000; ++r)
        rows << QStringList({QString::number(r), u8("张") + QString::number(r), QString::number(20 + r % 40),
                             QString::number(r * 1.5), u8("部门"), QString()});
    grid.SetCellStrings(1, 1, 0, rows);
    grid.MergeCells(6, 2, 6, 3);
    grid.MoveToCell(3, 7);

    TformChart form(false);
    form.show();
    QCoreApplication::processEvents();
    QAbstractItemModel *model = form.ACell->view()->model();
    int signals_ = 0;
    // Copying must reach the view's model in at most two change, reset or insert signals, not one
    // per cell.
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&signals_] { ++signals_; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&signals_] { ++signals_; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&signals_] { ++signals_; });
    form.CopyFromGrid(grid);
    QCoreApplication::processEvents();
    EXPECT_LE(signals_, 2);

    Workbook &copy = form.Book();
    EXPECT_EQ(copy.GetCols(0), 6);
    EXPECT_EQ(copy.GetRows(0), 20000);
    // The copy's cursor goes back to (1,1), so the expected workbook is the grid with its cursor
    // moved there. The source grid keeps its cursor at row 7.
    Workbook expected(grid);
    expected.MoveToCell(1, 1);
    QString difference;
    EXPECT_TRUE(copy.sameContents(expected, &difference)) << difference.toStdString();
    EXPECT_EQ(grid.cursorRow(), 7);
    EXPECT_EQ(copy.GetCellString(4, 20000, 0), rows.last()[3]);
    ASSERT_EQ(copy.sheet(0)->merges().size(), 1);
    EXPECT_EQ(copy.cursorCol(), 1);
    EXPECT_EQ(copy.cursorRow(), 1);
    EXPECT_EQ(model->rowCount(), 20000);
    // Five column headers (姓名 to 备注). Every one of the 19999 data rows has a number in column 1,
    // so none ends the row list early.
    EXPECT_EQ(form.ColList()->Count(), 5);
    EXPECT_EQ(form.RowList()->Count(), 19999);
    EXPECT_EQ(form.CornerText, u8("编号"));
}

TEST(ChartPicker, ShowCellChartOpensTheModalPickerOnTheCopy)
{
    Workbook grid = salaries();
    WorkbookWidget gridWidget(&grid);
    bool seen = false;
    // The zero-delay timer fires inside the modal loop that ShowCellChart starts. It inspects the
    // active modal form, then rejects it so the call can return.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TformChart *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = true;
        EXPECT_EQ(form->windowTitle(), u8("图形显示"));
        EXPECT_FALSE(form->panTop->isVisible());
        EXPECT_EQ(captions(form->RowList()), QStringList({u8("甲"), u8("乙"), u8("丙")}));
        EXPECT_EQ(form->edtTitle->text(), u8("图形显示标题"));
        EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0xF1, 0xF1, 0xF1));
        form->reject();
    });
    // ShowCellChart returns true even though the picker was rejected. The picker works on a copy,
    // so the grid's cells are unchanged afterwards.
    EXPECT_TRUE(TformChart::ShowCellChart(&gridWidget));
    EXPECT_TRUE(seen);
    // The grid itself is left as it was.
    EXPECT_EQ(grid.GetCellString(3, 3, 0), u8("abc"));
}
