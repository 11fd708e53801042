/*
 * Checks the workbook model against what its callers and the file formats expect: bounded cell
 * reads and writes, resizing, merges, lines, palette and images, and copy and paste through one
 * clipboard shared by every workbook. Number codes are checked twice, once for display and once
 * for the value imports take. Notifications for block writes and batched updates are counted. The
 * saved byte image and its base-64 text form must round-trip, and damaged input must be refused
 * without touching the target. The sheet's internal stores (range overlap search, column-width
 * spans, block cell rows) are compared against plain maps under seeded random operations.
 */
#include "Workbook.h"
#include "WorkbookCodec.h"
#include "WorkbookNumberFormat.h"
#include "WorkbookTextForm.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <span>

namespace {

// Solid-colour PNG bytes of the given size, for use as image data with addImageData.
QByteArray pngBytes(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A workbook that uses every kind of content and format the model knows.
Workbook richWorkbook()
{
    // Each call below leaves something that the round-trip and file tests compare, so dropping one
    // narrows what they cover.
    Workbook book;
    book.SetSheetLabel(0, QString::fromUtf8("基本信息"));
    // Second sheet; the text written near the end goes to its column 6, row 12, the same numbers
    // given here.
    book.InsertSheet(QStringLiteral("Second"), 6, 12);
    book.SetCols(8, 0);
    book.SetRows(20, 0);
    book.SetCellString(1, 1, 0, QString::fromUtf8("姓名"));
    book.SetCellString(2, 1, 0, QStringLiteral("Code"));
    book.SetCellDouble(3, 1, 0, 100010);
    book.SetCellDouble(4, 1, 0, 12.5);
    // 36 and 2 are the alignment and font codes that the operations test reads back as centred
    // both ways and bold.
    book.SetCellAlign(1, 1, 0, 36);
    book.SetCellFontStyle(1, 1, 0, 2);
    book.SetCellFontSize(1, 1, 0, 12.0);
    // The last argument is the column: column 2 gets width 100 and the stored pair (1, 100).
    book.SetColFormat(1, 100, 0, 2);
    book.SetColFormat(7, 3, 0, 5);
    // With 1, FindColorIndex adds the colour when it is missing and returns its palette index.
    book.SetCellBackColor(2, 2, 0, book.FindColorIndex(53503, 1));
    book.MergeCells(1, 3, 3, 4);
    // Two line passes: mode 0 over the block, then mode 5 along row 5 with another style.
    book.DrawGridLine(1, 1, 4, 5, 0, 2, -1);
    book.DrawGridLine(1, 5, 4, 5, 5, 3, -1);
    const int image = book.addImageData(pngBytes(8, 6, Qt::red));
    book.SetCellImage(5, 6, 0, image, 2, 0, 0);
    WorkbookStyle fmt;
    fmt.numberFormat = QStringLiteral("0.00");
    // The style carries a number code and is set before the number; the loaded workbook shows
    // 3.14159 as "3.14".
    book.SetCellStyle(4, 2, 0, fmt);
    book.SetCellDouble(4, 2, 0, 3.14159);
    book.SetCellString(7, 10, 0, QStringLiteral("to copy"));
    book.SetCellBackColor(7, 10, 0, 5);
    // The copy of (7,10) is pasted one column right and one row down, so (8,11) must carry the
    // text and colour 5.
    book.CopyRange(7, 10, 7, 10);
    book.Paste(8, 11, 0, 0, 0);
    book.SetCellString(6, 15, 0, QStringLiteral("cleared"));
    // Mode 32 clears the text again, so (6,15) must read empty after loading.
    book.ClearArea(6, 15, 6, 15, 0, 32);
    book.SetShowGridLines(1, false);
    // The current sheet and the cursor at (3,4) are saved too and checked after loading.
    book.SetCurSheet(1);
    book.SetCellString(6, 12, 1, QStringLiteral("last"));
    book.MoveToCell(3, 4);
    return book;
}

} // namespace

TEST(Workbook, OperationsGiveTheResultsCallersRelyOn)
{
    // Each case acts on a fresh workbook and then checks it; act may also hold expectations on
    // return values.
    struct Case {
        const char *name;
        std::function<void(Workbook &)> act;
        std::function<void(const Workbook &)> check;
    };
    const Case cases[] = {
        {"new workbook has one sheet of default size", [](Workbook &) {},
         [](const Workbook &b) {
             EXPECT_EQ(b.GetTotalSheets(), 1);
             EXPECT_EQ(b.GetCols(0), Workbook::DefaultColumns);
             EXPECT_EQ(b.GetRows(0), Workbook::DefaultRows);
             EXPECT_EQ(b.GetCurSheet(), 0);
         }},
        {"counts set and read per sheet",
         [](Workbook &b) { b.InsertSheet(QStringLiteral("B")); b.SetCols(13, 1); b.SetRows(206, 1); },
         [](const Workbook &b) {
             EXPECT_EQ(b.GetCols(1), 13);
             EXPECT_EQ(b.GetRows(1), 206);
             EXPECT_EQ(b.GetCols(0), Workbook::DefaultColumns);
             // A sheet that does not exist reports 0 columns instead of failing.
             EXPECT_EQ(b.GetCols(7), 0);
         }},
        {"text and number cells",
         [](Workbook &b) {
             b.SetCellString(2, 3, 0, QString::fromUtf8("张三"));
             b.SetCellDouble(3, 3, 0, 100010);
             b.SetCellDouble(4, 3, 0, 12.5);
             b.SetCellDouble(5, 3, 0, 0);
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.GetCellString(2, 3, 0), QString::fromUtf8("张三"));
             EXPECT_EQ(b.GetCellString(3, 3, 0), QStringLiteral("100010"));
             EXPECT_EQ(b.GetCellString(4, 3, 0), QStringLiteral("12.5"));
             EXPECT_EQ(b.GetCellString(5, 3, 0), QStringLiteral("0"));
             // The number is kept as a number, yet GetCellString shows it without a trailing ".0"
             // or an exponent.
             EXPECT_EQ(b.cellAt(3, 3, 0)->kind, WorkbookCell::Number);
         }},
        {"reads outside the sheet are empty, writes outside change nothing",
         [](Workbook &b) {
             // A column past the last, column 0 and sheet 3 all refuse the write and return false.
             EXPECT_FALSE(b.SetCellString(Workbook::DefaultColumns + 1, 1, 0, QStringLiteral("x")));
             EXPECT_FALSE(b.SetCellString(0, 1, 0, QStringLiteral("x")));
             EXPECT_FALSE(b.SetCellString(1, 1, 3, QStringLiteral("x")));
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.GetCellString(Workbook::DefaultColumns + 1, 1, 0), QString());
             EXPECT_EQ(b.GetCellString(1, 0, 0), QString());
             EXPECT_EQ(b.GetCellString(1, 1, 5), QString());
             EXPECT_EQ(b.GetCellString(1, 1, -1), QString());
         }},
        {"shrinking drops cells and merges outside, growing shows them empty",
         [](Workbook &b) {
             b.SetCellString(5, 20, 0, QStringLiteral("gone"));
             b.MergeCells(4, 19, 5, 20);
             // Shrinking to 10 rows and growing back to 30 does not restore the row-20 cell, and
             // the merge over rows 19–20 is removed whole rather than cut.
             b.SetRows(10, 0);
             b.SetRows(30, 0);
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.GetCellString(5, 20, 0), QString());
             EXPECT_TRUE(b.sheet(0)->merges().isEmpty());
         }},
        {"image placed in a cell",
         [](Workbook &b) {
             const int i = b.addImageData(pngBytes(4, 4, Qt::blue));
             // Image indexes start at 0 in the order added; bytes that are not a picture and a
             // missing file both give -1 and add nothing, so one image remains.
             EXPECT_EQ(i, 0);
             EXPECT_EQ(b.addImageData(QByteArray("not a picture")), -1);
             EXPECT_TRUE(b.SetCellImage(2, 2, 0, i, 2, 0, 0));
             // Index 5 names no image, so the cell is refused.
             EXPECT_FALSE(b.SetCellImage(2, 2, 0, 5, 2, 0, 0));
             EXPECT_EQ(b.AddImage(QStringLiteral("/nonexistent/x.jpg")), -1);
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.cellAt(2, 2, 0)->image, 0);
             EXPECT_EQ(b.cellAt(2, 2, 0)->imageMode, 2);
             EXPECT_EQ(b.images().size(), 1);
         }},
        {"merge of the current sheet replaces merges it overlaps, keeps the texts",
         [](Workbook &b) {
             b.SetCellString(1, 2, 0, QStringLiteral("a"));
             b.SetCellString(1, 3, 0, QStringLiteral("a"));
             b.MergeCells(1, 2, 1, 3);
             // (1,3)–(2,5) overlaps the earlier (1,2)–(1,3) and replaces it.
             b.MergeCells(1, 3, 2, 5);
             EXPECT_TRUE(b.MergeCells(2, 4, 2, 4));   // a one-cell run keeps the merge over it
             // Column 99 is past the default column count, so the merge is refused and nothing
             // changes.
             EXPECT_FALSE(b.MergeCells(1, 1, 99, 1));
         },
         [](const Workbook &b) {
             ASSERT_EQ(b.sheet(0)->merges().size(), 1);
             EXPECT_EQ(b.sheet(0)->merges()[0], (WorkbookRange{1, 3, 2, 5}));
             EXPECT_EQ(b.GetCellString(1, 2, 0), QStringLiteral("a"));
             EXPECT_EQ(b.GetCellString(1, 3, 0), QStringLiteral("a"));
         }},
        {"copy and paste carry texts, numbers, formats and merges",
         [](Workbook &b) {
             b.SetCellString(1, 1, 0, QStringLiteral("h"));
             b.SetCellDouble(2, 1, 0, 7);
             b.SetCellBackColor(2, 1, 0, 2);
             b.MergeCells(1, 2, 2, 2);
             // Pasting at (4,5) shifts everything by 3 columns and 4 rows: (1,1) goes to (4,5),
             // (2,1) to (5,5), and the merge (1,2)–(2,2) to (4,6)–(5,6).
             EXPECT_TRUE(b.CopyRange(1, 1, 2, 2));
             EXPECT_TRUE(b.Paste(4, 5, 0, 0, 0));
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.GetCellString(4, 5, 0), QStringLiteral("h"));
             EXPECT_EQ(b.GetCellString(5, 5, 0), QStringLiteral("7"));
             EXPECT_EQ(b.styleAt(5, 5, 0).backColor, 2);
             EXPECT_TRUE(b.sheet(0)->merges().contains(WorkbookRange{4, 6, 5, 6}));
         }},
        {"clear range: 32 clears contents, formats, borders and merges of the range only",
         [](Workbook &b) {
             b.SetCellString(1, 1, 0, QStringLiteral("x"));
             b.SetCellString(3, 3, 0, QStringLiteral("kept"));
             b.SetCellBackColor(1, 1, 0, 3);
             b.DrawGridLine(1, 1, 2, 2, 0, 2, -1);
             b.MergeCells(1, 1, 2, 2);
             // The range runs from column 1 to eight columns short of the last, over rows 1 and 2;
             // (3,3) lies below it and keeps its text.
             b.ClearArea(1, 1, b.GetCols(0) - 8, 2, 0, 32);
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.GetCellString(1, 1, 0), QString());
             // A style equal to the default shows that the colour and borders went with the text.
             EXPECT_EQ(b.styleAt(1, 1, 0), WorkbookStyle());
             EXPECT_TRUE(b.sheet(0)->merges().isEmpty());
             EXPECT_EQ(b.GetCellString(3, 3, 0), QStringLiteral("kept"));
         }},
        {"clear contents only keeps the formats",
         [](Workbook &b) {
             b.SetCellString(1, 1, 0, QStringLiteral("x"));
             b.SetCellBackColor(1, 1, 0, 3);
             // Mode 1 clears only the text, so background colour 3 stays.
             b.ClearArea(1, 1, 1, 1, 0, 1);
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.GetCellString(1, 1, 0), QString());
             EXPECT_EQ(b.styleAt(1, 1, 0).backColor, 3);
         }},
        {"cell formats 52, 80, 82 and column format 98",
         [](Workbook &b) {
             b.SetCellAlign(2, 1, 0, 36);
             b.SetCellFontStyle(2, 1, 0, 2);
             b.SetCellFontSize(2, 1, 0, 12.0);
             b.SetColFormat(1, 100, 0, 2);
         },
         [](const Workbook &b) {
             const WorkbookStyle &s = b.styleAt(2, 1, 0);
             EXPECT_EQ(s.alignment, WorkbookStyle::AlignHCenter | WorkbookStyle::AlignVCenter);
             EXPECT_EQ(s.fontFlags, int(WorkbookStyle::FontBold));
             EXPECT_EQ(s.fontSize, 12.0);
             // Width and format pair land on column 2, the last argument of SetColFormat.
             EXPECT_EQ(b.sheet(0)->columnWidths.value(2), 100);
             EXPECT_EQ(b.sheet(0)->columnFormats.value(2), qMakePair(1, 100));
         }},
        {"colour index 53503 is orange, added once",
         [](Workbook &b) {
             const int i = b.FindColorIndex(53503, 1);
             EXPECT_EQ(b.FindColorIndex(53503, 1), i);
             // With 0 the colour is not added, and a colour not in the palette gives -1.
             EXPECT_EQ(b.FindColorIndex(0x123456, 0), -1);
             b.SetCellBackColor(3, 4, 0, i);
         },
         [](const Workbook &b) {
             const int i = b.styleAt(3, 4, 0).backColor;
             ASSERT_GE(i, 0);
             // The palette holds RGB values; the index found maps to this one.
             EXPECT_EQ(b.palette()[i], qRgb(255, 208, 0));
         }},
        {"lines: all inner and outer sides, then a bottom edge; corners clipped to the sheet",
         [](Workbook &b) {
             // Corners at column 0 and row 0 are clipped to 1, so the block is (1,1)–(3,3).
             b.DrawGridLine(0, 0, 3, 3, 0, 2, -1);
             // Mode 5 on row 3 sets only the bottom sides, to style 3; (2,3) keeps top style 2
             // from the first pass, and (4,4) lies outside and stays 0.
             b.DrawGridLine(0, 3, 3, 3, 5, 3, -1);
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.styleAt(1, 1, 0).border[WorkbookStyle::Left], 2);
             EXPECT_EQ(b.styleAt(2, 2, 0).border[WorkbookStyle::Right], 2);
             EXPECT_EQ(b.styleAt(2, 3, 0).border[WorkbookStyle::Bottom], 3);
             EXPECT_EQ(b.styleAt(2, 3, 0).border[WorkbookStyle::Top], 2);
             EXPECT_EQ(b.styleAt(4, 4, 0).border[WorkbookStyle::Top], 0);
         }},
        {"sheets by label, current sheet, labels",
         [](Workbook &b) {
             b.SetSheetLabel(0, QString::fromUtf8("封面"));
             b.InsertSheet(QString::fromUtf8("明细"));
             EXPECT_TRUE(b.SetCurSheet(1));
             // Only sheets 0 and 1 exist.
             EXPECT_FALSE(b.SetCurSheet(2));
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.GetTotalSheets(), 2);
             EXPECT_EQ(b.GetSheetIndex(QString::fromUtf8("明细")), 1);
             EXPECT_EQ(b.GetSheetIndex(QStringLiteral("none")), -1);
             EXPECT_EQ(b.GetSheetLabel(0), QString::fromUtf8("封面"));
             EXPECT_EQ(b.GetSheetLabel(9), QString());
             EXPECT_EQ(b.GetCurSheet(), 1);
         }},
        {"cursor moves inside the current sheet only",
         [](Workbook &b) {
             EXPECT_TRUE(b.MoveToCell(3, 7));
             // Column 99 is outside the sheet, and the failed move leaves the cursor at (3,7).
             EXPECT_FALSE(b.MoveToCell(99, 1));
         },
         [](const Workbook &b) {
             EXPECT_EQ(b.cursorCol(), 3);
             EXPECT_EQ(b.cursorRow(), 7);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook book;
        c.act(book);
        c.check(book);
    }
}

