/*
 * Reads and writes the values and formats of a rectangular area of one sheet of a TExcelWorkbook,
 * addressed by 1-based columns and rows. Value writes go through setBlock, which grows the sheet,
 * gives a cell without a style its column's style, and makes typed numbers numeric unless that
 * style is the text format "@". Format writes go through changeStyle, which derives each new style
 * from an old one once per distinct old style and stores it in the workbook's style table. Whole
 * columns and whole rows change only column formats and the cells already stored. Reads use the
 * style the top-left cell shows.
 */
#include "TExcelRange.h"

#include "EExcelError.h"
#include "TExcelValidation.h"
#include "TExcelWorkbook.h"
#include "WorkbookNumberFormat.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

constexpr int MaxCol = WorkbookSheet::MaxColumns;
constexpr int MaxRow = WorkbookSheet::MaxRows;
// Setting one value into more cells than a whole column holds is refused.
constexpr qint64 MaxValueCells = MaxRow;

bool isWholeColumns(const WorkbookRange &r)
{
    // Only rows 1..MaxRow exactly count as whole columns; an area that ends one row short is
    // treated as ordinary cells.
    return r.row1 == 1 && r.row2 == MaxRow;
}

bool isWholeRows(const WorkbookRange &r)
{
    return r.col1 == 1 && r.col2 == MaxCol;
}

// The style a cell shows: its own, or its column's while it has none.
int effectiveStyle(const WorkbookSheet &s, int col, int row)
{
    const WorkbookCell *c = s.cell(col, row);
    // Style 0 means "none", so a missing cell and a cell with style 0 both show their column's
    // style.
    return c && c->style ? c->style : s.columnStyles.styleOf(col);
}

// A text typed into a cell becomes a number when it is one and the number
// keeps every digit (Excel would cut more than 15 significant digits).
bool typedNumber(const QString &text, double &value)
{
    // Accepts an optional sign, digits with at most one ".", and an optional exponent, with no
    // spaces or other characters. Significant digits are counted from the first nonzero digit. For
    // example, "0012.50" has 4 and becomes 12.5, while "12345678901234567" has 17 and stays text.
    if (text.isEmpty() || text.size() > 40)
        return false;
    int i = 0, digits = 0, significant = 0;
    const int n = int(text.size());
    bool leading = true;
    if (text[i] == u'+' || text[i] == u'-') ++i;
    auto digitRun = [&] {
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            if (text[i] != u'0') leading = false;
            if (!leading) ++significant;
            ++digits;
            ++i;
        }
    };
    digitRun();
    if (i < n && text[i] == u'.') {
        ++i;
        digitRun();
    }
    // A lone sign or "." has no digit, so "-" and "." stay text, as do "1e" and "e5" below.
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        const int start = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') ++i;
        if (i == start)
            return false;
    }
    if (i != n || significant > 15)
        return false;
    bool ok = false;
    value = text.toDouble(&ok);
    // An exponent that overflows, such as "1e999", is refused here, and the text is stored as
    // text.
    return ok && std::isfinite(value);
}

int characterUnits(QStringView line)
{
    int units = 0;
    for (const QChar ch : line) {
        const char16_t u = ch.unicode();
        // East Asian wide characters and full-width forms take two places.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
            || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
            || (u >= 0xFFE0 && u <= 0xFFE6) || ch.isHighSurrogate();
        // A surrogate pair counts once, through its high half, which is taken as wide; "ab中" gives
        // 1+1+2 = 4.
        if (!ch.isLowSurrogate())
            units += wide ? 2 : 1;
    }
    return units;
}

} // namespace

TExcelRange::TExcelRange(TExcelWorkbook *book, int sheet, const WorkbookRange &area)
    : m_book(book), m_sheet(sheet), m_area(area)
{
}

