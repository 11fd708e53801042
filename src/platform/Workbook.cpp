/*
 * Holds a workbook in memory: sheets of cells, a table of styles with a lookup from style to
 * index, a colour palette, images and names. Setters check their indices and ranges, change the
 * data and then notify an observer. Cells refer to styles, colours and images by index, so styles
 * go through styleIndex and colours through colorIndexOf, each of which reuses an equal entry or
 * appends one. Every loader fills a temporary Workbook and moves it in with takeContents only on
 * success. A process-wide clipboard carries ranges between workbooks.
 */
#include "Workbook.h"

#include "CheckedSaveFile.h"
#include "WorkbookCodec.h"
#include "WorkbookNumberFormat.h"
#include "WorkbookPrinter.h"
#include "XlsReader.h"
#include "XlsxReader.h"
#include "XlsxWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <memory>

namespace {

// Sixteen colours that each fresh workbook starts with. The list is built on first use and
// returned by reference.
const QList<QRgb> &defaultPalette()
{
    static const QList<QRgb> colors = {
        qRgb(0, 0, 0),       qRgb(255, 255, 255), qRgb(255, 0, 0),     qRgb(0, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 255, 0),   qRgb(255, 0, 255),   qRgb(0, 255, 255),
        qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(0, 0, 128),     qRgb(128, 128, 0),
        qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(128, 128, 128),
    };
    return colors;
}

// The range last copied, shared by every workbook of the process (the chart
// picker copies from one workbook and pastes into another). It keeps the
// copied workbook's sheets as they were, shared with it (the sheet list is
// implicitly shared): copying costs nothing, the paste copies the cells once,
// and the copied workbook's next write gives it cells of its own while the
// clipboard still holds them.
struct Clipboard
{
    // Set by CopyRange and reset by ReleaseClipboard. Paste refuses to run while this is false.
    bool valid = false;
    // Size of the copied range after it was clamped to the sheet.
    int cols = 0, rows = 0;
    int col1 = 0, row1 = 0;            // the copied corner in the sheet
    QList<WorkbookSheet> sheets;
    // Index into sheets of the sheet the range came from.
    int sheet = 0;
    // The source workbook's tables. Paste uses them to translate the style, colour and image
    // indices of the copied cells into the target's own tables.
    QList<WorkbookStyle> styles;
    QList<QRgb> palette;
    QList<WorkbookImage> images;
    QList<WorkbookRange> merges;       // relative to the copied corner (1-based)
};

Clipboard &clipboard()
{
    // A function-local static: built on first use and shared by every workbook of the process.
    static Clipboard clip;
    return clip;
}

// Swaps reversed corners and clamps the range to the sheet, then reports whether anything is left.
// Example: (5,0)-(2,100) on a sheet of 3 columns and 50 rows becomes (2,1)-(3,50) and returns
// true.
bool normaliseRange(int &c1, int &r1, int &c2, int &r2, const WorkbookSheet &s)
{
    if (c1 > c2) std::swap(c1, c2);
    if (r1 > r2) std::swap(r1, r2);
    c1 = std::max(c1, 1);
    r1 = std::max(r1, 1);
    c2 = std::min(c2, s.columnCount());
    r2 = std::min(r2, s.rowCount());
    return c1 <= c2 && r1 <= r2;
}

} // namespace

Workbook::Workbook()
{
    // Starts as one default sheet, one default style and the default palette.
    resetToDefault();
}

// Takes only the listed contents and the read-only flag from other. Every other member keeps its
// own default initialisation.
Workbook::Workbook(const Workbook &other)
    : m_sheets(other.m_sheets), m_styles(other.m_styles), m_styleLookup(other.m_styleLookup),
      m_palette(other.m_palette), m_images(other.m_images), m_names(other.m_names), m_currentSheet(other.m_currentSheet),
      m_readOnly(other.m_readOnly)
{
}

// Assigns the same members as the copy constructor and keeps this object's observer, which is told
// of the change through a reset.
Workbook &Workbook::operator=(const Workbook &other)
{
    if (this != &other) {
        m_sheets = other.m_sheets;
        m_styles = other.m_styles;
        m_styleLookup = other.m_styleLookup;
        m_palette = other.m_palette;
        m_images = other.m_images;
        m_names = other.m_names;
        m_currentSheet = other.m_currentSheet;
        m_readOnly = other.m_readOnly;
        notifyReset();
    }
    return *this;
}

Workbook::~Workbook() = default;

// Style 0 is the default style. It is entered in the lookup so that styleIndex finds it rather
// than appending a copy.
void Workbook::resetToDefault()
{
    m_sheets = {WorkbookSheet(QStringLiteral("Sheet1"), DefaultColumns, DefaultRows)};
    m_styles = {WorkbookStyle()};
    m_styleLookup.clear();
    m_styleLookup.insert(WorkbookStyle(), 0);
    m_palette = defaultPalette();
    m_images.clear();
    m_names.clear();
    m_currentSheet = 0;
    notifyReset();
}

