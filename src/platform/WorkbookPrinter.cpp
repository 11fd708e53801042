#include "WorkbookPrinter.h"

#include "Workbook.h"
#include "WorkbookPainter.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <memory>
#include <vector>

int WorkbookPrinter::render(const Workbook &book, int sheetIndex, QPrinter *printer)
{
    const WorkbookSheet *sheet = book.sheet(sheetIndex);
    if (!sheet)
        return 0;
    QPainter painter;
    if (!painter.begin(printer))
        return 0;
    const int cols = sheet->columnCount(), rows = sheet->rowCount();
    std::vector<int> x(size_t(cols) + 2, 0);
    for (int c = 1; c <= cols; ++c)
        x[size_t(c + 1)] = x[size_t(c)] + WorkbookPainter::columnWidth(book, sheetIndex, c);
    const int totalWidth = std::max(x[size_t(cols + 1)], 1);
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    const qreal scale = std::min(page.width() / totalWidth, printer->logicalDpiX() / 96.0);
    const int rowHeight = WorkbookPainter::DefaultRowHeight;
    const int rowsPerPage = std::max(1, int(page.height() / (rowHeight * scale)));
    int pages = 0;
    for (int first = 1; first <= std::max(rows, 1); first += rowsPerPage) {
        if (pages > 0)
            printer->newPage();
        ++pages;
        const int last = std::min(rows, first + rowsPerPage - 1);
        painter.save();
        painter.scale(scale, scale);
        auto rectOf = [&](int c1, int r1, int c2, int r2) {
            return QRect(x[size_t(c1)], (r1 - first) * rowHeight, x[size_t(c2 + 1)] - x[size_t(c1)],
                         (r2 - r1 + 1) * rowHeight);
        };
        if (sheet->showGridLines) {
            painter.setPen(QPen(QColor(200, 200, 200), 0));
            for (int r = first; r <= last; ++r)
                for (int c = 1; c <= cols; ++c)
                    if (!sheet->mergeAt(c, r))
                        painter.drawRect(rectOf(c, r, c, r));
        }
        for (int r = first; r <= last; ++r) {
            for (int c = 1; c <= cols; ++c) {
                const WorkbookRange *m = sheet->mergeAt(c, r);
                if (m) {
                    // A merge is drawn once, from its first cell on this page.
                    if (c != m->col1 || (r != m->row1 && r != first))
                        continue;
                    WorkbookPainter::paintCell(&painter, rectOf(m->col1, m->row1, m->col2, m->row2), book, sheetIndex,
                                               m->col1, m->row1);
                } else {
                    WorkbookPainter::paintCell(&painter, rectOf(c, r, c, r), book, sheetIndex, c, r);
                }
            }
        }
        painter.restore();
    }
    painter.end();
    return pages;
}

bool WorkbookPrinter::print(const Workbook &book, int sheet, QPrinter *printer, bool showDialog)
{
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    if (showDialog) {
        QPrintDialog dialog(printer);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    return render(book, sheet, printer) > 0;
}

bool WorkbookPrinter::preview(const Workbook &book, int sheet, QPrinter *printer)
{
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    QPrintPreviewDialog dialog(printer);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&book, sheet](QPrinter *p) { render(book, sheet, p); });
    dialog.exec();
    return true;
}