QString TExcelRange::ColumnName(int n)
{
    // Columns use base 26 without a zero digit, which is why n-1 is taken. Tracing 28: d = 27 % 26
    // = 1 gives "B", n becomes 1, then d = 0 gives "A", so the result is "AB". Out-of-range
    // numbers give an empty name.
    if (n < 1 || n > MaxCol)
        return QString();
    QString out;
    while (n > 0) {
        const int d = (n - 1) % 26;
        out.prepend(QChar(u'A' + d));
        n = (n - 1) / 26;
    }
    return out;
}

bool TExcelRange::ParseCell(const QString &text, int &col, int &row)
{
    col = 0;
    row = 0;
    int i = 0;
    const int n = int(text.size());
    if (i < n && text[i] == u'$') ++i;
    const int letters = i;
    while (i < n && ((text[i] >= u'A' && text[i] <= u'Z') || (text[i] >= u'a' && text[i] <= u'z'))) {
        // Letters of either case build the column with A=1, so "ab" is 1*26+2 = 28. The check
        // after each letter stops a long run of letters before it can overflow.
        col = col * 26 + (text[i].toUpper().unicode() - u'A' + 1);
        if (col > MaxCol)
            return false;
        ++i;
    }
    if (i == letters)
        return false;
    if (i < n && text[i] == u'$') ++i;
    const int digits = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        row = row * 10 + (text[i].unicode() - u'0');
        if (row > MaxRow)
            return false;
        ++i;
    }
    // Digits must follow and reach the end, and row 0 is refused. So "A", "A0" and "A1x" fail,
    // while "$B$12" gives column 2, row 12. On failure col and row may hold partial values.
    return i == n && i > digits && row >= 1;
}

QString TExcelRange::Address() const
{
    const QString a = ColumnName(m_area.col1) + QString::number(m_area.row1);
    if (m_area.isSingleCell())
        return a;
    return a + u':' + ColumnName(m_area.col2) + QString::number(m_area.row2);
}

// ---- values --------------------------------------------------------------------

QString TExcelRange::Value() const
{
    m_book->checkSheet(m_sheet);
    const Workbook &book = m_book->book();
    const WorkbookSheet &s = *book.sheet(m_sheet);
    // Only the top-left cell is read, so a larger range reports its first value. A number is shown
    // through the format of the style that cell shows.
    const WorkbookCell *c = s.cell(m_area.col1, m_area.row1);
    if (!c)
        return QString();
    if (c->kind == WorkbookCell::Number)
        return WorkbookNumberFormat::valueText(c->number, book.styles().value(effectiveStyle(s, m_area.col1, m_area.row1)).numberFormat);
    return c->kind == WorkbookCell::Text ? c->text : QString();
}

void TExcelRange::SetValue(const QString &text)
{
    // Counted in 64 bits so that a large area cannot overflow int. One whole column passes the
    // limit, while two whole columns are refused.
    const qint64 cells = qint64(m_area.col2 - m_area.col1 + 1) * (m_area.row2 - m_area.row1 + 1);
    if (cells > MaxValueCells)
        throw EExcelError(QStringLiteral("单元格太多，不能填入同一个值: %1").arg(Address()));
    const QStringList line(m_area.col2 - m_area.col1 + 1, text);
    SetValues(QList<QStringList>(m_area.row2 - m_area.row1 + 1, line));
}

void TExcelRange::SetValues(const QList<QStringList> &rows)
{
    // Writing starts at the range's top-left and is as large as the data, not the range: a
    // one-cell range takes a 3×4 list. Rows shorter than the widest write only their own cells and
    // leave the rest of that row untouched.
    qsizetype widest = 0;
    for (const QStringList &r : rows)
        widest = std::max(widest, r.size());
    setBlock(rows.size(), widest,
             [&rows](qsizetype i) { return std::span<const QString>(rows[i].constData(), size_t(rows[i].size())); });
}

void TExcelRange::SetColumnValues(const QStringList &values)
{
    // Each value a row of one cell, without a list made for each.
    setBlock(values.size(), values.isEmpty() ? 0 : 1,
             [&values](qsizetype i) { return std::span<const QString>(values.constData() + i, 1); });
}

