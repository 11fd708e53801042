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
        if (m_merges.removeIf([n](const WorkbookRange &m) { return m.col2 > n; }))
            rebuildMergeIndex();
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
        if (m_merges.removeIf([n](const WorkbookRange &m) { return m.row2 > n; }))
            rebuildMergeIndex();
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
        if (size_t(col) > r.capacity()) {
            // A new row starts as wide as the one above it (rows of a result are alike), but
            // never wider than a few hundred cells, so that one wide row in a sparse sheet
            // does not make every later row wide.
            const int above = row >= 2 ? std::min(int(m_cells[size_t(row - 2)].size()), 256) : 0;
            r.reserve(size_t(std::min(m_columns, std::max({col, int(r.capacity()) * 2, above}))));
        }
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

template <typename F> void WorkbookSheet::forMergesNear(int row1, int row2, F &&f) const
{
    if (m_merges.isEmpty())
        return;
    for (auto it = m_mergeIndex.lower_bound(row1 - m_tallestMerge + 1); it != m_mergeIndex.end() && it->first <= row2; ++it)
        if (f(it->second))
            return;
}

void WorkbookSheet::rebuildMergeIndex()
{
    m_mergeIndex.clear();
    m_tallestMerge = 0;
    for (int i = 0; i < m_merges.size(); ++i) {
        m_mergeIndex.emplace(m_merges[i].row1, i);
        m_tallestMerge = std::max(m_tallestMerge, m_merges[i].row2 - m_merges[i].row1 + 1);
    }
}

const WorkbookRange *WorkbookSheet::mergeAt(int col, int row) const
{
    const WorkbookRange *found = nullptr;
    forMergesNear(row, row, [&](int i) {
        if (m_merges[i].contains(col, row))
            found = &m_merges[i];
        return found != nullptr;
    });
    return found;
}

bool WorkbookSheet::mergeOverlaps(const WorkbookRange &range) const
{
    bool found = false;
    forMergesNear(range.row1, range.row2, [&](int i) { return found = m_merges[i].intersects(range); });
    return found;
}

void WorkbookSheet::addMerge(const WorkbookRange &range)
{
    removeMergesIn(range);
    m_merges.append(range);
    m_mergeIndex.emplace(range.row1, int(m_merges.size() - 1));
    m_tallestMerge = std::max(m_tallestMerge, range.row2 - range.row1 + 1);
}

void WorkbookSheet::removeMergesIn(const WorkbookRange &range)
{
    if (!mergeOverlaps(range))
        return;
    m_merges.removeIf([&range](const WorkbookRange &m) { return m.intersects(range); });
    rebuildMergeIndex();
}

const std::vector<WorkbookCell> &WorkbookSheet::storedRow(int row) const
{
    if (row < 1 || row > int(m_cells.size()))
        return kEmptyRow;
    return m_cells[size_t(row - 1)];
}

std::vector<WorkbookCell> &WorkbookSheet::rowForWriting(int row)
{
    Q_ASSERT(row >= 1 && row <= m_rows);
    if (row > int(m_cells.size()))
        m_cells.resize(size_t(row));
    return m_cells[size_t(row - 1)];
}

void WorkbookSheet::reserveRows(int rows)
{
    if (rows > int(m_cells.capacity()))
        m_cells.reserve(size_t(std::min(rows, m_rows)));
}
