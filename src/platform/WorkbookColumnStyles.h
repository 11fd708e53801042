#pragma once

#include <QList>

// The formats of whole columns of a sheet (what a format given to a whole
// column or the whole sheet leaves on the cells not yet written), held as
// runs of columns, so that formatting all 16,384 columns costs one run.
// Style indices refer to the workbook's style table; 0 is the default and is
// never stored.
class WorkbookColumnStyles
{
public:
    struct Run
    {
        int first = 0, last = 0;   // columns from 1, both included
        int style = 0;
        bool operator==(const Run &o) const = default;
    };

    // Gives the columns first to last the style (0 removes theirs).
    void set(int first, int last, int style);
    int styleOf(int col) const;
    // Sorted, not overlapping, neighbours with the same style joined.
    const QList<Run> &runs() const { return m_runs; }
    bool isEmpty() const { return m_runs.isEmpty(); }
    void clear() { m_runs.clear(); }
    // The columns first to last cut into pieces of one style each, gaps
    // (default columns) included with style 0.
    QList<Run> segments(int first, int last) const;

    bool operator==(const WorkbookColumnStyles &o) const = default;

private:
    QList<Run> m_runs;
};
