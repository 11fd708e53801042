/*
 * Keeps a sheet's column formats as sorted runs that never overlap. set rebuilds the whole list in
 * one ordered pass, cutting and rejoining runs, while styleOf and segments only read it.
 */
#include "WorkbookColumnStyles.h"

#include <algorithm>

// Copies the old runs in order, cutting any run that overlaps first..last around the new run. For
// example, runs {1-10 style 2} with set(4, 6, 3) give {1-3 2}, {4-6 3}, {7-10 2}.
void WorkbookColumnStyles::set(int first, int last, int style)
{
    if (first > last)
        return;
    QList<Run> out;
    out.reserve(m_runs.size() + 2);
    auto add = [&out](Run r) {
        // Empty pieces and style-0 pieces are dropped, which is how style 0 clears columns. A
        // piece that touches the previous run and has the same style joins it, so runs stay
        // joined.
        if (r.first > r.last || r.style == 0)
            return;
        if (!out.isEmpty() && out.last().last + 1 == r.first && out.last().style == r.style)
            out.last().last = r.last;
        else
            out.append(r);
    };
    bool placed = false;
    for (const Run &r : std::as_const(m_runs)) {
        if (!placed && r.first >= first) {
            add({first, last, style});
            placed = true;
        }
        if (r.last < first || r.first > last) {
            if (!placed && r.first > last) {
                add({first, last, style});
                placed = true;
            }
            add(r);
            continue;
        }
        add({r.first, first - 1, r.style});
        if (!placed) {
            add({first, last, style});
            placed = true;
        }
        add({last + 1, r.last, r.style});
    }
    if (!placed)
        add({first, last, style});
    m_runs = std::move(out);
}

int WorkbookColumnStyles::styleOf(int col) const
{
    // The binary search is valid because runs are sorted and disjoint. It finds the first run
    // ending at or after col. If that run starts after col, col lies in a gap and gets 0.
    const auto it = std::lower_bound(m_runs.cbegin(), m_runs.cend(), col,
                                     [](const Run &r, int c) { return r.last < c; });
    return it != m_runs.cend() && it->first <= col ? it->style : 0;
}

QList<WorkbookColumnStyles::Run> WorkbookColumnStyles::segments(int first, int last) const
{
    QList<Run> out;
    int next = first;
    for (const Run &r : m_runs) {
        if (r.last < first || r.first > last)
            continue;
        const int a = std::max(r.first, first), b = std::min(r.last, last);
        // Gaps are filled with style 0. For example, runs {3-5 style 1} with segments(1, 6) give
        // {1-2 0}, {3-5 1}, {6-6 0}.
        if (a > next)
            out.append({next, a - 1, 0});
        out.append({a, b, r.style});
        next = b + 1;
    }
    if (next <= last)
        out.append({next, last, 0});
    return out;
}
