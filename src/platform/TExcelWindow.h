#pragma once

class TExcelWorkbook;

// The active window of the Excel stand-in: what it shows of the active sheet
// of the active workbook.
class TExcelWindow
{
public:
    explicit TExcelWindow(TExcelWorkbook *book) : m_book(book) {}

    // Freezes the rows above and the columns left of the selection's top-left
    // cell; False unfreezes.
    bool FreezePanes() const;
    void SetFreezePanes(bool on);
    bool DisplayGridlines() const;
    void SetDisplayGridlines(bool on);

private:
    TExcelWorkbook *m_book;
};
