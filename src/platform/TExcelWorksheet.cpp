/*
 * Maps Excel's Worksheet calls onto one sheet of a TExcelWorkbook, held by its position from 0.
 * Every call checks that the position is still inside the workbook before it acts. Every range
 * handed out is a TExcelRange over that position; rows and columns are built from a single cell
 * widened by EntireRow or EntireColumn.
 */
#include "TExcelWorksheet.h"

#include "EExcelError.h"
#include "TExcelWorkbook.h"

QString TExcelWorksheet::Name() const
{
    m_book->checkSheet(m_index);
    return m_book->book().GetSheetLabel(m_index);
}

void TExcelWorksheet::SetName(const QString &name)
{
    m_book->checkSheet(m_index);
    // Quotes are refused only at the ends, so "it's" passes and "'x" does not; control characters
    // below 32 are refused anywhere in the name.
    bool bad = name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\'');
    for (const QChar ch : name)
        bad = bad || QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 32;
    if (bad)
        throw EExcelError(QStringLiteral("\"%1\"不是有效的工作表名称").arg(name));
    const Workbook &book = m_book->book();
    // The duplicate check skips the sheet itself, so renaming "Data" to "DATA" is allowed.
    for (int i = 0; i < book.GetTotalSheets(); ++i)
        if (i != m_index && book.GetSheetLabel(i).compare(name, Qt::CaseInsensitive) == 0)
            throw EExcelError(QStringLiteral("已经有名为\"%1\"的工作表").arg(name));
    m_book->book().SetSheetLabel(m_index, name);
}

void TExcelWorksheet::Activate()
{
    m_book->activate(m_index);
}

void TExcelWorksheet::Delete()
{
    m_book->checkSheet(m_index);
    Workbook &book = m_book->book();
    if (book.GetTotalSheets() <= 1)
        throw EExcelError(QStringLiteral("工作簿至少要保留一个工作表"));
    // With sheets 0 to 3: if 2 is active and 1 is deleted, the active index becomes 1, the same
    // sheet. If 3 is active and is deleted, min(3, 2) makes 2 active. In every case activate
    // resets the selection to that sheet's cursor cell.
    const int active = book.GetCurSheet();
    book.RemoveSheet(m_index);
    // The sheet after the deleted one becomes active when the active one goes.
    m_book->activate(std::min(active > m_index ? active - 1 : active, book.GetTotalSheets() - 1));
}

TExcelRange TExcelWorksheet::Cells(int row, int col) const
{
    m_book->checkSheet(m_index);
    if (row < 1 || row > WorkbookSheet::MaxRows || col < 1 || col > WorkbookSheet::MaxColumns)
        throw EExcelError(QStringLiteral("没有第%1行第%2列的单元格").arg(row).arg(col));
    return TExcelRange(m_book, m_index, {col, row, col, row});
}

TExcelRange TExcelWorksheet::Cells() const
{
    m_book->checkSheet(m_index);
    return TExcelRange(m_book, m_index, {1, 1, WorkbookSheet::MaxColumns, WorkbookSheet::MaxRows});
}

TExcelRange TExcelWorksheet::Range(const QString &cell1, const QString &cell2) const
{
    m_book->checkSheet(m_index);
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (!TExcelRange::ParseCell(cell1, c1, r1))
        throw EExcelError(QStringLiteral("\"%1\"不是单元格").arg(cell1));
    if (!TExcelRange::ParseCell(cell2, c2, r2))
        throw EExcelError(QStringLiteral("\"%1\"不是单元格").arg(cell2));
    return TExcelRange(m_book, m_index, {std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)});
}

TExcelRange TExcelWorksheet::Rows(int row) const
{
    return Cells(row, 1).EntireRow();
}

TExcelRange TExcelWorksheet::Columns() const
{
    return Cells();
}

TExcelRange TExcelWorksheet::Columns(int col) const
{
    return Cells(1, col).EntireColumn();
}