// Moves the contents in and resets other to a default workbook, so the moved-from object stays
// usable. This object's m_readOnly is left as it was.
void Workbook::takeContents(Workbook &&other)
{
    m_sheets = std::move(other.m_sheets);
    m_styles = std::move(other.m_styles);
    m_styleLookup = std::move(other.m_styleLookup);
    m_palette = std::move(other.m_palette);
    m_images = std::move(other.m_images);
    m_names = std::move(other.m_names);
    m_currentSheet = other.m_currentSheet;
    other.resetToDefault();
    notifyReset();
}

// ---- notifications ----------------------------------------------------------

void Workbook::beginUpdate()
{
    // Updates nest. Only the outermost endUpdate reports.
    ++m_updateDepth;
}

void Workbook::endUpdate()
{
    // One workbookReset stands for every notice held back since the outermost beginUpdate. Nothing
    // is sent when nothing changed, and calls without a matching beginUpdate are ignored.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_updateDirty) {
        m_updateDirty = false;
        if (m_observer)
            m_observer->workbookReset();
    }
}

// Inside an update the notice only marks the workbook dirty, and endUpdate later turns that into a
// reset. notifyLayout and notifyReset follow the same pattern.
void Workbook::notifyCells(int sheet, const WorkbookRange &r)
{
    if (!m_observer)
        return;
    if (m_updateDepth > 0)
        m_updateDirty = true;
    else
        m_observer->cellsChanged(sheet, r);
}

void Workbook::notifyLayout(int sheet)
{
    if (!m_observer)
        return;
    if (m_updateDepth > 0)
        m_updateDirty = true;
    else
        m_observer->sheetLayoutChanged(sheet);
}

void Workbook::notifyReset()
{
    if (!m_observer)
        return;
    if (m_updateDepth > 0)
        m_updateDirty = true;
    else
        m_observer->workbookReset();
}

// ---- access -------------------------------------------------------------------

const WorkbookSheet *Workbook::sheet(int index) const
{
    return index >= 0 && index < m_sheets.size() ? &m_sheets[index] : nullptr;
}

WorkbookSheet *Workbook::sheetForWriting(int index)
{
    // The same bounds check as sheet(). The setters write through this pointer.
    return index >= 0 && index < m_sheets.size() ? &m_sheets[index] : nullptr;
}

const WorkbookCell *Workbook::cellAt(int col, int row, int sheetIndex) const
{
    const WorkbookSheet *s = sheet(sheetIndex);
    return s ? s->cell(col, row) : nullptr;
}

const WorkbookStyle &Workbook::styleAt(int col, int row, int sheetIndex) const
{
    const WorkbookCell *c = cellAt(col, row, sheetIndex);
    // A cell with no stored entry, or with a style index beyond the table, uses style 0.
    return c && c->style < m_styles.size() ? m_styles[c->style] : m_styles[0];
}

// Equal styles share one index through m_styleLookup. Appends stop once the table holds more than
// 0xFFFF entries, which keeps every index within the quint16 that cells store. Callers get -1 in
// that case.
int Workbook::styleIndex(const WorkbookStyle &style)
{
    const auto it = m_styleLookup.constFind(style);
    if (it != m_styleLookup.constEnd())
        return it.value();
    if (m_styles.size() > 0xFFFF)
        return -1;
    m_styles.append(style);
    m_styleLookup.insert(style, int(m_styles.size() - 1));
    return int(m_styles.size() - 1);
}

int Workbook::colorIndexOf(QRgb rgb, bool add)
{
    // Forces full opacity so a colour given without alpha matches the palette entries made by
    // qRgb. Example: 0x00FF0000 becomes 0xFFFF0000, the default palette's red.
    rgb |= 0xFF000000u;
    const int i = int(m_palette.indexOf(rgb));
    if (i >= 0 || !add)
        return i;
    m_palette.append(rgb);
    return int(m_palette.size() - 1);
}

int Workbook::addImageData(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // The reader only checks that the bytes decode as a picture of non-empty size. The raw bytes
    // are stored, not a decoded image.
    if (data.isEmpty() || !reader.canRead() || reader.size().isEmpty()) {
        setError(QStringLiteral("not a picture"));
        return -1;
    }
    m_images.append(WorkbookImage{data});
    return int(m_images.size() - 1);
}

int Workbook::cursorCol() const
{
    const WorkbookSheet *s = sheet(m_currentSheet);
    // Reads the cursor of the current sheet, or returns 1 when the current index names no sheet.
    return s ? s->cursorCol : 1;
}

int Workbook::cursorRow() const
{
    const WorkbookSheet *s = sheet(m_currentSheet);
    return s ? s->cursorRow : 1;
}

// ---- counts -------------------------------------------------------------------

bool Workbook::SetCols(int n, int sheetIndex)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    // Rejects a sheet index out of range and counts outside 0 to MaxColumns. A layout notice
    // follows the change.
    if (!s || n < 0 || n > WorkbookSheet::MaxColumns)
        return false;
    s->setColumnCount(n);
    notifyLayout(sheetIndex);
    return true;
}

int Workbook::GetCols(int sheetIndex) const
{
    const WorkbookSheet *s = sheet(sheetIndex);
    return s ? s->columnCount() : 0;
}

