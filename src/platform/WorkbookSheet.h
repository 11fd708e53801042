#pragma once

#include "WorkbookColumnStyles.h"
#include "WorkbookRange.h"
#include "WorkbookValidation.h"

#include <QList>
#include <QMap>
#include <QString>

#include <map>
#include <new>
#include <span>
#include <vector>

// One cell's content. A cell holds a text or a number, and independently of
// that an image from the workbook's image list.
struct WorkbookCell
{
    enum Kind : quint8 { Empty = 0, Text = 1, Number = 2 };

    QString text;
    double number = 0;
    qint32 image = -1;       // index into the workbook's images, -1 = none
    quint16 style = 0;       // index into the workbook's styles
    quint8 kind = Empty;
    quint8 imageMode = 0;    // 0 original size, 1 centred, 2 fitted into the cell

    bool isBlank() const { return kind == Empty && image < 0 && style == 0; }
};

// Column widths held as ranges of columns of one width, so that a width given
// to a span of columns costs one entry however wide the span. Read and iterated
// column by column like a map from column to width.
class WorkbookColumnWidths
{
    struct Span
    {
        int last;
        int width;
        bool operator==(const Span &o) const = default;
    };
    using Spans = std::map<int, Span>;   // first column → span; spans never overlap or touch with one width

public:
    // Walks the columns that have a width, in column order.
    class const_iterator
    {
    public:
        int key() const { return m_col; }
        int value() const { return m_it->second.width; }
        const_iterator &operator++()
        {
            if (m_col < m_it->second.last) {
                ++m_col;
            } else if (++m_it != m_end) {
                m_col = m_it->first;
            }
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_it == o.m_it && (m_it == m_end || m_col == o.m_col); }

    private:
        friend class WorkbookColumnWidths;
        const_iterator(Spans::const_iterator it, Spans::const_iterator end) : m_it(it), m_end(end)
        {
            if (m_it != m_end)
                m_col = m_it->first;
        }
        const_iterator(Spans::const_iterator it, Spans::const_iterator end, int col) : m_it(it), m_end(end), m_col(col) {}
        Spans::const_iterator m_it, m_end;
        int m_col = 0;
    };

    int value(int col, int defaultWidth = 0) const;
    bool contains(int col) const;
    void insert(int col, int width) { insertRange(col, col, width); }
    // Gives every column from first to last the width.
    void insertRange(int first, int last, int width);
    void remove(int col) { cut(col, col); }
    // The column's place in the walk, or cend() when it has no width.
    const_iterator constFind(int col) const;
    // Drops the widths of the columns after n.
    void truncate(int n);
    // The number of columns that have a width.
    qsizetype size() const;
    bool isEmpty() const { return m_spans.empty(); }
    qsizetype spanCount() const { return qsizetype(m_spans.size()); }
    const_iterator cbegin() const { return const_iterator(m_spans.cbegin(), m_spans.cend()); }
    const_iterator cend() const { return const_iterator(m_spans.cend(), m_spans.cend()); }
    bool operator==(const WorkbookColumnWidths &o) const = default;

private:
    // Removes the widths of the columns from first to last.
    void cut(int first, int last);

    Spans m_spans;
};

// One sheet of a workbook: its declared size, cells stored row by row, merges,
// column widths and formats, grid-line display and cursor.
//
// The cells of all rows live in a few large blocks of the sheet (a row is a run
// of cells in one block), so that a sheet of many rows costs a few allocations
// and its destruction frees a few blocks rather than one allocation per row.
class WorkbookSheet
{
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;

    WorkbookSheet() = default;
    WorkbookSheet(const QString &label, int columns, int rows);

    QString label;
    bool showGridLines = true;
    int cursorCol = 1;
    int cursorRow = 1;
    WorkbookColumnWidths columnWidths;           // column → width in pixels
    QMap<int, QPair<int, int>> columnFormats;    // column → (kind, value) of the column-format call
    // Formats of whole columns (kept beyond the declared size: a format given to
    // whole columns covers all of them).
    WorkbookColumnStyles columnStyles;
    // Frozen panes: the rows above and the columns left of the split stay in view; 0 is none.
    int frozenRows = 0;
    int frozenColumns = 0;
    // Data validations, never two over one cell (see WorkbookValidation::place).
    QList<WorkbookValidation> validations;

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    // Changes the declared size; cells, merges and column settings outside it are dropped.
    void setColumnCount(int n);
    void setRowCount(int n);

