/*
 * Keeps a sheet's cells as rows carved out of a few shared blocks, indexes its merges by first
 * row, and holds column widths as spans. A write goes from cellRef through rowForWriting and
 * rowWithRoom to CellStore::take, which cuts runs from the last block or adds a block. A row that
 * moves or is dropped leaves its old run behind, counted in unusedCells, and compactIfSparse
 * gathers the rows into one block when that waste outgrows the room rows hold. The merge index
 * stores positions in m_merges, so every removal from the list must be followed by
 * rebuildMergeIndex.
 */
#include "WorkbookSheet.h"

#include <algorithm>
#include <memory>
#include <numeric>

namespace {
// A new block holds at least this many cells, and at most about as many as the
// sheet already has (more when one row needs more), so that a sheet filled cell by
// cell makes a few blocks of growing size.
constexpr qsizetype MinBlockCells = 64;
// This bounds only the size taken from rowCapacity: take uses the larger of the request and the
// clamped value, so a request above 2^20 cells still gets a block of its own size.
constexpr qsizetype MaxBlockCells = qsizetype(1) << 20;
// Rows that moved leave their old cells behind; once these outnumber the cells in
// use (and are many), the rows are gathered into one block again.
constexpr qsizetype CompactAfterCells = 4096;
}

WorkbookSheet::WorkbookSheet(const QString &label_, int columns, int rows)
    : label(label_)
{
    // Both counts start at 0, so neither call drops anything here; each only clamps and stores.
    setColumnCount(columns);
    setRowCount(rows);
}

// The copy holds one block of exactly the cells made in the source. Sizes 3, 0 and 5 give a block
// of 8, with rows at offsets 0 and 3. A row with no made cells keeps a null pointer and capacity 0
// even if the source row had room. unusedCells stays 0.
WorkbookSheet::CellStore::CellStore(const CellStore &other)
{
    qsizetype total = 0;
    for (const StoredRow &r : other.rows)
        total += r.size;
    rows.resize(other.rows.size());
    // With no made cells there is no block, and take is never reached because every row is
    // skipped.
    if (total > 0)
        addBlock(total);
    for (size_t i = 0; i < rows.size(); ++i) {
        const StoredRow &from = other.rows[i];
        if (from.size == 0)
            continue;
        StoredRow &to = rows[i];
        to.cells = take(from.size);
        to.capacity = from.size;
        rowCapacity += from.size;
        // The taken cells are raw memory, so they are constructed by copying rather than assigned.
        std::uninitialized_copy_n(from.cells, from.size, to.cells);
        to.size = from.size;
    }
}

WorkbookSheet::CellStore &WorkbookSheet::CellStore::operator=(const CellStore &other)
{
    if (this != &other) {
        // Copy-and-swap: the old contents leave with copy and are freed by its destructor, and a
        // throwing copy leaves this store unchanged.
        CellStore copy(other);
        swap(copy);
    }
    return *this;
}

WorkbookSheet::CellStore &WorkbookSheet::CellStore::operator=(CellStore &&other) noexcept
{
    if (this != &other) {
        // After clear this store is empty, so the swap leaves other empty.
        clear();
        swap(other);
    }
    return *this;
}

void WorkbookSheet::CellStore::swap(CellStore &other) noexcept
{
    rows.swap(other.rows);
    blocks.swap(other.blocks);
    std::swap(rowCapacity, other.rowCapacity);
    std::swap(unusedCells, other.unusedCells);
}

void WorkbookSheet::CellStore::clear()
{
    // Only the first size cells of each row were constructed, so only those are destroyed, and
    // this must come before the blocks are freed.
    for (StoredRow &r : rows)
        std::destroy_n(r.cells, r.size);
    rows.clear();
    for (const CellBlock &b : blocks)
        std::allocator<WorkbookCell>().deallocate(b.data, size_t(b.capacity));
    blocks.clear();
    rowCapacity = 0;
    unusedCells = 0;
}

void WorkbookSheet::CellStore::addBlock(qsizetype n)
{
    // The block is raw storage with nothing used; as the last block it is where take draws from
    // next.
    blocks.push_back(CellBlock{std::allocator<WorkbookCell>().allocate(size_t(n)), n, 0});
}

WorkbookCell *WorkbookSheet::CellStore::take(qsizetype n)
{
    // Only the last block is considered; room left in earlier blocks is never reused until
    // compaction. For example, with rowCapacity 10 a request of 20 gets a block of 64, and with
    // rowCapacity 5000 it gets 5000.
    if (blocks.empty() || blocks.back().capacity - blocks.back().used < n)
        addBlock(std::max(n, std::clamp(rowCapacity, MinBlockCells, MaxBlockCells)));
    CellBlock &b = blocks.back();
    WorkbookCell *cells = b.data + b.used;
    b.used += n;
    return cells;
}

