// Filling report templates from the database: the statements of the data
// sets, the values written into the cells, dynamic tables, unit reports, the
// merge of equal cells and the statements of both dialects.

#include "EDatabaseError.h"
#include "ReportPreviewTestSupport.h"
#include "TQvReportField.h"
#include "TQvReportModule.h"
#include "TQvRportData.h"
#include "TReportPreviewSteps.h"
#include "TSqlServerDataCenter.h"

#include <QRegularExpression>

using namespace reportpreviewtest;

namespace {

// The person module: data set "1" single record over a01, the photo table,
// org_unit and c01 (three rows for P1), data set "2" several records of c01.
void addPersonModule(const ReportDb &f)
{
    f.addModule(QStringLiteral("00000050"), QStringLiteral("0"), QStringLiteral("0"),
                templateText({u8("登记表")}, 8, 12), u8("登记表报告"));
    // Registers module 00000050 with templateText given 8 and 12, the same order in which 00000051
    // below gets 4 columns. Its only sheet name is also its title.
    f.addItems(QStringLiteral("00000050"),
               {
                   {"登记表", "1", "a01", "A01100", "", 8, 2, "varchar", "1", "0"},
                   {"登记表", "2", "a01", "A0110", "", 9, 2, "mediumtext", "1", "0"},
                   {"登记表", "3", "a01", "A0101", "", 2, 2, "varchar", "1", "0"},
                   {"登记表", "4", "a01", "A0102", "XB", 2, 4, "varchar", "1", "0"},
                   {"登记表", "5", "a01", "A0102", "XB", 2, 5, "varchar", "1", "0"},
                   {"登记表", "6", "a01", "A0103", "", 3, 2, "datetime", "1", "0"},
                   {"登记表", "7", "xspictures", "pictureContext", "", 2, 6, "blob", "1", "0"},
                   {"登记表", "8", "org_unit", "unit_name", "", 3, 4, "varchar", "1", "0"},
                   {"登记表", "9", "a01", "sort", "", 3, 5, "int", "1", "0"},
                   {"登记表", "10", "c01", "C0101", "", 7, 4, "varchar", "1", "0"},
                   {"登记表", "11", "c01", "C0101", "", 5, 2, "varchar", "2", "1"},
                   {"登记表", "12", "c01", "C0102", "", 5, 3, "int", "2", "1"},
               });
}

// An expected cell after filling, column first and row second, the same order that GetCellString
// and cellAt take.
struct Cell
{
    int col, row;
    const char *text;
};

// Checks every listed cell on sheet 0 and names the failing cell. EXPECT_EQ goes on after a
// mismatch, so one wrong cell does not hide the others.
void expectCells(const Workbook &book, const QList<Cell> &cells)
{
    for (const Cell &c : cells)
        EXPECT_EQ(book.GetCellString(c.col, c.row, 0), u8(c.text)) << "cell " << c.col << "," << c.row;
}

// Looks up a data set by its flag in the module the steps currently hold, and gives nullptr when
// no module is current.
TQvRportData *dataSet(const TReportPreviewSteps &s, const char *flag)
{
    return s.CurrentModule() ? s.CurrentModule()->FindData(QLatin1String(flag)) : nullptr;
}

} // namespace

