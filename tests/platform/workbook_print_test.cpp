// Printing a sheet as it looks on screen, read back from the PDF the printer
// wrote: every text whole, at its font's size and inside its cell, at a
// printer's resolution as at the screen's.

#include "PrintedSheet.h"
#include "Workbook.h"
#include "WorkbookPainter.h"
#include "WorkbookPrinter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Turns the UTF-8 literals of the tables below into QString, so the Chinese texts reach the
// workbook and the PDF search unchanged.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// One text of the report sheet: its cell by 1-based column and row, the text in UTF-8, and its
// font. The same entries build the sheet and are then looked up in the PDF, so their order is also
// the order of the boxes compared across resolutions.
struct Text
{
    int col, row;
    const char *text;
    double points;   // 0: the default font
    // WorkbookStyle font flags; 0 leaves the cell's font style untouched.
    int flags;
};

// A report-like sheet: a merged bold title, captions and values in fonts of
// several sizes, borders, a picture; column widths of their own.
const QList<Text> &sheetTexts()
{
    // Built once and returned by reference, so reportSheet and the test's lookups walk the same
    // list in the same order.
    static const QList<Text> texts = {
        {1, 1, "人员基本信息表", 16, WorkbookStyle::FontBold},
        {1, 2, "姓名", 9, WorkbookStyle::FontBold},
        {2, 2, "梁睿艳", 9, 0},
        {3, 2, "性别", 12, 0},
        {4, 2, "男", 12, 0},
        {1, 3, "出生日期", 10.5, 0},
        {2, 3, "1967-01-02", 10.5, 0},
        {3, 4, "Remark", 0, WorkbookStyle::FontItalic},
        {2, 5, "19360768691", 14, 0},
    };
    return texts;
}

const QList<int> &widths()
{
    static const QList<int> w = {100, 150, 90, 140, 110};
    return w;
}

Workbook reportSheet()
{
    Workbook book;
    // Five columns, one per entry of widths(); the second argument of SetCols and SetRows is the
    // sheet.
    book.SetCols(5, 0);
    book.SetRows(8, 0);
    // Columns start at 1 and the list at 0, hence c + 1; in SetColumnWidth the sheet comes first.
    for (int c = 0; c < widths().size(); ++c)
        book.SetColumnWidth(0, c + 1, widths().at(c));
    // With grid lines off, only the borders drawn below are printed.
    book.SetShowGridLines(0, false);
    for (const Text &t : sheetTexts()) {
        book.SetCellString(t.col, t.row, 0, u8(t.text));
        // points 0 keeps the default font size for that cell.
        if (t.points > 0)
            book.SetCellFontSize(t.col, t.row, 0, t.points);
        if (t.flags)
            book.SetCellFontStyle(t.col, t.row, 0, t.flags);
    }
    // Columns 1 to 5 of row 1: the title spans the sheet's full width, and with centring its
    // printed box depends on the merged width, not on column 1 alone.
    book.MergeCells(1, 1, 5, 1);
    book.SetCellAlign(1, 1, 0, WorkbookStyle::AlignHCenter | WorkbookStyle::AlignVCenter);
    // Borders over columns 1–4, rows 2–5; mode 0 puts lines on every inner and outer side, as the
    // model tests check.
    book.DrawGridLine(1, 2, 4, 5, 0, 2, -1);
    // The picture is made in memory as PNG bytes, so no file is needed; addImageData returns its
    // index in the workbook.
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    // Column 5, rows 2 to 4 become one cell, and the picture goes into it in mode 2.
    book.MergeCells(5, 2, 5, 4);
    book.SetCellImage(5, 2, 0, book.addImageData(png), 2, 0, 0);
    return book;
}

} // namespace

