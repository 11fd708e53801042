// The row reader of .xlsx workbooks: the texts the cells show, as the whole
// workbook read shows them; every workbook the whole read refuses refused
// here too (its reason is then the whole read's), and layouts a spreadsheet
// program never writes left to the whole read.

#include "HostileFiles.h"
#include "TExcelApplication.h"
#include "Workbook.h"
#include "XlsxReader.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

// Every row the reader gives, by its number; false (Error set) when it refused.
bool rowsOf(const QString &File, int Sheet, QMap<int, QStringList> &Rows, QString *Error)
{
    Rows.clear();
    XlsxRowReader reader;
    if (!reader.open(File, Error))
        return false;
    return reader.readRows(
        Sheet,
        [&](int Row, const QStringList &Texts) {
            Rows.insert(Row, Texts);
            return true;
        },
        Error);
}

// The rows read agree cell for cell with what the whole workbook shows.
void expectSameAsWorkbook(const QString &File)
{
    TExcelApplication excel;
    TExcelWorkbook &book = excel.WorkBooks().Open(File);
    for (int s = 0; s < book.SheetsCount(); ++s) {
        QString error;
        QMap<int, QStringList> rows;
        EXPECT_TRUE(rowsOf(File, s, rows, &error)) << qPrintable(error);
        const TExcelWorksheet sheet = book.Sheets(s + 1);
        const int cols = book.book().GetCols(s);
        for (int r = 1; r <= book.book().GetRows(s) + 1; ++r)
            for (int c = 1; c <= std::max<int>(cols, int(rows.value(r).size())) + 1; ++c)
                EXPECT_EQ(rows.value(r).value(c - 1), sheet.Cells(r, c).Value()) << "sheet " << s << " cell " << r << "," << c;
    }
    excel.Quit();
}

QString formattedWorkbook(const QTemporaryDir &Dir)
{
    const QString path = Dir.filePath(QStringLiteral("formats.xlsx"));
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "first");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *twoPlaces = workbook_add_format(wb);
    format_set_num_format(twoPlaces, "0.00");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_set_column(ws, 5, 5, 12, twoPlaces);
    worksheet_write_string(ws, 0, 0, "人员编号", nullptr);
    worksheet_write_number(ws, 0, 1, 100010, nullptr);
    worksheet_write_number(ws, 0, 2, 3.25, nullptr);
    worksheet_write_number(ws, 0, 3, 45000, date);
    worksheet_write_boolean(ws, 0, 4, 1, nullptr);
    worksheet_write_number(ws, 0, 5, 7, nullptr);   // the column's format
    worksheet_write_number(ws, 0, 6, 12, bold);
    worksheet_set_column(ws, 7, 7, 12, date);
    worksheet_write_number(ws, 0, 7, 45351, nullptr);   // a date by the column's format
    worksheet_write_string(ws, 2, 1, "人员编号", nullptr);   // shared with A1, a row left out before it
    worksheet_write_string(ws, 2, 3, "a\rb", nullptr);
    worksheet_write_string(ws, 2, 4, "", nullptr);
    worksheet_write_blank(ws, 3, 2, bold);
    worksheet_write_formula_num(ws, 4, 0, "=1+1", nullptr, 2);
    worksheet_merge_range(ws, 6, 0, 6, 2, "merged", nullptr);
    lxw_worksheet *second = workbook_add_worksheet(wb, "second");
    worksheet_write_string(second, 1, 1, "only", nullptr);
    workbook_add_worksheet(wb, "empty");
    workbook_close(wb);
    return path;
}

const char *const InlineSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet><dimension ref=\"A1:G4\"/><sheetData>\r\n"
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>abc</t></is></c>"
    "<c r=\"B1\" t=\"inlineStr\"><is><r><t>ri</t></r><r><t>ch</t></r><rPh><t>x</t></rPh></is></c>"
    "<c r=\"C1\" t=\"str\"><f>1+1</f><v>2</v></c><c r=\"D1\"><v>100010</v></c><c r=\"E1\"/>"
    "<c r=\"F1\" t=\"b\"><v>1</v></c><c r=\"G1\" t=\"inlineStr\"><is><t>x_x000D_&lt;y&gt;</t></is></c></row>\n"
    "<row r=\"2\"/>"
    "<row r=\"4\" spans=\"1:3\" note=\"a &gt; b\"><c><v>1.5</v></c><c t=\"e\"><v>#DIV/0!</v></c><c><v>-0.25</v></c></row>"
    "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A4:B4\"/></mergeCells></worksheet>";