void WorkbookSheet::releaseRow(StoredRow &r)
{
    // The run's cells stay in its block and count as unused until compaction or clear frees the
    // block.
    std::destroy_n(r.cells, r.size);
    m_cells.rowCapacity -= r.capacity;
    m_cells.unusedCells += r.capacity;
    r = StoredRow();
}

WorkbookSheet::StoredRow &WorkbookSheet::rowWithRoom(int row, int width)
{
    Q_ASSERT(row >= 1 && row <= m_rows && width <= m_columns);
    // The resize makes the missing rows empty, with no cells and capacity 0.
    if (row > int(m_cells.rows.size()))
        m_cells.rows.resize(size_t(row));
    if (width > m_cells.rows[size_t(row - 1)].capacity) {
        StoredRow &r = m_cells.rows[size_t(row - 1)];
        // Grow rows geometrically (capped at the sheet's width) so that filling a row
        // left to right moves its cells only a few times. A new row starts as wide as
        // the one above it (rows of a result are alike), but never wider than a few
        // hundred cells, so that one wide row in a sparse sheet does not make every
        // later row wide.
        const int above = row >= 2 ? std::min(m_cells.rows[size_t(row - 2)].size, 256) : 0;
        // For example, asking for 5 cells in a new row below a row of 300 cells gives a capacity
        // of 256, since the row above counts at most 256.
        const int capacity = std::min(m_columns, std::max({width, r.capacity * 2, above}));
        CellBlock *last = m_cells.blocks.empty() ? nullptr : &m_cells.blocks.back();
        // Growing in place needs the row to be the last run taken from the last block. The cells
        // beyond size stay raw either way.
        if (r.cells && last && r.cells + r.capacity == last->data + last->used
            && last->capacity - last->used >= capacity - r.capacity) {
            // The row ends its block's used part: it grows where it is.
            last->used += capacity - r.capacity;
        } else {
            WorkbookCell *cells = m_cells.take(capacity);
            // The cells are moved to the new run, and the old run's whole capacity becomes unused.
            std::uninitialized_move_n(r.cells, r.size, cells);
            std::destroy_n(r.cells, r.size);
            m_cells.unusedCells += r.capacity;
            r.cells = cells;
        }
        m_cells.rowCapacity += capacity - r.capacity;
        r.capacity = capacity;
        // Compaction may move this row again, so the result is read afresh from the vector below
        // rather than through r's old pointer.
        compactIfSparse();
    }
    return m_cells.rows[size_t(row - 1)];
}

void WorkbookSheet::compactIfSparse()
{
    // Both conditions are needed: at least 4096 unused cells, and more unused cells than the rows
    // hold room for.
    if (m_cells.unusedCells < CompactAfterCells || m_cells.unusedCells <= m_cells.rowCapacity)
        return;
    qsizetype total = 0;
    for (const StoredRow &r : m_cells.rows)
        total += r.capacity;
    std::vector<CellBlock> old;
    // The old blocks are set aside first so that take draws every row from the new block. Rows
    // keep their capacity, unlike a copy, which shrinks each row to its size.
    old.swap(m_cells.blocks);
    // With no capacity there is no block, and the loop skips every row, so take is never called.
    if (total > 0)
        m_cells.addBlock(total);
    for (StoredRow &r : m_cells.rows) {
        if (r.capacity == 0)
            continue;
        WorkbookCell *cells = m_cells.take(r.capacity);
        std::uninitialized_move_n(r.cells, r.size, cells);
        std::destroy_n(r.cells, r.size);
        r.cells = cells;
    }
    for (const CellBlock &b : old)
        std::allocator<WorkbookCell>().deallocate(b.data, size_t(b.capacity));
    m_cells.rowCapacity = total;
    m_cells.unusedCells = 0;
}

