#include "TExcelValidation.h"

#include "EExcelError.h"
#include "TExcelWorkbook.h"

TExcelValidation::TExcelValidation(TExcelWorkbook *book, int sheet, const WorkbookRange &area)
    : m_book(book), m_sheet(sheet), m_area(area)
{
}

void TExcelValidation::Delete()
{
    m_book->checkSheet(m_sheet);
    WorkbookValidation::clear(m_book->book().sheetForWriting(m_sheet)->validations, m_area);
}

void TExcelValidation::Add(int type, int alertStyle, int op, const QString &formula1)
{
    m_book->checkSheet(m_sheet);
    if (type != WorkbookValidation::AnyValue && type != WorkbookValidation::List)
        throw EExcelError(QStringLiteral("validation type %1 is not supported").arg(type));
    if (alertStyle < WorkbookValidation::Stop || alertStyle > WorkbookValidation::Information)
        throw EExcelError(QStringLiteral("validation alert style %1 is not supported").arg(alertStyle));
    if (op != WorkbookValidation::Between)
        throw EExcelError(QStringLiteral("validation operator %1 is not supported").arg(op));
    if (type == WorkbookValidation::List && !formula1.startsWith(u'='))
        throw EExcelError(QStringLiteral("a list validation takes a formula beginning with \"=\": %1").arg(formula1));
    WorkbookSheet &s = *m_book->book().sheetForWriting(m_sheet);
    WorkbookValidation v;
    v.range = m_area;
    v.type = type;
    v.alertStyle = alertStyle;
    v.op = op;
    v.formula1 = type == WorkbookValidation::List ? formula1 : QString();
    WorkbookValidation::place(s.validations, v);
}

template <typename F> void TExcelValidation::change(F &&f)
{
    m_book->checkSheet(m_sheet);
    bool any = false;
    for (WorkbookValidation &v : m_book->book().sheetForWriting(m_sheet)->validations) {
        if (v.range.intersects(m_area)) {
            f(v);
            any = true;
        }
    }
    if (!any)
        throw EExcelError(QStringLiteral("the cells carry no validation"));
}

void TExcelValidation::SetIgnoreBlank(bool on) { change([on](WorkbookValidation &v) { v.ignoreBlank = on; }); }
void TExcelValidation::SetInCellDropdown(bool on) { change([on](WorkbookValidation &v) { v.inCellDropdown = on; }); }
void TExcelValidation::SetShowInput(bool on) { change([on](WorkbookValidation &v) { v.showInput = on; }); }
void TExcelValidation::SetShowError(bool on) { change([on](WorkbookValidation &v) { v.showError = on; }); }

void TExcelValidation::SetInputTitle(const QString &text)
{
    if (text.size() > 32)
        throw EExcelError(QStringLiteral("an input title has at most 32 characters"));
    change([&text](WorkbookValidation &v) { v.inputTitle = text; });
}

void TExcelValidation::SetErrorTitle(const QString &text)
{
    if (text.size() > 32)
        throw EExcelError(QStringLiteral("an error title has at most 32 characters"));
    change([&text](WorkbookValidation &v) { v.errorTitle = text; });
}

void TExcelValidation::SetInputMessage(const QString &text)
{
    if (text.size() > 255)
        throw EExcelError(QStringLiteral("an input message has at most 255 characters"));
    change([&text](WorkbookValidation &v) { v.inputMessage = text; });
}

void TExcelValidation::SetErrorMessage(const QString &text)
{
    if (text.size() > 255)
        throw EExcelError(QStringLiteral("an error message has at most 255 characters"));
    change([&text](WorkbookValidation &v) { v.errorMessage = text; });
}

void TExcelValidation::SetIMEMode(int mode)
{
    if (mode < WorkbookValidation::ImeNoControl || mode > WorkbookValidation::ImeOff)
        throw EExcelError(QStringLiteral("IME mode %1 is not supported").arg(mode));
    change([mode](WorkbookValidation &v) { v.imeMode = mode; });
}