TEST(Workbook, PasteGoesAcrossWorkbooksWithColoursAndImages)
{
    // Source workbook: a 3×3 sheet with a coloured number and an image.
    Workbook grid;
    grid.SetCols(3, 0);
    grid.SetRows(3, 0);
    // Orange goes into this workbook's palette; the target has its own palette, where the index
    // may differ.
    const int orange = grid.FindColorIndex(53503, 1);
    grid.SetCellString(1, 1, 0, QStringLiteral("corner"));
    grid.SetCellDouble(3, 3, 0, 42);
    grid.SetCellBackColor(3, 3, 0, orange);
    grid.SetCellImage(2, 2, 0, grid.addImageData(pngBytes(3, 3, Qt::green)), 2);
    // The whole sheet goes to the clipboard, which the other workbook then pastes from.
    ASSERT_TRUE(grid.CopyRange(1, 1, grid.GetCols(0), grid.GetRows(0)));

    Workbook copy;
    // The target is sized to the copy before pasting.
    copy.SetRows(grid.GetRows(0), 0);
    copy.SetCols(grid.GetCols(0), 0);
    ASSERT_TRUE(copy.Paste(1, 1, 0, 0, 0));
    copy.MoveToCell(1, 1);
    EXPECT_EQ(copy.GetCellString(1, 1, 0), QStringLiteral("corner"));
    EXPECT_EQ(copy.GetCellString(3, 3, 0), QStringLiteral("42"));
    // The colour is compared by RGB through the target's palette, not by index.
    EXPECT_EQ(copy.palette().value(copy.styleAt(3, 3, 0).backColor), qRgb(255, 208, 0));
    // The image is copied into the target's own image list, and the cell refers to its index
    // there.
    ASSERT_EQ(copy.images().size(), 1);
    EXPECT_EQ(copy.cellAt(2, 2, 0)->image, 0);
}