bool Workbook::SetRows(int n, int sheetIndex)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    // Same checks as SetCols, against MaxRows.
    if (!s || n < 0 || n > WorkbookSheet::MaxRows)
        return false;
    s->setRowCount(n);
    notifyLayout(sheetIndex);
    return true;
}

int Workbook::GetRows(int sheetIndex) const
{
    const WorkbookSheet *s = sheet(sheetIndex);
    return s ? s->rowCount() : 0;
}

// ---- contents -----------------------------------------------------------------

QString Workbook::GetCellString(int col, int row, int sheetIndex) const
{
    const WorkbookCell *c = cellAt(col, row, sheetIndex);
    if (!c)
        return QString();
    // Text cells return their text and number cells their value formatted with the cell's number
    // format. Other kinds give an empty string.
    switch (c->kind) {
    case WorkbookCell::Text:
        return c->text;
    case WorkbookCell::Number:
        return WorkbookNumberFormat::display(c->number, styleAt(col, row, sheetIndex).numberFormat);
    default:
        return QString();
    }
}

bool Workbook::SetCellString(int col, int row, int sheetIndex, const QString &text)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s || !s->inside(col, row))
        return false;
    WorkbookCell &c = s->cellRef(col, row);
    c.text = text;
    c.number = 0;
    // Empty text makes the cell empty rather than an empty text. The number is zeroed so no
    // earlier value survives.
    c.kind = text.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text;
    notifyCells(sheetIndex, {col, row, col, row});
    return true;
}

bool Workbook::SetCellDouble(int col, int row, int sheetIndex, double value)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s || !s->inside(col, row))
        return false;
    WorkbookCell &c = s->cellRef(col, row);
    c.text.clear();
    c.number = value;
    c.kind = WorkbookCell::Number;
    notifyCells(sheetIndex, {col, row, col, row});
    return true;
}

// Writes rows of texts from (col,row), cutting rows and columns at the sheet's edges. Returns the
// number of cells written. One notice covers the block up to the widest column actually written.
qsizetype Workbook::SetCellStrings(int col, int row, int sheetIndex, const QList<QStringList> &rows)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    // Only the top-left corner is checked here. Rows and columns past the sheet are dropped below.
    if (!s || col < 1 || row < 1)
        return 0;
    qsizetype written = 0;
    int maxCol = col;
    // Example: five rows written from row 48 of a 50-row sheet give lastRow 50, so only three of
    // them are written.
    const int lastRow = std::min<qsizetype>(s->rowCount(), row + rows.size() - 1);
    qsizetype widest = 0;
    // widest is the longest of the kept rows. It only sizes the reserved storage.
    for (int r = row; r <= lastRow; ++r)
        widest = std::max(widest, rows[r - row].size());
    // The block's cells go into one piece of storage.
    if (widest > 0 && col <= s->columnCount())
        s->reserveBlock(row, lastRow, int(std::min<qsizetype>(s->columnCount(), col + widest - 1)));
    for (int r = row; r <= lastRow; ++r) {
        const QStringList &values = rows[r - row];
        const int lastCol = std::min<qsizetype>(s->columnCount(), col + values.size() - 1);
        if (lastCol < col)
            continue;
        // Cells the row does not hold yet are made from their texts in place rather
        // than made empty and then given them.
        const size_t first = size_t(col - 1), end = size_t(lastCol);
        const size_t held = s->storedRow(r).size();
        const QString *value = values.constData();
        // The callback's c is a 1-based column. Columns below col that the row lacks become empty
        // cells, and those from col on are built from value[c - col].
        std::span<WorkbookCell> cells = s->rowForWriting(r, lastCol, [&](int c) {
            if (c < col)
                return WorkbookCell();
            const QString &text = value[c - col];
            return WorkbookCell{text, 0.0, -1, 0, quint8(text.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text), 0};
        });
        // Cells the row already held are overwritten here, because the callback builds only the
        // cells the row lacked. In the example, if the row held 4 cells, entries 2 and 3 are set
        // here and entries 4 and 5 were built by the callback.
        for (size_t c = first; c < std::min(held, end); ++c) {
            WorkbookCell &cell = cells[c];
            cell.text = value[c - first];
            cell.number = 0;
            cell.kind = cell.text.isEmpty() ? WorkbookCell::Empty : WorkbookCell::Text;
        }
        // Counts every column of the row's range, whether the cell was built or overwritten.
        written += qsizetype(end - first);
        maxCol = std::max(maxCol, lastCol);
    }
    if (written > 0)
        notifyCells(sheetIndex, {col, row, maxCol, lastRow});
    return written;
}

int Workbook::AddImage(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(file.errorString());
        return -1;
    }
    return addImageData(file.readAll());
}

bool Workbook::SetCellImage(int col, int row, int sheetIndex, int image, int mode, int, int)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    // image -1 takes the picture off the cell. Any other value must index m_images, and mode must
    // lie in 0 to 2.
    if (!s || !s->inside(col, row) || image < -1 || image >= m_images.size() || mode < 0 || mode > 2)
        return false;
    WorkbookCell &c = s->cellRef(col, row);
    c.image = image;
    c.imageMode = quint8(mode);
    notifyCells(sheetIndex, {col, row, col, row});
    return true;
}

// ---- formats ------------------------------------------------------------------