void WorkbookSheet::reserveBlock(int firstRow, int lastRow, int lastCol)
{
    firstRow = std::max(firstRow, 1);
    lastRow = std::min(lastRow, m_rows);
    lastCol = std::min(lastCol, m_columns);
    if (firstRow > lastRow || lastCol < 1)
        return;
    reserveRows(lastRow);
    // Each row in the range that lacks room counts a full lastCol, even if it is partly filled.
    // For example, rows 1 to 10 with nothing stored and lastCol 5 need 50.
    qsizetype needed = 0;
    for (int row = firstRow; row <= lastRow; ++row)
        if (row > int(m_cells.rows.size()) || m_cells.rows[size_t(row - 1)].capacity < lastCol)
            needed += lastCol;
    if (needed == 0 || (!m_cells.blocks.empty() && m_cells.blocks.back().capacity - m_cells.blocks.back().used >= needed))
        return;
    // The new block becomes the last block, so the rows' later take calls draw from it while it
    // has room.
    m_cells.addBlock(needed);
}

void WorkbookSheet::setColumnCount(int n)
{
    n = std::clamp(n, 0, MaxColumns);
    if (n < m_columns) {
        // Cells past n are destroyed, but each row keeps its capacity, so rowCapacity does not
        // change.
        for (StoredRow &row : m_cells.rows)
            if (row.size > n) {
                std::destroy(row.cells + n, row.cells + row.size);
                row.size = n;
            }
        columnWidths.truncate(n);
        columnFormats.removeIf([n](auto it) { return it.key() > n; });
        // removeIf returns the count removed, so the index is rebuilt only when a merge went.
        if (m_merges.removeIf([n](const WorkbookRange &m) { return m.col2 > n; }))
            rebuildMergeIndex();
        // The cursor stays at least 1 even for a sheet of 0 columns.
        cursorCol = std::min(cursorCol, std::max(n, 1));
    }
    m_columns = n;
}

void WorkbookSheet::setRowCount(int n)
{
    n = std::clamp(n, 0, MaxRows);
    if (n < m_rows) {
        if (int(m_cells.rows.size()) > n) {
            // The dropped rows are released before the resize because the resize only discards the
            // StoredRow entries and would not destroy their cells.
            for (size_t i = size_t(n); i < m_cells.rows.size(); ++i)
                releaseRow(m_cells.rows[i]);
            m_cells.rows.resize(size_t(n));
            compactIfSparse();
        }
        if (m_merges.removeIf([n](const WorkbookRange &m) { return m.row2 > n; }))
            rebuildMergeIndex();
        cursorRow = std::min(cursorRow, std::max(n, 1));
    }
    m_rows = n;
}

const WorkbookCell *WorkbookSheet::cell(int col, int row) const
{
    if (!inside(col, row) || row > int(m_cells.rows.size()))
        return nullptr;
    const StoredRow &r = m_cells.rows[size_t(row - 1)];
    // A column inside the row's size may hold a blank cell made by a later write's growth; only
    // columns past it give nullptr.
    if (col > r.size)
        return nullptr;
    return r.cells + (col - 1);
}

WorkbookCell &WorkbookSheet::cellRef(int col, int row)
{
    Q_ASSERT(inside(col, row));
    if (row <= int(m_cells.rows.size())) {
        const StoredRow &r = m_cells.rows[size_t(row - 1)];
        if (col <= r.size)
            return r.cells[col - 1];
    }
    // rowForWriting fills the row from its size up to col with default cells, so writing column 5
    // of an empty row makes columns 1 to 4 blank.
    return rowForWriting(row, col)[size_t(col - 1)];
}

qint64 WorkbookSheet::growthOf(int col, int row) const
{
    qint64 bytes = 0;
    qint64 width = 0;
    // Each missing row costs a StoredRow, and cells from the row's size up to col each cost a
    // cell; room already reserved is not subtracted. For example, with 2 rows stored, writing row
    // 5 at column 3 counts 3 StoredRows and 3 cells.
    if (row > int(m_cells.rows.size()))
        bytes += qint64(row - int(m_cells.rows.size())) * qint64(sizeof(StoredRow));
    else
        width = qint64(m_cells.rows[size_t(row - 1)].size);
    if (col > width)
        bytes += (col - width) * qint64(sizeof(WorkbookCell));
    return bytes;
}

void WorkbookSheet::clearCell(int col, int row)
{
    if (!inside(col, row) || row > int(m_cells.rows.size()))
        return;
    StoredRow &r = m_cells.rows[size_t(row - 1)];
    if (col <= r.size)
        r.cells[col - 1] = WorkbookCell();
}

template <typename F> void WorkbookSheet::forMergesNear(int row1, int row2, F &&f) const
{
    if (m_merges.isEmpty())
        return;
    // A merge touching row1 starts no earlier than row1 − tallest + 1. For example, with a tallest
    // height of 3 and row1 10, the walk starts at 8. Merges visited may not touch the rows, so
    // callbacks must test them, and returning true stops the walk.
    for (auto it = m_mergeIndex.lower_bound(row1 - m_tallestMerge + 1); it != m_mergeIndex.end() && it->first <= row2; ++it)
        if (f(it->second))
            return;
}