// Fills module 00000050 for person P1 of unit U1. It checks the text, number and picture cells and
// the columns, bound values and rows of data set 1, then opens a second time from the cached
// module.
TEST(ReportFill, PersonModuleWritesEachItemFromItsOwnColumn)
{
    ReportDb f;
    addPersonModule(f);
    TReportPreviewSteps s;
    s.UnitIDs = QStringLiteral("U1");
    s.PersonIDs = QStringLiteral("P1");
    s.ModuleID = QStringLiteral("00000050");
    s.Open();
    // The recorder collects every message shown during Open; an empty list means the fill raised
    // none, and otherwise the last text is printed.
    EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
    ASSERT_TRUE(s.CellVisible);
    EXPECT_TRUE(s.Cell1.WorkbookReadonly());
    EXPECT_FALSE(s.MergeButtonVisible); // a static module
    expectCells(s.Cell1, {
                             {2, 2, "张三"},
                             {4, 2, "男"},   // the dictionary text, not the code
                             {5, 2, "男"},   // the same field again, the same one join
                             {2, 3, ""},     // the empty date
                             {4, 3, "一处"}, // the unit through org_unit
                             {2, 8, "长长"}, // A01100
                             {2, 9, "短"},   // A0110 takes its own column, not A01100's
                             {4, 7, "one"},  // a single record: the first of the three rows only
                             {2, 5, "one"},  // several records: rows 5 to 7
                             {2, 6, "two"},
                             {2, 7, "three"},
                             {2, 10, ""},
                         });
    // "int" items are numbers, and a text that is none stays a text.
    const WorkbookCell *sort = s.Cell1.cellAt(5, 3, 0);
    // Cell (5, 3) is the int item sort, and P1's value there must be the number 7, not text.
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->kind, WorkbookCell::Number);
    EXPECT_EQ(sort->number, 7);
    // Data set 2 fills C0102 down column 3 from row 5. Its second row becomes the number 12.5,
    // while its third row holds abc, which is no number and therefore stays text.
    EXPECT_EQ(s.Cell1.cellAt(3, 6, 0)->number, 12.5);
    EXPECT_EQ(s.Cell1.cellAt(3, 7, 0)->kind, WorkbookCell::Text);
    EXPECT_EQ(s.Cell1.GetCellString(3, 7, 0), QStringLiteral("abc"));
    // The photo is placed, fitted into its cell.
    const WorkbookCell *photo = s.Cell1.cellAt(6, 2, 0);
    // The photo item is at row 2, column 6. A non-negative image index points into the workbook's
    // image list, whose bytes must equal the stored picture.
    ASSERT_NE(photo, nullptr);
    ASSERT_GE(photo->image, 0);
    EXPECT_EQ(photo->imageMode, 2);
    EXPECT_EQ(s.Cell1.images().at(photo->image).data, smallJpeg());

    const TQvRportData *one = dataSet(s, "1");
    ASSERT_NE(one, nullptr);
    // Ten items of data set 1 give ten columns, plus one A0102_DIC column for the dictionary text.
    // That column is added once although two items use XB, so 10 + 1 = 11.
    EXPECT_EQ(one->Columns, (QStringList{QStringLiteral("A01100"), QStringLiteral("A0110"), QStringLiteral("A0101"),
                                         QStringLiteral("A0102"), QStringLiteral("A0102_DIC"), QStringLiteral("A0102"),
                                         QStringLiteral("A0103"), QStringLiteral("pictureContext"),
                                         QStringLiteral("unit_name"), QStringLiteral("sort"), QStringLiteral("C0101")}));
    // The dictionary subquery appears exactly once in the statement, even though two items read
    // A0102 through XB.
    EXPECT_EQ(one->Sql.count(QStringLiteral("from xsdicitem")), 1) << qPrintable(one->Sql);
    // Bound values follow statement order: the dictionary ID of the join first, then the unit,
    // then the person.
    EXPECT_EQ(one->Values, (QVariantList{QStringLiteral("XB"), QStringLiteral("U1"), QStringLiteral("P1")}));
    // P1 has three c01 rows, and left-joining c01 onto the single a01 row yields one result row
    // for each.
    EXPECT_EQ(one->Rows.size(), 3);

    // Filled again from the cached module: the same cells, the columns not doubled.
    const Workbook first = s.Cell1;
    // A second Open finds module 00000050 in f.cache. The equal contents and the counts 11 and 2
    // show the data sets are refilled, not appended to; appending would give 22 and 4.
    s.Open();
    QString difference;
    EXPECT_TRUE(s.Cell1.sameContents(first, &difference)) << qPrintable(difference);
    EXPECT_EQ(dataSet(s, "1")->Columns.size(), 11);
    EXPECT_EQ(dataSet(s, "2")->Columns.size(), 2);
    EXPECT_EQ(f.cache.Modules.size(), 1);
}

