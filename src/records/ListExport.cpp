/*
 * Workbook exports of a tree-list grid, built in three steps around a shared Sheet. startSheet
 * must run first: it makes the instance and workbook, lists the visible columns and derives the
 * letters of the last one. Each export then writes its title, caption row and data rows as whole
 * blocks through SetValues and draws the table's borders. finishSheet fits the columns and shows
 * the workbook, with a message when nothing opened it.
 */
#include "ListExport.h"

#include "MessageBoxes.h"
#include "MessageRoutine.h"
#include "TExcelApplication.h"
#include "TSysVar.h"
#include "TreeListModel.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Column k as one letter, 1 giving "A" and 26 giving "Z"; ListColumnLetters only passes k within
// 1..26.
QString letter(int k)
{
    return QString(QChar(u'A' + k - 1));
}

struct Sheet
{
    TExcelApplication app;
    // Points at the workbook that startSheet added to app; it is null until then and stays valid
    // only while app lives.
    TExcelWorkbook *book = nullptr;
    QList<int> visible;   // the grid's visible columns, in grid order
    // The right edge of the title merge and the caption-row range, derived from the count of
    // visible columns, since they are written packed from column A.
    QString L;            // letters of the last visible column
};

// Steps shared by both exports: the instance, its caption, a workbook, and the
// whole sheet in "宋体" 9, centred.
void startSheet(Sheet &s, const TreeListModel &grid, const QString &title)
{
    if (!SysVar.SysPath.isEmpty())
        s.app.SetShowFolder(SysVar.SysPath + QStringLiteral("temp/other/"));
    s.app.SetCaption(title);
    s.app.SetVisible(false);
    s.app.SetDisplayAlerts(false);
    // The workbook's address is kept so the later steps reach it without asking the instance
    // again.
    s.book = &s.app.WorkBooks().Add();
    for (int c = 0; c < grid.columns().size(); ++c)
        if (grid.columns()[c].visible)
            s.visible << c;
    // With 3 visible columns L becomes "C"; above 256 it stays empty after the message box.
    ListColumnLetters(int(s.visible.size()), s.L);
    TExcelRange whole = s.book->Sheets(1).Cells();
    whole.SetFontSize(9);
    whole.SetFontName(QStringLiteral("宋体"));
    whole.SetHorizontalAlignment(-4108);
}

void drawBorders(TExcelRange range)
{
    for (int edge : {7, 8, 9, 10})
        range.SetBorderWeight(edge, -4138);
    range.SetBorderWeight(11, 2);
    range.SetBorderWeight(12, 2);
}

// The common end: columns fitted, grid lines hidden, and the workbook shown.
// The grid lines go before the workbook is shown, since showing writes the file.
void finishSheet(Sheet &s)
{
    s.book->Sheets(1).Columns().AutoFit();
    s.app.ActiveWindow().SetDisplayGridlines(false);
    s.app.SetVisible(true);
    // Only a failed opening gets the message; its path is made absolute and native so the operator
    // can find the file.
    if (!s.app.ShownFileOpened())
        ShowMsg(QStringLiteral("列表已导出到工作簿:\n%1\n本机没有能打开.xlsx文件的程序(如LibreOffice Calc)，"
                               "安装一个后即可打开这个文件。")
                    .arg(QDir::toNativeSeparators(QFileInfo(s.app.ShownFile()).absoluteFilePath())),
                2);
}

} // namespace

// The first letter comes from (N - 1) / 26, the second from N % 26, with a remainder of 0 meaning
// "Z". N = 28 gives "A" + "B" = "AB", N = 52 gives "A" + "Z" = "AZ", and N = 256 gives "I" + "V" =
// "IV".
void ListColumnLetters(int N, QString &Letters)
{
    Letters.clear();
    if (N > 256) {
        ShowInfoBox(QStringLiteral("当前列数") + QString::number(N) + QStringLiteral("超过最大列数：256列"));
        return;
    }
    // A negative count is treated as 0, which falls to the "Z" branch below.
    N = std::max(N, 0);
    if (N > 26)
        Letters = letter((N - 1) / 26);
    Letters += N % 26 != 0 ? letter(N % 26) : QStringLiteral("Z");
}

