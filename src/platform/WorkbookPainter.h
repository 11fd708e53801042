#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;
class Workbook;

// Draws cells of a workbook the same way on screen and on paper: back colour,
// image, text with its font and alignment, and borders. The rectangle is the
// cell's (or, for a merge, the whole merged area's). Point sizes are
// multiplied by pointScale: the printer lays a sheet out in screen pixels on a
// device of its own resolution, where a point is more pixels than on screen.
class WorkbookPainter
{
public:
    static constexpr int DefaultColumnWidth = 72;
    static constexpr int DefaultRowHeight = 20;

    static void paintCell(QPainter *painter, const QRect &rect, const Workbook &book, int sheet, int col, int row,
                          bool drawContent = true, qreal pointScale = 1.0);
    static QFont font(const Workbook &book, int sheet, int col, int row, const QFont &base, qreal pointScale = 1.0);
    static int alignment(const Workbook &book, int sheet, int col, int row);   // Qt::Alignment flags
    static QColor backColor(const Workbook &book, int sheet, int col, int row);  // invalid = none
    static int columnWidth(const Workbook &book, int sheet, int col);
};
