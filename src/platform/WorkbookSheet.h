#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <map>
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

// A rectangle of cells, columns and rows from 1, both corners included.
struct WorkbookRange
{
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;

    bool contains(int col, int row) const { return col >= col1 && col <= col2 && row >= row1 && row <= row2; }
    bool intersects(const WorkbookRange &o) const
    {
        return col1 <= o.col2 && o.col1 <= col2 && row1 <= o.row2 && o.row1 <= row2;
    }
    bool isSingleCell() const { return col1 == col2 && row1 == row2; }
    bool operator==(const WorkbookRange &o) const = default;
};

// One sheet of a workbook: its declared size, cells stored row by row, merges,
// column widths and formats, grid-line display and cursor.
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
    QMap<int, int> columnWidths;                 // column → width in pixels
    QMap<int, QPair<int, int>> columnFormats;    // column → (kind, value) of the column-format call

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    // Changes the declared size; cells, merges and column settings outside it are dropped.
    void setColumnCount(int n);
    void setRowCount(int n);

    bool inside(int col, int row) const { return col >= 1 && row >= 1 && col <= m_columns && row <= m_rows; }
    // The stored cell, or nullptr for a cell never written.
    const WorkbookCell *cell(int col, int row) const;
    // The cell for writing; the position must be inside the sheet.
    WorkbookCell &cellRef(int col, int row);
    void clearCell(int col, int row);

    // Merges in the order they were made; they never overlap.
    const QList<WorkbookRange> &merges() const { return m_merges; }
    // The merge that covers the cell, or nullptr.
    const WorkbookRange *mergeAt(int col, int row) const;
    bool mergeOverlaps(const WorkbookRange &range) const;
    // Adds a merge, replacing every merge it overlaps.
    void addMerge(const WorkbookRange &range);
    void removeMergesIn(const WorkbookRange &range);

    // Rows that hold at least one stored cell (for writers that walk the contents).
    int storedRowCount() const { return int(m_cells.size()); }
    const std::vector<WorkbookCell> &storedRow(int row) const;

    // The stored cells of a row inside the sheet, for writers of whole blocks; it may be
    // shorter than the sheet is wide (cells after its end are empty) and never longer.
    std::vector<WorkbookCell> &rowForWriting(int row);

    // Reserves storage for a block about to be written.
    void reserveRows(int rows);

private:
    template <typename F> void forMergesNear(int row1, int row2, F &&f) const;
    void rebuildMergeIndex();

    QList<WorkbookRange> m_merges;
    // First row → index into m_merges, with the tallest merge's height, so that the merges
    // touching a few rows are found without walking them all.
    std::multimap<int, int> m_mergeIndex;
    int m_tallestMerge = 0;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<std::vector<WorkbookCell>> m_cells;   // [row - 1][col - 1]
};
