/*
 * Tests an Excel-style object model of application, workbooks, sheets, ranges and validations that
 * edits an in-memory Workbook, and checks saved files with XlsxReader. Cell addressing, typed
 * values and overlapping validations are checked in memory. A template-building sequence is saved,
 * read back and compared with the in-memory book after removing what the file cannot hold.
 * Opening, failed saves and showing are checked in a temporary folder. The ExcelTest fixture swaps
 * the process-wide desktop opener for one that records paths and restores the previous opener on
 * teardown.
 */
#include "EExcelError.h"
#include "TExcelApplication.h"
#include "TestDb.h"
#include "Workbook.h"
#include "XlsxReader.h"
#include "XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The desktop is never asked to open anything in a test: the opener records.
class ExcelTest : public ::testing::Test
{
protected:
    // SetDesktopOpener returns the previous opener, kept in old. The replacement records each path
    // and reports success, so a show never starts another program.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        old = TExcelApplication::SetDesktopOpener([this](const QString &f) {
            opened << f;
            return true;
        });
    }
    // The opener is set through a static member, so it must be restored here or later tests would
    // see this fixture's recorder.
    void TearDown() override { TExcelApplication::SetDesktopOpener(old); }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QStringList opened;
    TExcelApplication::Opener old;
};

// Reads a saved file into a fresh Workbook. A read failure is a test failure carrying the reader's
// error, but the book is still returned.
Workbook readBack(const QString &file)
{
    Workbook book;
    QString error;
    EXPECT_TRUE(XlsxReader::read(file, book, &error)) << error.toStdString();
    return book;
}

} // namespace

// Column names count from 1 with no zero digit. 27 is AA, and 703 is AAA (26*26+26+1). 16384 (XFD)
// is the last; 0 and 16385 give an empty name.
TEST(ExcelRange, LettersAndCorners)
{
    const struct { int n; const char *letters; } columns[] = {
        {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"},
        {0, ""}, {16385, ""}};
    for (const auto &c : columns)
        EXPECT_EQ(TExcelRange::ColumnName(c.n), QString::fromLatin1(c.letters)) << c.n;

    TExcelApplication app;
    TExcelWorksheet ws = app.WorkBooks().Add().Sheets(1);
    // Two corners are put in order whatever order they come in, and $ signs and lower case are
    // accepted: A2,L1 gives A1:L2.
    EXPECT_EQ(ws.Range(QStringLiteral("A2"), QStringLiteral("L1")).Address(), QStringLiteral("A1:L2"));
    EXPECT_EQ(ws.Range(QStringLiteral("$c$7"), QStringLiteral("b3")).Address(), QStringLiteral("B3:C7"));
    EXPECT_EQ(ws.Columns(3).Address(), QStringLiteral("C1:C1048576"));
    EXPECT_EQ(ws.Rows(2).Address(), QStringLiteral("A2:XFD2"));
    // Refused, each with EExcelError: empty, row or column alone, row 0, digits before letters, a
    // column past XFD, a row past 1048576, trailing letters and a non-Latin letter.
    for (const char *bad : {"", "2", "A", "A0", "1A", "XFE1", "A1048577", "A1B", "中1"})
        EXPECT_THROW(ws.Range(QStringLiteral("A1"), QString::fromUtf8(bad)), EExcelError) << bad;
    // Cells counts rows and columns from 1, so row 0 is an error.
    EXPECT_THROW(ws.Cells(0, 1), EExcelError);
}

// Values go in as if typed: a number becomes a number (shown as Excel shows
// it) unless the cell is text; digits Excel would cut stay text.
TEST(ExcelRange, ValuesAsTyped)
{
    TExcelApplication app;
    TExcelWorksheet ws = app.WorkBooks().Add().Sheets(1);
    // Column 2 takes the "@" text format before any value is set, so typed digits keep their form
    // there while column 1 converts them.
    ws.Columns(2).SetNumberFormatLocal(QStringLiteral("@"));
    const struct { const char *typed, *general, *text; } cases[] = {
        {"007", "7", "007"},
        {"12.50", "12.5", "12.50"},
        {"-3", "-3", "-3"},
        {"1e3", "1000", "1e3"},
        {"1234567890123456", "1234567890123456", "1234567890123456"},
        {"12a", "12a", "12a"},
        {"张三", "张三", "张三"},
        {"", "", ""},
    };
    int row = 1;
    for (const auto &c : cases) {
        ws.Cells(row, 1).SetValue(QString::fromUtf8(c.typed));
        ws.Cells(row, 2).SetValue(QString::fromUtf8(c.typed));
        EXPECT_EQ(ws.Cells(row, 1).Value(), QString::fromUtf8(c.general)) << c.typed;
        EXPECT_EQ(ws.Cells(row, 2).Value(), QString::fromUtf8(c.text)) << c.typed;
        ++row;
    }
    // A cell never written reads as a null QString.
    EXPECT_EQ(ws.Cells(100, 100).Value(), QString());
    // cellAt(1, 5, 0) is the first column of the fifth case, the sixteen-digit number. Its Value
    // reads like a number, but it is stored as Text.
    const WorkbookCell *cut = app.ActiveWorkBook().book().cellAt(1, 5, 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->kind, WorkbookCell::Text);
}

// A validation added over cells that carry another replaces it there only.
TEST(ExcelValidation, AddedOverAnotherReplacesItThere)
{
    // A1:C3 gets a type-3 list, then B2 alone gets type 0. Each of the nine cells must end up
    // under exactly one validation, and B2 under the new one.
    TExcelApplication app;
    TExcelWorkbook &wb = app.WorkBooks().Add();
    TExcelWorksheet ws = wb.Sheets(1);
    ws.Range(QStringLiteral("A1"), QStringLiteral("C3")).Validation().Add(3, 1, 1, QStringLiteral("=name0"));
    ws.Cells(2, 2).Validation().Add(0, 1, 1);
    const auto &list = wb.book().sheet(0)->validations;
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
            int covering = 0, type = -1;
            for (const WorkbookValidation &v : list)
                if (v.range.contains(c, r)) {
                    ++covering;
                    type = v.type;
                }
            EXPECT_EQ(covering, 1) << c << "," << r;
            EXPECT_EQ(type, c == 2 && r == 2 ? 0 : 3) << c << "," << r;
        }
    }
    // Deleting over A1:C1 must trim or drop validations there, so none that remains starts above
    // row 2.
    ws.Range(QStringLiteral("A1"), QStringLiteral("C1")).Validation().Delete();
    for (const WorkbookValidation &v : list)
        EXPECT_GE(v.range.row1, 2);
    // On a cell with no validation, setting a property throws. A type-3 Add with "a,b" and a
    // type-1 Add without a formula also throw.
    EXPECT_THROW(ws.Cells(9, 9).Validation().SetShowError(true), EExcelError);
    EXPECT_THROW(ws.Cells(9, 9).Validation().Add(3, 1, 1, QStringLiteral("a,b")), EExcelError);
    EXPECT_THROW(ws.Cells(9, 9).Validation().Add(1, 1, 1), EExcelError);
}

