#pragma once

class QPainter;
class QPrinter;
class QRectF;
class Workbook;

// Prints one sheet: the used columns scaled to the page width, rows carried
// over as many pages as they need, merges, colours, images and borders as on
// screen, and the sheet's grid lines when it shows them.
class WorkbookPrinter
{
public:
    // Prints to the given printer, or to the system's default printer when none is given.
    static bool print(const Workbook &book, int sheet, QPrinter *printer, bool showDialog);
    // Shows the print preview (modal); printing from it uses the same printer.
    static bool preview(const Workbook &book, int sheet, QPrinter *printer);
    // Lays the sheet out on the printer's pages; returns the number of pages.
    static int render(const Workbook &book, int sheet, QPrinter *printer);
};
