#pragma once

#include "WorkbookRange.h"

#include <QString>

class TExcelWorkbook;

// The Validation of a range, as Excel's: Delete removes every validation from
// the range's cells, Add puts a new one over them (replacing what they carried),
// and the setters change the validations over the range (which must have one).
// Constants as Excel's: type 0 input only (any value), 3 list; alert 1 stop,
// 2 warning, 3 information; operator 1 between; IME mode 0 no control, 1 on, 2 off.
class TExcelValidation
{
public:
    TExcelValidation(TExcelWorkbook *book, int sheet, const WorkbookRange &area);

    void Delete();
    void Add(int type, int alertStyle = 1, int op = 1, const QString &formula1 = QString());

    void SetIgnoreBlank(bool on);
    void SetInCellDropdown(bool on);
    void SetInputTitle(const QString &text);
    void SetErrorTitle(const QString &text);
    void SetInputMessage(const QString &text);
    void SetErrorMessage(const QString &text);
    void SetIMEMode(int mode);
    void SetShowInput(bool on);
    void SetShowError(bool on);

private:
    template <typename F> void change(F &&f);

    TExcelWorkbook *m_book;
    int m_sheet;
    WorkbookRange m_area;
};
