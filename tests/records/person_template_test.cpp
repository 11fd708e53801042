/*
 * Checks the person-import Excel template from several sides: converting column numbers to
 * letters, loading the importable pages from configuration, reading several dictionaries at once,
 * the sheets, captions, formats, defined names and list validations of a written workbook, and the
 * refusal of page names that cannot name a sheet. ImportFixture supplies the loaded pages, the
 * database, the data center, the message recorder and a scratch directory. A malformed page name
 * is refused both by the static TformPersonExcelModel::WriteTemplate and by the
 * TformPersonExcelModel dialog. The dialog reads the global PersonImport::PersonImportConfig, so
 * the last test saves that global first and puts it back at its end.
 */
#include "PersonImportTestKit.h"

#include "MessageRoutine.h"
#include "Workbook.h"
#include "WorkbookSheet.h"
#include "WorkbookValidation.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using importtest::ImportFixture;
using importtest::S;

namespace {

// Columns are numbered from 1 in a base-26 scheme with no zero digit: 26 is still "Z", 27 rolls
// over to "AA", 52 and 53 give "AZ" and "BA", and 702 (26 + 26*26) is the last two-letter name
// "ZZ", so 703 becomes "AAA".
TEST(PersonTemplate, ColumnLetters)
{
    const struct
    {
        int n;
        const char *letters;
    } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto &c : cases) {
        QString letters;
        TformPersonExcelModel::ColumnLetters(c.n, letters);
        EXPECT_EQ(letters, S(c.letters)) << c.n;
    }
}

// Reads row Row from column 1 rightwards and stops at the first empty cell, so a gap among the
// captions cuts the list short, and a row with an empty first cell gives an empty list.
QStringList rowTexts(TExcelWorksheet Sheet, int Row)
{
    QStringList out;
    for (int c = 1; !Sheet.Cells(Row, c).Value().isEmpty(); ++c)
        out << Sheet.Cells(Row, c).Value();
    return out;
}

// Finds the validation that covers the cell at column Col, row Row. When no validation covers it,
// a default WorkbookValidation with type -1 is returned, so tests can assert "no rule here" by
// comparing the type with -1.
WorkbookValidation validationAt(const WorkbookSheet &Sheet, int Col, int Row)
{
    QList<WorkbookValidation> list = Sheet.validations;
    const WorkbookValidation *v = WorkbookValidation::at(list, Col, Row);
    WorkbookValidation none;
    none.type = -1;
    return v ? *v : none;
}

TEST_F(ImportFixture, LoadImportPagesTakesImportablePagesHalfWidth)
{
    // The fixture's configuration yields exactly three importable pages in this order, and the
    // third has no fields at all.
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0].pageCode, S("0000000002"));
    EXPECT_EQ(pages[1].pageName, S("履历AB"));
    EXPECT_EQ(pages[2].pageName, S("空页"));
    EXPECT_TRUE(pages[2].Fields.isEmpty());
    // Items of kind 3 are left out; the picture item stays.
    QStringList captions;
    for (const auto &f : pages[0].Fields)
        captions << f.textName;
    EXPECT_EQ(captions, (QStringList{S("姓名"), S("性别"), S("备注"), S("照片")}));
    EXPECT_EQ(pages[0].Fields[1].DicID, S("XB"));
    EXPECT_EQ(pages[0].Fields[3].type, S("4"));
    EXPECT_EQ(pages[0].Fields[0].saveRequired, S("1"));

    // Removing the field table makes a second LoadImportPages fail. It returns false, leaves the
    // output empty and records an error whose text starts with the read-config prefix.
    db.exec(S("DROP TABLE xslistnation"));
    PersonImport::TArrImportPerson again;
    EXPECT_FALSE(dc->LoadImportPages(again));
    EXPECT_TRUE(again.isEmpty());
    EXPECT_TRUE(rec.lastText().startsWith(S("读取配置出错! 详细:\r\n"))) << rec.lastText().toStdString();
}

