#pragma once

#include <QString>

class Workbook;

// Reads an Office Open XML workbook (.xlsx) with libzip and pugixml: every
// worksheet with its name, shared, inline and formula-result texts, numbers
// (shown through their number formats), booleans, merges, column widths,
// fonts, alignment, solid fills, borders, grid-line display, the active
// sheet and its cursor. A sheet's size is its used range (at least 1 × 1).
// On any error the target workbook is left as it was.
class XlsxReader
{
public:
    static bool read(const QString &fileName, Workbook &book, QString *error);
};