template <typename RowAt> void TExcelRange::setBlock(qsizetype Rows, qsizetype Widest, RowAt &&rowAt)
{
    m_book->checkSheet(m_sheet);
    // Empty input writes nothing and does not grow the sheet.
    if (Rows == 0 || Widest == 0)
        return;
    // The last row and column are computed in 64 bits, so a huge count cannot wrap past the sheet
    // limits check.
    const qint64 lastRow = qint64(m_area.row1) + Rows - 1;
    const qint64 lastCol = qint64(m_area.col1) + Widest - 1;
    if (lastRow > MaxRow || lastCol > MaxCol)
        throw EExcelError(QStringLiteral("从%1起填入的数据超出了工作表的范围").arg(Address()));
    m_book->ensureInside(m_sheet, int(lastCol), int(lastRow));
    Workbook &book = m_book->book();
    WorkbookSheet &s = *book.sheetForWriting(m_sheet);
    s.reserveRows(int(lastRow));
    const QList<WorkbookStyle> &styles = book.styles();
    // Whether a style is the text format "@"; the last answer is kept, as
    // neighbouring cells mostly share one.
    int lastStyle = -1;
    bool lastIsText = false;
    auto isText = [&](int style) {
        if (style != lastStyle) {
            lastStyle = style;
            lastIsText = style >= 0 && style < styles.size() && styles[style].numberFormat == QLatin1String("@");
        }
        return lastIsText;
    };
    for (qsizetype i = 0; i < Rows; ++i) {
        const std::span<const QString> values = rowAt(i);
        const int row = m_area.row1 + int(i);
        if (values.empty())
            continue;
        s.cellRef(m_area.col1 + int(values.size()) - 1, row);   // sizes the row once
        for (size_t j = 0; j < values.size(); ++j) {
            const int col = m_area.col1 + int(j);
            WorkbookCell &cell = s.cellRef(col, row);
            if (!cell.style)
                cell.style = quint16(s.columnStyles.styleOf(col));
            const QString &text = values[j];
            double number = 0;
            // Under the text format "@", "007" stays the text "007"; elsewhere it becomes the
            // number 7.
            if (!isText(cell.style) && typedNumber(text, number)) {
                cell.kind = WorkbookCell::Number;
                cell.number = number;
                cell.text.clear();
            } else {
                // Empty text makes the cell Empty but leaves its style in place.
                cell.kind = text.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text;
                cell.text = text;
                cell.number = 0;
            }
        }
    }
}

// ---- formats -------------------------------------------------------------------

