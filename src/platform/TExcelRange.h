#pragma once

#include "TExcelValidation.h"
#include "WorkbookRange.h"

#include <QList>
#include <QString>
#include <QStringList>

class TExcelWorkbook;

// A rectangle of one sheet of a TExcelWorkbook, as Excel's Range object: a
// cell, a block, whole rows, whole columns or the whole sheet. A handle: it
// refers to its sheet by position, so it is used right away and not kept
// across sheets being added or deleted. Every member that fails raises
// EExcelError.
//
// Formats given to whole columns (or the whole sheet) are kept once per column
// and taken by every cell written there later, as Excel does; formats given to
// whole rows reach the cells the rows already hold.
class TExcelRange
{
public:
    TExcelRange(TExcelWorkbook *book, int sheet, const WorkbookRange &area);

    // Excel's letters of column n (1 A, 27 AA, 16384 XFD); empty outside 1 to 16384.
    static QString ColumnName(int n);
    // "A2" (or "$A$2", any case) → column 1, row 2; false for anything else.
    static bool ParseCell(const QString &text, int &col, int &row);

    WorkbookRange area() const { return m_area; }
    int sheetIndex() const { return m_sheet; }
    int Row() const { return m_area.row1; }
    int Column() const { return m_area.col1; }
    // "A1:L2", or "A1" for one cell.
    QString Address() const;

    // The top-left cell's value, "" when empty: a text as it is, a number as
    // its format shows it where that is a plain number, else as General, a
    // date or time cell as a date or time whatever its format shows
    // (WorkbookNumberFormat::valueText).
    QString Value() const;
    // Every cell of the range gets the text, as if typed: a number (at most 15
    // significant digits) becomes a number unless the cell's format is text "@".
    void SetValue(const QString &text);
    // A block of values from the top-left cell on, rows[i][j] to (row + i, column + j),
    // in one call.
    void SetValues(const QList<QStringList> &rows);
    // A column of values from the top-left cell down, values[i] to (row + i, column),
    // in one call (SetValues with rows of one value each).
    void SetColumnValues(const QStringList &values);

    QString FontName() const;
    void SetFontName(const QString &name);
    double FontSize() const;
    void SetFontSize(double points);
    bool FontBold() const;
    void SetFontBold(bool bold);
    // Excel's constants: -4108 centre, -4131 left, -4152 right, 1 general.
    int HorizontalAlignment() const;
    void SetHorizontalAlignment(int alignment);
    QString NumberFormatLocal() const;
    void SetNumberFormatLocal(const QString &format);

    // Makes the range the selection of its sheet, which must be the active one.
    void Select();
    // One merge over the range (across is refused: the program never asks for it).
    void Merge(bool across = false);
    // Borders(edge).Weight: edge 7 left, 8 top, 9 bottom, 10 right, 11 inside
    // vertical, 12 inside horizontal; weight 1 hairline, 2 thin, -4138 medium, 4 thick.
    void SetBorderWeight(int edge, int weight);

    TExcelRange EntireColumn() const;
    TExcelRange EntireRow() const;
    // Fits the width of every column of the range to the longest text it holds
    // (wide characters counted double, merged cells left out); an empty column
    // gets the default width.
    void AutoFit();

    TExcelValidation Validation() const;

private:
    friend class TExcelValidation;
    template <typename F> void changeStyle(const WorkbookRange &area, F &&change);
    // Writes Rows rows of values, rowAt(i) the values of row i (at most Widest).
    template <typename RowAt> void setBlock(qsizetype Rows, qsizetype Widest, RowAt &&rowAt);

    TExcelWorkbook *m_book;
    int m_sheet;
    WorkbookRange m_area;
};