TEST(WorkbookPrint, EveryTextWholeAtItsSizeInsideItsCellAtEveryResolution)
{
    // Each PDF is written into the temporary folder and removed with it.
    QTemporaryDir dir;
    // Text boxes in points, one list per resolution, each in sheetTexts() order.
    QMap<int, QList<QRectF>> boxesByResolution;
    // The same sheet is printed at three resolutions; 96 matches the screen, so the paper layout
    // must not depend on device pixels.
    for (const int dpi : {1200, 600, 96}) {
        SCOPED_TRACE(dpi);
        // A fresh workbook each round, so nothing from an earlier print carries over.
        Workbook book = reportSheet();
        QPrinter printer(QPrinter::HighResolution);
        printer.setResolution(dpi);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Whatever the printer proposed, the sheet goes on portrait A4.
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Landscape);
        const QString pdf = dir.filePath(QStringLiteral("sheet-%1.pdf").arg(dpi));
        printer.setOutputFileName(pdf);
        book.setPrinter(&printer);
        // A failed print shows its reason; a successful one must also leave errorString empty.
        ASSERT_TRUE(book.PrintSheet(0, 0)) << qPrintable(book.errorString());
        EXPECT_TRUE(book.errorString().isEmpty());

        // The PDF is read back as words with their boxes in points.
        const qvtest::PdfText read = qvtest::readPdfText(pdf);
        ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
        // The whole report fits on one page.
        ASSERT_EQ(read.pages.size(), 1);
        EXPECT_NEAR(read.pages[0].width, 595.28, 0.5);
        EXPECT_NEAR(read.pages[0].height, 841.89, 0.5);
        // Narrower than the page: at its on-screen size, 96 pixels to the inch.
        const QStringList problems = qvtest::checkPrintedSheet(read, 1, book, 0, qvtest::printableArea(printer), 0.75);
        EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
        for (const Text &t : sheetTexts()) {
            // Each text must occur exactly once, or the box list would fall out of step with
            // sheetTexts().
            const QList<qvtest::PdfWord> found = read.find(u8(t.text));
            ASSERT_EQ(found.size(), 1) << t.text;
            boxesByResolution[dpi] << found[0].box;
        }
    }
    // One layout at every resolution: the same places on paper.
    for (int i = 0; i < boxesByResolution[96].size(); ++i) {
        EXPECT_NEAR(boxesByResolution[1200][i].x(), boxesByResolution[96][i].x(), 1.5);
        EXPECT_NEAR(boxesByResolution[1200][i].y(), boxesByResolution[96][i].y(), 1.5);
        EXPECT_NEAR(boxesByResolution[1200][i].width(), boxesByResolution[96][i].width(), 1.5);
    }
}

TEST(WorkbookPrint, AWideSheetIsScaledDownToThePrintableWidth)
{
    QTemporaryDir dir;
    Workbook book;
    // 16 columns of 120 pixels: 1920 pixels, or 1440 points unscaled, far wider than an A4 or
    // Letter page.
    const int cols = 16;
    book.SetCols(cols, 0);
    book.SetRows(3, 0);
    for (int c = 1; c <= cols; ++c) {
        book.SetColumnWidth(0, c, 120);
        book.SetCellString(c, 2, 0, QStringLiteral("C%1").arg(c));
        book.SetCellFontSize(c, 2, 0, 12);
    }
    // A Chinese text in row 3 puts a CJK font onto the scaled page as well.
    book.SetCellString(1, 3, 0, u8("宽表"));
    // No page size or resolution is set here, so the printer's defaults apply.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    printer.setOutputFileName(pdf);
    book.setPrinter(&printer);
    ASSERT_TRUE(book.PrintSheet(0, 0)) << qPrintable(book.errorString());

    const QRectF area = qvtest::printableArea(printer);
    // The scale that makes 1920 pixels fill the printable width exactly; for example, a
    // 538.6-point width gives about 0.28 points per pixel.
    const qreal pointsPerPixel = area.width() / (cols * 120);
    // The scale must be below the unscaled 0.75, or this test would not shrink anything.
    ASSERT_LT(pointsPerPixel, 0.75);
    const qvtest::PdfText read = qvtest::readPdfText(pdf);
    ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
    ASSERT_EQ(read.pages.size(), 1);
    // Fonts shrink with the sheet; the last column ends at the printable width.
    const QStringList problems = qvtest::checkPrintedSheet(read, 1, book, 0, area, pointsPerPixel);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
    const QList<qvtest::PdfWord> last = read.find(QStringLiteral("C%1").arg(cols));
    ASSERT_EQ(last.size(), 1);
    // The last column's text ends inside the area but within one scaled column of its right edge
    // (120 × 0.28 ≈ 33.7 points in the example above), so the columns reach across the full width.
    EXPECT_LE(last[0].box.right(), area.right());
    EXPECT_GT(last[0].box.right(), area.right() - 120 * pointsPerPixel);
}

TEST(WorkbookPrint, RowsCarryOverPagesAtTheirOnScreenHeight)
{
    QTemporaryDir dir;
    Workbook book;
    book.SetCols(2, 0);
    // 120 rows at the default height overflow a single page.
    const int rows = 120;
    book.SetRows(rows, 0);
    for (int r = 1; r <= rows; ++r)
        book.SetCellString(1, r, 0, QStringLiteral("R%1").arg(r));
    book.SetCellString(2, 1, 0, u8("跨页"));
    // Column 2 merged over every row, so the merge must be split across pages.
    book.MergeCells(2, 1, 2, rows);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    printer.setOutputFileName(pdf);
    book.setPrinter(&printer);
    ASSERT_TRUE(book.PrintSheet(0, 0)) << qPrintable(book.errorString());

    const QRectF area = qvtest::printableArea(printer);
    // Rows per page at the unscaled 0.75 points per pixel, truncated to whole rows; for example, a
    // 785-point area with 15-point rows gives 52.
    const int perPage = int(area.height() / (WorkbookPainter::DefaultRowHeight * 0.75));
    const qvtest::PdfText read = qvtest::readPdfText(pdf);
    ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
    // Rounded-up division: 120 rows at 52 a page would need 3 pages.
    const int pages = (rows + perPage - 1) / perPage;
    ASSERT_GT(pages, 1);
    ASSERT_EQ(read.pages.size(), pages);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        // First row of the page: with 52 rows a page, page 2 starts at row 53.
        const int first = (page - 1) * perPage + 1;
        // The checker gets a copy without the merge and its text, so each page is checked only
        // against the R texts of its own rows; the merged text is checked separately below.
        Workbook rowsOnly = book;
        rowsOnly.UnmergeCells(2, 1, 2, rows);
        rowsOnly.SetCellString(2, 1, 0, QString());
        const QStringList problems = qvtest::checkPrintedSheet(read, page, rowsOnly, 0, area, 0.75, first,
                                                               std::min(rows, first + perPage - 1));
        EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
    }
    // A merge over every page is drawn on each of them, never outside the rows of the page.
    for (const qvtest::PdfWord &w : read.find(u8("跨页"))) {
        EXPECT_GE(w.box.top(), area.top() - 0.5);
        EXPECT_LE(w.box.bottom(), area.bottom() + 0.5);
    }
}