// Person P2's stored photo bytes are not a picture. The other items are still written, while the
// photo cell gets no image and the image list stays empty.
TEST(ReportFill, PictureBytesThatAreNoPictureLeaveTheCellEmpty)
{
    ReportDb f;
    addPersonModule(f);
    TReportPreviewSteps s;
    s.UnitIDs = QStringLiteral("U1");
    s.PersonIDs = QStringLiteral("P2");
    s.ModuleID = QStringLiteral("00000050");
    s.Open();
    EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
    EXPECT_EQ(s.Cell1.GetCellString(2, 2, 0), u8("李四"));
    EXPECT_EQ(s.Cell1.GetCellString(4, 2, 0), u8("女"));
    EXPECT_EQ(s.Cell1.GetCellString(2, 3, 0), QStringLiteral("1980-05-06"));
    const WorkbookCell *photo = s.Cell1.cellAt(6, 2, 0);
    // Either no cell object exists at (6, 2) or it carries a negative image index; both count as
    // no picture.
    EXPECT_TRUE(!photo || photo->image < 0);
    EXPECT_TRUE(s.Cell1.images().isEmpty());
}

// A unit or person key holding quotes must travel as a bound value. Each data set then matches no
// row, its text never contains the quoted '1', and cell (2, 2) gets nothing.
TEST(ReportFill, IdsAreValuesNeverStatementText)
{
    ReportDb f;
    addPersonModule(f);
    // Module 00000052 has a single A0101 item of data set 1 at row 2, column 1, and is opened
    // below in Mode 2.
    f.addModule(QStringLiteral("00000052"), QStringLiteral("2"), QStringLiteral("0"), templateText({u8("单位")}, 3, 10));
    f.addItems(QStringLiteral("00000052"), {{"单位", "1", "a01", "A0101", "", 2, 1, "varchar", "1", "1"}});
    const QString hostile = QStringLiteral("x' or '1'='1");
    struct Case
    {
        const char *module;
        QString unit, person;
    };
    // The first two cases put the text into the person and then into the unit of module 00000050.
    // The third, with no person, runs module 00000052.
    for (const Case &c : {Case{"00000050", QStringLiteral("U1"), hostile}, Case{"00000050", hostile, QStringLiteral("P1")},
                          Case{"00000052", hostile, QString()}}) {
        SCOPED_TRACE(c.module);
        TReportPreviewSteps s;
        s.UnitIDs = c.unit;
        s.PersonIDs = c.person;
        s.ModuleID = QLatin1String(c.module);
        s.Mode = c.person.isEmpty() ? 2 : 0;
        s.Open();
        EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
        // Every data set of the opened module is checked, so data set 2's statement in module
        // 00000050 is covered as well.
        for (const TQvRportData *d : s.CurrentModule()->Data) {
            EXPECT_TRUE(d->Rows.isEmpty());
            EXPECT_FALSE(d->Sql.contains(QStringLiteral("'1'")));
        }
        EXPECT_EQ(s.Cell1.GetCellString(2, 2, 0), QString());
    }
}