void WorkbookSheet::rebuildMergeIndex()
{
    // Removals shift the positions in m_merges, so the whole index is rebuilt.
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
        // Merges never overlap, so the first merge containing the cell is the only one.
        if (m_merges[i].contains(col, row))
            found = &m_merges[i];
        return found != nullptr;
    });
    return found;
}

bool WorkbookSheet::mergeOverlaps(const WorkbookRange &range) const
{
    bool found = false;
    // The assignment records the result, and a true result stops the walk at the first
    // intersection.
    forMergesNear(range.row1, range.row2, [&](int i) { return found = m_merges[i].intersects(range); });
    return found;
}

void WorkbookSheet::addMerge(const WorkbookRange &range)
{
    // removeMergesIn may rebuild the index, after which the new merge is indexed as the list's
    // last entry.
    removeMergesIn(range);
    m_merges.append(range);
    m_mergeIndex.emplace(range.row1, int(m_merges.size() - 1));
    m_tallestMerge = std::max(m_tallestMerge, range.row2 - range.row1 + 1);
}

void WorkbookSheet::removeMergesIn(const WorkbookRange &range)
{
    // The indexed check avoids scanning the whole list when nothing intersects.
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
    // A stable sort keeps ranges with the same first row in list order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ranges[a].row1 < ranges[b].row1; });
    std::map<int, int> active;                 // first column → index
    std::multimap<int, int> endsAt;            // last row → index, of the active ranges
    for (int i : order) {
        const WorkbookRange &r = ranges[i];
        // The ranges that ended above the current range's first row are retired. All remaining
        // active ranges share the row r.row1, so two with one first column would already have been
        // reported, and the emplace by col1 cannot collide.
        while (!endsAt.empty() && endsAt.begin()->first < r.row1) {
            active.erase(ranges[endsAt.begin()->second].col1);
            endsAt.erase(endsAt.begin());
        }
        // The predecessor of upper_bound(col2) is the active range with the largest first column
        // at or before col2. For example, with active ranges starting at columns 1 and 8 and a
        // range covering columns 3 to 6, the candidate is the one at 1, which overlaps if it
        // reaches column 3.
        auto it = active.upper_bound(r.col2);
        if (it != active.begin()) {
            --it;
            if (ranges[it->second].col2 >= r.col1) {
                // The two indexes are reported smaller first.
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
    // On failure m_merges and its index are untouched.
    m_merges = std::move(ranges);
    rebuildMergeIndex();
    return true;
}

std::span<const WorkbookCell> WorkbookSheet::storedRow(int row) const
{
    // Rows not stored, and stored rows with no cells, both give an empty span.
    if (row < 1 || row > int(m_cells.rows.size()))
        return {};
    const StoredRow &r = m_cells.rows[size_t(row - 1)];
    return {r.cells, size_t(r.size)};
}

void WorkbookSheet::reserveRows(int rows)
{
    if (rows > int(m_cells.rows.capacity()))
        m_cells.rows.reserve(size_t(std::min(rows, m_rows)));
}

int WorkbookColumnWidths::value(int col, int defaultWidth) const
{
    // The span starting at or before col is the predecessor of upper_bound. For example, with one
    // span for columns 3 to 5 of width 80, column 4 gives 80, while columns 2 and 6 give the
    // default.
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
            // A span starting at first is dropped whole; otherwise it is trimmed to end before
            // first. Either way its part past last comes back starting at last + 1.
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
    // Spans starting inside the range are erased. Spans do not overlap, so only the one crossing
    // last can leave a remainder, and nothing after it starts at or before last. For example,
    // cutting 4 to 6 from a span of 2 to 10 leaves 2 to 3 and 7 to 10.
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
    // Spans starting after n go, and the last one left is trimmed if it crosses n, so a span of 5
    // to 20 truncated at 10 becomes 5 to 10.
    m_spans.erase(it, m_spans.end());
    if (!m_spans.empty() && m_spans.rbegin()->second.last > n)
        m_spans.rbegin()->second.last = n;
}

qsizetype WorkbookColumnWidths::size() const
{
    qsizetype n = 0;
    // Each span counts its length, so one span of 3 to 5 counts 3 columns.
    for (const auto &[first, span] : m_spans)
        n += span.last - first + 1;
    return n;
}