// The dictionaries read together give each one's items in GetDicItemList's
// order (rootFlag, NULL first, then the code), whatever order the codes have.
TEST_F(ImportFixture, DictionariesReadTogetherKeepTheOrderOfOneRead)
{
    db.exec(S("INSERT INTO xsdic (dicID, dicDescription, dicType, hasChild) VALUES "
              "('ZY','专业','0','1'), ('EMPTY','无项','0','0'), ('NOTEXT','无文字','0','1')"));
    db.exec(S("INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, rootFlag) VALUES "
              "('ZY','01','甲','0','ZY','0',3), ('ZY','02','乙','0','ZY','0',NULL), ('ZY','03','丙','0','ZY','0',1), "
              "('ZY','04','丁','0','ZY','0',3), ('ZY','05',NULL,'0','ZY','0',1), ('ZY','06','戊','0','ZY','0',-2), "
              "('NOTEXT','1',NULL,'0','NOTEXT','0',1), ('ORPHAN','1','孤','0','ORPHAN','0',1)"));
    // The IDs mix case ("zy"), and results are looked up with id.toLower(). They also cover a
    // dictionary with no items (EMPTY), items with NULL text (NOTEXT), items with no xsdic row
    // (ORPHAN) and an unknown ID (NONE).
    const QStringList ids{S("XB"), S("zy"), S("MZ2"), S("EMPTY"), S("NOTEXT"), S("ORPHAN"), S("NONE")};
    const auto read = dc->GetDicItemLists(ids);
    // Worked order for ZY: NULL rootFlag first (02), then by rootFlag -2 (06), 1 (03) and 3 (01,
    // 04), with the code breaking ties. Item 05 has NULL text and does not appear.
    EXPECT_EQ(read.value(S("zy")).Items, (QStringList{S("02|乙"), S("06|戊"), S("03|丙"), S("01|甲"), S("04|丁")}));
    for (const QString &id : ids) {
        QStringList items;
        QString description;
        dc->GetDicItemList(id, &items, &description);
        const auto it = read.constFind(id.toLower());
        // Missing exactly where one read finds no item row at all.
        const bool rows = !description.isEmpty();
        ASSERT_EQ(it != read.constEnd(), rows) << id.toStdString();
        if (rows) {
            EXPECT_EQ(it->Items, items) << id.toStdString();
            EXPECT_EQ(it->Description, description) << id.toStdString();
        }
    }
    // NOTEXT has a dictionary row and one item row, but that item's text is NULL, so its entry
    // keeps the description and has no items. EMPTY (no item rows) and ORPHAN (no dictionary row)
    // get no entry.
    EXPECT_TRUE(read.value(S("notext")).Items.isEmpty());
    EXPECT_EQ(read.value(S("notext")).Description, S("无文字"));
    EXPECT_FALSE(read.contains(S("empty")));
    EXPECT_FALSE(read.contains(S("orphan")));
}