TEST(WorkbookPrint, APrinterThatCannotBeOpenedIsReported)
{
    QTemporaryDir dir;
    Workbook book = reportSheet();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer cannot open the file.
    const QString pdf = dir.filePath(QStringLiteral("no/such/folder/sheet.pdf"));
    printer.setOutputFileName(pdf);
    book.setPrinter(&printer);
    EXPECT_FALSE(book.PrintSheet(0, 0));
    // The failure reason names the path, and no file is left behind.
    EXPECT_TRUE(book.errorString().contains(pdf)) << qPrintable(book.errorString());
    EXPECT_FALSE(QFile::exists(pdf));

    // A sheet that does not exist prints nothing and says so.
    printer.setOutputFileName(dir.filePath(QStringLiteral("sheet.pdf")));
    // The second argument is the sheet; the report has only sheet 0.
    EXPECT_FALSE(book.PrintSheet(0, 4));
    EXPECT_FALSE(book.errorString().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sheet.pdf"))));
    // The next print that works clears the reason.
    EXPECT_TRUE(book.PrintSheet(0, 0));
    EXPECT_TRUE(book.errorString().isEmpty());
}

TEST(WorkbookPrint, PagesKeepTenMillimetreMarginsWhateverThePrinterReports)
{
    QTemporaryDir dir;
    struct Case
    {
        // What the printer reports before printing, and what PrintSheet must leave in the
        // printer's layout.
        QMarginsF reported, kept; // millimetres: left, top, right, bottom
    };
    // Each side below 10 mm is raised to 10 and larger sides stay: 3, 25, 8, 12 become 10, 25, 10,
    // 12; 20 on every side stays 20.
    for (const Case &c : {Case{{0, 0, 0, 0}, {10, 10, 10, 10}}, Case{{3, 25, 8, 12}, {10, 25, 10, 12}},
                          Case{{20, 20, 20, 20}, {20, 20, 20, 20}}}) {
        // The left margin tells the three cases apart in failure messages.
        SCOPED_TRACE(c.reported.left());
        Workbook book = reportSheet();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // All cases write the same file name, and each print replaces the last.
        const QString pdf = dir.filePath(QStringLiteral("margins.pdf"));
        printer.setOutputFileName(pdf);
        printer.setPageMargins(c.reported, QPageLayout::Millimeter);
        book.setPrinter(&printer);
        ASSERT_TRUE(book.PrintSheet(0, 0)) << qPrintable(book.errorString());
        // The margins are read back from the printer, so PrintSheet must store its page layout in
        // the QPrinter it was given.
        const QMarginsF kept = printer.pageLayout().margins(QPageLayout::Millimeter);
        EXPECT_NEAR(kept.left(), c.kept.left(), 0.1);
        EXPECT_NEAR(kept.top(), c.kept.top(), 0.1);
        EXPECT_NEAR(kept.right(), c.kept.right(), 0.1);
        EXPECT_NEAR(kept.bottom(), c.kept.bottom(), 0.1);
        const qvtest::PdfText read = qvtest::readPdfText(pdf);
        ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
        const QStringList problems = qvtest::checkPrintedSheet(read, 1, book, 0, qvtest::printableArea(printer), 0.75);
        EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
        // The title, first on the sheet, starts below the top margin and right of the left one.
        const QList<qvtest::PdfWord> name = read.find(u8("姓名"));
        ASSERT_EQ(name.size(), 1);
        // Points per millimetre, about 2.835: 10 mm is 28.35 points and 25 mm is 70.87.
        const qreal pt = 72 / 25.4;
        EXPECT_GE(name[0].box.left(), c.kept.left() * pt - 0.5);
        EXPECT_GE(name[0].box.top(), c.kept.top() * pt - 0.5);
    }
}