// change(WorkbookStyle &) is applied to the style of every cell of area: for
// whole columns to the columns' own formats and the cells they hold, for
// whole rows to the cells they hold, otherwise to every cell (made when
// missing). Each distinct old style is changed once.
template <typename F> void TExcelRange::changeStyle(const WorkbookRange &area, F &&change)
{
    m_book->checkSheet(m_sheet);
    // An inverted area changes nothing. This is why the inside borders of a one-column or one-row
    // range, whose areas come out inverted, are no-ops.
    if (area.col1 > area.col2 || area.row1 > area.row2)
        return;
    Workbook &book = m_book->book();
    QHash<int, int> mapped;
    // Memoised per old style, so a hundred cells that share style 5 add one new style, not a
    // hundred. A negative index from styleIndex is raised as an error, and cells changed before
    // that keep their new styles.
    auto newStyle = [&](int old) {
        const auto it = mapped.constFind(old);
        if (it != mapped.constEnd())
            return it.value();
        WorkbookStyle style = book.styles().value(old);
        change(style);
        const int index = book.styleIndex(style);
        if (index < 0)
            throw EExcelError(QStringLiteral("不同的单元格格式太多"));
        mapped.insert(old, index);
        return index;
    };
    WorkbookSheet &s = *book.sheetForWriting(m_sheet);
    const bool columns = isWholeColumns(area), wholeRows = isWholeRows(area);
    if (columns || wholeRows) {
        if (columns)
            for (const WorkbookColumnStyles::Run &seg : s.columnStyles.segments(area.col1, area.col2))
                s.columnStyles.set(seg.first, seg.last, newStyle(seg.style));
        // The cells already there, own style or their column's before the change.
        const int lastRow = std::min(area.row2, s.storedRowCount());
        for (int r = area.row1; r <= lastRow; ++r) {
            const int lastCol = std::min<int>(area.col2, int(s.storedRow(r).size()));
            for (int c = area.col1; c <= lastCol; ++c) {
                WorkbookCell &cell = s.cellRef(c, r);
                // For whole columns, a cell without its own style has old = -1, because its column
                // was already restyled above. A non-empty such cell then has the column's new
                // style written as its own, while an empty one stays at 0 and follows the column.
                // For whole rows, the column's unchanged style is mapped instead.
                const int old = cell.style ? cell.style : (columns ? -1 : s.columnStyles.styleOf(c));
                if (old >= 0)
                    cell.style = quint16(newStyle(old));
                else if (cell.kind != WorkbookCell::Empty)
                    cell.style = quint16(s.columnStyles.styleOf(c));   // already changed above
            }
        }
        return;
    }
    // An ordinary area creates every cell, empty ones too, so a format set on blank cells is kept.
    m_book->ensureInside(m_sheet, area.col2, area.row2);
    s.reserveRows(area.row2);
    for (int r = area.row1; r <= area.row2; ++r) {
        s.cellRef(area.col2, r);
        for (int c = area.col1; c <= area.col2; ++c) {
            WorkbookCell &cell = s.cellRef(c, r);
            cell.style = quint16(newStyle(cell.style ? cell.style : s.columnStyles.styleOf(c)));
        }
    }
}

namespace {
const WorkbookStyle &shownStyle(TExcelWorkbook *book, int sheet, const WorkbookRange &area)
{
    book->checkSheet(sheet);
    const Workbook &b = book->book();
    // Reads the top-left cell's shown style. An index past the table is clamped to the last style
    // in it.
    return b.styles()[std::clamp(effectiveStyle(*b.sheet(sheet), area.col1, area.row1), 0, int(b.styles().size() - 1))];
}
} // namespace

QString TExcelRange::FontName() const
{
    return shownStyle(m_book, m_sheet, m_area).fontName;
}

void TExcelRange::SetFontName(const QString &name)
{
    changeStyle(m_area, [&name](WorkbookStyle &s) { s.fontName = name; });
}

double TExcelRange::FontSize() const
{
    const double size = shownStyle(m_book, m_sheet, m_area).fontSize;
    // A size of 0 means unset and reads as 11.
    return size > 0 ? size : 11;
}

void TExcelRange::SetFontSize(double points)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(points >= 1 && points <= 409))
        throw EExcelError(QStringLiteral("字号%1超出范围").arg(points));
    changeStyle(m_area, [points](WorkbookStyle &s) { s.fontSize = points; });
}

bool TExcelRange::FontBold() const
{
    return shownStyle(m_book, m_sheet, m_area).fontFlags & WorkbookStyle::FontBold;
}

void TExcelRange::SetFontBold(bool bold)
{
    changeStyle(m_area, [bold](WorkbookStyle &s) {
        s.fontFlags = bold ? s.fontFlags | WorkbookStyle::FontBold : s.fontFlags & ~WorkbookStyle::FontBold;
    });
}

int TExcelRange::HorizontalAlignment() const
{
    const int a = shownStyle(m_book, m_sheet, m_area).alignment;
    // Centre is tested first, so a style with several horizontal flags reports centre; a style
    // with none reports 1.
    if (a & WorkbookStyle::AlignHCenter) return -4108;
    if (a & WorkbookStyle::AlignLeft) return -4131;
    if (a & WorkbookStyle::AlignRight) return -4152;
    return 1;
}

