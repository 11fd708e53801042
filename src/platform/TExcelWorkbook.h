#pragma once

#include "TExcelWorksheet.h"
#include "Workbook.h"

#include <QString>

// One open workbook of the Excel stand-in (Excel's Workbook): our workbook
// model, the selection of its active sheet, and the file it came from or was
// saved as. Sheets count from 1 here, as in Excel.
class TExcelWorkbook
{
public:
    // A new workbook of one empty sheet, "Sheet1".
    TExcelWorkbook();
    // An existing file, .xlsx or .xls (told apart by their contents).
    explicit TExcelWorkbook(const QString &fileName);

    int SheetsCount() const { return m_book.GetTotalSheets(); }
    TExcelWorksheet Sheets(int n);                       // 1 to SheetsCount()
    TExcelWorksheet WorkSheets(int n) { return Sheets(n); }
    TExcelWorksheet WorkSheets(const QString &name);
    // A new sheet in front of the active one, which it becomes.
    TExcelWorksheet SheetsAdd();
    TExcelWorksheet ActiveSheet();
    // Names.Add: the reference is a formula text, "=参考参数!$A$2:$A$11". A
    // name added again replaces the old reference.
    void NamesAdd(const QString &name, const QString &reference);
    // Writes the workbook as .xlsx; an existing file is replaced only by a whole new one.
    void SaveAs(const QString &fileName);
    // The same file, leaving the workbook's own name as it is.
    void SaveCopyAs(const QString &fileName) const;
    QString FullName() const { return m_fileName; }

    Workbook &book() { return m_book; }
    const Workbook &book() const { return m_book; }
    // The selection of the active sheet.
    WorkbookRange selection() const { return m_selection; }
    void setSelection(const WorkbookRange &range) { m_selection = range; }
    // Makes the sheet (from 0) active; its selection is its current cell.
    void activate(int index);
    // Refuses an index outside the workbook.
    void checkSheet(int index) const;
    // Grows the sheet's declared size to hold the cell (Excel's sheets have no size).
    void ensureInside(int index, int col, int row);

private:
    Workbook m_book;
    WorkbookRange m_selection{1, 1, 1, 1};
    QString m_fileName;
};