// The members the person template uses, in one round trip: sheets added in
// front and deleted, activation by name, names, a list validation on a whole
// column whose caption cell takes any value, frozen panes.
TEST_F(ExcelTest, TemplateMembersRoundTrip)
{
    TExcelApplication app;
    app.SetVisible(false);
    app.SetDisplayAlerts(false);
    TExcelWorkbook &wb = app.WorkBooks().Add();
    ASSERT_EQ(wb.SheetsCount(), 1);
    // Each SheetsAdd inserts in front, so after three adds the first sheet sits at index 4.
    wb.SheetsAdd();
    wb.SheetsAdd();
    wb.SheetsAdd();
    ASSERT_EQ(wb.SheetsCount(), 4);
    EXPECT_EQ(wb.Sheets(4).Name(), QStringLiteral("Sheet1"));   // the first sheet went to the back
    wb.Sheets(3).Delete();
    ASSERT_EQ(wb.SheetsCount(), 3);
    const QString pages[] = {QString::fromUtf8("基本信息"), QString::fromUtf8("学历")};
    for (int i = 0; i < 2; ++i) {
        TExcelWorksheet ws = wb.Sheets(i + 1);
        ws.Activate();
        // Cells() with no arguments selects the whole sheet, so the "@" format applies sheet-wide.
        // It is checked later through a column far past the data.
        ws.Cells().Select();
        app.Selection().SetNumberFormatLocal(QStringLiteral("@"));
        ws.SetName(pages[i]);
        ws.Cells(1, 1).SetValues({{QString::fromUtf8("人员编号"), QString::fromUtf8("性别"), QString::fromUtf8("民族")}});
        TExcelRange head = ws.Rows(1);
        head.SetFontName(QString::fromUtf8("宋体"));
        head.SetFontSize(13);
        head.SetFontBold(true);
        ws.Columns().AutoFit();
        ws.Rows(2).Select();
        app.ActiveWindow().SetFreezePanes(true);
    }
    TExcelWorksheet ref = wb.Sheets(3);
    ref.SetName(QString::fromUtf8("参考参数"));
    wb.WorkSheets(QString::fromUtf8("参考参数")).Activate();
    // Activating the sheet by name must make it the active sheet, index 3.
    EXPECT_EQ(app.ActiveSheet().Index(), 3);
    QList<QStringList> items{{QString::fromUtf8("性别")}};
    for (int i = 1; i <= 10; ++i)
        items << QStringList{QStringLiteral("%1|").arg(i) + QString::fromUtf8("项目") + QString::number(i)};
    ref.Cells(1, 1).SetValues(items);
    ref.Rows(1).SetFontBold(true);
    ref.Rows(2).Select();
    app.ActiveWindow().SetFreezePanes(true);
    ref.Columns().AutoFit();
    wb.NamesAdd(QStringLiteral("name0"), QString::fromUtf8("=参考参数!$A$2:$A$11"));
    wb.NamesAdd(QStringLiteral("name1"), QString::fromUtf8("=参考参数!$A$2:$A$11"));
    for (int i = 0; i < 2; ++i) {
        TExcelWorksheet ws = wb.WorkSheets(pages[i]);
        ws.Activate();
        ws.Columns(2).Select();
        TExcelValidation v = app.Selection().Validation();
        v.Delete();
        // Builds name0 for the first page and name1 for the second.
        v.Add(3, 1, 1, QStringLiteral("=name%1").arg(i));
        v.SetIgnoreBlank(true);
        v.SetInCellDropdown(true);
        v.SetInputTitle(QString());
        v.SetErrorTitle(QString::fromUtf8("提示"));
        v.SetInputMessage(QString::fromUtf8("请从下拉项中选择!"));
        v.SetErrorMessage(QString::fromUtf8("请从下拉项中选择!"));
        // The IME mode stays only in memory; the file cannot hold it, so the expected copy clears
        // it.
        v.SetIMEMode(2);
        v.SetShowInput(true);
        v.SetShowError(true);
        ws.Cells(1, 2).Select();
        TExcelValidation caption = app.Selection().Validation();
        caption.Delete();
        // The caption cell B1 gets a type-0 validation with no messages. It replaces the list
        // there, and it is not written to the file.
        caption.Add(0, 1, 1);
    }
    wb.Sheets(1).Activate();
    const QString file = path(QStringLiteral("template.xlsx"));
    wb.SaveAs(file);
    EXPECT_EQ(wb.FullName(), file);
    // SaveAs writes the file without calling the desktop opener.
    EXPECT_TRUE(opened.isEmpty());

    Workbook back = readBack(file);
    // The input-method mode cannot be written into the file, and a validation
    // that takes any value without a message has no effect and is not written;
    // everything else comes back.
    Workbook expected = wb.book();
    for (int i = 0; i < expected.GetTotalSheets(); ++i) {
        auto &list = expected.sheetForWriting(i)->validations;
        list.removeIf([](const WorkbookValidation &v) {
            return v.type == 0 && v.inputTitle.isEmpty() && v.inputMessage.isEmpty();
        });
        for (WorkbookValidation &v : list)
            v.imeMode = 0;
    }
    QString difference;
    EXPECT_TRUE(back.sameContents(expected, &difference)) << difference.toStdString();

    // And what the template promises, read from the file.
    ASSERT_EQ(back.GetTotalSheets(), 3);
    EXPECT_EQ(back.GetSheetLabel(2), QString::fromUtf8("参考参数"));
    ASSERT_EQ(back.definedNames().size(), 2);
    EXPECT_EQ(back.definedNames()[0].reference, QString::fromUtf8("=参考参数!$A$2:$A$11"));
    const WorkbookSheet &page = *back.sheet(0);
    EXPECT_EQ(page.frozenRows, 1);
    EXPECT_EQ(page.frozenColumns, 0);
    ASSERT_EQ(page.validations.size(), 1);
    // The column-2 list no longer includes B1, so its saved range starts at row 2 and runs to
    // WorkbookSheet::MaxRows.
    EXPECT_EQ(page.validations[0].range, (WorkbookRange{2, 2, 2, WorkbookSheet::MaxRows}));
    EXPECT_EQ(page.validations[0].type, 3);
    EXPECT_EQ(page.validations[0].formula1, QStringLiteral("=name0"));
    EXPECT_EQ(page.validations[0].errorMessage, QString::fromUtf8("请从下拉项中选择!"));
    // In memory the caption's own validation is still present as the second entry, covering B1
    // only.
    EXPECT_EQ(wb.book().sheet(0)->validations.value(1).range, (WorkbookRange{2, 1, 2, 1}));   // the caption's own
    // Column 9000 holds no data, so its "@" format shows that the whole-sheet format is stored as
    // a column style.
    EXPECT_EQ(back.styles()[page.columnStyles.styleOf(9000)].numberFormat, QStringLiteral("@"));
    EXPECT_TRUE(back.styleAt(1, 1, 0).fontFlags & WorkbookStyle::FontBold);
    EXPECT_EQ(back.styleAt(1, 1, 0).fontSize, 13);
    EXPECT_EQ(back.styleAt(1, 1, 0).numberFormat, QStringLiteral("@"));
    EXPECT_GT(page.columnWidths.value(1), 0);

    // Opened again through the stand-in: values as text, sheets by name.
    TExcelApplication again;
    TExcelWorkbook &opened2 = again.WorkBooks().Open(file);
    EXPECT_EQ(opened2.WorkSheets(QString::fromUtf8("参考参数")).Cells(11, 1).Value(),
              QStringLiteral("10|") + QString::fromUtf8("项目10"));
    EXPECT_EQ(opened2.Sheets(1).Cells(1, 3).Value(), QString::fromUtf8("民族"));
    again.Quit();
    EXPECT_EQ(again.WorkBooks().Count(), 0);
}

