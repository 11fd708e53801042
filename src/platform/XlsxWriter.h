#pragma once

#include <QString>

class Workbook;

// Writes a workbook as Office Open XML (.xlsx) with libxlsxwriter: every
// sheet with its name, texts and numbers, merges, column widths, fonts,
// alignment, back colours, borders, number formats, grid-line display, the
// active sheet and its cursor, and the cells' pictures placed over their cells
// (the readers do not bring pictures back).
// The file is built in a temporary folder and put in place through the
// checked save, so a failed export leaves an existing file as it was.
class XlsxWriter
{
public:
    static bool write(const Workbook &book, const QString &fileName, QString *error);
    // Sheet names as Excel accepts them: no []:*?/\, at most 31 characters, unique.
    static QStringList excelSheetNames(const Workbook &book);
};