TEST(Workbook, BlockWriteOverStoredAndFreshCells)
{
    Workbook book;
    book.SetCols(5, 0);
    book.SetRows(6, 0);
    // Row 2 holds a styled number inside the block and a text after it.
    ASSERT_TRUE(book.SetCellDouble(3, 2, 0, 7.5));
    ASSERT_TRUE(book.SetCellBackColor(3, 2, 0, book.FindColorIndex(0x00FF00, 1)));
    ASSERT_TRUE(book.SetCellString(5, 2, 0, QStringLiteral("kept")));
    const QList<QStringList> rows{
        {QStringLiteral("a"), QStringLiteral("b")},                                        // row 1, fresh
        {QStringLiteral("c"), QString(), QStringLiteral("e"), QStringLiteral("cut")},      // row 2, over stored cells
        {},                                                                                 // row 3, nothing
        {QStringLiteral("f")},                                                             // row 4, short
        {QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("i"), QStringLiteral("j")}, // row 5, clipped
        {QStringLiteral("k")},                                                             // row 6
        {QStringLiteral("past the last row")}};
    // From column 2: four columns fit, the rows past the sheet's last are left out.
    EXPECT_EQ(book.SetCellStrings(2, 1, 0, rows), 2 + 4 + 0 + 1 + 4 + 1);
    const char *expected[6][5] = {{"", "a", "b", "", ""},      {"", "c", "", "e", "cut"}, {"", "", "", "", ""},
                                  {"", "f", "", "", ""},       {"", "g", "h", "i", "j"},  {"", "k", "", "", ""}};
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(book.GetCellString(c, r, 0), QString::fromLatin1(expected[r - 1][c - 1])) << c << "," << r;
    const WorkbookSheet *sheet = book.sheet(0);
    ASSERT_NE(sheet, nullptr);
    // The number became an empty text and kept its style; the cell before the block stays blank.
    const WorkbookCell *styled = sheet->cell(3, 2);
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->kind, WorkbookCell::Empty);
    EXPECT_EQ(styled->number, 0);
    EXPECT_NE(styled->style, 0);
    // (2,4) holds the "f" of row 4.
    EXPECT_EQ(sheet->cell(2, 4)->kind, WorkbookCell::Text);
    const WorkbookCell *before = sheet->cell(1, 1);
    EXPECT_TRUE(before == nullptr || before->isBlank());
    // Row 1 was written in columns 2–3 only, so its stored cells end at column 3, with column 1
    // held blank before them.
    EXPECT_EQ(sheet->storedRow(1).size(), 3u);   // no cells after the row's last
    // A block whose rows past the first are empty stores nothing after its first row.
    Workbook sparse;
    sparse.SetCols(3, 0);
    sparse.SetRows(10, 0);
    // Only the first row has text; the empty rows are not stored at all.
    EXPECT_EQ(sparse.SetCellStrings(1, 1, 0, {{QStringLiteral("x")}, {}, {}}), 1);
    EXPECT_EQ(sparse.sheet(0)->storedRowCount(), 1);
}