TEST_F(ExcelTest, OpenReadsBothFormsAndRefusesOthers)
{
    TExcelApplication app;
    // A .xls from the test data must open with at least one sheet.
    TExcelWorkbook &xls = app.WorkBooks().Open(qvtest::sourcePath(QStringLiteral("tests/platform/data/small.xls")));
    EXPECT_GE(xls.SheetsCount(), 1);
    QFile text(path(QStringLiteral("notes.xlsx")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text, not a workbook\n");
    text.close();
    // A text file named .xlsx and a missing path must both throw with the path in the message.
    // Neither adds a workbook, so the count stays 1.
    for (const QString &bad : {text.fileName(), path(QStringLiteral("missing.xlsx"))}) {
        try {
            app.WorkBooks().Open(bad);
            ADD_FAILURE() << "opened " << bad.toStdString();
        } catch (const EExcelError &e) {
            EXPECT_TRUE(e.Message().contains(bad)) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(app.WorkBooks().Count(), 1);
}

// A save that cannot be made is an error and leaves nothing behind: no file
// in a missing folder, and an old file as it was.
TEST_F(ExcelTest, FailedSaveLeavesOldFile)
{
    TExcelApplication app;
    TExcelWorkbook &wb = app.WorkBooks().Add();
    wb.Sheets(1).Cells(1, 1).SetValue(QStringLiteral("new"));
    // Saving into a folder that does not exist throws and must not create the folder.
    EXPECT_THROW(wb.SaveAs(path(QStringLiteral("missing/book.xlsx"))), EExcelError);
    EXPECT_FALSE(QDir(path(QStringLiteral("missing"))).exists());

    const QString file = path(QStringLiteral("old.xlsx"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old contents");
    old.close();
    // A validation kind the writer refuses makes the write fail half-way.
    Workbook broken = wb.book();
    WorkbookValidation odd;
    odd.range = {1, 1, 1, 1};
    odd.type = 7;
    broken.sheetForWriting(0)->validations.append(odd);
    QString error;
    EXPECT_FALSE(XlsxWriter::write(broken, file, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old contents"));
    // The listing includes hidden files, so a temporary file left by the failed write would show
    // up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.xlsx")});
}

// Showing writes the workbook as .xlsx into the show folder, named after the
// caption, and hands it to the desktop opener; a second show never reuses the name.
TEST_F(ExcelTest, VisibleWritesAndOpens)
{
    TExcelApplication app;
    app.SetShowFolder(path(QStringLiteral("temp/other")));
    app.SetCaption(QString::fromUtf8("单位/列表:1?"));
    // With no workbook open, showing writes nothing and calls no opener.
    app.SetVisible(true);   // nothing open: nothing to show
    EXPECT_TRUE(opened.isEmpty());
    app.WorkBooks().Add().Sheets(1).Cells(1, 1).SetValue(QString::fromUtf8("内容"));
    app.SetVisible(true);
    app.SetVisible(true);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[0], opened[1]);
    for (const QString &f : opened) {
        const QFileInfo info(f);
        EXPECT_EQ(info.absolutePath(), QFileInfo(path(QStringLiteral("temp/other"))).absoluteFilePath());
        // The caption's "/", ":" and "?" each become "_" in the file name, and a suffix follows,
        // so two shows get different names.
        EXPECT_TRUE(info.fileName().startsWith(QString::fromUtf8("单位_列表_1_"))) << f.toStdString();
        EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".xlsx")));
        EXPECT_EQ(readBack(f).GetCellString(1, 1, 0), QString::fromUtf8("内容"));
    }
    // ShownFile is the file of the latest show, and ShownFileOpened reports whether the opener
    // accepted it.
    EXPECT_EQ(app.ShownFile(), opened[1]);
    EXPECT_TRUE(app.ShownFileOpened());

    // No program for the file: no error, the file is there, and it is said.
    TExcelApplication::SetDesktopOpener([](const QString &) { return false; });
    EXPECT_NO_THROW(app.SetVisible(true));
    EXPECT_FALSE(app.ShownFileOpened());
    EXPECT_NE(app.ShownFile(), opened[1]);
    EXPECT_EQ(readBack(app.ShownFile()).GetCellString(1, 1, 0), QString::fromUtf8("内容"));
}
