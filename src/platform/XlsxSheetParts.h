#pragma once

#include <QString>

#include <functional>

#include <xlsxwriter.h>

namespace pugi {
class xml_node;
}
class Workbook;
class WorkbookSheet;

// The parts of a sheet beyond its cells that the .xlsx writer and reader
// share: the <cols> of widths and whole-column formats, data validations,
// frozen panes, and the workbook's defined names.

// One <col> per run of columns with the same width and format, never two
// over one column (Excel refuses overlapping ones). format maps a style index
// to the writer's format (nullptr for the default).
lxw_error writeColumns(lxw_worksheet *ws, const WorkbookSheet &sheet, const std::function<lxw_format *(int)> &format);
lxw_error writeValidations(lxw_worksheet *ws, const WorkbookSheet &sheet);

// Reading back: the whole-column formats of <cols> (xfStyle maps a cellXfs
// index to ours), the validations and the frozen panes of a <worksheet>.
bool readSheetParts(const pugi::xml_node &worksheet, const std::function<int(int)> &xfStyle, WorkbookSheet &sheet,
                    QString *error);
// The defined names of <workbook>; a sheet-local name gets its sheet's name in front.
void readDefinedNames(const pugi::xml_node &workbook, Workbook &book);