TEST(XlsxRowReader, RowsShowTheTextsTheWholeWorkbookShows)
{
    QTemporaryDir dir;
    const QString formatted = formattedWorkbook(dir);
    expectSameAsWorkbook(formatted);
    const QString inlined = dir.filePath(QStringLiteral("inline.xlsx"));
    ASSERT_TRUE(hostile::writeXlsx(inlined, InlineSheet));
    expectSameAsWorkbook(inlined);

    QString error;
    QMap<int, QStringList> rows;
    ASSERT_TRUE(rowsOf(formatted, 0, rows, &error)) << qPrintable(error);
    EXPECT_EQ(rows.value(1), (QStringList{QStringLiteral("人员编号"), QStringLiteral("100010"), QStringLiteral("3.25"),
                                          QStringLiteral("2023-03-15"), QStringLiteral("TRUE"), QStringLiteral("7.00"),
                                          QStringLiteral("12"), QStringLiteral("2024-02-29")}));
    EXPECT_EQ(rows.value(3).mid(0, 4), (QStringList{QString(), QStringLiteral("人员编号"), QString(), QStringLiteral("a\rb")}));
    EXPECT_FALSE(rows.contains(2));
    ASSERT_TRUE(rowsOf(inlined, 0, rows, &error)) << qPrintable(error);
    EXPECT_EQ(rows.value(1), (QStringList{QStringLiteral("abc"), QStringLiteral("rich"), QStringLiteral("2"),
                                          QStringLiteral("100010"), QString(), QStringLiteral("TRUE"),
                                          QStringLiteral("x\r<y>")}));
    EXPECT_EQ(rows.value(4), (QStringList{QStringLiteral("1.5"), QStringLiteral("#DIV/0!"), QStringLiteral("-0.25")}));

    // A stop ends the reading; the sheets are named in order.
    XlsxRowReader reader;
    ASSERT_TRUE(reader.open(formatted, &error));
    EXPECT_EQ(reader.sheetNames(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("empty")}));
    int seen = 0;
    EXPECT_TRUE(reader.readRows(0, [&](int, const QStringList &) { return ++seen < 2; }, &error));
    EXPECT_EQ(seen, 2);
    // Asked for the first column only, the rows give no more.
    ASSERT_TRUE(reader.readRows(
        0,
        [&](int Row, const QStringList &Texts) {
            reader.setColumns(1);
            if (Row > 1)
                EXPECT_LE(Texts.size(), 1) << Row;
            return true;
        },
        &error));
}

// A damaged part anywhere refuses the workbook as the whole read refuses it;
// what no spreadsheet program writes is left to the whole read, which reads it.
TEST(XlsxRowReader, WhatTheWholeReadRefusesIsRefusedAndOddLayoutsAreLeftToIt)
{
    struct Case
    {
        const char *name;
        std::string sheet;
        bool wholeReads; // the whole read takes it
    };
    const std::string rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    const Case cases[] = {
        {"not XML in a row", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></row></sheetData></worksheet>", false},
        {"not XML after the rows", "<worksheet><sheetData>" + rows + "</sheetData><mergeCells></worksheet>", false},
        {"cut", "<worksheet><sheetData>" + rows, false},
        {"a cell reference without a row", "<worksheet><sheetData><row r=\"1\"><c r=\"A0\"><v>1</v></c></row></sheetData></worksheet>", false},
        {"a row beyond the sheet", "<worksheet><sheetData><row r=\"1048577\"><c><v>1</v></c></row></sheetData></worksheet>", false},
        {"a shared string that is not there", "<worksheet><sheetData><row r=\"1\"><c t=\"s\"><v>3</v></c></row></sheetData></worksheet>", false},
        {"overlapping merges", "<worksheet><sheetData>" + rows + "</sheetData><mergeCells><mergeCell ref=\"A1:B2\"/>"
                               "<mergeCell ref=\"B2:C3\"/></mergeCells></worksheet>", false},
        {"no worksheet", "<chartsheet><sheetData/></chartsheet>", false},
        {"rows out of order", "<worksheet><sheetData><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>" + rows + "</sheetData></worksheet>", true},
        {"a cell of another row", "<worksheet><sheetData><row r=\"1\"><c r=\"A3\"><v>1</v></c></row></sheetData></worksheet>", true},
        {"a comment among the rows", "<worksheet><sheetData>" + rows + "<!-- </sheetData> --></sheetData></worksheet>", true},
        // No XML file from outside may hold one (its entities could expand a short value into a long one).
        {"a document type", "<!DOCTYPE x [<!ENTITY a \"b\">]><worksheet><sheetData>" + rows + "</sheetData></worksheet>", false},
        {"a prefixed sheet", "<x:worksheet xmlns:x=\"s\"><x:sheetData>" + rows + "</x:sheetData></x:worksheet>", false},
        {"a row of 2 MB", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(2 << 20, 'x')
                              + "</t></is></c></row></sheetData></worksheet>", true},
        // A text no cell can hold (a cell holds 32,767 characters) is past the parts' limit.
        {"a row of 20 MB", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(20 << 20, 'x')
                               + "</t></is></c></row></sheetData></worksheet>", false},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("odd.xlsx"));
        ASSERT_TRUE(hostile::writeXlsx(path, c.sheet)) << c.name;
        QString error;
        QMap<int, QStringList> got;
        EXPECT_FALSE(rowsOf(path, 0, got, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        Workbook book;
        QString whole;
        EXPECT_EQ(XlsxReader::read(path, book, &whole), c.wholeReads) << c.name << ": " << qPrintable(whole);
    }
    const QString notZip = dir.filePath(QStringLiteral("not.xlsx"));
    QFile f(notZip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\3\4 and then nothing of a zip file");
    f.close();
    XlsxRowReader reader;
    QString error;
    EXPECT_FALSE(reader.open(notZip, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("不是工作簿"))) << qPrintable(error);
}

} // namespace