template <typename F> bool Workbook::changeStyle(int col, int row, int sheetIndex, F &&change)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s || !s->inside(col, row))
        return false;
    WorkbookCell &c = s->cellRef(col, row);
    // QList::value gives a default style for an index outside the table. The change is applied to
    // a copy, and the cell then takes the index of the resulting style, reusing an equal one.
    WorkbookStyle style = m_styles.value(c.style);
    change(style);
    const int index = styleIndex(style);
    // When the style table is full the cell keeps its old style and the call fails.
    if (index < 0)
        return false;
    c.style = quint16(index);
    notifyCells(sheetIndex, {col, row, col, row});
    return true;
}

bool Workbook::SetCellAlign(int col, int row, int sheetIndex, int flags)
{
    return changeStyle(col, row, sheetIndex, [flags](WorkbookStyle &s) { s.alignment = flags & 63; });
}

bool Workbook::SetCellFontStyle(int col, int row, int sheetIndex, int flags)
{
    return changeStyle(col, row, sheetIndex, [flags](WorkbookStyle &s) { s.fontFlags = flags & 14; });
}

bool Workbook::SetCellFontSize(int col, int row, int sheetIndex, double points)
{
    // The negated test also rejects NaN, because NaN fails both comparisons.
    if (!(points >= 0 && points <= 409))
        return false;
    return changeStyle(col, row, sheetIndex, [points](WorkbookStyle &s) { s.fontSize = points; });
}

bool Workbook::SetCellBackColor(int col, int row, int sheetIndex, int colorIndex)
{
    // -1 is accepted as well as any palette index.
    if (colorIndex < -1 || colorIndex >= m_palette.size())
        return false;
    return changeStyle(col, row, sheetIndex, [colorIndex](WorkbookStyle &s) { s.backColor = colorIndex; });
}

bool Workbook::SetCellStyle(int col, int row, int sheetIndex, const WorkbookStyle &style)
{
    return changeStyle(col, row, sheetIndex, [&style](WorkbookStyle &s) { s = style; });
}

bool Workbook::SetColFormat(int kind, int value, int sheetIndex, int col)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s || col < 1 || col > s->columnCount())
        return false;
    // The format is stored whatever its kind. Kind 1 with a non-negative value also sets the
    // column's width to that value.
    s->columnFormats.insert(col, {kind, value});
    if (kind == 1 && value >= 0)
        s->columnWidths.insert(col, value);
    notifyLayout(sheetIndex);
    return true;
}

bool Workbook::SetColumnWidth(int sheetIndex, int col, int pixels)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s || col < 1 || col > s->columnCount() || pixels < 0)
        return false;
    s->columnWidths.insert(col, pixels);
    notifyLayout(sheetIndex);
    return true;
}

bool Workbook::SetShowGridLines(int sheetIndex, bool show)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s)
        return false;
    s->showGridLines = show;
    notifyLayout(sheetIndex);
    return true;
}

int Workbook::FindColorIndex(quint32 bgr, int add)
{
    // The argument holds red in its lowest byte and blue in the third byte, so 0x0000FF becomes
    // qRgb(255, 0, 0).
    const QRgb rgb = qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    return colorIndexOf(rgb, add != 0);
}

bool Workbook::DrawGridLine(int col1, int row1, int col2, int row2, int kind, int style, int color)
{
    // Works on the current sheet. Side bits are 1 left, 2 top, 4 right and 8 bottom, which match
    // border index 0 to 3 through 1 << side.
    const int sheetIndex = m_currentSheet;
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s || kind < 0 || kind > 6 || style < 0 || style > 5 || color < -1 || color >= m_palette.size())
        return false;
    if (!normaliseRange(col1, row1, col2, row2, *s))
        return false;
    QHash<quint32, quint16> memo;   // (old style, sides) → new style, so long ranges cost one lookup per cell
    for (int r = row1; r <= row2; ++r) {
        for (int c = col1; c <= col2; ++c) {
            int sides = 0;
            const bool left = c == col1, right = c == col2, top = r == row1, bottom = r == row2;
            // Kind 0 gives each cell all four sides, kind 1 draws the outline of the range, kind 2
            // its inner lines, and kinds 3 to 6 only the left, top, bottom or right edge. Example:
            // a 2×2 range with kind 1 gives the top-left cell sides 3 (left and top) and the
            // bottom-right cell 12.
            switch (kind) {
            case 0: sides = 15; break;
            case 1: sides = (left ? 1 : 0) | (top ? 2 : 0) | (right ? 4 : 0) | (bottom ? 8 : 0); break;
            case 2: sides = (left ? 0 : 1) | (top ? 0 : 2) | (right ? 0 : 4) | (bottom ? 0 : 8); break;
            case 3: sides = left ? 1 : 0; break;
            case 4: sides = top ? 2 : 0; break;
            case 5: sides = bottom ? 8 : 0; break;
            case 6: sides = right ? 4 : 0; break;
            }
            if (!sides)
                continue;
            WorkbookCell &cell = s->cellRef(c, r);
            // A style index fits in 16 bits and sides in 4, so each pair of style and sides gets
            // its own key.
            const quint32 key = (quint32(cell.style) << 4) | quint32(sides);
            auto it = memo.constFind(key);
            if (it == memo.constEnd()) {
                WorkbookStyle st = m_styles.value(cell.style);
                for (int side = 0; side < 4; ++side) {
                    if (sides & (1 << side)) {
                        st.border[side] = style;
                        // Line style 0 clears the side, so its colour goes back to -1 as well.
                        st.borderColor[side] = style ? color : -1;
                    }
                }
                const int index = styleIndex(st);
                // A full style table ends the call with false. Cells already restyled keep their
                // new style.
                if (index < 0)
                    return false;
                it = memo.insert(key, quint16(index));
            }
            cell.style = it.value();
        }
    }
    notifyCells(sheetIndex, {col1, row1, col2, row2});
    return true;
}