bool ExportListToExcel(const TreeListModel &Grid, const QString &Title)
{
    if (Grid.nodeCount() == 0 || Grid.columns().isEmpty())
        return false;
    Sheet s;
    startSheet(s, Grid, Title);
    TExcelWorksheet ws = s.book->Sheets(1);
    // A title takes two rows, merged across the visible columns; without one the captions start at
    // row 1.
    const int R0 = Title.isEmpty() ? 0 : 2;
    if (R0 > 0) {
        TExcelRange title = ws.Range(QStringLiteral("A1"), s.L + QString::number(R0));
        title.Merge(false);
        title.SetFontBold(true);
        ws.Cells(1, 1).SetValue(Title);
    }
    QStringList captions;
    for (int c : std::as_const(s.visible))
        captions << Grid.columns()[c].caption;
    // One call writes the whole caption row starting at column A.
    ws.Cells(R0 + 1, 1).SetValues({captions});
    ws.Range(QStringLiteral("A2"), s.L + QString::number(R0 + 1)).SetFontBold(true);
    QList<QStringList> rows;
    rows.reserve(Grid.nodeCount());
    Grid.forEachNode([&](TreeListNode *node) {
        QStringList values;
        values.reserve(s.visible.size());
        for (int c : std::as_const(s.visible))
            values << node->text(c);
        rows << values;
        return true;
    });
    // All data rows go in one block, starting just below the captions.
    ws.Cells(R0 + 2, 1).SetValues(rows);
    // With a title and 5 nodes this is 2 + 1 + 5 = 8, the last row the borders cover.
    const int lastRow = R0 + 1 + int(rows.size());
    drawBorders(ws.Range(QStringLiteral("A1"), s.L + QString::number(lastRow)));
    finishSheet(s);
    return true;
}

bool ExportCheckedListToExcel(const TreeListModel &Grid, const QString &Title)
{
    if (Grid.nodeCount() == 0 || Grid.columns().isEmpty())
        return false;
    Sheet s;
    startSheet(s, Grid, Title);
    const QString title = Title.isEmpty() ? QStringLiteral("查询信息列表") : Title;
    TExcelWorksheet ws = s.book->Sheets(1);
    // Every cell gets the text format before any value goes in, so the values are kept as written
    // rather than read as numbers.
    ws.Cells().Select();
    s.app.Selection().SetNumberFormatLocal(QStringLiteral("@"));
    TExcelRange head = ws.Range(QStringLiteral("A1"), s.L + QStringLiteral("1"));
    head.Merge(false);
    head.SetFontBold(true);
    ws.Cells(1, 1).SetValue(title);
    // The first column (the check marks) is never written.
    QList<int> written;
    // Grid column 0 is left out even when visible, so the written columns are the visible ones
    // shifted left by one.
    for (int c : std::as_const(s.visible))
        if (c > 0)
            written << c;
    QStringList captions;
    for (int c : std::as_const(written))
        captions << Grid.columns()[c].caption;
    ws.Cells(2, 1).SetValues({captions});
    ws.Range(QStringLiteral("A2"), s.L + QStringLiteral("2")).SetFontBold(true);
    QList<QStringList> rows;
    Grid.forEachNode([&](TreeListNode *node) {
        // A node whose first column is "0" is skipped; every other value counts as checked.
        if (node->text(0) == QLatin1String("0"))
            return true;
        QStringList values;
        values.reserve(written.size());
        for (int c : std::as_const(written))
            values << node->text(c);
        rows << values;
        return true;
    });
    ws.Cells(3, 1).SetValues(rows);
    QString borderLetters;
    // The border width is one column fewer than the visible count, matching the written columns: 4
    // visible columns give "C".
    ListColumnLetters(int(s.visible.size()) - 1, borderLetters);
    // The title row and the caption row come before the data, so 5 checked nodes end the borders
    // at row 7.
    drawBorders(ws.Range(QStringLiteral("A1"), borderLetters + QString::number(2 + rows.size())));
    finishSheet(s);
    return true;
}