// The units are bound key by key, each as it is: a key holding a quote, a
// comma or a blank finds its own unit and no other.
TEST(ReportFill, UnitReportBindsEachUnitKeyAsItIs)
{
    ReportDb f;
    f.addModule(QStringLiteral("00000052"), QStringLiteral("2"), QStringLiteral("0"), templateText({u8("单位")}, 3, 10));
    f.addItems(QStringLiteral("00000052"), {{"单位", "1", "a01", "A0101", "", 2, 1, "varchar", "1", "1"}});
    // Adds unit keys with a quote (stored as U'4 through the doubled quote), a comma inside
    // (U5,U1) and a leading blank ( U6), each with one person. A key split at commas or trimmed
    // would land on another unit or none.
    f.db.exec(u8("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name) VALUES "
                 "('U''4','-1','0','004','四处'), ('U5,U1','-1','0','005','五处'), (' U6','-1','0','006','六处')"));
    f.db.exec(u8("INSERT INTO a01 (ID, unitID, parentID, personID, sort, A0101) VALUES "
                 "('k5','','U''4','P5',11,'钱七'), ('k6','','U5,U1','P6',12,'孙八'), ('k7','',' U6','P7',13,'周九')"));
    struct Case
    {
        QStringList units;
        QStringList names;
        int values;
    };
    // Each case gives the unit keys, the names that must appear, and the count of bound values.
    // That count is one per key, since A0101 has no dictionary. U1 alone yields two people; U5,U1
    // is one key and must not pull in U1's people; the quoted 'U2' matches nothing yet is still
    // bound as one value.
    const QList<Case> cases = {
        {{QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")}, {u8("张三"), u8("李四"), u8("王五"), u8("赵六")}, 3},
        {{QStringLiteral("U2"), QStringLiteral("U3")}, {u8("王五"), u8("赵六")}, 2},
        {{QStringLiteral("U1")}, {u8("张三"), u8("李四")}, 1},
        {{QStringLiteral("U'4")}, {u8("钱七")}, 1},
        {{QStringLiteral("U5,U1")}, {u8("孙八")}, 1},
        {{QStringLiteral("U'4"), QStringLiteral("U5,U1"), QStringLiteral(" U6")}, {u8("钱七"), u8("孙八"), u8("周九")}, 3},
        {{QStringLiteral("'U2'")}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.units.join(u'|').toStdString());
        TReportPreviewSteps s;
        // UnitIDs gets the first key only, while UnitReportIDs carries the whole list that the
        // unit statement binds.
        s.UnitIDs = c.units.first();
        s.UnitReportIDs = c.units;
        s.ModuleID = QStringLiteral("00000052");
        s.Mode = 2;
        s.Open();
        EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
        // Collects every non-empty name written in column 1, rows 2 to 10. Both lists are sorted,
        // so the order in which units come back does not matter.
        QStringList written;
        for (int r = 2; r <= 10; ++r)
            if (!s.Cell1.GetCellString(1, r, 0).isEmpty())
                written << s.Cell1.GetCellString(1, r, 0);
        written.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(written, expected);
        EXPECT_EQ(dataSet(s, "1")->Values.size(), c.values);
    }
}

// Module 00000051 fills C0101 and C0102 of data set 1 downward from row 4 for person P3, whose ten
// c01 rows become ten sheet rows. Its merge button shows, unlike the static module above.
TEST(ReportFill, DynamicTableGrowsToItsRowsWithLinesOnEveryColumn)
{
    ReportDb f;
    f.addModule(QStringLiteral("00000051"), QStringLiteral("0"), QStringLiteral("1"), templateText({u8("明细")}, 4, 20));
    f.addItems(QStringLiteral("00000051"), {{"明细", "1", "c01", "C0101", "", 4, 1, "varchar", "1", "1"},
                                            {"明细", "1", "c01", "C0102", "", 4, 2, "int", "1", "1"}});
    TReportPreviewSteps s;
    s.UnitIDs = QStringLiteral("U2");
    s.PersonIDs = QStringLiteral("P3");
    s.ModuleID = QStringLiteral("00000051");
    s.Open();
    EXPECT_TRUE(f.rec.messages.isEmpty()) << qPrintable(f.rec.lastText());
    EXPECT_TRUE(s.MergeButtonVisible);
    // First item at row 4, ten rows: rows 4 to 13, the last row of the sheet.
    EXPECT_EQ(s.Cell1.GetRows(0), 13);
    // templateText was given 4 and 20. The column count stays 4, while the rows now end at the
    // last data row, 13.
    EXPECT_EQ(s.Cell1.GetCols(0), 4);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(s.Cell1.GetCellString(1, 4 + i, 0), QStringLiteral("row%1").arg(i + 1));
        // C0102 is an int item, so row 4 + i holds the number i + 1.
        EXPECT_EQ(s.Cell1.cellAt(2, 4 + i, 0)->number, i + 1);
    }
    // Thin lines over every column from the row above the data to the last
    // row, and a medium bottom edge under the last.
    for (int c = 1; c <= 4; ++c) {
        // Rows 3 to 13 run from firstLineRow (4 - 1) to lastRow, as DynamicTableArea computes them
        // for 4 columns.
        for (int r = 3; r <= 13; ++r) {
            const WorkbookStyle &st = s.Cell1.styleAt(c, r, 0);
            EXPECT_EQ(st.border[WorkbookStyle::Left], 2) << c << "," << r;
            // Every bottom edge is 2 except on row 13, the last data row, where it is 3.
            EXPECT_EQ(st.border[WorkbookStyle::Bottom], r == 13 ? 3 : 2) << c << "," << r;
        }
        // Row 2 lies above the line area and keeps no left border.
        EXPECT_EQ(s.Cell1.styleAt(c, 2, 0).border[WorkbookStyle::Left], 0);
    }
}

// DynamicTableArea maps a first data row, a count of data rows and a column count to the area that
// gets lines.
TEST(ReportFill, DynamicAreaInTheWorkbooksNumbering)
{
    struct Case
    {
        int firstRow, dataRows, cols, lastRow, firstLineRow;
    };
    // The cases give lastRow = firstRow + dataRows - 1 and firstLineRow = firstRow - 1. So 4 + 10
    // - 1 = 13 with line row 3; a first row of 1 gives line row 0; zero data rows at row 5 give
    // lastRow 4, equal to the line row.
    for (const Case &c : {Case{4, 10, 6, 13, 3}, Case{1, 1, 3, 1, 0}, Case{5, 0, 2, 4, 4}}) {
        const auto a = TReportPreviewSteps::DynamicTableArea(c.firstRow, c.dataRows, c.cols);
        EXPECT_EQ(a.lastRow, c.lastRow);
        EXPECT_EQ(a.firstLineRow, c.firstLineRow);
        EXPECT_EQ(a.lastCol, c.cols);
    }
}

// Data set 2 reads C0199 from c01, and its statement fails. The test expects exactly one message,
// of kind 1, naming that field, with the template still shown and its title cell (1, 1) intact.
TEST(ReportFill, AStatementErrorIsShownAndKeepsWhatWasWritten)
{
    ReportDb f;
    f.addModule(QStringLiteral("00000053"), QStringLiteral("0"), QStringLiteral("0"), templateText({u8("表")}, 4, 6));
    f.addItems(QStringLiteral("00000053"), {{"表", "1", "a01", "A0101", "", 2, 2, "varchar", "1", "0"},
                                            {"表", "1", "c01", "C0199", "", 3, 2, "varchar", "2", "0"}});
    TReportPreviewSteps s;
    s.UnitIDs = QStringLiteral("U1");
    s.PersonIDs = QStringLiteral("P1");
    s.ModuleID = QStringLiteral("00000053");
    s.Open();
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages.first().kind, 1);
    EXPECT_TRUE(f.rec.lastText().contains(QStringLiteral("C0199"))) << qPrintable(f.rec.lastText());
    EXPECT_TRUE(s.CellVisible); // the template stays shown
    EXPECT_EQ(s.Cell1.GetCellString(1, 1, 0), u8("表"));
}

