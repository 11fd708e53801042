#pragma once

#include "TExcelWorkbook.h"

#include <QString>

#include <memory>
#include <vector>

// The open workbooks of the Excel stand-in (Excel's Workbooks), counted from 1.
class TExcelWorkbooks
{
public:
    TExcelWorkbook &Add();
    // Reads .xlsx or .xls; a file that is neither raises EExcelError.
    TExcelWorkbook &Open(const QString &fileName);
    TExcelWorkbook &Item(int n);
    int Count() const { return int(m_books.size()); }
    // Closes every workbook (nothing is saved).
    void Close();

    // The active workbook, the last one added or opened; nullptr when none is open.
    TExcelWorkbook *active() const { return m_active; }

private:
    std::vector<std::unique_ptr<TExcelWorkbook>> m_books;
    TExcelWorkbook *m_active = nullptr;
};
