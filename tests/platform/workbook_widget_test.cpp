/*
 * Exercises the spreadsheet widget, its designer and printing against a live Workbook, checking
 * that book calls and view state stay in step both ways. Workbook calls take a 1-based column,
 * then a 1-based row, then a 0-based sheet, while the Qt model and view are 0-based in
 * row-then-column order; most assertions depend on that mapping. The last two tests pump the event
 * loop once before checking, because merges and change notices reach the view on a later turn
 * rather than during each call.
 */
#include "Workbook.h"
#include "WorkbookDesigner.h"
#include "WorkbookPrinter.h"
#include "WorkbookWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sends a press and release to the centre of the cell's rectangle. They go to the viewport because
// the table view takes its mouse input there, and sendEvent delivers both before returning.
void click(QTableView *view, const QModelIndex &index)
{
    const QPoint at = view->visualRect(index).center();
    QWidget *viewport = view->viewport();
    const QPointF global = viewport->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &release);
}

// Returns the number of page objects in the PDF, or -1 if the file cannot be read or lacks the PDF
// header.
int pdfPages(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    if (!pdf.startsWith("%PDF"))
        return -1;
    // The lookahead skips "/Type /Pages", the page-tree node, so only leaf pages are counted.
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

} // namespace

TEST(WorkbookWidget, ShowsAMergedColouredRangeAndReportsClicks)
{
    Workbook book;
    book.SetCellString(2, 2, 0, QString::fromUtf8("合并"));
    // Merges columns 2 to 4 of rows 2 to 3, which the view shows as a span at model (1, 1) of 2
    // rows by 3 columns.
    book.MergeCells(2, 2, 4, 3);
    const int orange = book.FindColorIndex(53503, 1);
    book.SetCellBackColor(2, 2, 0, orange);
    // Sheet 0, column 2 becomes view column 1, as the width check below shows.
    book.SetColumnWidth(0, 2, 90);
    book.SetShowGridLines(0, false);
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    // The picture is placed in column 1, row 6, which is model index (5, 0).
    book.SetCellImage(1, 6, 0, book.addImageData(png), 2, 0, 0);

    WorkbookWidget widget(&book);
    widget.resize(600, 400);
    widget.show();
    QTableView *view = widget.view();
    EXPECT_EQ(view->rowSpan(1, 1), 2);
    EXPECT_EQ(view->columnSpan(1, 1), 3);
    EXPECT_EQ(view->columnWidth(1), 90);
    EXPECT_FALSE(view->showGrid());
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The merged area is painted in the back colour.
    const QRect area = view->visualRect(view->model()->index(1, 1));
    // The merged rectangle must cover the 90-pixel column plus two more columns; the 2 pixels of
    // slack allow for borders.
    EXPECT_GE(area.width(), 90 + 2 * 72 - 2);
    const QImage shot = view->viewport()->grab().toImage();
    // Reads a pixel near the lower right of the merged area, inset from its edges, so the check
    // hits fill colour rather than text or a border.
    const QPoint probe = area.topLeft() + QPoint(area.width() - 6, area.height() - 4);
    EXPECT_EQ(QColor(shot.pixel(probe)), QColor(255, 208, 0));
    // The picture is fitted into its cell.
    const QRect pictureCell = view->visualRect(view->model()->index(5, 0));
    EXPECT_EQ(QColor(shot.pixel(pictureCell.center())), QColor(Qt::blue));

    int col = 0, row = 0, sheet = -1;
    QObject::connect(&widget, &WorkbookWidget::cellClicked, [&](int c, int r, int s) { col = c; row = r; sheet = s; });
    // Model (5, 3) is reported through the signal and the book's cursor as column 4, row 6, all
    // 1-based.
    click(view, view->model()->index(5, 3));
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(sheet, 0);
    EXPECT_EQ(book.cursorCol(), 4);
    EXPECT_EQ(book.cursorRow(), 6);

    // A write and a sheet change reach the view.
    book.SetCellString(1, 1, 0, QStringLiteral("new"));
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("new"));
    book.InsertSheet(QStringLiteral("Two"), 3, 4);
    book.SetCurSheet(1);
    QCoreApplication::processEvents();   // spans and tabs are laid out on the next turn
    EXPECT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(widget.tabs()->count(), 2);
    // The new sheet has no merges, so the span from the first sheet must be gone.
    EXPECT_EQ(view->rowSpan(1, 1), 1);
}

