#include "WorkbookSheet.h"

#include <algorithm>

namespace {
const std::vector<WorkbookCell> kEmptyRow;
}

WorkbookSheet::WorkbookSheet(const QString &label_, int columns, int rows)
    : label(label_)
{
    setColumnCount(columns);
    setRowCount(rows);
}

void WorkbookSheet::setColumnCount(int n)
{
    n = std::clamp(n, 0, MaxColumns);
    if (n < m_columns) {
        for (auto &row : m_cells)
            if (int(row.size()) > n)
                row.resize(size_t(n));
        columnWidths.removeIf([n](auto it) { return it.key() > n; });
        columnFormats.removeIf([n](auto it) { return it.key() > n; });
        merges.removeIf([n](const WorkbookRange &m) { return m.col2 > n; });
        cursorCol = std::min(cursorCol, std::max(n, 1));
    }
    m_columns = n;
}

void WorkbookSheet::setRowCount(int n)
{
    n = std::clamp(n, 0, MaxRows);
    if (n < m_rows) {
        if (int(m_cells.size()) > n)
            m_cells.resize(size_t(n));
        merges.removeIf([n](const WorkbookRange &m) { return m.row2 > n; });
        cursorRow = std::min(cursorRow, std::max(n, 1));
    }
    m_rows = n;
}

const WorkbookCell *WorkbookSheet::cell(int col, int row) const
{
    if (!inside(col, row) || row > int(m_cells.size()))
        return nullptr;
    const auto &r = m_cells[size_t(row - 1)];
    if (col > int(r.size()))
        return nullptr;
    return &r[size_t(col - 1)];
}

WorkbookCell &WorkbookSheet::cellRef(int col, int row)
{
    Q_ASSERT(inside(col, row));
    if (row > int(m_cells.size()))
        m_cells.resize(size_t(row));
    auto &r = m_cells[size_t(row - 1)];
    if (col > int(r.size())) {
        // Grow rows geometrically (capped at the sheet's width) so that filling a row
        // left to right moves its cells only a few times.
        if (size_t(col) > r.capacity())
            r.reserve(size_t(std::min(m_columns, std::max(col, int(r.capacity()) * 2))));
        r.resize(size_t(col));
    }
    return r[size_t(col - 1)];
}

void WorkbookSheet::clearCell(int col, int row)
{
    if (!inside(col, row) || row > int(m_cells.size()))
        return;
    auto &r = m_cells[size_t(row - 1)];
    if (col <= int(r.size()))
        r[size_t(col - 1)] = WorkbookCell();
}

const WorkbookRange *WorkbookSheet::mergeAt(int col, int row) const
{
    for (const auto &m : merges)
        if (m.contains(col, row))
            return &m;
    return nullptr;
}

void WorkbookSheet::addMerge(const WorkbookRange &range)
{
    removeMergesIn(range);
    merges.append(range);
}

void WorkbookSheet::removeMergesIn(const WorkbookRange &range)
{
    merges.removeIf([&range](const WorkbookRange &m) { return m.intersects(range); });
}

const std::vector<WorkbookCell> &WorkbookSheet::storedRow(int row) const
{
    if (row < 1 || row > int(m_cells.size()))
        return kEmptyRow;
    return m_cells[size_t(row - 1)];
}

void WorkbookSheet::reserveRows(int rows)
{
    if (rows > int(m_cells.capacity()))
        m_cells.reserve(size_t(std::min(rows, m_rows)));
}