bool Workbook::ClearArea(int col1, int row1, int col2, int row2, int sheetIndex, int what)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s)
        return false;
    // what is a set of bits: 1 clears contents and pictures, 2 clears formats but keeps borders, 4
    // clears borders, 8 removes merges. 32 selects all four.
    if (what & 32)
        what = 15;
    if (!normaliseRange(col1, row1, col2, row2, *s))
        return true;   // nothing of the range lies inside the sheet
    const WorkbookRange range{col1, row1, col2, row2};
    if (what & 8)
        s->removeMergesIn(range);
    // Only the cells the sheet stores are visited. Nothing is created for cells past the stored
    // rows or past a row's stored length.
    const int lastStored = std::min(row2, s->storedRowCount());
    QHash<quint16, quint16> memo;
    for (int r = row1; r <= lastStored; ++r) {
        const int lastCol = std::min<int>(col2, int(s->storedRow(r).size()));
        for (int c = col1; c <= lastCol; ++c) {
            WorkbookCell &cell = s->cellRef(c, r);
            if (what & 1) {
                cell.text.clear();
                cell.number = 0;
                cell.kind = WorkbookCell::Empty;
                cell.image = -1;
                cell.imageMode = 0;
            }
            // Cells on style 0 keep it. Each other source style is converted once through memo,
            // and with bits 2 and 4 together the result is a plain style.
            if ((what & 6) && cell.style != 0) {
                auto it = memo.constFind(cell.style);
                if (it == memo.constEnd()) {
                    WorkbookStyle st = m_styles.value(cell.style);
                    if (what & 4) {
                        for (int side = 0; side < 4; ++side) {
                            st.border[side] = 0;
                            st.borderColor[side] = -1;
                        }
                    }
                    if (what & 2) {
                        WorkbookStyle plain;   // formats go, the borders stay
                        std::copy(std::begin(st.border), std::end(st.border), std::begin(plain.border));
                        std::copy(std::begin(st.borderColor), std::end(st.borderColor), std::begin(plain.borderColor));
                        st = plain;
                    }
                    // When the style table is full the cell falls back to style 0.
                    it = memo.insert(cell.style, quint16(std::max(styleIndex(st), 0)));
                }
                cell.style = it.value();
            }
        }
    }
    // A merge change alters the layout, so it is reported in addition to the cells.
    if (what & 8)
        notifyLayout(sheetIndex);
    notifyCells(sheetIndex, range);
    return true;
}

bool Workbook::MergeCells(int col1, int row1, int col2, int row2)
{
    // Works on the current sheet. Both corners must lie inside it once they are ordered.
    WorkbookSheet *s = sheetForWriting(m_currentSheet);
    if (!s)
        return false;
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    if (!s->inside(col1, row1) || !s->inside(col2, row2))
        return false;
    const WorkbookRange range{col1, row1, col2, row2};
    // A single cell is no merge: the merge steps of the callers pass one-row runs too,
    // and those must not undo a merge made over the same cell before.
    if (range.isSingleCell())
        return true;
    s->addMerge(range);
    notifyLayout(m_currentSheet);
    return true;
}

bool Workbook::UnmergeCells(int col1, int row1, int col2, int row2)
{
    WorkbookSheet *s = sheetForWriting(m_currentSheet);
    if (!s)
        return false;
    if (col1 > col2) std::swap(col1, col2);
    if (row1 > row2) std::swap(row1, row2);
    // The layout notice goes out even when no merge lay in the range.
    s->removeMergesIn({col1, row1, col2, row2});
    notifyLayout(m_currentSheet);
    return true;
}

bool Workbook::CopyRange(int col1, int row1, int col2, int row2)
{
    // Copies from the current sheet. The range is clamped to the sheet and fails only when none of
    // it lies inside.
    const WorkbookSheet *s = sheet(m_currentSheet);
    if (!s)
        return false;
    if (!normaliseRange(col1, row1, col2, row2, *s))
        return false;
    Clipboard &clip = clipboard();
    clip.cols = col2 - col1 + 1;
    clip.rows = row2 - row1 + 1;
    clip.col1 = col1;
    clip.row1 = row1;
    clip.sheets = m_sheets;
    clip.sheet = m_currentSheet;
    clip.styles = m_styles;
    clip.palette = m_palette;
    clip.images = m_images;
    clip.merges.clear();
    const WorkbookRange range{col1, row1, col2, row2};
    // Only merges lying wholly inside the range are kept, shifted so that the copied corner is
    // (1,1). Example: C3:D4 copied from corner B2 becomes (2,2)-(3,3).
    for (const WorkbookRange &m : s->merges())
        if (m.col1 >= range.col1 && m.col2 <= range.col2 && m.row1 >= range.row1 && m.row2 <= range.row2)
            clip.merges.append({m.col1 - col1 + 1, m.row1 - row1 + 1, m.col2 - col1 + 1, m.row2 - row1 + 1});
    clip.valid = true;
    return true;
}