TEST(WorkbookWidget, EditableModeWritesBackAndReadOnlyRefuses)
{
    Workbook book;
    WorkbookWidget widget(&book);
    widget.show();
    QAbstractItemModel *model = widget.view()->model();
    // A new widget is read-only, so the model refuses writes until setEditable(true).
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("x")));
    widget.setEditable(true);
    EXPECT_TRUE(model->setData(model->index(0, 0), QStringLiteral("typed")));
    // Model (0, 0) is written to column 1, row 1 of sheet 0.
    EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("typed"));

    // An edit in progress is ended by the commit call before an export or print.
    const QModelIndex index = model->index(2, 1);
    widget.view()->setCurrentIndex(index);
    widget.view()->edit(index);
    auto *editor = widget.view()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("pending"));
    // The editor's text is only in the line edit until the book's commit call pushes it into
    // column 2, row 3.
    book.CommitEdit();
    EXPECT_EQ(book.GetCellString(2, 3, 0), QStringLiteral("pending"));

    book.SetWorkbookReadonly(true);
    // Making the book read-only also turns the widget's editing off.
    EXPECT_FALSE(widget.isEditable());
    EXPECT_EQ(widget.view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("refused")));
    EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("typed"));
    // The program itself still fills a read-only template.
    EXPECT_TRUE(book.SetCellString(1, 1, 0, QStringLiteral("filled")));
}

TEST(WorkbookWidget, PrintingToPdfProducesPages)
{
    QTemporaryDir dir;
    Workbook book;
    book.SetCellString(1, 1, 0, QString::fromUtf8("标题"));
    book.MergeCells(1, 1, 5, 1);
    book.SetCellBackColor(1, 1, 0, book.FindColorIndex(53503, 1));
    book.DrawGridLine(1, 2, 5, 10, 0, 2, -1);
    for (int r = 2; r <= 10; ++r)
        book.SetCellDouble(1, r, 0, r);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString one = dir.filePath(QStringLiteral("one.pdf"));
    printer.setOutputFileName(one);
    book.setPrinter(&printer);
    // Prints sheet 0 into the PDF the printer points at; nine numbered rows under a merged title
    // fit on one page.
    ASSERT_TRUE(book.PrintSheet(0, 0));
    EXPECT_EQ(pdfPages(one), 1);

    book.SetRows(400, 0);
    book.SetCellString(1, 400, 0, QStringLiteral("last"));
    const QString many = dir.filePath(QStringLiteral("many.pdf"));
    printer.setOutputFileName(many);
    ASSERT_TRUE(book.PrintSheet(0, 0));
    EXPECT_GT(pdfPages(many), 1);
    // The call with 3 as its second argument fails.
    EXPECT_FALSE(book.PrintSheet(0, 3));
}

