/*
 * Keeps a sheet's validation list free of overlaps by cutting a rectangle out of existing entries
 * before appending a new one. Lookup returns the first entry that contains the cell.
 */
#include "WorkbookValidation.h"

#include <algorithm>

void WorkbookValidation::clear(QList<WorkbookValidation> &list, const WorkbookRange &cut)
{
    QList<WorkbookValidation> out;
    out.reserve(list.size());
    for (const WorkbookValidation &v : std::as_const(list)) {
        const WorkbookRange &r = v.range;
        if (!r.intersects(cut)) {
            out.append(v);
            continue;
        }
        // What is left of r around the cut: the band above, the band below, and
        // left and right of the cut between them.
        const int top = std::max(r.row1, cut.row1), bottom = std::min(r.row2, cut.row2);
        auto piece = [&](int c1, int r1, int c2, int r2) {
            if (c1 > c2 || r1 > r2)
                return;
            WorkbookValidation p = v;
            p.range = {c1, r1, c2, r2};
            out.append(p);
        };
        piece(r.col1, r.row1, r.col2, cut.row1 - 1);
        piece(r.col1, top, cut.col1 - 1, bottom);
        piece(cut.col2 + 1, top, r.col2, bottom);
        piece(r.col1, cut.row2 + 1, r.col2, r.row2);
    }
    list = std::move(out);
}

void WorkbookValidation::place(QList<WorkbookValidation> &list, const WorkbookValidation &v)
{
    clear(list, v.range);
    list.append(v);
}

WorkbookValidation *WorkbookValidation::at(QList<WorkbookValidation> &list, int col, int row)
{
    for (WorkbookValidation &v : list)
        if (v.range.contains(col, row))
            return &v;
    return nullptr;
}
