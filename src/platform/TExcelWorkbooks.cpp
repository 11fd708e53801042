/*
 * Owns the open workbooks in the order they were added or opened, and tracks the last one as
 * active. Item counts from 1. Close discards every workbook and leaves active null.
 */
#include "TExcelWorkbooks.h"

#include "EExcelError.h"

TExcelWorkbook &TExcelWorkbooks::Add()
{
    m_books.push_back(std::make_unique<TExcelWorkbook>());
    m_active = m_books.back().get();
    return *m_active;
}

TExcelWorkbook &TExcelWorkbooks::Open(const QString &fileName)
{
    auto book = std::make_unique<TExcelWorkbook>(fileName);   // raises when the file cannot be read
    m_books.push_back(std::move(book));
    m_active = m_books.back().get();
    return *m_active;
}

TExcelWorkbook &TExcelWorkbooks::Item(int n)
{
    if (n < 1 || n > Count())
        throw EExcelError(QStringLiteral("没有第%1个工作簿(已打开%2个)").arg(n).arg(Count()));
    // Item(1) is the first workbook added or opened.
    return *m_books[size_t(n - 1)];
}

void TExcelWorkbooks::Close()
{
    m_books.clear();
    m_active = nullptr;
}