void TExcelRange::SetHorizontalAlignment(int alignment)
{
    int flag = 0;
    switch (alignment) {
    case -4108: flag = WorkbookStyle::AlignHCenter; break;
    case -4131: flag = WorkbookStyle::AlignLeft; break;
    case -4152: flag = WorkbookStyle::AlignRight; break;
    case 1: flag = 0; break;
    default: throw EExcelError(QStringLiteral("不支持水平对齐方式%1").arg(alignment));
    }
    changeStyle(m_area, [flag](WorkbookStyle &s) {
        // Only the three horizontal flags are cleared, so other alignment bits survive.
        s.alignment = (s.alignment & ~(WorkbookStyle::AlignLeft | WorkbookStyle::AlignRight | WorkbookStyle::AlignHCenter)) | flag;
    });
}

QString TExcelRange::NumberFormatLocal() const
{
    const QString f = shownStyle(m_book, m_sheet, m_area).numberFormat;
    // An empty code is reported under the local name of the general format.
    return f.isEmpty() ? QStringLiteral("G/通用格式") : f;
}

void TExcelRange::SetNumberFormatLocal(const QString &format)
{
    // The general format under its local name and its own are both "no format".
    const bool general = format.isEmpty() || format == QStringLiteral("G/通用格式")
        || format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
    const QString code = general ? QString() : format;
    changeStyle(m_area, [&code](WorkbookStyle &s) { s.numberFormat = code; });
}

void TExcelRange::SetBorderWeight(int edge, int weight)
{
    int style = 0;
    switch (weight) {
    case 1: style = 1; break;       // hairline
    case 2: style = 2; break;       // thin
    case -4138: style = 3; break;   // medium
    case 4: style = 4; break;       // thick
    default: throw EExcelError(QStringLiteral("不支持边框粗细%1").arg(weight));
    }
    // Each edge changes only the cells along it: 7 the first column, 8 the first row, 9 the last
    // row, 10 the last column. For a whole-column range, the top and bottom edges are ordinary
    // one-row areas and create those cells.
    const WorkbookRange a = m_area;
    auto side = [style](int which) { return [style, which](WorkbookStyle &s) { s.border[which] = style; }; };
    switch (edge) {
    case 7: changeStyle({a.col1, a.row1, a.col1, a.row2}, side(WorkbookStyle::Left)); break;
    case 8: changeStyle({a.col1, a.row1, a.col2, a.row1}, side(WorkbookStyle::Top)); break;
    case 9: changeStyle({a.col1, a.row2, a.col2, a.row2}, side(WorkbookStyle::Bottom)); break;
    case 10: changeStyle({a.col2, a.row1, a.col2, a.row2}, side(WorkbookStyle::Right)); break;
    case 11:   // inside vertical: the line between two columns belongs to both cells
        changeStyle({a.col1, a.row1, a.col2 - 1, a.row2}, side(WorkbookStyle::Right));
        changeStyle({a.col1 + 1, a.row1, a.col2, a.row2}, side(WorkbookStyle::Left));
        break;
    case 12:
        // Inside horizontal lines set the bottom of every row but the last and the top of every
        // row but the first. In a one-row range both areas are inverted, so nothing changes.
        changeStyle({a.col1, a.row1, a.col2, a.row2 - 1}, side(WorkbookStyle::Bottom));
        changeStyle({a.col1, a.row1 + 1, a.col2, a.row2}, side(WorkbookStyle::Top));
        break;
    default: throw EExcelError(QStringLiteral("不支持边框位置%1").arg(edge));
    }
}

// ---- selection, merges, widths ---------------------------------------------------

void TExcelRange::Select()
{
    m_book->checkSheet(m_sheet);
    // Only a range on the current sheet can be selected. The cursor then moves to the range's
    // top-left cell.
    if (m_book->book().GetCurSheet() != m_sheet)
        throw EExcelError(QStringLiteral("不能选择%1: 它所在的工作表不是当前工作表").arg(Address()));
    m_book->setSelection(m_area);
    WorkbookSheet &s = *m_book->book().sheetForWriting(m_sheet);
    s.cursorCol = m_area.col1;
    s.cursorRow = m_area.row1;
}

