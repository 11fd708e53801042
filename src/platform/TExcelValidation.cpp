/*
 * Carries out a range's data validation on the sheet's list of WorkbookValidation records, which
 * it reaches through the workbook by sheet position. Every call checks that the sheet still exists
 * before it touches the list. Delete clears the list over the range. Add checks the constants and
 * places one new record. Each setter runs change, which edits every record that touches the range.
 */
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
    // Only the constants named in the header are accepted; any other value raises before the list
    // is changed.
    if (type != WorkbookValidation::AnyValue && type != WorkbookValidation::List)
        throw EExcelError(QStringLiteral("不支持数据有效性类型%1").arg(type));
    if (alertStyle < WorkbookValidation::Stop || alertStyle > WorkbookValidation::Information)
        throw EExcelError(QStringLiteral("不支持数据有效性出错警告样式%1").arg(alertStyle));
    if (op != WorkbookValidation::Between)
        throw EExcelError(QStringLiteral("不支持数据有效性运算符%1").arg(op));
    // A list's source must be a formula text, such as "=A1:A5"; any text that does not start with
    // '=' is refused.
    if (type == WorkbookValidation::List && !formula1.startsWith(u'='))
        throw EExcelError(QStringLiteral("序列有效性的来源必须以\"=\"开头: %1").arg(formula1));
    WorkbookSheet &s = *m_book->book().sheetForWriting(m_sheet);
    WorkbookValidation v;
    v.range = m_area;
    v.type = type;
    v.alertStyle = alertStyle;
    v.op = op;
    // Only a list keeps its formula, so an any-value rule carries an empty formula1 whatever was
    // passed.
    v.formula1 = type == WorkbookValidation::List ? formula1 : QString();
    WorkbookValidation::place(s.validations, v);
}

template <typename F> void TExcelValidation::change(F &&f)
{
    m_book->checkSheet(m_sheet);
    // any records whether at least one record touched the range, so a setter on cells with no
    // validation changes nothing and then raises. A record over A1:A10 intersects a range of
    // A5:B5, so the whole A1:A10 record takes the new setting.
    bool any = false;
    for (WorkbookValidation &v : m_book->book().sheetForWriting(m_sheet)->validations) {
        if (v.range.intersects(m_area)) {
            f(v);
            any = true;
        }
    }
    if (!any)
        throw EExcelError(QStringLiteral("这些单元格没有数据有效性设置"));
}

void TExcelValidation::SetIgnoreBlank(bool on) { change([on](WorkbookValidation &v) { v.ignoreBlank = on; }); }
void TExcelValidation::SetInCellDropdown(bool on) { change([on](WorkbookValidation &v) { v.inCellDropdown = on; }); }
void TExcelValidation::SetShowInput(bool on) { change([on](WorkbookValidation &v) { v.showInput = on; }); }
void TExcelValidation::SetShowError(bool on) { change([on](WorkbookValidation &v) { v.showError = on; }); }

void TExcelValidation::SetInputTitle(const QString &text)
{
    // The limit counts QString size, which is in UTF-16 code units. The check runs before change,
    // so an overlong title alters no record.
    if (text.size() > 32)
        throw EExcelError(QStringLiteral("输入信息的标题最多32个字符"));
    change([&text](WorkbookValidation &v) { v.inputTitle = text; });
}

void TExcelValidation::SetErrorTitle(const QString &text)
{
    if (text.size() > 32)
        throw EExcelError(QStringLiteral("出错警告的标题最多32个字符"));
    change([&text](WorkbookValidation &v) { v.errorTitle = text; });
}

void TExcelValidation::SetInputMessage(const QString &text)
{
    if (text.size() > 255)
        throw EExcelError(QStringLiteral("输入信息最多255个字符"));
    change([&text](WorkbookValidation &v) { v.inputMessage = text; });
}

void TExcelValidation::SetErrorMessage(const QString &text)
{
    if (text.size() > 255)
        throw EExcelError(QStringLiteral("出错信息最多255个字符"));
    change([&text](WorkbookValidation &v) { v.errorMessage = text; });
}

void TExcelValidation::SetIMEMode(int mode)
{
    // The accepted span is ImeNoControl to ImeOff, both included.
    if (mode < WorkbookValidation::ImeNoControl || mode > WorkbookValidation::ImeOff)
        throw EExcelError(QStringLiteral("不支持输入法模式%1").arg(mode));
    change([mode](WorkbookValidation &v) { v.imeMode = mode; });
}
