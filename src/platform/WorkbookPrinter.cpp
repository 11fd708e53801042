/*
 * Prints or previews one sheet of a workbook through Qt's print system. print and preview each
 * create a high-resolution printer when none is passed, propose A4 portrait with minimum margins,
 * and then call render. render lays the columns out in screen pixels, scales that layout to the
 * page width (never above screen size), and cuts the rows into pages of a fixed row count, drawing
 * the grid and each cell through WorkbookPainter. Failures come back as text through the optional
 * error pointer; render returns the page count, or 0 on failure.
 */
#include "WorkbookPrinter.h"

#include "Workbook.h"
#include "WorkbookPainter.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

// Picks a message in four cases: PDF output with a file name names the file, and PDF output
// without one reports no printer. A system printer with a name names it, and an empty name reports
// no printer.
QString WorkbookPrinter::cannotOpen(const QPrinter *printer)
{
    // Without a printer of the system Qt prints to a PDF file, and without a
    // file name there is nothing to print to.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        return u8("无法写入打印文件“%1”").arg(printer->outputFileName());
    if (printer->outputFormat() == QPrinter::PdfFormat)
        return u8("没有可用的打印机");
    const QString name = printer->printerName();
    return name.isEmpty() ? u8("没有可用的打印机") : u8("无法打开打印机“%1”").arg(name);
}

void WorkbookPrinter::proposePage(QPrinter *printer)
{
    // This is only a proposal: a print dialog opened afterwards can still change the page size and
    // orientation.
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    keepMargins(printer);
}

// Each side is raised to MinimumMarginMm on its own; sides already at or above it keep their
// value. When every side is already wide enough, the layout is left untouched.
void WorkbookPrinter::keepMargins(QPrinter *printer)
{
    const QMarginsF m = printer->pageLayout().margins(QPageLayout::Millimeter);
    const qreal least = MinimumMarginMm;
    if (m.left() >= least && m.top() >= least && m.right() >= least && m.bottom() >= least)
        return;
    printer->setPageMargins(QMarginsF(std::max(m.left(), least), std::max(m.top(), least),
                                      std::max(m.right(), least), std::max(m.bottom(), least)),
                            QPageLayout::Millimeter);
}

// Trims the job name, replaces path separators, wildcards, quotes, angle brackets, pipes and
// control characters with "_", and strips leading dots. The result is placed as a .pdf in the
// output file's folder. For example, "/out/a.pdf" with the job "Q1/Sales" becomes
// "/out/Q1_Sales.pdf". A name that cleans down to nothing, such as "...", keeps outputFile.
QString WorkbookPrinter::jobFile(const QString &outputFile, const QString &jobName)
{
    QString name = jobName.trimmed();
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(unsafe, QStringLiteral("_"));
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        return outputFile;
    return QFileInfo(outputFile).dir().filePath(name + QStringLiteral(".pdf"));
}