void TExcelRange::Merge(bool across)
{
    m_book->checkSheet(m_sheet);
    if (across)
        throw EExcelError(QStringLiteral("不支持按行分别合并"));
    if (isWholeColumns(m_area) || isWholeRows(m_area))
        throw EExcelError(QStringLiteral("不能合并整行或整列: %1").arg(Address()));
    // A single cell adds no merge, and this is no error.
    if (m_area.isSingleCell())
        return;
    m_book->ensureInside(m_sheet, m_area.col2, m_area.row2);
    m_book->book().sheetForWriting(m_sheet)->addMerge(m_area);
}

TExcelRange TExcelRange::EntireColumn() const
{
    // Spans rows 1..MaxRow, so format calls on the result take the whole-column path in
    // changeStyle.
    return TExcelRange(m_book, m_sheet, {m_area.col1, 1, m_area.col2, MaxRow});
}

TExcelRange TExcelRange::EntireRow() const
{
    return TExcelRange(m_book, m_sheet, {1, m_area.row1, MaxCol, m_area.row2});
}

void TExcelRange::AutoFit()
{
    m_book->checkSheet(m_sheet);
    Workbook &book = m_book->book();
    WorkbookSheet &s = *book.sheetForWriting(m_sheet);
    // Only columns and rows the sheet already stores are measured. Columns past the last stored
    // one are left alone, and nothing happens if the range starts beyond them.
    const int lastCol = std::min(m_area.col2, s.columnCount());
    const int lastRow = std::min(m_area.row2, s.storedRowCount());
    if (m_area.col1 > lastCol)
        return;
    QList<double> widest(lastCol - m_area.col1 + 1, 0.0);
    const WorkbookStyle plain;
    for (int r = m_area.row1; r <= lastRow; ++r) {
        const auto &row = s.storedRow(r);
        const int end = std::min<int>(lastCol, int(row.size()));
        for (int c = m_area.col1; c <= end; ++c) {
            const WorkbookCell &cell = row[size_t(c - 1)];
            if (cell.kind == WorkbookCell::Empty)
                continue;
            if (const WorkbookRange *m = s.mergeAt(c, r); m && !m->isSingleCell())
                continue;   // Excel leaves merged cells out of fitting
            // A style index past the table is measured with a default style.
            const WorkbookStyle &style = cell.style < book.styles().size() ? book.styles()[cell.style] : plain;
            const QString shown = cell.kind == WorkbookCell::Number ? WorkbookNumberFormat::display(cell.number, style.numberFormat)
                                                                    : QString();
            const QStringView text = cell.kind == WorkbookCell::Number ? QStringView(shown) : QStringView(cell.text);
            int units = 0;
            // In a cell with line breaks, the longest line decides its width.
            for (const auto line : text.tokenize(u'\n'))
                units = std::max(units, characterUnits(line));
            // For example, a 14-point bold font scales by 14/11*1.1 = 1.4, so 10 units of text
            // count as 14.
            const double scale = (style.fontSize > 0 ? style.fontSize : 11.0) / 11.0
                * (style.fontFlags & WorkbookStyle::FontBold ? 1.1 : 1.0);
            widest[c - m_area.col1] = std::max(widest[c - m_area.col1], units * scale);
        }
    }
    for (int c = m_area.col1; c <= lastCol; ++c) {
        const double units = widest[c - m_area.col1];
        // A column with no filled, unmerged cell in the range loses any width it had. Otherwise 14
        // units give ceil(14*7)+5 = 103, and no width exceeds 1790.
        if (units <= 0)
            s.columnWidths.remove(c);
        else
            s.columnWidths.insert(c, std::min(1790, int(std::ceil(units * 7.0)) + 5));
    }
}

TExcelValidation TExcelRange::Validation() const
{
    return TExcelValidation(m_book, m_sheet, m_area);
}
