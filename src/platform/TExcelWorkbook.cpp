/*
 * Holds one Workbook model together with the active sheet's selection and its file name, and maps
 * Excel's Workbook calls onto them. Sheets count from 1 at the interface and from 0 inside, and
 * checkSheet raises EExcelError for an index outside the workbook. Opening picks a reader from the
 * file's first bytes, and every save goes through XlsxWriter. activate keeps the selection in step
 * with the current sheet, so it runs after a file is read and after a sheet is added or deleted.
 */
#include "TExcelWorkbook.h"

#include "EExcelError.h"
#include "XlsReader.h"
#include "XlsxReader.h"
#include "XlsxWriter.h"

#include <QFile>
#include <QRegularExpression>

#include <utility>

namespace {

// Excel's own names for new sheets: the first "SheetN" not in use.
QString newSheetName(const Workbook &book)
{
    // Counts up from 1 until a name is free: with Sheet1 and Sheet3 present, it returns Sheet2.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Sheet%1").arg(n);
        if (book.GetSheetIndex(name) < 0)
            return name;
    }
}

} // namespace

TExcelWorkbook::TExcelWorkbook()
{
    // Sizes the model's sheet 0 to a single cell, A1.
    WorkbookSheet *s = m_book.sheetForWriting(0);
    s->setColumnCount(1);
    s->setRowCount(1);
}

TExcelWorkbook::TExcelWorkbook(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EExcelError(QStringLiteral("不能打开%1: %2").arg(fileName, file.errorString()));
    // Only eight bytes are read, which is enough for the longer of the two signatures below; the
    // readers are given the file name and read the file themselves.
    const QByteArray head = file.read(8);
    file.close();
    QString error;
    bool ok = false;
    // A head matching the first signature goes to XlsxReader and the second to XlsReader; any
    // other head fails with its own message.
    if (head.startsWith("PK\x03\x04"))
        ok = XlsxReader::read(fileName, m_book, &error);
    else if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        ok = XlsReader::read(fileName, m_book, &error);
    else
        error = QStringLiteral("不是Excel工作簿");
    if (!ok)
        throw EExcelError(QStringLiteral("不能打开%1: %2").arg(fileName, error));
    m_fileName = fileName;
    // The selection starts at the cursor cell the file stored for its current sheet.
    activate(m_book.GetCurSheet());
}

void TExcelWorkbook::checkSheet(int index) const
{
    if (index < 0 || index >= m_book.GetTotalSheets())
        throw EExcelError(QStringLiteral("没有第%1个工作表(工作簿共有%2个)").arg(index + 1).arg(m_book.GetTotalSheets()));
}

TExcelWorksheet TExcelWorkbook::Sheets(int n)
{
    // n counts from 1, so Sheets(1) is index 0.
    checkSheet(n - 1);
    return TExcelWorksheet(this, n - 1);
}

TExcelWorksheet TExcelWorkbook::WorkSheets(const QString &name)
{
    // Excel finds sheet names without regard to case.
    for (int i = 0; i < m_book.GetTotalSheets(); ++i)
        if (m_book.GetSheetLabel(i).compare(name, Qt::CaseInsensitive) == 0)
            return TExcelWorksheet(this, i);
    throw EExcelError(QStringLiteral("没有名为\"%1\"的工作表").arg(name));
}

TExcelWorksheet TExcelWorkbook::SheetsAdd()
{
    // InsertSheet gives the new sheet's index, or a negative value when the workbook is full. With
    // sheets A, B, C and B active (at = 1), the new sheet is appended at 3 and swapped down to 1,
    // giving A, new, B, C; index 1, now the new sheet, becomes active.
    const int at = m_book.GetCurSheet();
    const int added = m_book.InsertSheet(newSheetName(m_book), 1, 1);
    if (added < 0)
        throw EExcelError(QStringLiteral("一个工作簿最多%1个工作表").arg(Workbook::MaxSheets));
    // The model appends; move the new sheet forward to stand in front of the active one.
    for (int i = added; i > at; --i)
        std::swap(*m_book.sheetForWriting(i), *m_book.sheetForWriting(i - 1));
    activate(at);
    return TExcelWorksheet(this, at);
}

TExcelWorksheet TExcelWorkbook::ActiveSheet()
{
    return TExcelWorksheet(this, m_book.GetCurSheet());
}

void TExcelWorkbook::activate(int index)
{
    checkSheet(index);
    m_book.SetCurSheet(index);
    const WorkbookSheet *s = m_book.sheet(index);
    // The selection collapses to the sheet's cursor cell, in the order column, row, column, row.
    m_selection = {s->cursorCol, s->cursorRow, s->cursorCol, s->cursorRow};
}

void TExcelWorkbook::ensureInside(int index, int col, int row)
{
    WorkbookSheet *s = m_book.sheetForWriting(index);
    // Only grows the size: a cell inside the current size leaves it as it is.
    if (col > s->columnCount())
        s->setColumnCount(col);
    if (row > s->rowCount())
        s->setRowCount(row);
}

void TExcelWorkbook::NamesAdd(const QString &name, const QString &reference)
{
    // Excel's rule for names: a letter, "_" or "\" first, then letters, digits,
    // "_" and "."; and never a text that reads as a cell ("A1", "XFD1048576").
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}_\\\\][\\p{L}\\p{N}_.]*$"));
    // Refuses one to three letters followed by digits, such as "ABC12", and a lone R or C.
    static const QRegularExpression cellLike(QStringLiteral("^[A-Za-z]{1,3}[0-9]+$|^[RrCc]$"));
    if (name.isEmpty() || name.size() > 255 || !pattern.match(name).hasMatch() || cellLike.match(name).hasMatch())
        throw EExcelError(QStringLiteral("\"%1\"不是有效的名称").arg(name));
    if (reference.trimmed().isEmpty())
        throw EExcelError(QStringLiteral("名称\"%1\"没有引用任何单元格").arg(name));
    // The reference is stored with a leading '=' either way, so "Sheet1!$A$1" and "=Sheet1!$A$1"
    // store the same text.
    const QString ref = reference.startsWith(u'=') ? reference : u'=' + reference;
    QList<WorkbookName> &names = m_book.definedNamesForWriting();
    for (WorkbookName &n : names) {
        // Names match without regard to case, so adding "Items" after "ITEMS" replaces the
        // reference and keeps the first spelling.
        if (n.name.compare(name, Qt::CaseInsensitive) == 0) {
            n.reference = ref;
            return;
        }
    }
    names.append({name, ref});
}

void TExcelWorkbook::SaveAs(const QString &fileName)
{
    // The name changes only after the write succeeds; a failed save throws and leaves FullName as
    // it was.
    SaveCopyAs(fileName);
    m_fileName = fileName;
}

// Every workbook file the stand-in writes goes out here.
void TExcelWorkbook::SaveCopyAs(const QString &fileName) const
{
    QString error;
    if (!XlsxWriter::write(m_book, fileName, &error))
        throw EExcelError(error);
}