TEST_F(ImportFixture, TemplateLayoutNamesAndValidations)
{
    const QString file = workbook(S("t.xlsx"));
    TExcelApplication x;
    TExcelWorkbook &b = x.WorkBooks().Open(file);
    // One sheet per page in page order, then the reference sheet last.
    ASSERT_EQ(b.SheetsCount(), 4);
    EXPECT_EQ(b.Sheets(1).Name(), S("基本信息"));
    EXPECT_EQ(b.Sheets(2).Name(), S("履历AB"));
    EXPECT_EQ(b.Sheets(3).Name(), S("空页"));
    EXPECT_EQ(b.Sheets(4).Name(), S("参考参数"));

    // The basic page's captions begin with the unit and person number columns before its fields,
    // so its fields start at column 3 and 性别 sits in column 4. The history page has only the
    // person number first, which puts 性别 in column 3 and 民族 in column 4, matching the validations
    // checked below.
    EXPECT_EQ(rowTexts(b.Sheets(1), 1),
              (QStringList{S("单位编号"), S("人员编号"), S("姓名"), S("性别"), S("备注"), S("照片")}));
    EXPECT_EQ(rowTexts(b.Sheets(2), 1), (QStringList{S("人员编号"), S("学校"), S("性别"), S("民族"), S("说明")}));
    EXPECT_TRUE(rowTexts(b.Sheets(3), 1).isEmpty());

    // The empty sheet has no caption cell, so its font is skipped. Every sheet, the reference
    // sheet included, freezes exactly the first row. Sheets() counts from 1 while book().sheet()
    // counts from 0, hence s - 1.
    for (int s = 1; s <= 4; ++s) {
        const TExcelRange caption = b.Sheets(s).Cells(1, 1);
        if (s != 3) {
            EXPECT_EQ(caption.FontName(), S("宋体")) << s;
            EXPECT_EQ(caption.FontSize(), 13) << s;
            EXPECT_TRUE(caption.FontBold()) << s;
        }
        EXPECT_EQ(b.book().sheet(s - 1)->frozenRows, 1) << s;
        EXPECT_EQ(b.book().sheet(s - 1)->frozenColumns, 0) << s;
    }
    // Every cell of a page sheet is text, also far from the captions.
    EXPECT_EQ(b.Sheets(1).Cells(1, 1).NumberFormatLocal(), S("@"));
    EXPECT_EQ(b.Sheets(2).Cells(500, 40).NumberFormatLocal(), S("@"));
    EXPECT_EQ(b.Sheets(3).Cells(2, 1).NumberFormatLocal(), S("@"));
    // value(1, 0) yields 0 when no width is stored, so this requires an explicit width for that
    // column.
    EXPECT_GT(b.book().sheet(0)->columnWidths.value(1, 0), 0);

    // Two dictionaries described alike each get their column.
    TExcelWorksheet ref = b.Sheets(4);
    // Each dictionary takes one column, with its description in row 1 and its items from row 2. An
    // empty column is left between dictionaries, and a dictionary with two items ends at row 3.
    EXPECT_EQ(ref.Cells(1, 1).Value(), S("性别"));
    EXPECT_EQ(ref.Cells(2, 1).Value(), S("01|男"));
    EXPECT_EQ(ref.Cells(3, 1).Value(), S("02|女"));
    EXPECT_EQ(ref.Cells(4, 1).Value(), QString());
    EXPECT_EQ(ref.Cells(1, 2).Value(), QString());
    EXPECT_EQ(ref.Cells(1, 3).Value(), S("性别"));
    EXPECT_EQ(ref.Cells(4, 3).Value(), S("03|满族"));

    // One name per use: the shared dictionary twice, with the same range.
    EXPECT_EQ(b.book().definedNames(),
              (QList<WorkbookName>{{S("name0"), S("=参考参数!$A$2:$A$3")},
                                   {S("name1"), S("=参考参数!$A$2:$A$3")},
                                   {S("name2"), S("=参考参数!$C$2:$C$4")}}));

    const WorkbookSheet &basic = *b.book().sheet(0);
    // The list validation on the basic sheet's 性别 column covers the data rows from 2 down to
    // WorkbookSheet::MaxRows.
    const WorkbookValidation list = validationAt(basic, 4, 2);
    EXPECT_EQ(list.type, int(WorkbookValidation::List));
    EXPECT_EQ(list.formula1, S("=name0"));
    EXPECT_EQ(list.alertStyle, int(WorkbookValidation::Stop));
    EXPECT_TRUE(list.ignoreBlank);
    EXPECT_TRUE(list.inCellDropdown);
    EXPECT_TRUE(list.showInput);
    EXPECT_TRUE(list.showError);
    EXPECT_EQ(list.errorTitle, S("提示"));
    EXPECT_EQ(list.inputTitle, QString());
    EXPECT_EQ(list.inputMessage, S("请从下拉项中选择!"));
    EXPECT_EQ(list.errorMessage, S("请从下拉项中选择!"));
    EXPECT_EQ(validationAt(basic, 4, WorkbookSheet::MaxRows).formula1, S("=name0"));
    // The caption cell carries none (its any-value validation is no rule).
    EXPECT_EQ(validationAt(basic, 4, 1).type, -1);
    EXPECT_EQ(validationAt(basic, 3, 2).type, -1);
    EXPECT_EQ(validationAt(basic, 5, 2).type, -1);

    const WorkbookSheet &history = *b.book().sheet(1);
    // On the history sheet, any data row (7 here) of columns 3 and 4 carries its dictionary's
    // name, while caption row 1 carries none.
    EXPECT_EQ(validationAt(history, 3, 7).formula1, S("=name1"));
    EXPECT_EQ(validationAt(history, 4, 7).formula1, S("=name2"));
    EXPECT_EQ(validationAt(history, 4, 1).type, -1);
    EXPECT_TRUE(b.book().sheet(2)->validations.isEmpty());
    EXPECT_TRUE(b.book().sheet(3)->validations.isEmpty());
}

