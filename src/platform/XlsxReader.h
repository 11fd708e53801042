#pragma once

#include <QString>

class Workbook;

// Reads an Office Open XML workbook (.xlsx) with libzip and pugixml: every
// worksheet with its name, shared, inline and formula-result texts, numbers
// (with their number formats), booleans, merges, column widths,
// fonts, alignment, solid fills, borders, grid-line display, the active
// sheet and its cursor. A sheet's size is its used range (at least 1 × 1).
// On any error the target workbook is left as it was.
//
// Memory stays with the cells read, whatever the parts hold besides: every
// part is inflated piece by piece through GuardedXmlSource (UTF-8 only, no
// document type, no value, tag or run of text of more than a few megabytes,
// no nesting past ReaderBudget::MaxXmlDepth); the shared strings and a
// sheet's rows are parsed a batch at a time, the rest of a sheet and the
// small parts (the workbook's sheet list, its styles) as documents of at most
// 16 MB, as is a sheet in a shape no spreadsheet program writes (comments
// among its rows, a row above a megabyte). What the cells, the shared strings
// and those documents hold is charged to one ReaderBudget of the workbook,
// never above ReaderBudget::HeldCeilingBytes.
class XlsxReader
{
public:
    static bool read(const QString &fileName, Workbook &book, QString *error);
};

#include <QStringList>

#include <functional>
#include <memory>

// Reads the sheets of an .xlsx a row at a time, for readers that need each
// row's texts once and not the workbook: the sheet part is inflated in pieces
// and a batch of its rows at a time is parsed, so that memory stays near the
// shared strings (kept in one UTF-8 buffer) whatever the number of rows.
// A row's texts are what TExcelRange::Value gives for its cells (a number's
// value, a date cell's date, whatever their formats show).
//
// It reads only what a spreadsheet program writes: rows in ascending order,
// each cell in its own row, nothing between the rows but blanks, no
// declarations or comments among the rows, no row above a megabyte and
// nothing before or after the rows above a few megabytes. For anything else (or a damaged file) it gives false and
// the caller reads the file whole with XlsxReader::read, which gives the
// reason of a refusal; every check of that read is made here too, so a file
// read here is one that read would take.
class XlsxRowReader
{
public:
    XlsxRowReader();
    ~XlsxRowReader();
    XlsxRowReader(const XlsxRowReader &) = delete;
    XlsxRowReader &operator=(const XlsxRowReader &) = delete;

    // The workbook's parts other than the sheets; false when it cannot go on.
    bool open(const QString &fileName, QString *error);
    QStringList sheetNames() const;
    // Reads sheet index from its first row: Row gets each row's number and
    // its texts (column 1 first; a row not in the file is not given) and
    // returns false to stop. Read to its end, the whole sheet is checked.
    bool readRows(int index, const std::function<bool(int Row, const QStringList &Texts)> &Row, QString *error);
    // From the next row on (until the next readRows), the texts of the first
    // Columns columns only (0: all); the cells beyond are checked all the same.
    void setColumns(int Columns);

private:
    struct Data;
    std::unique_ptr<Data> d;
};