// Covers three failures before any filling: an empty template, template text that does not load,
// and a module ID never added. Each must show its own text as a kind 2 message and leave the cell
// hidden.
TEST(ReportFill, TemplateAndModuleFailuresSayWhy)
{
    ReportDb f;
    f.addModule(QStringLiteral("00000054"), QStringLiteral("0"), QStringLiteral("0"), QString());
    f.addModule(QStringLiteral("00000055"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("QVWB1:damaged"));
    struct Case
    {
        const char *module;
        const char *message;
    };
    for (const Case &c : {Case{"00000054", "报表模板为空"}, Case{"00000055", "模板加载失败"},
                          Case{"00000099", "当前配置信息为空"}}) {
        SCOPED_TRACE(c.module);
        // f is shared by all three cases, so the recorder is cleared to count only this case's
        // message.
        f.rec.clear();
        TReportPreviewSteps s;
        s.UnitIDs = QStringLiteral("U1");
        s.PersonIDs = QStringLiteral("P1");
        s.ModuleID = QLatin1String(c.module);
        s.Open();
        ASSERT_EQ(f.rec.messages.size(), 1);
        EXPECT_EQ(f.rec.lastText(), u8(c.message));
        EXPECT_EQ(f.rec.messages.first().kind, 2);
        EXPECT_FALSE(s.CellVisible);
    }
}

// ---- statements as text ---------------------------------------------------------------

namespace {

// A module held in a cache of its own, without a database.
struct OwnModule
{
    // Builds the module from the items in their given order, opening a new data set whenever an
    // item's flag differs from the previous one. Items of one data set must therefore be adjacent,
    // and each data set takes the RecordType of its first item.
    OwnModule(const QString &Flag, const QList<TQvReportField> &Items)
    {
        auto *m = new TQvReportModule;
        m->moduleID = QStringLiteral("00000060");
        m->flag = Flag;
        QString last;
        for (const TQvReportField &i : Items) {
            m->Fields << new TQvReportField(i);
            if (i.flag != last) {
                auto *d = new TQvRportData;
                d->flag = i.flag;
                d->RecordType = i.RecordType;
                m->Data << d;
                last = i.flag;
            }
        }
        // The module is also made current, so TReportPreviewSteps built on this cache has a module
        // to work on without a database.
        cache.Modules << m;
        cache.CurrentModule = m;
    }
    TQvReportPreview cache;
};

// Makes a varchar item of data set 1 with RecordType 1. By default it sits at column 1, row 2,
// with key 1 and no dictionary.
TQvReportField item(const char *table, const char *field, const char *dic = "", const char *fieldKey = "1",
                    int col = 1, const char *row = "2")
{
    TQvReportField f;
    f.tableID = QLatin1String(table);
    f.fieldID = QLatin1String(field);
    f.dicID = QLatin1String(dic);
    f.fieldKey = QLatin1String(fieldKey);
    f.mcol = QString::number(col);
    f.mrow = QLatin1String(row);
    f.flag = QStringLiteral("1");
    f.RecordType = QStringLiteral("1");
    f.type = QStringLiteral("varchar");
    return f;
}

} // namespace

// The same module is built for both dialects. Its first item is from c01, and two A0102 items
// share XB. The expected text keeps a01 after from and left-joins c01, org_unit and one dictionary
// subquery.
TEST(ReportStatements, BothDialectsForOneModule)
{
    OwnModule own(QStringLiteral("0"), {item("c01", "C0101"), item("a01", "A0101"), item("a01", "A0102", "XB"),
                                        item("org_unit", "unit_name"), item("a01", "A0102", "XB")});
    TMySQLDataCenter mysql;
    TSqlServerDataCenter sqlServer;
    const QString mysqlText = QStringLiteral(
        " select `c01`.`C0101`,`a01`.`A0101`,`a01`.`A0102`,`xsdicitemA0102`.dicItemIllus `A0102_DIC`,"
        "`org_unit`.`unit_name`,`a01`.`A0102` from `a01`"
        " left join `c01` on `a01`.`parentID` = `c01`.`parentID` and `a01`.`PersonID` = `c01`.`PersonID`"
        " left join `org_unit` on `a01`.`parentID` = `org_unit`.`Unit_ID`"
        " left join (select dicItemID, dicItemIllus from xsdicitem where dicID = ?) `xsdicitemA0102`"
        " on `a01`.`A0102` = `xsdicitemA0102`.dicItemID"
        " where `a01`.`parentID` = ? and `a01`.`PersonID` = ?");
    QString sqlServerText = mysqlText;
    // SQL Server's text is derived by turning each backquoted name into a bracketed one; unquoted
    // names such as dicItemID stay as they are.
    sqlServerText.replace(QRegularExpression(QStringLiteral("`([A-Za-z0-9_]+)`")), QStringLiteral("[\\1]"));
    struct Case
    {
        TBaseDataCenter *dc;
        QString sql;
    };
    for (const Case &c : {Case{&mysql, mysqlText}, Case{&sqlServer, sqlServerText}}) {
        // The steps work on own.cache with the case's data center. The returned text must also be
        // stored in the data set's Sql, with its bound values and columns.
        TReportPreviewSteps s(&own.cache, c.dc);
        s.UnitIDs = QStringLiteral("U1");
        s.PersonIDs = QStringLiteral("P1");
        EXPECT_EQ(s.BuildDataSetSql(QStringLiteral("1"), 0), c.sql);
        const TQvRportData *d = own.cache.CurrentModule->Data.first();
        EXPECT_EQ(d->Sql, c.sql);
        EXPECT_EQ(d->Values, (QVariantList{QStringLiteral("XB"), QStringLiteral("U1"), QStringLiteral("P1")}));
        // Five items plus one dictionary column give six columns.
        EXPECT_EQ(d->Columns.size(), 6);
    }

    // Unit mode: the unit list bound ID by ID; the basic-information mode
    // stays a person statement.
    TReportPreviewSteps s(&own.cache, &mysql);
    s.UnitIDs = QStringLiteral("U1");
    s.UnitReportIDs = QStringList{QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")};
    s.Mode = 2;
    // With three unit IDs the condition becomes an in list of three placeholders. The values are
    // XB followed by the three IDs, not the single UnitIDs.
    EXPECT_TRUE(s.BuildDataSetSql(QStringLiteral("1"), 2).endsWith(QStringLiteral(" where `a01`.`parentID` in (?,?,?)")));
    EXPECT_EQ(own.cache.CurrentModule->Data.first()->Values,
              (QVariantList{QStringLiteral("XB"), QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")}));
    s.Mode = 1;
    // Mode 1 with the same second argument ends with the person condition instead of the unit
    // list.
    EXPECT_TRUE(s.BuildDataSetSql(QStringLiteral("1"), 2).endsWith(QStringLiteral(" and `a01`.`PersonID` = ?")));
    // Nothing for a data set that does not exist.
    EXPECT_EQ(s.BuildDataSetSql(QStringLiteral("7"), 0), QString());
}

// When the only item comes from org_unit, org_unit becomes the table after from, and only the unit
// ID is bound.
TEST(ReportStatements, UnitTableFirstAndNamesThatAreNoIdentifiers)
{
    TMySQLDataCenter mysql;
    {
        OwnModule own(QStringLiteral("0"), {item("org_unit", "unit_name")});
        TReportPreviewSteps s(&own.cache, &mysql);
        s.UnitIDs = QStringLiteral("U1");
        s.PersonIDs = QStringLiteral("P1");
        EXPECT_EQ(s.BuildDataSetSql(QStringLiteral("1"), 0),
                  QStringLiteral(" select `org_unit`.`unit_name` from `org_unit` where `org_unit`.`Unit_ID` = ?"));
        EXPECT_EQ(own.cache.CurrentModule->Data.first()->Values, QVariantList{QStringLiteral("U1")});
    }
    // Field names with a backquote, with a blank, or empty are refused with EDatabaseError.
    for (const char *bad : {"a01`; drop table a01; --", "a01 x", ""}) {
        OwnModule own(QStringLiteral("0"), {item("a01", bad)});
        TReportPreviewSteps s(&own.cache, &mysql);
        EXPECT_THROW(s.BuildDataSetSql(QStringLiteral("1"), 0), EDatabaseError) << bad;
        // Refused again on the next person: nothing half-made is kept.
        EXPECT_THROW(s.BuildDataSetSql(QStringLiteral("1"), 0), EDatabaseError) << bad;
    }
}

// The same steps build data set 1 for P1, P2 and P1 again. The text stays the same while the
// values follow the current unit and person, and the four columns are not appended to on each
// call.
TEST(ReportStatements, EveryPersonOfABatchGetsItsOwnValues)
{
    OwnModule own(QStringLiteral("0"), {item("a01", "A0101"), item("a01", "A0102", "XB"), item("c01", "C0101")});
    TMySQLDataCenter mysql;
    TReportPreviewSteps s(&own.cache, &mysql);
    const QString text = QStringLiteral(
        " select `a01`.`A0101`,`a01`.`A0102`,`xsdicitemA0102`.dicItemIllus `A0102_DIC`,`c01`.`C0101` from `a01`"
        " left join `c01` on `a01`.`parentID` = `c01`.`parentID` and `a01`.`PersonID` = `c01`.`PersonID`"
        " left join (select dicItemID, dicItemIllus from xsdicitem where dicID = ?) `xsdicitemA0102`"
        " on `a01`.`A0102` = `xsdicitemA0102`.dicItemID"
        " where `a01`.`parentID` = ? and `a01`.`PersonID` = ?");
    const TQvRportData *d = own.cache.CurrentModule->Data.first();
    for (const char *person : {"P1", "P2", "P1"}) {
        // The unit is derived from the person (UP1, UP2), so a value left from the previous person
        // would show up in Values.
        s.UnitIDs = QStringLiteral("U") + QLatin1String(person);
        s.PersonIDs = QLatin1String(person);
        EXPECT_EQ(s.BuildDataSetSql(QStringLiteral("1"), 0), text) << person;
        EXPECT_EQ(d->Sql, text);
        EXPECT_EQ(d->Values, (QVariantList{QStringLiteral("XB"), s.UnitIDs, s.PersonIDs})) << person;
        EXPECT_EQ(d->Columns, (QStringList{QStringLiteral("A0101"), QStringLiteral("A0102"), QStringLiteral("A0102_DIC"),
                                           QStringLiteral("C0101")}));
    }
    // A unit statement after the person ones: the same columns and joins.
    s.UnitReportIDs = QStringList{QStringLiteral("U1"), QStringLiteral("U2")};
    s.Mode = 2;
    // After the person statements, a unit statement keeps everything before the last " where " and
    // replaces the condition with an in list of two placeholders.
    EXPECT_EQ(s.BuildDataSetSql(QStringLiteral("1"), 2),
              text.left(text.lastIndexOf(QStringLiteral(" where "))) + QStringLiteral(" where `a01`.`parentID` in (?,?)"));
    EXPECT_EQ(d->Values, (QVariantList{QStringLiteral("XB"), QStringLiteral("U1"), QStringLiteral("U2")}));
}

// ---- merging equal cells -----------------------------------------------------------------

namespace {

// Lists the merged ranges of sheet 0 as col1,row1-col2,row2 text. The list is sorted, so the
// comparison does not depend on the order in which merges are stored.
QStringList mergesOf(const Workbook &book)
{
    QStringList out;
    for (const WorkbookRange &r : book.sheet(0)->merges())
        out << QStringLiteral("%1,%2-%3,%4").arg(r.col1).arg(r.row1).arg(r.col2).arg(r.row2);
    out.sort();
    return out;
}

} // namespace

// An item's fieldKey acts as its merge number. The first column with a number merges its own runs
// of equal values, and later columns with that number are merged along the same row runs, whatever
// their own values.
TEST(ReportMerge, EqualRunsMergeAlongTheFirstItemOfEachMergeNumber)
{
    struct Column
    {
        const char *fieldKey;
        QStringList values; // rows 2 to 7
    };
    struct Case
    {
        const char *name;
        QList<Column> columns;
        QStringList merges;
    };
    const QStringList abc = {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B"),
                             QStringLiteral("B"), QStringLiteral("C")};
    const QStringList xy = {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y"),
                            QStringLiteral("y"), QStringLiteral("y")};
    const QStringList other = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                               QStringLiteral("5"), QStringLiteral("6")};
    // For abc over rows 2 to 7, A A gives 1,2-1,3, B B B gives 1,4-1,6, and the single C at row 7
    // gets no merge. In the third case, column 3 holds all different values yet follows column 1's
    // runs. In the fourth, column 1 has no runs, and column 3 follows column 2's runs, rows 2-4
    // and 5-7.
    const QList<Case> cases = {
        {"one column; a last run of one row stays", {{"1", abc}}, {QStringLiteral("1,2-1,3"), QStringLiteral("1,4-1,6")}},
        {"a last run of several rows merges to the end", {{"1", xy}}, {QStringLiteral("1,2-1,4"), QStringLiteral("1,5-1,7")}},
        {"a later item of the same number follows the first item's runs",
         {{"1", abc}, {"2", xy}, {"1", other}},
         {QStringLiteral("1,2-1,3"), QStringLiteral("1,4-1,6"), QStringLiteral("2,2-2,4"), QStringLiteral("2,5-2,7"),
          QStringLiteral("3,2-3,3"), QStringLiteral("3,4-3,6")}},
        {"items of other numbers keep their own runs",
         {{"1", other}, {"2", xy}, {"2", abc}},
         {QStringLiteral("2,2-2,4"), QStringLiteral("2,5-2,7"), QStringLiteral("3,2-3,4"), QStringLiteral("3,5-3,7")}},
    };
    TMySQLDataCenter mysql;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TQvReportField> items;
        for (int i = 0; i < c.columns.size(); ++i)
            items << item("c01", "C0101", "", c.columns.at(i).fieldKey, i + 1);
        OwnModule own(QStringLiteral("1"), items);
        TReportPreviewSteps s(&own.cache, &mysql);
        s.Cell1.SetCols(int(c.columns.size()), 0);
        // Row 1 plus the six value rows 2 to 7.
        s.Cell1.SetRows(7, 0);
        for (int i = 0; i < c.columns.size(); ++i)
            for (int r = 0; r < 6; ++r)
                s.Cell1.SetCellString(i + 1, r + 2, 0, c.columns.at(i).values.at(r) + QStringLiteral("  "));
        s.MergeCells();
        QStringList expected = c.merges;
        expected.sort();
        EXPECT_EQ(mergesOf(s.Cell1), expected);
        EXPECT_TRUE(s.Merged);
        // Pressed again: nothing more.
        s.Cell1.UnmergeCells(1, 1, int(c.columns.size()), 7);
        s.MergeCells();
        EXPECT_TRUE(mergesOf(s.Cell1).isEmpty());
    }
}
