/*
 * Reads and sets the frozen panes and the gridlines of the workbook's current sheet, and takes the
 * freeze point from the workbook's selection.
 */
#include "TExcelWindow.h"

#include "TExcelWorkbook.h"

bool TExcelWindow::FreezePanes() const
{
    const WorkbookSheet *s = m_book->book().sheet(m_book->book().GetCurSheet());
    return s->frozenRows > 0 || s->frozenColumns > 0;
}

void TExcelWindow::SetFreezePanes(bool on)
{
    WorkbookSheet *s = m_book->book().sheetForWriting(m_book->book().GetCurSheet());
    const WorkbookRange sel = m_book->selection();
    // A selection of whole rows or columns splits only the other way.
    s->frozenRows = on && sel.row1 > 1 && sel.row1 <= WorkbookSheet::MaxRows ? sel.row1 - 1 : 0;
    // A selection starting at C4 (column 3, row 4) freezes 3 rows and 2 columns; a top-left cell
    // in row 1 or column 1 freezes nothing on that side.
    s->frozenColumns = on && sel.col1 > 1 ? sel.col1 - 1 : 0;
}

bool TExcelWindow::DisplayGridlines() const
{
    return m_book->book().sheet(m_book->book().GetCurSheet())->showGridLines;
}

void TExcelWindow::SetDisplayGridlines(bool on)
{
    m_book->book().SetShowGridLines(m_book->book().GetCurSheet(), on);
}