void Workbook::ReleaseClipboard()
{
    // Assigning a fresh clipboard drops the copied sheets and tables along with the valid flag.
    clipboard() = Clipboard();
}

bool Workbook::Paste(int col, int row, int, int, int)
{
    // Pastes at (col,row) of the current sheet. The copied block is cut at the sheet's last column
    // and row.
    const Clipboard &clip = clipboard();
    WorkbookSheet *s = sheetForWriting(m_currentSheet);
    if (!clip.valid || !s || !s->inside(col, row))
        return false;
    QHash<int, int> styleMap;
    QHash<int, int> imageMap;
    // Matches the colour value in this palette or appends it. Indices outside the clipboard's
    // palette, including -1, become -1.
    auto mapColor = [&](int index) {
        return index < 0 || index >= clip.palette.size() ? -1 : colorIndexOf(clip.palette[index], true);
    };
    const int lastCol = std::min(s->columnCount(), col + clip.cols - 1);
    const int lastRow = std::min(s->rowCount(), row + clip.rows - 1);
    const size_t first = size_t(col - 1);
    const size_t width = size_t(lastCol - col + 1);
    s->reserveRows(lastRow);
    for (int r = row; r <= lastRow; ++r) {
        const std::span<const WorkbookCell> stored = clip.sheets.at(clip.sheet).storedRow(clip.row1 + r - row);
        // skip is where the copied columns start in the stored source row, and n is how many of
        // them the row actually holds. Example: copied corner column 3 with width 4 and a stored
        // row of 5 cells give skip 2 and n 3.
        const size_t skip = std::min(stored.size(), size_t(clip.col1 - 1));
        const WorkbookCell *source = stored.data() + skip;
        const size_t n = std::min(stored.size() - skip, width);
        const size_t held = s->storedRow(r).size();
        // Cells the row does not hold yet are made as copies in place; those it holds
        // are overwritten, and the rest of the range is empty in the copy.
        std::span<WorkbookCell> target = s->rowForWriting(r, int(first + n), [&](int c) {
            // Cells the row lacks are built as copies in place. Columns below the pasted range
            // that the row lacks become empty cells.
            return size_t(c - 1) >= first ? source[size_t(c - 1) - first] : WorkbookCell();
        });
        for (size_t c = first; c < std::min(held, first + n); ++c)
            target[c] = source[c - first];
        // Held columns inside the pasted width that the source row did not store are cleared,
        // matching an empty cell in the copy.
        for (size_t c = first + n; c < std::min(target.size(), first + width); ++c)
            target[c] = WorkbookCell();
        // The pasted cells still carry the clipboard's style and image indices. Each distinct
        // index is translated once per paste through styleMap and imageMap, and a full style table
        // maps to style 0.
        for (size_t c = first; c < first + n; ++c) {
            WorkbookCell &cell = target[c];
            if (cell.style != 0) {
                auto it = styleMap.constFind(cell.style);
                if (it == styleMap.constEnd()) {
                    WorkbookStyle st = clip.styles.value(cell.style);
                    st.backColor = mapColor(st.backColor);
                    st.textColor = mapColor(st.textColor);
                    for (int &bc : st.borderColor)
                        bc = mapColor(bc);
                    it = styleMap.insert(cell.style, std::max(styleIndex(st), 0));
                }
                cell.style = quint16(it.value());
            }
            if (cell.image >= 0) {
                auto it = imageMap.constFind(cell.image);
                if (it == imageMap.constEnd()) {
                    // Each distinct picture used is appended to this workbook's images, also when
                    // pasting back into the workbook it came from.
                    m_images.append(clip.images.value(cell.image));
                    it = imageMap.insert(cell.image, int(m_images.size() - 1));
                }
                cell.image = it.value();
            }
        }
    }
    for (const WorkbookRange &m : clip.merges) {
        const WorkbookRange target{m.col1 + col - 1, m.row1 + row - 1, m.col2 + col - 1, m.row2 + row - 1};
        // A merge is added only when its bottom-right corner lands inside the sheet.
        if (s->inside(target.col2, target.row2))
            s->addMerge(target);
    }
    // Merges and cells both changed, so both notices are sent.
    notifyLayout(m_currentSheet);
    notifyCells(m_currentSheet, {col, row, lastCol, lastRow});
    return true;
}

// ---- cursor and sheets --------------------------------------------------------

bool Workbook::MoveToCell(int col, int row)
{
    WorkbookSheet *s = sheetForWriting(m_currentSheet);
    if (!s || !s->inside(col, row))
        return false;
    s->cursorCol = col;
    s->cursorRow = row;
    // Cursor moves report currentChanged directly, even inside an update.
    if (m_observer)
        m_observer->currentChanged();
    return true;
}