int WorkbookPrinter::render(const Workbook &book, int sheetIndex, QPrinter *printer, QString *error)
{
    // Returns 0 so that each error return also reads as zero pages printed.
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return 0;
    };
    const WorkbookSheet *sheet = book.sheet(sheetIndex);
    if (!sheet)
        return fail(u8("工作表%1不存在").arg(sheetIndex));
    // Page settings hold only when made before the painter begins.
    keepMargins(printer);
    QPainter painter;
    if (!painter.begin(printer))
        return fail(cannotOpen(printer));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    // The layout is in screen pixels; one transform takes it to the device.
    const int cols = sheet->columnCount(), rows = sheet->rowCount();
    // Prefix sums of the column widths: x[c] is the left edge of column c (1-based), and x[cols+1]
    // is the total width. Two columns of 72 give {0, 0, 72, 144}; x[0] is never read.
    std::vector<int> x(size_t(cols) + 2, 0);
    for (int c = 1; c <= cols; ++c)
        x[size_t(c + 1)] = x[size_t(c)] + WorkbookPainter::columnWidth(book, sheetIndex, c);
    // The floor of 1 keeps a sheet with no columns from dividing by zero.
    const int totalWidth = std::max(x[size_t(cols + 1)], 1);
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    const qreal dpi = std::max(printer->logicalDpiY(), 1);
    // Fits the sheet to the page width but never draws it larger than its size on screen. A 1000
    // px sheet on a 4500 px page has a width ratio of 4.5, which is used only if it is below dpi /
    // ScreenDpi.
    const qreal scale = std::min(page.width() / totalWidth, dpi / ScreenDpi);
    // Fonts are given in points, which the device turns into its own pixels
    // before the transform applies: sized for a screen, they scale once.
    const qreal pointScale = ScreenDpi / dpi;
    const int rowHeight = WorkbookPainter::DefaultRowHeight;
    // The page height divided by the scaled row height, at least 1: a page 6500 px high with 20 px
    // rows at scale 4.5 holds 72 rows.
    const int rowsPerPage = std::max(1, int(page.height() / (rowHeight * scale)));

    int pages = 0;
    // Runs at least once, so a sheet with no rows still gives one page; there, last is 0 and no
    // row is drawn.
    for (int first = 1; first <= std::max(rows, 1); first += rowsPerPage) {
        // A new page is needed before every page except the first. If it fails, the painter is
        // ended and the call reports 0 even though earlier pages were already sent.
        if (pages > 0 && !printer->newPage()) {
            painter.end();
            return fail(u8("打印机“%1”无法换页").arg(printer->printerName()));
        }
        ++pages;
        const int last = std::min(rows, first + rowsPerPage - 1);
        // Saving and restoring per page stops the scale from compounding from one page to the
        // next.
        painter.save();
        painter.scale(scale, scale);
        // A merge that began on the page before shows only its part on this one.
        painter.setClipRect(QRect(0, 0, totalWidth + 1, (last - first + 1) * rowHeight + 1));
        // Y is measured from the page's first row. With first = 73, a merge over rows 70 to 75
        // gets y = -60 and a height of 120, and the clip keeps only the part on this page.
        auto rectOf = [&](int c1, int r1, int c2, int r2) {
            return QRect(x[size_t(c1)], (r1 - first) * rowHeight, x[size_t(c2 + 1)] - x[size_t(c1)],
                         (r2 - r1 + 1) * rowHeight);
        };
        // Merged cells get no grid rectangle, so no grid line crosses a merge. The 1-unit pen is
        // in layout pixels and scales with the page.
        if (sheet->showGridLines) {
            painter.setPen(QPen(QColor(200, 200, 200), 1));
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
                                               m->col1, m->row1, true, pointScale);
                } else {
                    WorkbookPainter::paintCell(&painter, rectOf(c, r, c, r), book, sheetIndex, c, r, true,
                                               pointScale);
                }
            }
        }
        painter.restore();
    }
    // Both a failed end and a printer in its error state count as failure, and the message names
    // the file for PDF output or the printer otherwise.
    if (!painter.end() || printer->printerState() == QPrinter::Error)
        return fail(printer->outputFormat() == QPrinter::PdfFormat
                        ? u8("打印文件“%1”没有写完").arg(printer->outputFileName())
                        : u8("打印机“%1”报告打印失败").arg(printer->printerName()));
    return pages;
}

// The error is cleared first, so a cancelled dialog returns false with an empty error. A printer
// created here is freed on return.
bool WorkbookPrinter::print(const Workbook &book, int sheet, QPrinter *printer, bool showDialog, QString *error,
                            const QString &jobName)
{
    if (error)
        error->clear();
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    proposePage(printer);
    if (!jobName.isEmpty())
        printer->setDocName(jobName);
    if (showDialog) {
        QPrintDialog dialog(printer);
        if (dialog.exec() != QDialog::Accepted)
            return false;
    } else if (!jobName.isEmpty() && printer->outputFormat() == QPrinter::PdfFormat
               && !printer->outputFileName().isEmpty()) {
        printer->setOutputFileName(jobFile(printer->outputFileName(), jobName));
    }
    // Succeeds only when at least one page was rendered.
    return render(book, sheet, printer, error) > 0;
}

bool WorkbookPrinter::preview(const Workbook &book, int sheet, QPrinter *printer, QString *error,
                              const QString &jobName)
{
    if (error)
        error->clear();
    std::unique_ptr<QPrinter> own;
    if (!printer) {
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    proposePage(printer);
    if (!jobName.isEmpty())
        printer->setDocName(jobName);
    // The dialog may ask for a repaint several times. Every render runs, but only the first
    // failure's reason is kept, and any failure makes the call return false whatever the dialog
    // returns.
    QPrintPreviewDialog dialog(printer);
    bool failed = false;
    // Capturing by reference holds because exec blocks until the dialog closes inside this scope.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter *p) {
        QString reason;
        if (render(book, sheet, p, &reason) == 0 && !failed) {
            failed = true;
            if (error)
                *error = reason;
        }
    });
    dialog.exec();
    return !failed;
}