    bool inside(int col, int row) const { return col >= 1 && row >= 1 && col <= m_columns && row <= m_rows; }
    // The stored cell, or nullptr for a cell never written.
    const WorkbookCell *cell(int col, int row) const;
    // The cell for writing; the position must be inside the sheet. The reference holds
    // until the next call that writes cells of this sheet (a row that grows may move).
    WorkbookCell &cellRef(int col, int row);
    // About how many bytes cellRef(col, row) would add (cells are stored row by row,
    // each row as wide as its last cell), for readers that charge a budget first.
    qint64 growthOf(int col, int row) const;
    void clearCell(int col, int row);

    // Merges in the order they were made; they never overlap.
    const QList<WorkbookRange> &merges() const { return m_merges; }
    // The merge that covers the cell, or nullptr.
    const WorkbookRange *mergeAt(int col, int row) const;
    bool mergeOverlaps(const WorkbookRange &range) const;
    // Adds a merge, replacing every merge it overlaps.
    void addMerge(const WorkbookRange &range);
    void removeMergesIn(const WorkbookRange &range);
    // Replaces every merge by ranges inside the sheet that do not overlap; when two
    // overlap, nothing changes and false is returned with the two (see findOverlap).
    bool setMerges(QList<WorkbookRange> ranges, int *first = nullptr, int *second = nullptr);
    // Finds two ranges that overlap in one sweep over the rows (n log n); true with
    // their indexes when there are any.
    static bool findOverlap(const QList<WorkbookRange> &ranges, int *first = nullptr, int *second = nullptr);

    // Rows that hold at least one stored cell (for writers that walk the contents).
    int storedRowCount() const { return int(m_cells.rows.size()); }
    // The stored cells of a row; valid until the next write to the sheet.
    std::span<const WorkbookCell> storedRow(int row) const;

    // For writers of whole blocks: the stored cells of a row inside the sheet, made at
    // least width cells wide (width at most the sheet's width). The cells the row gains
    // are made by make(col) (col counting from 1) in place; those it held are given as
    // they are. Valid until the next write to the sheet.
    template <typename Make> std::span<WorkbookCell> rowForWriting(int row, int width, Make &&make)
    {
        StoredRow &r = rowWithRoom(row, width);
        for (int c = r.size; c < width; ++c) {
            ::new (static_cast<void *>(r.cells + c)) WorkbookCell(make(c + 1));
            r.size = c + 1;
        }
        return {r.cells, size_t(r.size)};
    }
    std::span<WorkbookCell> rowForWriting(int row, int width)
    {
        return rowForWriting(row, width, [](int) { return WorkbookCell(); });
    }

    // Reserves storage for a block about to be written.
    void reserveRows(int rows);
    // Reserves one piece of storage for cells up to column lastCol in the rows from
    // firstRow to lastRow (inside the sheet), about to be written as a block.
    void reserveBlock(int firstRow, int lastRow, int lastCol);

private:
    // A row's cells: the first size of capacity cells at cells are made.
    struct StoredRow
    {
        WorkbookCell *cells = nullptr;
        int size = 0;
        int capacity = 0;
    };
    struct CellBlock
    {
        WorkbookCell *data = nullptr;
        qsizetype capacity = 0;
        qsizetype used = 0;
    };
    // The rows and the blocks their cells live in. A copy puts all rows into one block,
    // each exactly as wide as its cells.
    struct CellStore
    {
        std::vector<StoredRow> rows;   // [row - 1], cells [col - 1]
        std::vector<CellBlock> blocks;
        qsizetype rowCapacity = 0;     // cells the rows hold room for
        qsizetype unusedCells = 0;     // cells of the blocks left behind by rows that moved

        CellStore() = default;
        CellStore(const CellStore &other);
        CellStore(CellStore &&other) noexcept { swap(other); }
        CellStore &operator=(const CellStore &other);
        CellStore &operator=(CellStore &&other) noexcept;
        ~CellStore() { clear(); }
        void swap(CellStore &other) noexcept;
        void clear();
        // A new block of exactly n cells, to be taken from next.
        void addBlock(qsizetype n);
        // n cells from the last block, a new one added when it has no room for them.
        WorkbookCell *take(qsizetype n);
    };

    template <typename F> void forMergesNear(int row1, int row2, F &&f) const;
    void rebuildMergeIndex();
    // The row (made when missing) with room for width cells; the cells made stay.
    StoredRow &rowWithRoom(int row, int width);
    void releaseRow(StoredRow &r);
    void compactIfSparse();

    QList<WorkbookRange> m_merges;
    // First row → index into m_merges, with the tallest merge's height, so that the merges
    // touching a few rows are found without walking them all.
    std::multimap<int, int> m_mergeIndex;
    int m_tallestMerge = 0;
    int m_columns = 0;
    int m_rows = 0;
    CellStore m_cells;
};