int Workbook::GetCurSheet() const
{
    return m_currentSheet;
}

bool Workbook::SetCurSheet(int sheetIndex)
{
    // Fails for an index that names no sheet, and leaves the current sheet unchanged.
    if (!sheet(sheetIndex))
        return false;
    m_currentSheet = sheetIndex;
    if (m_observer)
        m_observer->currentChanged();
    return true;
}

int Workbook::GetTotalSheets() const
{
    return int(m_sheets.size());
}

QString Workbook::GetSheetLabel(int sheetIndex) const
{
    const WorkbookSheet *s = sheet(sheetIndex);
    return s ? s->label : QString();
}

int Workbook::GetSheetIndex(const QString &label) const
{
    for (int i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].label == label)
            return i;
    return -1;
}

int Workbook::InsertSheet(const QString &label, int columns, int rows)
{
    // Fails at MaxSheets. The new sheet goes last and its index is returned.
    if (m_sheets.size() >= MaxSheets)
        return -1;
    m_sheets.append(WorkbookSheet(label, columns, rows));
    notifyReset();
    return int(m_sheets.size() - 1);
}

bool Workbook::SetSheetLabel(int sheetIndex, const QString &label)
{
    WorkbookSheet *s = sheetForWriting(sheetIndex);
    if (!s)
        return false;
    s->label = label;
    notifyReset();
    return true;
}

bool Workbook::RemoveSheet(int sheetIndex)
{
    // The only remaining sheet cannot be removed. The current index is clamped to the shorter
    // list.
    if (!sheet(sheetIndex) || m_sheets.size() <= 1)
        return false;
    m_sheets.removeAt(sheetIndex);
    m_currentSheet = std::min<int>(m_currentSheet, int(m_sheets.size() - 1));
    notifyReset();
    return true;
}

void Workbook::SetWorkbookReadonly(bool readOnly)
{
    m_readOnly = readOnly;
    if (m_observer)
        m_observer->readOnlyChanged();
}

void Workbook::CommitEdit()
{
    // Asks the observer to finish any cell edit in progress, so that printing, exporting and
    // saving see the edited value.
    if (m_observer)
        m_observer->commitEditRequested();
}

// ---- printing and files -------------------------------------------------------

bool Workbook::PrintSheet(int showDialog, int sheetIndex)
{
    QString error;
    if (!sheet(sheetIndex)) {
        setError(QString::fromUtf8("工作表%1不存在").arg(sheetIndex));
        return false;
    }
    CommitEdit();
    const bool printed = WorkbookPrinter::print(*this, sheetIndex, m_printer, showDialog != 0, &error, m_printJobName);
    // The printer's message is stored whether or not printing succeeded.
    setError(error);
    return printed;
}

bool Workbook::PrintPreview(int, int sheetIndex)
{
    QString error;
    if (!sheet(sheetIndex)) {
        setError(QString::fromUtf8("工作表%1不存在").arg(sheetIndex));
        return false;
    }
    CommitEdit();
    const bool shown = WorkbookPrinter::preview(*this, sheetIndex, m_printer, &error, m_printJobName);
    setError(error);
    return shown;
}

int Workbook::ImportExcelSheet(const QString &fileName)
{
    // Loads into a temporary workbook so that a failed import leaves this one unchanged.
    Workbook loaded;
    QString error;
    bool ok = false;
    QFile probe(fileName);
    QByteArray head;
    // A file that cannot be opened leaves head empty, so it ends in one of the two errors below.
    if (probe.open(QIODevice::ReadOnly))
        head = probe.read(8);
    // The contents decide, not the extension: a zip archive is Office Open XML,
    // a compound document is the older binary form.
    if (head.startsWith("PK"))
        ok = XlsxReader::read(fileName, loaded, &error);
    else if (head.startsWith(QByteArray("\xD0\xCF\x11\xE0", 4)))
        ok = XlsReader::read(fileName, loaded, &error);
    else
        error = probe.exists() ? QStringLiteral("not a workbook file: %1").arg(fileName)
                               : QStringLiteral("file not found: %1").arg(fileName);
    if (!ok) {
        setError(error);
        return 0;
    }
    // Returns 1 on success and 0 on failure, with the reason stored through setError.
    takeContents(std::move(loaded));
    return 1;
}

int Workbook::ExportExcelFile(const QString &fileName)
{
    CommitEdit();
    QString error;
    if (!XlsxWriter::write(*this, fileName, &error)) {
        setError(error);
        return 0;
    }
    return 1;
}

int Workbook::ImportExcelDialog()
{
    // A file chooser set on the workbook replaces the standard open dialog. An empty name, as from
    // a cancelled dialog, returns 0.
    const QString fileName = m_fileChooser
        ? m_fileChooser(nullptr)
        : QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                       QString::fromUtf8("Excel文件(*.xlsx *.xls);;所有文件(*.*)"));
    if (fileName.isEmpty())
        return 0;
    return ImportExcelSheet(fileName);
}

