#pragma once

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
