// Printing a sheet as it looks on screen, read back from the PDF the printer
// wrote: every text whole, at its font's size and inside its cell, at a
// printer's resolution as at the screen's.

#include "PdfText.h"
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

#include <gtest/gtest.h>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

struct Text
{
    int col, row;
    const char *text;
    double points;   // 0: the default font
    int flags;
};

// A report-like sheet: a merged bold title, captions and values in fonts of
// several sizes, borders, a picture; column widths of their own.
const QList<Text> &sheetTexts()
{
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
    book.SetCols(5, 0);
    book.SetRows(8, 0);
    for (int c = 0; c < widths().size(); ++c)
        book.SetColumnWidth(0, c + 1, widths().at(c));
    book.SetShowGridLines(0, false);
    for (const Text &t : sheetTexts()) {
        book.SetCellString(t.col, t.row, 0, u8(t.text));
        if (t.points > 0)
            book.SetCellFontSize(t.col, t.row, 0, t.points);
        if (t.flags)
            book.SetCellFontStyle(t.col, t.row, 0, t.flags);
    }
    book.MergeCells(1, 1, 5, 1);
    book.SetCellAlign(1, 1, 0, WorkbookStyle::AlignHCenter | WorkbookStyle::AlignVCenter);
    book.DrawGridLine(1, 2, 4, 5, 0, 2, -1);
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    book.MergeCells(5, 2, 5, 4);
    book.SetCellImage(5, 2, 0, book.addImageData(png), 2, 0, 0);
    return book;
}

// The cell's rectangle on the page in points, for a sheet laid out at the given
// screen pixels to the point (0.75 at on-screen size).
QRectF cellOnPage(const QPrinter &printer, const QList<int> &w, int col, int row, int firstRow, qreal pointsPerPixel,
                  int colSpan = 1)
{
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    int x = 0;
    for (int c = 1; c < col; ++c)
        x += w.value(c - 1, WorkbookPainter::DefaultColumnWidth);
    int width = 0;
    for (int c = col; c < col + colSpan; ++c)
        width += w.value(c - 1, WorkbookPainter::DefaultColumnWidth);
    const int h = WorkbookPainter::DefaultRowHeight;
    return QRectF(area.left() + x * pointsPerPixel, area.top() + (row - firstRow) * h * pointsPerPixel,
                  width * pointsPerPixel, h * pointsPerPixel);
}

// The word lies within the cell's columns and its middle within the cell's
// rows: the box pdftotext gives holds the font's whole ascent and descent,
// which for a large font in a low row reaches past the glyphs.
bool insideCell(const QRectF &box, const QRectF &cell)
{
    return box.left() >= cell.left() - 0.5 && box.right() <= cell.right() + 0.5 && box.center().y() > cell.top()
           && box.center().y() < cell.bottom();
}

double defaultPoints()
{
    return QFont().pointSizeF();
}

} // namespace

TEST(WorkbookPrint, EveryTextWholeAtItsSizeInsideItsCellAtEveryResolution)
{
    QTemporaryDir dir;
    QMap<int, QList<QRectF>> boxesByResolution;
    for (const int dpi : {1200, 600, 96}) {
        SCOPED_TRACE(dpi);
        const Workbook source = reportSheet();
        Workbook book = source;
        QPrinter printer(QPrinter::HighResolution);
        printer.setResolution(dpi);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Whatever the printer proposed, the sheet goes on portrait A4.
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageOrientation(QPageLayout::Landscape);
        const QString pdf = dir.filePath(QStringLiteral("sheet-%1.pdf").arg(dpi));
        printer.setOutputFileName(pdf);
        book.setPrinter(&printer);
        ASSERT_TRUE(book.PrintSheet(0, 0)) << qPrintable(book.errorString());
        EXPECT_TRUE(book.errorString().isEmpty());

        const qvtest::PdfText read = qvtest::readPdfText(pdf);
        ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
        ASSERT_EQ(read.pages.size(), 1);
        EXPECT_NEAR(read.pages[0].width, 595.28, 0.5);
        EXPECT_NEAR(read.pages[0].height, 841.89, 0.5);
        for (const Text &t : sheetTexts()) {
            SCOPED_TRACE(t.text);
            const QList<qvtest::PdfWord> found = read.find(u8(t.text));
            ASSERT_EQ(found.size(), 1) << qPrintable(read.texts().join(u'|'));
            const QRectF box = found[0].box;
            const double points = t.points > 0 ? t.points : defaultPoints();
            EXPECT_NEAR(box.height(), points, points * 0.2);
            const QRectF cell = cellOnPage(printer, widths(), t.col, t.row, 1, 0.75, t.row == 1 ? 5 : 1);
            EXPECT_TRUE(insideCell(box, cell))
                << "cell " << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height() << " box "
                << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
            boxesByResolution[dpi] << box;
        }
    }
    // One layout at every resolution: the same places on paper.
    for (int i = 0; i < boxesByResolution[96].size(); ++i) {
        EXPECT_NEAR(boxesByResolution[1200][i].x(), boxesByResolution[96][i].x(), 1.5);
        EXPECT_NEAR(boxesByResolution[1200][i].y(), boxesByResolution[96][i].y(), 1.5);
    }
}