int Workbook::OpenFile(const QString &fileName, const QString &)
{
    // Returns 1 on success, -1 for a missing file or bytes the codec calls NotOurs, -2 for an open
    // or read error, -5 for Newer and -3 for any other decode result.
    QFile file(fileName);
    if (!file.exists()) {
        setError(QStringLiteral("file not found: %1").arg(fileName));
        return -1;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(file.errorString());
        return -2;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(file.errorString());
        return -2;
    }
    Workbook loaded;
    QString error;
    const WorkbookCodec::Result result = WorkbookCodec::decode(bytes, loaded, &error);
    switch (result) {
    case WorkbookCodec::Ok:
        takeContents(std::move(loaded));
        return 1;
    case WorkbookCodec::NotOurs:
        setError(error);
        return -1;
    case WorkbookCodec::Newer:
        setError(error);
        return -5;
    default:
        setError(error);
        return -3;
    }
}

bool Workbook::SaveFile(const QString &fileName)
{
    CommitEdit();
    QString error;
    // The commit above makes an edit in progress part of the encoded bytes.
    if (!CheckedSaveFile::save(fileName, WorkbookCodec::encode(*this), &error)) {
        setError(QStringLiteral("cannot save %1: %2").arg(fileName, error));
        return false;
    }
    return true;
}

QByteArray Workbook::SaveToBuffer() const
{
    // Unlike SaveFile, this does not commit an edit in progress.
    return WorkbookCodec::encode(*this);
}

bool Workbook::ReadFromBuffer(const QByteArray &bytes)
{
    Workbook loaded;
    QString error;
    // Any result other than Ok fails, and the workbook is left as it was.
    if (WorkbookCodec::decode(bytes, loaded, &error) != WorkbookCodec::Ok) {
        setError(error);
        return false;
    }
    takeContents(std::move(loaded));
    return true;
}

// ---- comparison -----------------------------------------------------------------

bool Workbook::sameContents(const Workbook &other, QString *difference) const
{
    // Stops at the first difference found and writes a short description of it into difference
    // when one is given.
    auto differ = [difference](const QString &what) {
        if (difference)
            *difference = what;
        return false;
    };
    if (m_sheets.size() != other.m_sheets.size())
        return differ(QStringLiteral("sheet count"));
    if (m_currentSheet != other.m_currentSheet)
        return differ(QStringLiteral("current sheet"));
    if (m_names != other.m_names)
        return differ(QStringLiteral("defined names"));
    if (m_palette != other.m_palette)
        return differ(QStringLiteral("palette"));
    if (m_images.size() != other.m_images.size())
        return differ(QStringLiteral("image count"));
    // Image data are compared byte for byte.
    for (int i = 0; i < m_images.size(); ++i)
        if (m_images[i].data != other.m_images[i].data)
            return differ(QStringLiteral("image %1").arg(i));
    for (int i = 0; i < m_sheets.size(); ++i) {
        const WorkbookSheet &a = m_sheets[i];
        const WorkbookSheet &b = other.m_sheets[i];
        const QString where = QStringLiteral("sheet %1: ").arg(i);
        if (a.label != b.label || a.columnCount() != b.columnCount() || a.rowCount() != b.rowCount()
            || a.showGridLines != b.showGridLines || a.cursorCol != b.cursorCol || a.cursorRow != b.cursorRow)
            return differ(where + QStringLiteral("properties"));
        if (a.merges() != b.merges())
            return differ(where + QStringLiteral("merges"));
        if (a.columnWidths != b.columnWidths || a.columnFormats != b.columnFormats)
            return differ(where + QStringLiteral("columns"));
        if (a.columnStyles.runs().size() != b.columnStyles.runs().size())
            return differ(where + QStringLiteral("column formats"));
        for (int k = 0; k < a.columnStyles.runs().size(); ++k) {
            const auto &x = a.columnStyles.runs()[k];
            const auto &y = b.columnStyles.runs()[k];
            // Styles are compared by value, each through its own workbook's table, so the same
            // look stored under different indices counts as equal.
            if (x.first != y.first || x.last != y.last || m_styles.value(x.style) != other.m_styles.value(y.style))
                return differ(where + QStringLiteral("column formats"));
        }
        if (a.frozenRows != b.frozenRows || a.frozenColumns != b.frozenColumns)
            return differ(where + QStringLiteral("frozen panes"));
        if (a.validations != b.validations)
            return differ(where + QStringLiteral("validations"));
        // Walks every cell within the sheet's dimensions. A cell stored on only one side compares
        // against an empty cell.
        for (int r = 1; r <= a.rowCount(); ++r) {
            for (int c = 1; c <= a.columnCount(); ++c) {
                const WorkbookCell *x = a.cell(c, r);
                const WorkbookCell *y = b.cell(c, r);
                const WorkbookCell empty;
                if (!x) x = &empty;
                if (!y) y = &empty;
                const QString cellName = where + QStringLiteral("cell %1,%2 ").arg(c).arg(r);
                if (x->kind != y->kind || x->text != y->text || x->number != y->number
                    || x->image != y->image || x->imageMode != y->imageMode)
                    return differ(cellName + QStringLiteral("content"));
                if (m_styles.value(x->style) != other.m_styles.value(y->style))
                    return differ(cellName + QStringLiteral("style"));
            }
        }
    }
    return true;
}