TEST(Workbook, PasteGivesTheRangeAsItWasWhenCopied)
{
    Workbook grid;
    grid.SetCols(4, 0);
    grid.SetRows(4, 0);
    grid.SetCellStrings(1, 1, 0, {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                  {QStringLiteral("d"), QString(), QStringLiteral("f")}});
    // Copies columns 2–3 of rows 1–2: "b" and "c" above "" and "f".
    ASSERT_TRUE(grid.CopyRange(2, 1, 3, 2));
    // Written after the copy: the paste still gives the copied cells.
    grid.SetCellString(2, 1, 0, QStringLiteral("changed"));

    Workbook target;
    target.SetCols(4, 0);
    target.SetRows(4, 0);
    target.SetCellStrings(1, 1, 0, {{QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")},
                                    {QStringLiteral("y"), QStringLiteral("y"), QStringLiteral("y"), QStringLiteral("y")}});
    // The copied empty cell overwrites the "y" at (3,2), so blanks in the copy are pasted too.
    ASSERT_TRUE(target.Paste(2, 1));
    const char *expected[2][4] = {{"x", "b", "c", "x"}, {"y", "", "f", "y"}};
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(target.GetCellString(c, r, 0), QString::fromLatin1(expected[r - 1][c - 1])) << c << "," << r;
    EXPECT_EQ(grid.GetCellString(2, 1, 0), QStringLiteral("changed"));

    // Into the copied workbook itself, over the copied range: the source cells as copied.
    ASSERT_TRUE(grid.Paste(3, 2));
    EXPECT_EQ(grid.GetCellString(3, 2, 0), QStringLiteral("b"));
    EXPECT_EQ(grid.GetCellString(4, 3, 0), QStringLiteral("f"));
    EXPECT_EQ(grid.GetCellString(3, 3, 0), QString());
    // Clipped at the sheet's edge.
    ASSERT_TRUE(target.Paste(4, 4));
    EXPECT_EQ(target.GetCellString(4, 4, 0), QStringLiteral("b"));

    // ReleaseClipboard is static and empties the clipboard for every workbook, so the next Paste
    // fails.
    Workbook::ReleaseClipboard();
    EXPECT_FALSE(target.Paste(1, 1));
}

TEST(Workbook, NumbersShowAsTheSpreadsheetShowsThem)
{
    const struct { double v; const char *code; const char *shown; } cases[] = {
        {100010, "", "100010"},
        {12.5, "General", "12.5"},
        {0.1 + 0.2, "", "0.3"},
        {-3, "", "-3"},
        {3.14159, "0.00", "3.14"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {0.256, "0.0%", "25.6%"},
        {5, "0", "5"},
        {-5, "0.00;(0.00)", "(5.00)"},
        {43831, "yyyy-mm-dd", "2020-01-01"},
        {43831.5, "yyyy-mm-dd hh:mm:ss", "2020-01-01 12:00:00"},
        {100010, "@", "100010"},
        {7, "\"No.\"0", "No.7"},
        {12345, "0.00E+00", "1.23E+04"},
        {0.5, "h:mm", "12:00"},
        // Month and weekday names.
        {45351, "d-mmm-yy", "29-Feb-24"},
        {45351, "mmm-yy", "Feb-24"},
        {45351, "mmmm d", "February 29"},
        {45351, "mmmm\\ d\\,\\ yyyy", "February 29, 2024"},
        {45351, "dddd, mmmmm", "Thursday, F"},
        {45351, "ddd d mmm", "Thu 29 Feb"},
        {45351, "yyyy\"年\"m\"月\"d\"日\" aaaa", "2024年2月29日 星期四"},
        {45351, "yyyy年m月d日", "2024年2月29日"},
        {45351, "[$-804]yyyy-mm-dd", "2024-02-29"},
        {45351, "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", "Thursday, February 29, 2024"},
        // Elapsed time, fractions of a second, twelve-hour clocks.
        {1.5, "[h]:mm:ss", "36:00:00"},
        {0.25, "[mm]:ss", "360:00"},
        {1.0 / 86400 * 90.25, "[ss].00", "90.25"},
        {1.0 / 86400 * 61.5, "mm:ss.0", "01:01.5"},
        {0.75, "h:mm AM/PM", "6:00 PM"},
        {0.25, "hh:mm a/p", "06:00 a"},
        {0.75, "h:mm:ss AM/PM", "6:00:00 PM"},
        {0.75, "上午/下午h\"时\"mm\"分\"", "下午6时00分"},
        {0.99999999, "yyyy-mm-dd hh:mm", "1899-12-31 00:00"},
        // Fractions.
        {1.5, "# ?/?", "1 1/2"},
        {0.75, "?/?", "3/4"},
        {1.5, "?/?", "3/2"},
        {-1.25, "# ?/?", "-1 1/4"},
        {0.75, "# ?/?", "3/4"},
        {2, "# ?/?", "2"},
        {3.14159, "# ?\?/??", "3 14/99"},
        {1.25, "# ?\?/??", "1  1/4 "},
        {0.3, "# ?/8", "2/8"},
        {1.5, "0 ?/4", "1 2/4"},
        // Currency symbols and colours.
        {1234.5, "[$¥-804]#,##0.00", "¥1,234.50"},
        {-1234.5, "[$¥-804]#,##0.00", "-¥1,234.50"},
        {1234.5, "#,##0.00 [$EUR]", "1,234.50 EUR"},
        {-7, "[Red]0.0;[Blue]-0.0", "-7.0"},
        {1234.5, "\"¥\"#,##0.00;\"¥\"\\-#,##0.00", "¥1,234.50"},
        // Codes the program cannot show: General.
        {1234.5, "[DBNum1][$-804]General", "1234.5"},
        {45351, "[DBNum1]yyyy年m月d日", "45351"},
        {1234.5, "[>=1000]#,##0;0", "1234.5"},
        {12345, "##0.0E+0", "12345"},
        {12.5, "0.0 kg", "12.5"},
        {45351, "yyyy-mm-dd bb", "45351"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WorkbookNumberFormat::display(c.v, QString::fromUtf8(c.code)), QString::fromUtf8(c.shown)) << c.code;
}

// What the imports take from a number cell: a date cell's date or time
// whatever its code shows, any other number as it shows where that is a
// plain number (a code's leading zeros and places kept), else as General.
TEST(Workbook, CellValuesAreWhatTheImportsTake)
{
    // Date and time codes give ISO dates or 24-hour times whatever they display; zero-padded and
    // fixed-place codes keep their digits; percent, currency and fraction codes give the plain
    // number.
    const struct { double v; const char *code; const char *value; } cases[] = {
        {45351, "d-mmm-yy", "2024-02-29"},
        {45351, "mmmm d", "2024-02-29"},
        {45351.75, "yyyy-mm-dd", "2024-02-29"},
        {45351.75, "yyyy/m/d h:mm", "2024-02-29 18:00:00"},
        {45351, "[DBNum1]yyyy年m月d日", "2024-02-29"},
        {45351, "yyyy\"年\"m\"月\"", "2024-02-29"},
        {0.75, "h:mm AM/PM", "18:00:00"},
        {1.5, "[h]:mm:ss", "36:00:00"},
        {1.5, "h:mm", "12:00:00"},
        {-1, "yyyy-mm-dd", "-1"},
        {1.5, "# ?/?", "1.5"},
        {1234.5, "[$¥-804]#,##0.00", "1234.5"},
        {0.256, "0.0%", "0.256"},
        {7, "0.00", "7.00"},
        {123, "000000", "000123"},
        {1234, "#,##0", "1234"},
        {100010, "", "100010"},
        {3.5, "@", "3.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WorkbookNumberFormat::valueText(c.v, QString::fromUtf8(c.code)), QString::fromUtf8(c.value)) << c.code;
    // The built-in date codes, East Asian ones among them, are dates.
    for (int id : {14, 15, 16, 17, 27, 31, 36, 50, 57, 58})
        EXPECT_EQ(WorkbookNumberFormat::valueText(45351, WorkbookNumberFormat::builtinCode(id)), QStringLiteral("2024-02-29")) << id;
    for (int id : {18, 19, 20, 21, 32, 33, 34, 35, 45, 47, 55, 56})
        EXPECT_EQ(WorkbookNumberFormat::valueText(0.75, WorkbookNumberFormat::builtinCode(id)), QStringLiteral("18:00:00")) << id;
    EXPECT_EQ(WorkbookNumberFormat::display(45351, WorkbookNumberFormat::builtinCode(31)), QString::fromUtf8("2024年2月29日"));
    EXPECT_EQ(WorkbookNumberFormat::display(1.5, WorkbookNumberFormat::builtinCode(12)), QStringLiteral("1 1/2"));
}

TEST(Workbook, BlockWriteTellsTheObserverOnce)
{
    // Counts each notification the workbook sends.
    struct Counter : Workbook::Observer {
        int resets = 0, cells = 0;
        void workbookReset() override { ++resets; }
        void cellsChanged(int, const WorkbookRange &) override { ++cells; }
        void sheetLayoutChanged(int) override {}
    } counter;
    Workbook book;
    book.SetRows(100000, 0);
    book.SetCols(1, 0);
    book.setObserver(&counter);
    QList<QStringList> rows;
    for (int i = 0; i < 100000; ++i)
        rows.append(QStringList{QString::number(i)});
    // One cellsChanged for the whole block, even at 100000 rows.
    EXPECT_EQ(book.SetCellStrings(1, 1, 0, rows), 100000);
    EXPECT_EQ(counter.cells, 1);
    EXPECT_EQ(book.GetCellString(1, 100000, 0), QStringLiteral("99999"));

    counter.cells = 0;
    // Between beginUpdate and endUpdate, single writes send no cellsChanged; endUpdate sends one
    // workbookReset instead.
    book.beginUpdate();
    for (int r = 1; r <= 100000; ++r)
        book.SetCellString(1, r, 0, QStringLiteral("x"));
    book.endUpdate();
    EXPECT_EQ(counter.cells, 0);
    EXPECT_EQ(counter.resets, 1);
}

TEST(WorkbookTextForm, RoundTripGivesTheSameWorkbook)
{
    const Workbook book = richWorkbook();
    WorkbookTextForm web;
    // Bytes into the text form; GetText gives the prefix followed by base 64.
    ASSERT_TRUE(web.LoadBytes(book.SaveToBuffer()));
    const QString text = web.GetText();
    ASSERT_TRUE(text.startsWith(WorkbookTextForm::prefix()));

    WorkbookTextForm back;
    ASSERT_TRUE(back.SetText(text)) << back.errorString().toStdString();
    Workbook loaded;
    // The text goes back to bytes and into a new workbook; sameContents puts a description of any
    // difference into diff.
    ASSERT_TRUE(loaded.ReadFromBuffer(back.GetBytes()));
    QString diff;
    EXPECT_TRUE(loaded.sameContents(book, &diff)) << diff.toStdString();
    EXPECT_EQ(loaded.GetCellString(4, 2, 0), QStringLiteral("3.14"));
    EXPECT_EQ(loaded.GetCurSheet(), 1);
    EXPECT_EQ(loaded.cursorCol(), 3);
    EXPECT_EQ(loaded.GetCellString(8, 11, 0), QStringLiteral("to copy"));
    EXPECT_EQ(loaded.styleAt(8, 11, 0).backColor, 5);
    EXPECT_EQ(loaded.GetCellString(6, 15, 0), QString());
    EXPECT_EQ(loaded.cellAt(5, 6, 0)->image, 0);
    EXPECT_EQ(loaded.sheet(0)->merges(), (QList<WorkbookRange>{{1, 3, 3, 4}}));
    // And the same text again: the form is stable.
    EXPECT_EQ(QString(WorkbookTextForm::prefix() + QString::fromLatin1(loaded.SaveToBuffer().toBase64())), text);
}

TEST(WorkbookTextForm, DamagedTextIsRefusedAndNothingChanges)
{
    const Workbook book = richWorkbook();
    WorkbookTextForm web;
    ASSERT_TRUE(web.LoadBytes(book.SaveToBuffer()));
    const QString text = web.GetText();
    const QByteArray bytes = book.SaveToBuffer();

    // Three damaged images: one byte of the compressed data flipped, byte 5 raised to 9, and one
    // bit of byte 15, inside the checksum the header keeps at bytes 12–15.
    QByteArray flipped = bytes;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
    QByteArray newer = bytes;
    newer[5] = 9;
    QByteArray badCrc = bytes;
    badCrc[15] = char(badCrc[15] ^ 1);

    const struct { const char *name; QString text; } texts[] = {
        {"empty", QString()},
        {"no prefix", text.mid(WorkbookTextForm::prefix().size())},
        {"cut in half", text.left(text.size() / 2)},
        {"cut by one base-64 group", text.left(text.size() - 4)},
        {"not base 64", text.left(40) + QString::fromUtf8("中文") + text.mid(40)},
        {"flipped byte", WorkbookTextForm::prefix() + QString::fromLatin1(flipped.toBase64())},
        {"newer version", WorkbookTextForm::prefix() + QString::fromLatin1(newer.toBase64())},
        {"bad checksum", WorkbookTextForm::prefix() + QString::fromLatin1(badCrc.toBase64())},
        {"header only", WorkbookTextForm::prefix() + QString::fromLatin1(bytes.left(16).toBase64())},
    };
    WorkbookTextForm holder;
    ASSERT_TRUE(holder.LoadBytes(bytes));
    for (const auto &t : texts) {
        SCOPED_TRACE(t.name);
        EXPECT_FALSE(holder.SetText(t.text));
        EXPECT_FALSE(holder.errorString().isEmpty());
        // A refused text leaves the last good image in place.
        EXPECT_EQ(holder.GetBytes(), bytes);   // still holds the last good image
    }

    Workbook target;
    target.SetCellString(1, 1, 0, QStringLiteral("mine"));
    // The three damages, the image cut by 3 bytes, and a 4-byte buffer shorter than the 16-byte
    // header; each leaves the target with its cell and its single sheet.
    for (const QByteArray &b : {flipped, newer, badCrc, bytes.left(bytes.size() - 3), QByteArray("QVWB")}) {
        EXPECT_FALSE(target.ReadFromBuffer(b));
        EXPECT_EQ(target.GetCellString(1, 1, 0), QStringLiteral("mine"));
        EXPECT_EQ(target.GetTotalSheets(), 1);
    }
}

TEST(WorkbookTextForm, ConsistentChecksumDoesNotHideBadContents)
{
    // Bytes whose checksum is right but whose contents are not: each must still be refused.
    const QByteArray bytes = richWorkbook().SaveToBuffer();
    // Bytes 8–11 hold the uncompressed payload length, big-endian.
    const quint32 size = (quint32(quint8(bytes[8])) << 24) | (quint32(quint8(bytes[9])) << 16)
                       | (quint32(quint8(bytes[10])) << 8) | quint32(quint8(bytes[11]));
    QByteArray payload(qsizetype(size), '\0');
    uLongf length = size;
    // The payload is zlib data from byte 16 on, and it must unpack to exactly size bytes.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(payload.data()), &length,
                         reinterpret_cast<const Bytef *>(bytes.constData() + 16), uLong(bytes.size() - 16)), Z_OK);
    // Rebuilds an image around any payload: the first 8 bytes as saved, then the length and CRC-32
    // of the payload, both big-endian, then the payload compressed again. The header then always
    // agrees, so only the reader's content checks can refuse the payload.
    auto wrap = [&bytes](const QByteArray &p) {
        QByteArray out = bytes.left(8);
        const quint32 n = quint32(p.size());
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(p.constData()), uInt(p.size())));
        for (quint32 v : {n, crc})
            out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
        QByteArray packed(qsizetype(compressBound(uLong(p.size()))), '\0');
        uLongf packedSize = uLongf(packed.size());
        compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(p.constData()),
                 uLong(p.size()));
        return out + packed.left(qsizetype(packedSize));
    };
    // A copy of the payload with a big-endian 32-bit value written at the given offset.
    auto withInt = [&payload](int at, quint32 v) {
        QByteArray p = payload;
        p[at] = char(v >> 24); p[at + 1] = char(v >> 16); p[at + 2] = char(v >> 8); p[at + 3] = char(v);
        return p;
    };
    Workbook check;
    // The unchanged payload, rewrapped, must load, so the failures below come from the contents
    // alone.
    ASSERT_TRUE(check.ReadFromBuffer(wrap(payload)));   // the re-wrapping itself is sound
    // The style table count follows 8 bytes and then 4 bytes per palette entry.
    const int paletteSize = int(richWorkbook().palette().size());
    const struct { const char *name; QByteArray payload; } cases[] = {
        {"current sheet past the last", withInt(0, 7)},
        {"huge colour table", withInt(4, 0xFFFFFFFFu)},
        {"no style table", withInt(8 + 4 * paletteSize, 0)},
        {"trailing bytes", payload + QByteArray("xx")},
        {"cut payload", payload.left(payload.size() - 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Workbook target;
        target.SetCellString(1, 1, 0, QStringLiteral("mine"));
        EXPECT_FALSE(target.ReadFromBuffer(wrap(c.payload)));
        // Each refusal calls the image damaged and keeps the target's cell.
        EXPECT_TRUE(target.errorString().contains(QStringLiteral("damaged"))) << target.errorString().toStdString();
        EXPECT_EQ(target.GetCellString(1, 1, 0), QStringLiteral("mine"));
    }
}

TEST(WorkbookTextForm, EveryCutOfTheBytesFailsCleanly)
{
    const QByteArray bytes = richWorkbook().SaveToBuffer();
    // Every seventh length, from an empty buffer up to one byte short of the whole.
    for (qsizetype n = 0; n < bytes.size(); n += 7) {
        Workbook target;
        EXPECT_FALSE(target.ReadFromBuffer(bytes.left(n))) << n;
    }
}

TEST(Workbook, TemplateFileOpensWithTheResultCodes)
{
    QTemporaryDir dir;
    const Workbook book = richWorkbook();
    Workbook saver = book;
    const QString good = dir.filePath(QStringLiteral("t.cll"));
    ASSERT_TRUE(saver.SaveFile(good));

    // Writes the bytes under the temporary folder and returns the full path.
    auto writeFile = [&dir](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    QByteArray newer = book.SaveToBuffer();
    // Byte 5 set to 2 must give -5 and a 10-byte chop -3; a missing file and foreign bytes give
    // -1.
    newer[5] = 2;
    QByteArray damaged = book.SaveToBuffer();
    damaged.chop(10);

    Workbook target;
    target.SetCellString(1, 1, 0, QStringLiteral("mine"));
    EXPECT_EQ(target.OpenFile(dir.filePath(QStringLiteral("missing.cll")), QStringLiteral("x")), -1);
    EXPECT_EQ(target.OpenFile(writeFile("other.cll", QByteArray("PK\3\4 something else")), QStringLiteral("x")), -1);
    EXPECT_EQ(target.OpenFile(writeFile("damaged.cll", damaged), QStringLiteral("x")), -3);
    EXPECT_EQ(target.OpenFile(writeFile("newer.cll", newer), QStringLiteral("x")), -5);
    // After all four failures the target's cell is untouched.
    EXPECT_EQ(target.GetCellString(1, 1, 0), QStringLiteral("mine"));

    // Success returns 1 and replaces the contents with the saved workbook.
    EXPECT_EQ(target.OpenFile(good, QStringLiteral("x")), 1);
    QString diff;
    EXPECT_TRUE(target.sameContents(book, &diff)) << diff.toStdString();
}

TEST(WorkbookSheetRanges, OverlapSweepAgreesWithComparingEveryPair)
{
    // Fixed seed, so any failing round repeats.
    QRandomGenerator gen(11);
    for (int round = 0; round < 400; ++round) {
        QList<WorkbookRange> ranges;
        const int n = 1 + int(gen.bounded(12));
        for (int i = 0; i < n; ++i) {
            const int c = 1 + int(gen.bounded(20)), r = 1 + int(gen.bounded(20));
            // Corners in 1–20 and at most 4×4, so overlaps are frequent without being constant.
            ranges.append({c, r, c + int(gen.bounded(4)), r + int(gen.bounded(4))});
        }
        bool any = false;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                any = any || ranges[i].intersects(ranges[j]);
        int a = -1, b = -1;
        // findOverlap must report an overlap exactly when some pair intersects, and then name such
        // a pair with a before b.
        ASSERT_EQ(WorkbookSheet::findOverlap(ranges, &a, &b), any) << round;
        if (any) {
            EXPECT_LT(a, b);
            EXPECT_TRUE(ranges[a].intersects(ranges[b]));
        }
    }
}

TEST(WorkbookSheetRanges, ColumnWidthsActLikeAMapOfColumns)
{
    QRandomGenerator gen(5);
    WorkbookColumnWidths widths;
    QMap<int, int> model;
    for (int step = 0; step < 3000; ++step) {
        const int first = 1 + int(gen.bounded(60));
        // One step in three sets a range up to 30 columns wide; the rest stay under 3.
        const int last = first + int(gen.bounded(step % 3 == 0 ? 30 : 3));
        // Widths 0–3 make adjacent runs of equal width common.
        const int width = int(gen.bounded(4));
        // Step 0 and every 97th step truncate, keeping columns up to n; other multiples of 5
        // remove one column; all remaining steps set a range.
        if (step % 97 == 0) {
            const int n = int(gen.bounded(70));
            widths.truncate(n);
            model.removeIf([n](auto it) { return it.key() > n; });
        } else if (step % 5 == 0) {
            widths.remove(first);
            model.remove(first);
        } else {
            widths.insertRange(first, last, width);
            for (int c = first; c <= last; ++c)
                model.insert(c, width);
        }
        ASSERT_EQ(widths.size(), model.size()) << step;
        QMap<int, int> walked;
        for (auto it = widths.cbegin(); it != widths.cend(); ++it)
            walked.insert(it.key(), it.value());
        ASSERT_EQ(walked, model) << step;
        // Columns 0 to 95 cover every column set (at most 60 + 29 = 89) plus some that never are.
        for (int c = 0; c <= 95; ++c) {
            ASSERT_EQ(widths.contains(c), model.contains(c)) << step << " " << c;
            ASSERT_EQ(widths.value(c, -1), model.value(c, -1)) << step << " " << c;
            const auto found = widths.constFind(c);
            ASSERT_EQ(found != widths.cend(), model.contains(c)) << step << " " << c;
            if (found != widths.cend()) {
                // Key and value compared as one number, so a wrong pair shows both.
                ASSERT_EQ(found.key() * 1000 + found.value(), c * 1000 + model.value(c)) << step;
            }
        }
    }
    // Equal widths compare equal however they were given.
    WorkbookColumnWidths a, b;
    a.insertRange(1, 10, 7);
    for (int c = 10; c >= 1; --c)
        b.insert(c, 7);
    EXPECT_EQ(a, b);
    // Adjacent columns of equal width are held as a single span.
    EXPECT_EQ(a.spanCount(), 1);
}

// The sheet keeps its rows' cells in shared blocks; rows move as they grow and
// are gathered again after shrinks. Whatever the order of the writes, every cell
// reads back as written, and a copy keeps what it was given.
TEST(WorkbookSheetRanges, CellStoreKeepsEveryCellThroughGrowthShrinksAndCopies)
{
    using Cells = QMap<QPair<int, int>, QString>;   // (row, col) → text
    // Also reads one row and one column past the counts, which must be empty; no stored row may be
    // longer than the column count.
    auto expectSame = [](const WorkbookSheet &sheet, const Cells &model, const char *when) {
        for (int r = 1; r <= sheet.rowCount() + 1; ++r) {
            ASSERT_LE(sheet.storedRow(r).size(), size_t(sheet.columnCount())) << when << " row " << r;
            for (int c = 1; c <= sheet.columnCount() + 1; ++c) {
                const WorkbookCell *cell = sheet.cell(c, r);
                ASSERT_EQ(cell ? cell->text : QString(), model.value({r, c})) << when << " " << c << "," << r;
            }
        }
    };
    // Writes through cellRef, which makes the cell if needed, and mirrors the text in the model.
    auto write = [](WorkbookSheet &sheet, Cells &model, int col, int row, const QString &text) {
        WorkbookCell &cell = sheet.cellRef(col, row);
        cell.text = text;
        cell.kind = WorkbookCell::Text;
        model.insert({row, col}, text);
    };
    // 60 columns and 400 rows, the sizes restored after every shrink below.
    WorkbookSheet sheet(QStringLiteral("S"), 60, 400);
    Cells model;
    // Column by column over many rows: every row outgrows its room several times.
    for (int c = 1; c <= 40; ++c)
        for (int r = 1; r <= 300; ++r)
            write(sheet, model, c, r, QString::number(r * 1000 + c));
    expectSame(sheet, model, "column by column");
    // Taken before the shrink and checked at the end: later writes to sheet must not reach this
    // copy.
    const WorkbookSheet copy = sheet;
    const Cells copied = model;
    // Shrinking drops the cells outside; what stays is read back after the rows are gathered.
    sheet.setRowCount(50);
    sheet.setColumnCount(30);
    model.removeIf([](auto it) { return it.key().first > 50 || it.key().second > 30; });
    expectSame(sheet, model, "shrunk");
    sheet.setRowCount(400);
    sheet.setColumnCount(60);
    expectSame(sheet, model, "grown again");

    QRandomGenerator gen(17);
    WorkbookSheet other;
    for (int step = 1; step <= 6000; ++step) {
        const int row = 1 + int(gen.bounded(sheet.rowCount())), col = 1 + int(gen.bounded(sheet.columnCount()));
        switch (gen.bounded(10)) {
        case 0: {   // a block row over held and new cells
            // The block row reaches column col, with text from column first on.
            const int width = col;
            const int first = 1 + int(gen.bounded(width));
            // Cells the row already stores before the write.
            const size_t held = sheet.storedRow(row).size();
            auto text = [&](int c) { return QStringLiteral("b%1.%2.%3").arg(step).arg(row).arg(c); };
            // rowForWriting builds new cells through the callback and returns held cells as they
            // were, so the loop below sets text on held cells itself.
            std::span<WorkbookCell> cells = sheet.rowForWriting(row, width, [&](int c) {
                WorkbookCell cell;
                if (c >= first)
                    cell.text = text(c);
                return cell;
            });
            ASSERT_GE(cells.size(), size_t(width));
            for (int c = first; c <= width; ++c) {
                // Only held columns are set here; new ones already got their text from the
                // callback.
                if (size_t(c) <= held)
                    cells[size_t(c - 1)].text = text(c);
                model.insert({row, c}, text(c));
            }
            break;
        }
        case 1:
            sheet.clearCell(col, row);
            model.remove({row, col});
            break;
        case 2:
            // Only on every fiftieth step, when this branch is drawn.
            if (step % 50 == 0) {   // now and then the sheet shrinks and grows back
                const int rows = 1 + int(gen.bounded(sheet.rowCount())), cols = 1 + int(gen.bounded(sheet.columnCount()));
                sheet.setRowCount(rows);
                sheet.setColumnCount(cols);
                model.removeIf([&](auto it) { return it.key().first > rows || it.key().second > cols; });
                sheet.setRowCount(400);
                sheet.setColumnCount(60);
            }
            break;
        default:
            write(sheet, model, col, row, QStringLiteral("w%1").arg(step));
            break;
        }
        if (step % 1000 == 0) {
            expectSame(sheet, model, "random writes");
            // Assigns over a sheet that holds cells, then moves the result into a new sheet and
            // back.
            other = sheet;                       // copied over a sheet that holds cells
            WorkbookSheet moved(std::move(other));
            expectSame(moved, model, "copied and moved");
            other = std::move(moved);
        }
    }
    expectSame(other, model, "last copy");
    // The first copy still matches its own snapshot after all the writes.
    expectSame(copy, copied, "first copy");
}
