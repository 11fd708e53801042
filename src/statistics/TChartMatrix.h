#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The table a chart is drawn from, as the source picker chose it: a corner
// caption, the chosen column headers with their sheet columns, and one row per
// chosen sheet row with its header and its values (one per chosen column).
struct TChartMatrix
{
    QString CornerText;          // caption of the first column (cell (1, 1) of the sheet)
    QStringList ColumnCaptions;  // the chosen column headers, in list order
    QList<int> ColumnTags;       // their sheet columns
    QStringList RowCaptions;     // the chosen row headers, in list order
    QList<QList<double>> Values; // Values[row][column]

    int RowCount() const { return int(RowCaptions.size()); }
    int ColumnCount() const { return int(ColumnCaptions.size()); }
    double Value(int Row, int Column) const { return Values.value(Row).value(Column); }
    void Clear() { *this = TChartMatrix(); }
};

// The value a chart takes from a cell's text: a finite decimal number (blanks
// around it ignored) counts by its value; an empty cell, any other text and
// "inf" or "nan" count as 0.
double ChartCellValue(const QString &Text);
