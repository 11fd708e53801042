#pragma once

// Checks a printed sheet against the PDF read back: every text of the sheet
// found whole on the page, its height within a fifth of its font's size at
// the print's scale, inside its cell (merged cells as one).

#include "PdfText.h"
#include "Workbook.h"
#include "WorkbookPainter.h"

#include <QFont>
#include <QPageLayout>
#include <QPrinter>
#include <QRectF>
#include <QStringList>

namespace qvtest {

// The word lies within the cell's columns and its middle within the cell's
// rows: the box pdftotext gives holds the font's whole ascent and descent,
// which for a large font in a low row reaches past the glyphs.
inline bool insideCell(const QRectF &box, const QRectF &cell)
{
    return box.left() >= cell.left() - 0.5 && box.right() <= cell.right() + 0.5 && box.center().y() > cell.top()
           && box.center().y() < cell.bottom();
}

// The place of cells (col1, row1) to (col2, row2) on the page in points: area is the printable
// area (points), pointsPerPixel the print's scale (0.75 at on-screen size), firstRow the
// sheet's row at the top of the page.
inline QRectF cellOnPage(const Workbook &book, int sheet, const QRectF &area, qreal pointsPerPixel, int firstRow,
                         int col1, int row1, int col2, int row2)
{
    int x = 0, width = 0;
    for (int c = 1; c < col1; ++c)
        x += WorkbookPainter::columnWidth(book, sheet, c);
    for (int c = col1; c <= col2; ++c)
        width += WorkbookPainter::columnWidth(book, sheet, c);
    const int h = WorkbookPainter::DefaultRowHeight;
    return QRectF(area.left() + x * pointsPerPixel, area.top() + (row1 - firstRow) * h * pointsPerPixel,
                  width * pointsPerPixel, (row2 - row1 + 1) * h * pointsPerPixel);
}

// The printable area of the printer's page, in points.
inline QRectF printableArea(const QPrinter &printer)
{
    return printer.pageLayout().paintRect(QPageLayout::Point);
}

inline double fontPoints(const Workbook &book, int sheet, int col, int row)
{
    const double size = book.styleAt(col, row, sheet).fontSize;
    return size > 0 ? size : QFont().pointSizeF();
}

// What is wrong with the page's picture of the sheet's rows firstRow..lastRow (0: to the
// end); empty when every text is right. Texts must hold no blank (pdftotext splits there).
inline QStringList checkPrintedSheet(const PdfText &read, int page, const Workbook &book, int sheet,
                                     const QRectF &area, qreal pointsPerPixel, int firstRow = 1, int lastRow = 0)
{
    QStringList problems;
    const WorkbookSheet *s = book.sheet(sheet);
    if (!s)
        return {QStringLiteral("no sheet %1").arg(sheet)};
    if (lastRow <= 0)
        lastRow = s->rowCount();
    int checked = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = 1; c <= s->columnCount(); ++c) {
            const QString text = book.GetCellString(c, r, sheet);
            if (text.isEmpty())
                continue;
            int c2 = c, r2 = r;
            if (const WorkbookRange *m = s->mergeAt(c, r)) {
                if (m->col1 != c || m->row1 != r)
                    continue;   // a covered cell is not shown
                c2 = m->col2;
                r2 = m->row2;
            }
            ++checked;
            const QRectF cell = cellOnPage(book, sheet, area, pointsPerPixel, firstRow, c, r, c2, r2);
            const double points = fontPoints(book, sheet, c, r) * pointsPerPixel / 0.75;
            bool found = false;
            QString seen;
            for (const PdfWord &w : read.find(text)) {
                if (w.page != page)
                    continue;
                seen += QStringLiteral(" (%1,%2 %3x%4)")
                            .arg(w.box.x())
                            .arg(w.box.y())
                            .arg(w.box.width())
                            .arg(w.box.height());
                if (insideCell(w.box, cell) && qAbs(w.box.height() - points) <= points * 0.2)
                    found = true;
            }
            if (!found)
                problems << QStringLiteral("\"%1\" of (%2,%3): cell %4,%5 %6x%7, font %8 pt; seen%9")
                                .arg(text)
                                .arg(c)
                                .arg(r)
                                .arg(cell.x())
                                .arg(cell.y())
                                .arg(cell.width())
                                .arg(cell.height())
                                .arg(points)
                                .arg(seen.isEmpty() ? QStringLiteral(" nothing: ") + read.texts().join(u'|') : seen);
        }
    }
    if (checked == 0)
        problems << QStringLiteral("the sheet holds no text");
    return problems;
}

} // namespace qvtest