TEST_F(ImportFixture, TemplateRefusesAPageNameThatCannotNameASheet)
{
    // The bad names are one with a slash, one with brackets, and one of 32 characters, which is
    // over Excel's 31-character limit for sheet names. Each must throw a std::exception whose
    // message contains the name, and must leave no file behind.
    for (const QString &bad : {S("a/b"), S("[x]"), QString(32, u'x')}) {
        PersonImport::TArrImportPerson p = pages;
        p[1].pageName = bad;
        const QString file = dir.filePath(S("bad.xlsx"));
        try {
            TformPersonExcelModel::WriteTemplate(p, *dc, file);
            ADD_FAILURE() << bad.toStdString();
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(bad)) << e.what();
        }
        EXPECT_FALSE(QFile::exists(file));
    }

    // The dialog shows it and stays without a file.
    const auto savedConfig = PersonImport::PersonImportConfig;
    PersonImport::PersonImportConfig = pages;
    PersonImport::PersonImportConfig[0].pageName = S("a:b");
    TformPersonExcelModel form(dir.filePath(S("d.xlsx")));
    EXPECT_EQ(form.windowTitle(), S("生成\"导入人员信息\"模板"));
    EXPECT_EQ(form.labTitle->text(), S("请稍等,正在生成模板..."));
    // GenerateTemplate returns false and records a message naming the bad page.
    EXPECT_FALSE(form.GenerateTemplate());
    EXPECT_TRUE(rec.lastText().contains(S("a:b"))) << rec.lastText().toStdString();
    // The refusal ends the waiting: no "please wait" over a bar at 0 %.
    EXPECT_EQ(form.labTitle->text(), S("模板未生成"));
    EXPECT_FALSE(form.ProgressBar->isVisibleTo(&form));
    EXPECT_FALSE(QFile::exists(dir.filePath(S("d.xlsx"))));

    // Shown, it stays open after the refusal until "关闭" closes it.
    {
        // Generation starts from the event loop once the dialog is shown, so events are processed
        // before checking that exactly one message appeared and that the dialog stayed open.
        TformPersonExcelModel shown(dir.filePath(S("e.xlsx")));
        rec.clear();
        shown.show();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(rec.messages.size(), 1);
        EXPECT_TRUE(shown.Refused);
        EXPECT_TRUE(shown.isVisible());
        EXPECT_EQ(shown.labTitle->text(), S("模板未生成"));
        EXPECT_FALSE(shown.ProgressBar->isVisible());
        shown.btnClose->click();
        EXPECT_FALSE(shown.isVisible());
        EXPECT_FALSE(QFile::exists(dir.filePath(S("e.xlsx"))));
    }

    // With valid pages again, a shown dialog that writes its file closes by itself.
    PersonImport::PersonImportConfig = pages;
    // A generation that made its workbook closes the dialog when it ends.
    {
        TformPersonExcelModel shown(dir.filePath(S("f.xlsx")));
        shown.show();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_FALSE(shown.Refused);
        EXPECT_FALSE(shown.isVisible());
        EXPECT_TRUE(QFile::exists(dir.filePath(S("f.xlsx"))));
    }
    // The same form that refused earlier succeeds now, and its progress bar ends full at a maximum
    // of 4.
    EXPECT_TRUE(form.GenerateTemplate());
    EXPECT_EQ(form.labTitle->text(), S("模板生成完成!"));
    EXPECT_TRUE(form.ProgressBar->isVisibleTo(&form));
    EXPECT_EQ(form.ProgressBar->value(), form.ProgressBar->maximum());
    EXPECT_EQ(form.ProgressBar->maximum(), 4);
    EXPECT_TRUE(QFile::exists(dir.filePath(S("d.xlsx"))));
    PersonImport::PersonImportConfig = savedConfig;
}

} // namespace
