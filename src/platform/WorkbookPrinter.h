#pragma once

#include <QString>

class QPainter;
class QPrinter;
class Workbook;

// Prints one sheet as it looks on screen. The sheet is laid out in the
// screen's units, 96 to the inch, whatever the printer's resolution: fonts,
// borders, images, merges and column widths keep their proportions. A sheet
// narrower than the printable width prints at its on-screen size, a wider one
// is scaled down to that width; rows carry over as many pages as they need.
// The workbook holds no page settings, so every print and preview proposes
// portrait A4 and uses the printable area inside the printer's margins, which
// are at least MinimumMarginMm on every side: a PDF printer reports none and
// most paper printers clip near the edge.
class WorkbookPrinter
{
public:
    static constexpr int ScreenDpi = 96;
    static constexpr int MinimumMarginMm = 10;

    // Prints to the given printer, or to the system's default printer when none is given.
    // False with the reason in error when the printer cannot be opened or the print fails
    // (and when the dialog is cancelled, with an empty reason). A job name becomes the
    // printer's document name (the job's title in the print queue, the PDF's title). A PDF
    // printer writes one file per job: printed without the dialog, a named job goes to a file
    // named after the job in the folder of the printer's output file, so that the jobs of a
    // batch do not overwrite one another; the printer's output file then names that file.
    static bool print(const Workbook &book, int sheet, QPrinter *printer, bool showDialog, QString *error = nullptr,
                      const QString &jobName = QString());
    // Shows the print preview (modal); printing from it uses the same printer. False with the
    // reason when a print started from the preview failed.
    static bool preview(const Workbook &book, int sheet, QPrinter *printer, QString *error = nullptr,
                        const QString &jobName = QString());
    // Lays the sheet out on the printer's pages; returns the number of pages, 0 on failure
    // with the reason in error.
    static int render(const Workbook &book, int sheet, QPrinter *printer, QString *error = nullptr);
    // Portrait A4 on the printer, its margins kept (widened to the minimum).
    static void proposePage(QPrinter *printer);
    // Widens the printer's margins to at least MinimumMarginMm on every side.
    static void keepMargins(QPrinter *printer);
    // The file a named job of a PDF printer writes: the job's name, made safe as a file
    // name, in the folder of outputFile.
    static QString jobFile(const QString &outputFile, const QString &jobName);
    // The printer named for a message: the output file of a PDF printer, else the printer's name.
    static QString cannotOpen(const QPrinter *printer);
};