TEST(WorkbookPrint, AWideSheetIsScaledDownToThePrintableWidth)
{
    QTemporaryDir dir;
    Workbook book;
    const int cols = 16;
    book.SetCols(cols, 0);
    book.SetRows(3, 0);
    QList<int> w;
    for (int c = 1; c <= cols; ++c) {
        w << 120;
        book.SetColumnWidth(0, c, 120);
        book.SetCellString(c, 2, 0, QStringLiteral("C%1").arg(c));
        book.SetCellFontSize(c, 2, 0, 12);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(1200);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    printer.setOutputFileName(pdf);
    book.setPrinter(&printer);
    ASSERT_TRUE(book.PrintSheet(0, 0)) << qPrintable(book.errorString());

    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    const qreal pointsPerPixel = area.width() / (cols * 120);
    ASSERT_LT(pointsPerPixel, 0.75);
    const qvtest::PdfText read = qvtest::readPdfText(pdf);
    ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
    ASSERT_EQ(read.pages.size(), 1);
    for (int c = 1; c <= cols; ++c) {
        SCOPED_TRACE(c);
        const QList<qvtest::PdfWord> found = read.find(QStringLiteral("C%1").arg(c));
        ASSERT_EQ(found.size(), 1) << qPrintable(read.texts().join(u'|'));
        // The font shrinks with the sheet: 12 points at the sheet's scale.
        const qreal points = 12 * pointsPerPixel / 0.75;
        EXPECT_NEAR(found[0].box.height(), points, points * 0.2);
        EXPECT_TRUE(insideCell(found[0].box, cellOnPage(printer, w, c, 2, 1, pointsPerPixel)));
        EXPECT_LE(found[0].box.right(), area.right());
    }
}

TEST(WorkbookPrint, RowsCarryOverPagesAtTheirOnScreenHeight)
{
    QTemporaryDir dir;
    Workbook book;
    book.SetCols(2, 0);
    const int rows = 120;
    book.SetRows(rows, 0);
    for (int r = 1; r <= rows; ++r)
        book.SetCellString(1, r, 0, QStringLiteral("R%1").arg(r));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    printer.setOutputFileName(pdf);
    book.setPrinter(&printer);
    ASSERT_TRUE(book.PrintSheet(0, 0)) << qPrintable(book.errorString());

    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    const int perPage = int(area.height() / (WorkbookPainter::DefaultRowHeight * 0.75));
    const qvtest::PdfText read = qvtest::readPdfText(pdf);
    ASSERT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
    ASSERT_EQ(read.pages.size(), (rows + perPage - 1) / perPage);
    for (int r = 1; r <= rows; ++r) {
        SCOPED_TRACE(r);
        const QList<qvtest::PdfWord> found = read.find(QStringLiteral("R%1").arg(r));
        ASSERT_EQ(found.size(), 1);
        const int page = (r - 1) / perPage + 1;
        EXPECT_EQ(found[0].page, page);
        const int firstRow = (page - 1) * perPage + 1;
        EXPECT_TRUE(insideCell(found[0].box, cellOnPage(printer, {}, 1, r, firstRow, 0.75)));
        EXPECT_NEAR(found[0].box.height(), defaultPoints(), defaultPoints() * 0.2);
    }
}

TEST(WorkbookPrint, APrinterThatCannotBeOpenedIsReported)
{
    QTemporaryDir dir;
    Workbook book = reportSheet();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("no/such/folder/sheet.pdf"));
    printer.setOutputFileName(pdf);
    book.setPrinter(&printer);
    EXPECT_FALSE(book.PrintSheet(0, 0));
    EXPECT_TRUE(book.errorString().contains(pdf)) << qPrintable(book.errorString());
    EXPECT_FALSE(QFile::exists(pdf));

    // A sheet that does not exist prints nothing and says so.
    printer.setOutputFileName(dir.filePath(QStringLiteral("sheet.pdf")));
    EXPECT_FALSE(book.PrintSheet(0, 4));
    EXPECT_FALSE(book.errorString().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sheet.pdf"))));
    // The next print that works clears the reason.
    EXPECT_TRUE(book.PrintSheet(0, 0));
    EXPECT_TRUE(book.errorString().isEmpty());
}