TEST(WorkbookDesigner, EditsMergesWidthsAndSavesBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("template.cll"));
    {
        Workbook seed;
        seed.SetSheetLabel(0, QString::fromUtf8("登记表"));
        ASSERT_TRUE(seed.SaveFile(file));
    }
    WorkbookDesigner designer;
    EXPECT_EQ(designer.windowTitle(), QString::fromUtf8("创建报表结构"));
    ASSERT_TRUE(designer.openTemplate(file));
    QTableView *view = designer.widget()->view();
    QAbstractItemModel *model = view->model();
    EXPECT_TRUE(model->setData(model->index(0, 0), QString::fromUtf8("姓名")));
    // Selects rows 2 to 3 and columns 1 to 3 in book terms, which come back as the merge {1, 2, 3,
    // 3}.
    view->selectionModel()->select(QItemSelection(model->index(1, 0), model->index(2, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(designer.mergeSelection());
    EXPECT_TRUE(designer.setSelectedColumnsWidth(130));
    ASSERT_TRUE(designer.saveTemplate());

    Workbook back;
    // The second argument is passed unchecked here; a return of 1 is taken as success.
    ASSERT_EQ(back.OpenFile(file, QStringLiteral("x")), 1);
    EXPECT_EQ(back.GetSheetLabel(0), QString::fromUtf8("登记表"));
    EXPECT_EQ(back.GetCellString(1, 1, 0), QString::fromUtf8("姓名"));
    EXPECT_EQ(back.sheet(0)->merges(), (QList<WorkbookRange>{{1, 2, 3, 3}}));
    // Column widths are keyed by 1-based column; columns 1 and 3, both ends of the selection, must
    // both be 130.
    EXPECT_EQ(back.sheet(0)->columnWidths.value(1), 130);
    EXPECT_EQ(back.sheet(0)->columnWidths.value(3), 130);

    EXPECT_TRUE(designer.unmergeSelection());
    const QString xlsx = dir.filePath(QStringLiteral("template.xlsx"));
    ASSERT_TRUE(designer.saveTemplateAs(xlsx));
    Workbook fromXlsx;
    ASSERT_EQ(fromXlsx.ImportExcelSheet(xlsx), 1);
    EXPECT_TRUE(fromXlsx.sheet(0)->merges().isEmpty());
    EXPECT_EQ(fromXlsx.GetCellString(1, 1, 0), QString::fromUtf8("姓名"));

    EXPECT_FALSE(designer.openTemplate(dir.filePath(QStringLiteral("missing.cll"))));
    EXPECT_FALSE(designer.errorString().isEmpty());
    // A failed open keeps the name of the last file saved.
    EXPECT_EQ(designer.fileName(), xlsx);
}

TEST(WorkbookWidget, ThousandsOfMergesOneByOneAreLaidOutOnce)
{
    // The merge steps of the query frames merge run by run with the sheet on screen.
    Workbook book;
    book.SetRows(200000, 0);
    book.SetCols(2, 0);
    WorkbookWidget widget(&book);
    widget.show();
    // Merges rows 1–2, 3–4, and so on up to 199999–200000, giving 100,000 merges in column 1 only.
    for (int r = 1; r + 1 <= 200000; r += 2)
        ASSERT_TRUE(book.MergeCells(1, r, 1, r + 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(book.sheet(0)->merges().size(), 100000);
    // The last pair, rows 199999–200000, starts at view row 199998.
    EXPECT_EQ(widget.view()->rowSpan(199998, 0), 2);
    EXPECT_EQ(widget.view()->rowSpan(0, 1), 1);
}

TEST(WorkbookWidget, CellByCellWritesOnScreenAreToldOnce)
{
    Workbook book;
    book.SetRows(50000, 0);
    book.SetCols(10, 0);
    WorkbookWidget widget(&book);
    widget.show();
    int changes = 0;
    QObject::connect(widget.view()->model(), &QAbstractItemModel::dataChanged, [&changes] { ++changes; });
    for (int r = 1; r <= 50000; ++r)
        for (int c = 1; c <= 10; ++c)
            book.SetCellString(c, r, 0, QStringLiteral("v"));
    // A read straight after the writes already sees the last value, before any event is processed.
    EXPECT_EQ(widget.view()->model()->index(49999, 9).data().toString(), QStringLiteral("v"));
    QCoreApplication::processEvents();
    // 500,000 writes made before the loop turns must reach the model's listeners as a single
    // dataChanged.
    EXPECT_EQ(changes, 1);
}
