#pragma once

#include "TExcelRange.h"

#include <QString>

class TExcelWorkbook;

// One worksheet of a TExcelWorkbook (Excel's Worksheet), a handle by position.
// Cells take Excel's order: Cells(row, column).
class TExcelWorksheet
{
public:
    TExcelWorksheet(TExcelWorkbook *book, int index) : m_book(book), m_index(index) {}

    int Index() const { return m_index + 1; }   // Excel counts sheets from 1
    QString Name() const;
    // Excel's rules: 1 to 31 characters, none of []:*?/\, not the name of another sheet.
    void SetName(const QString &name);
    void Activate();
    // The last sheet of a workbook cannot go.
    void Delete();

    TExcelRange Cells(int row, int col) const;
    TExcelRange Cells() const;                        // the whole sheet
    // The rectangle of two corners in letter-number form, in either order: "A2", "L1" is A1:L2.
    TExcelRange Range(const QString &cell1, const QString &cell2) const;
    TExcelRange Rows(int row) const;
    TExcelRange Columns() const;                      // all of them
    TExcelRange Columns(int col) const;

private:
    TExcelWorkbook *m_book;
    int m_index;
};
