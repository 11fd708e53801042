#include "WorkbookSheet.h"

#include <algorithm>
#include <numeric>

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
        columnWidths.truncate(n);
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

qint64 WorkbookSheet::growthOf(int col, int row) const
{
    qint64 bytes = 0;
    qint64 width = 0;
    if (row > int(m_cells.size()))
        bytes += qint64(row - int(m_cells.size())) * qint64(sizeof(std::vector<WorkbookCell>));
    else
        width = qint64(m_cells[size_t(row - 1)].size());
    if (col > width)
        bytes += (col - width) * qint64(sizeof(WorkbookCell));
    return bytes;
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

bool WorkbookSheet::findOverlap(const QList<WorkbookRange> &ranges, int *first, int *second)
{
    // Ranges in the order of their first rows; the sweep holds the ranges that reach
    // the current row, by first column. Those never overlap (the sweep stops at the
    // first overlap), so a new range can only overlap the one that starts last at or
    // before its own last column.
    std::vector<int> order(size_t(ranges.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ranges[a].row1 < ranges[b].row1; });
    std::map<int, int> active;                 // first column → index
    std::multimap<int, int> endsAt;            // last row → index, of the active ranges
    for (int i : order) {
        const WorkbookRange &r = ranges[i];
        while (!endsAt.empty() && endsAt.begin()->first < r.row1) {
            active.erase(ranges[endsAt.begin()->second].col1);
            endsAt.erase(endsAt.begin());
        }
        auto it = active.upper_bound(r.col2);
        if (it != active.begin()) {
            --it;
            if (ranges[it->second].col2 >= r.col1) {
                if (first)
                    *first = std::min(it->second, i);
                if (second)
                    *second = std::max(it->second, i);
                return true;
            }
        }
        active.emplace(r.col1, i);
        endsAt.emplace(r.row2, i);
    }
    return false;
}

bool WorkbookSheet::setMerges(QList<WorkbookRange> ranges, int *first, int *second)
{
    if (findOverlap(ranges, first, second))
        return false;
    m_merges = std::move(ranges);
    rebuildMergeIndex();
    return true;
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

int WorkbookColumnWidths::value(int col, int defaultWidth) const
{
    auto it = m_spans.upper_bound(col);
    if (it == m_spans.begin())
        return defaultWidth;
    --it;
    return col <= it->second.last ? it->second.width : defaultWidth;
}

bool WorkbookColumnWidths::contains(int col) const
{
    auto it = m_spans.upper_bound(col);
    return it != m_spans.begin() && col <= std::prev(it)->second.last;
}

WorkbookColumnWidths::const_iterator WorkbookColumnWidths::constFind(int col) const
{
    auto it = m_spans.upper_bound(col);
    if (it == m_spans.begin() || col > std::prev(it)->second.last)
        return cend();
    return const_iterator(std::prev(it), m_spans.cend(), col);
}

void WorkbookColumnWidths::cut(int first, int last)
{
    if (first > last)
        return;
    // Cut the spans that reach into [first, last], keeping their parts outside it.
    auto it = m_spans.upper_bound(first);
    if (it != m_spans.begin()) {
        auto before = std::prev(it);
        if (before->second.last >= first) {
            const Span old = before->second;
            if (before->first == first) {
                m_spans.erase(before);
            } else {
                before->second.last = first - 1;
            }
            if (old.last > last)
                m_spans.emplace(last + 1, Span{old.last, old.width});
        }
    }
    it = m_spans.lower_bound(first);
    while (it != m_spans.end() && it->first <= last) {
        const Span old = it->second;
        it = m_spans.erase(it);
        if (old.last > last) {
            m_spans.emplace(last + 1, Span{old.last, old.width});
            break;
        }
    }
}

void WorkbookColumnWidths::insertRange(int first, int last, int width)
{
    if (first > last)
        return;
    cut(first, last);
    // Join the neighbours of the same width, so that equal widths compare equal.
    auto it = m_spans.emplace(first, Span{last, width}).first;
    auto next = std::next(it);
    if (next != m_spans.end() && next->first == last + 1 && next->second.width == width) {
        it->second.last = next->second.last;
        m_spans.erase(next);
    }
    if (it != m_spans.begin()) {
        auto prev = std::prev(it);
        if (prev->second.last + 1 == first && prev->second.width == width) {
            prev->second.last = it->second.last;
            m_spans.erase(it);
        }
    }
}

void WorkbookColumnWidths::truncate(int n)
{
    auto it = m_spans.upper_bound(n);
    m_spans.erase(it, m_spans.end());
    if (!m_spans.empty() && m_spans.rbegin()->second.last > n)
        m_spans.rbegin()->second.last = n;
}

qsizetype WorkbookColumnWidths::size() const
{
    qsizetype n = 0;
    for (const auto &[first, span] : m_spans)
        n += span.last - first + 1;
    return n;
}
