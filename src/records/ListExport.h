#pragma once

#include <QString>

class TreeListModel;

// Tree-list grids written into a new workbook, formatted as a bordered table
// with a title, and left open for the operator: the workbook is written into
// the program's "temp/other/" folder and opened with the desktop's program.
// When no program opens it, an information message (kind 2) names the file's
// whole path. Errors of the workbook work (a file that cannot be written) pass
// to the caller as EExcelError.

// The letters of column N up to 256 (1 A, 26 Z, 27 AA, 256 IV; 0 gives Z).
// Above 256 the letters are empty, after a plain message box that says so.
void ListColumnLetters(int N, QString &Letters);

// Every node (depth-first, expanded or not) and every visible column. False,
// and nothing written, when the grid has no nodes or no columns.
bool ExportListToExcel(const TreeListModel &Grid, const QString &Title);

// The nodes whose first column is not "0", without that first column, every
// cell in the text format. False, and nothing written, as above.
bool ExportCheckedListToExcel(const TreeListModel &Grid, const QString &Title);
