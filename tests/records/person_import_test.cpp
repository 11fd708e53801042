#include "PersonImportTestKit.h"

#include "EExcelError.h"
#include "PeakMemory.h"
#include "TBaseDataCenter.h"
#include "TPersonImporter.h"
#include "TformImportUnitFromExcel.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <future>
#include <thread>
#include <malloc.h>
#include <xlsxwriter.h>
#include <zip.h>

using importtest::ImportFixture;
using importtest::S;

namespace {

// An importer of the fixture's pages into unit UNIT1 (organisation Org),
// every page selected, its log kept.
struct Importer
{
    Importer(ImportFixture &F, const QString &Org = S("ORG1"), bool AllSelected = true)
        : importer(*F.dc, F.pages, S("UNIT1"), Org)
    {
        for (auto &p : F.pages)
            p.selected = AllSelected ? 1 : 0;
        importer.Log = [this](const TPersonImporter::LogLine &L) { log << L; };
    }
    QString lastInfo() const { return log.isEmpty() ? QString() : log.last().Info; }
    TPersonImporter importer;
    QList<TPersonImporter::LogLine> log;
};

TEST(PersonImportCells, CleanCellText)
{
    const struct
    {
        const char *in, *out;
    } cases[] = {{"a b", "ab"}, {"1,234", "1234"}, {"x\r\ny\nz\r", "xyz"}, {" 张 三 ", "张三"}, {"a\tb", "a\tb"}, {"", ""}};
    for (const auto &c : cases) {
        QString t = S(c.in);
        TBaseDataCenter::CleanCellText(t);
        EXPECT_EQ(t, S(c.out)) << c.in;
    }
}

TEST_F(ImportFixture, RowChecksAndDeletesOfOnePersonAndOfMany)
{
    db.exec(S("INSERT INTO a01 (ID, parentID, personID) VALUES ('A1','UNIT1','P1'), ('A2','UNIT1','P1'), "
              "('A3','UNIT2','P1'), ('A4','UNIT1','P\\'2')"));
    EXPECT_TRUE(dc->PersonRowExists(S("a01"), S("UNIT1"), S("P1")));
    EXPECT_TRUE(dc->PersonRowExists(S("a01"), S("UNIT1"), S("P'2")));
    EXPECT_FALSE(dc->PersonRowExists(S("a01"), S("UNIT3"), S("P1")));
    EXPECT_EQ(dc->PersonsWithRows(S("a01"), S("UNIT1"), {S("P9"), S("P'2"), S("P1")}), (QStringList{S("P'2"), S("P1")}));
    dc->DeletePersonRow(S("a01"), S("UNIT1"), S("P1"));
    EXPECT_EQ(column(S("SELECT ID FROM a01 ORDER BY ID")), (QStringList{S("A3"), S("A4")}));
    dc->DeletePersonRows(S("a01"), S("UNIT1"), {S("P'2"), S("P1")});
    EXPECT_EQ(column(S("SELECT ID FROM a01")), (QStringList{S("A3")}));
    // Table IDs are names from the metadata: anything else is refused.
    EXPECT_THROW(dc->PersonRowExists(S("a01;drop"), S("UNIT1"), S("P1")), std::exception);
    EXPECT_THROW(dc->DeletePersonRows(S("a01`"), S("UNIT1"), {S("P1")}), std::exception);
}

// The delete of many persons' rows takes the whole unit in one delete only
// when every person the unit has in the table is one of them; the result
// tells whether the unit was left without rows there.
TEST_F(ImportFixture, DeleteOfManyPersonsRemovesTheirRowsAndOnlyTheirs)
{
    const struct
    {
        const char *name;
        QStringList unitPersons; // rows of UNIT1 (two each)
        QStringList deleted;
        bool emptied;
        QStringList kept; // of UNIT1, after
    } cases[] = {
        {"the unit's persons", {S("P1"), S("P'2")}, {S("P'2"), S("P1")}, true, {}},
        {"more than the unit has", {S("P1")}, {S("P1"), S("P3"), S("P1")}, true, {}},
        {"one person more in the unit", {S("P1"), S("P2"), S("P3")}, {S("P1"), S("P3")}, false, {S("P2"), S("P2")}},
        // The server takes "p1" for "P1": the rows go, by their keys.
        {"a key spelt otherwise", {S("p1"), S("P2")}, {S("P1"), S("P2")}, false, {}},
        {"none of them", {S("P1")}, {}, false, {S("P1"), S("P1")}},
    };
    for (const auto &c : cases) {
        db.exec(S("DELETE FROM a01"));
        int id = 0;
        for (const QString &p : c.unitPersons)
            for (int k = 0; k < 2; ++k)
                db.exec(S("INSERT INTO a01 (ID, parentID, personID) VALUES ('A%1', 'UNIT1', '%2')")
                            .arg(++id)
                            .arg(QString(p).replace(u'\'', S("''"))));
        db.exec(S("INSERT INTO a01 (ID, parentID, personID) VALUES ('OTHER', 'UNIT2', 'P1')"));
        bool emptied = false;
        {
            auto tx = dc->Transaction();
            emptied = dc->DeletePersonRows(S("a01"), S("UNIT1"), c.deleted);
            tx.Commit();
        }
        EXPECT_EQ(emptied, c.emptied) << c.name;
        EXPECT_EQ(column(S("SELECT personID FROM a01 WHERE parentID='UNIT1' ORDER BY personID")), c.kept) << c.name;
        EXPECT_EQ(column(S("SELECT ID FROM a01 WHERE parentID='UNIT2'")), QStringList{S("OTHER")}) << c.name;
    }
}

// Once the unit's rows went in one delete, no other session can add a row to
// the unit until the commit (it would be a row the import never saw); another
// unit's rows are not held.
TEST_F(ImportFixture, WholeUnitDeleteKeepsOtherSessionsOutOfTheUnitUntilTheCommit)
{
    db.exec(S("INSERT INTO a01 (ID, parentID, personID) VALUES ('A1','UNIT1','P1'), ('A2','UNIT1','P2'), "
              "('Y1','UNIT0','P5'), ('Z1','UNIT9','P1')"));
    QSqlDatabase other = db.openConnection(S("other"));
    QSqlQuery q(other);
    ASSERT_TRUE(q.exec(S("SET SESSION innodb_lock_wait_timeout = 1")));
    {
        auto tx = dc->Transaction();
        ASSERT_TRUE(dc->DeletePersonRows(S("a01"), S("UNIT1"), {S("P1"), S("P2")}));
        EXPECT_FALSE(q.exec(S("INSERT INTO a01 (ID, parentID, personID) VALUES ('B1','UNIT1','P3')")))
            << "a row slipped into the unit";
        // Not the whole table: a row of another unit goes in.
        EXPECT_TRUE(q.exec(S("INSERT INTO a01 (ID, parentID, personID) VALUES ('B2','UNIT0','P0')")))
            << q.lastError().text().toStdString();
        tx.Commit();
    }
    EXPECT_TRUE(q.exec(S("INSERT INTO a01 (ID, parentID, personID) VALUES ('B1','UNIT1','P3')")));
    EXPECT_EQ(column(S("SELECT ID FROM a01 ORDER BY ID")), (QStringList{S("B1"), S("B2"), S("Y1"), S("Z1")}));
}

// Imported rows of several entries: the sort of a table read once and going on
// where the table comes again, 1 where the unit was left without rows, and
// each entry reported done in order once its last insert has run.
TEST_F(ImportFixture, ImportedRowsOfSeveralEntriesGoOnNumberingTheirTables)
{
    db.exec(S("INSERT INTO a01 (ID, parentID, personID, sort) VALUES ('OLD','UNIT1','P7',4), ('ELSE','UNIT2','P7',40)"));
    db.exec(S("INSERT INTO c01 (ID, parentID, personID, sort) VALUES ('C','UNIT1','P7',9)"));
    const auto info = [](const char *table, const QString &person) {
        PersonImport::TSQLInfo s;
        s.tableID = S(table);
        s.Columns = QStringList{S("UnitID"), S("ParentID"), S("PersonID")};
        s.Values = QVariantList{S("ORG1"), S("UNIT1"), person};
        return s;
    };
    QList<PersonImport::TSQLInfo> rows;
    for (int i = 0; i < 5; ++i)
        rows << info(i < 3 ? "a01" : "C01", S("N%1").arg(i));
    dc->ImportBatchRows = 2; // several inserts per entry
    QList<TBaseDataCenter::TImportedRows> entries{
        {S("a01"), {&rows[0], &rows[1]}},
        {S("c01"), {}}, // nothing to write
        {S("C01"), {&rows[3], &rows[4]}, true},
        {S("A01"), {&rows[2]}},
    };
    QList<qsizetype> done;
    {
        auto tx = dc->Transaction();
        dc->InsertImportedRows(S("UNIT1"), entries, [&](qsizetype e) { done << e; });
        tx.Commit();
    }
    EXPECT_EQ(done, (QList<qsizetype>{0, 1, 2, 3}));
    EXPECT_EQ(column(S("SELECT concat(personID, ':', sort) FROM a01 WHERE parentID='UNIT1' ORDER BY sort")),
              (QStringList{S("P7:4"), S("N0:5"), S("N1:6"), S("N2:7")}));
    // Said to have no rows left in the unit: numbered from 1 without a read.
    EXPECT_EQ(column(S("SELECT concat(personID, ':', sort) FROM c01 WHERE personID LIKE 'N%' ORDER BY sort")),
              (QStringList{S("N3:1"), S("N4:2")}));
    // Nothing to write at all: nothing is sent, every entry is done.
    done.clear();
    dc->InsertImportedRows(S("UNIT1"), {{S("a01"), {}}, {S("c01"), {}}}, [&](qsizetype e) { done << e; });
    EXPECT_EQ(done, (QList<qsizetype>{0, 1}));
    // A table ID that is no name is refused before anything is written.
    QList<TBaseDataCenter::TImportedRows> bad{{S("a01"), {&rows[0]}}, {S("c01`"), {&rows[3]}}};
    EXPECT_THROW(dc->InsertImportedRows(S("UNIT1"), bad), std::exception);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01 WHERE parentID='UNIT1'")), 4);
}

// Imported rows that come in parts: the inserts of a part follow those of the
// part before, the next part taken while the last insert before it runs; a
// part whose table needs its sort read waits for the inserts before it. What
// fails taking a part passes on once the insert on its way is answered, and a
// failure of that insert comes first; the transaction undoes every part.
TEST_F(ImportFixture, ImportedRowsInPartsFollowOneAnother)
{
    db.exec(S("INSERT INTO a01 (ID, parentID, personID, sort) VALUES ('OLD','UNIT1','P7',4)"));
    db.exec(S("INSERT INTO c01 (ID, parentID, personID, sort) VALUES ('C','UNIT1','P8',2)"));
    const auto info = [](const char *table, const char *person, const char *name) {
        PersonImport::TSQLInfo s;
        s.tableID = S(table);
        const bool a01 = S(table).compare(S("a01"), Qt::CaseInsensitive) == 0;
        s.Columns = QStringList{S("UnitID"), S("ParentID"), S("PersonID"), a01 ? S("A0101") : S("C0101")};
        s.Values = QVariantList{S("ORG1"), S("UNIT1"), S(person), S(name)};
        return s;
    };
    const QList<PersonImport::TSQLInfo> rows{info("a01", "N0", "n0"), info("a01", "N1", "n1"), info("c01", "N2", "n2"),
                                             info("a01", "N3", "n3"), info("A01", "N4", "n4")};
    const QList<QList<TBaseDataCenter::TImportedRows>> parts{
        {{S("a01"), {&rows[0], &rows[1]}}},
        {{S("c01"), {&rows[2]}}, {S("a01"), {&rows[3]}}}, // c01's sort is read after the inserts of part 0
        {{S("A01"), {&rows[4]}}},
    };
    dc->ImportBatchRows = 1; // an insert a row
    const struct
    {
        const char *name;
        bool failTaking;   // taking part 2 fails
        const char *refuse; // the a01 name whose insert fails
        const char *error;
        QList<QPair<qsizetype, qsizetype>> done;
    } cases[] = {
        {"all written", false, "", "", {{0, 0}, {1, 0}, {1, 1}, {2, 0}}},
        {"taking a part fails", true, "", "part 2 unreadable", {{0, 0}, {1, 0}, {1, 1}}},
        {"the insert before it fails too", true, "n3", "n3 refused", {{0, 0}, {1, 0}}},
        {"the last insert fails", false, "n4", "n4 refused", {{0, 0}, {1, 0}, {1, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db.exec(S("DROP TRIGGER IF EXISTS refuse_name"));
        if (*c.refuse)
            db.exec(S("CREATE TRIGGER refuse_name BEFORE INSERT ON a01 FOR EACH ROW BEGIN IF NEW.A0101 = '%1' THEN "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '%1 refused'; END IF; END")
                        .arg(S(c.refuse)));
        qsizetype given = 0;
        QList<QPair<qsizetype, qsizetype>> done;
        QString error;
        try {
            auto tx = dc->Transaction();
            dc->InsertImportedRowParts(
                S("UNIT1"),
                [&](QList<TBaseDataCenter::TImportedRows> &Part) {
                    if (given == 2 && c.failTaking)
                        throw std::runtime_error("part 2 unreadable");
                    if (given >= parts.size())
                        return false;
                    Part = parts.at(given++);
                    return true;
                },
                [&](qsizetype Part, qsizetype Entry) { done.append({Part, Entry}); });
            tx.Commit();
        } catch (const std::exception &e) {
            error = DataCenterSql::ErrorText(e);
        }
        EXPECT_EQ(done, c.done);
        if (!*c.error) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(column(S("SELECT concat(personID, ':', sort) FROM a01 WHERE parentID='UNIT1' ORDER BY sort")),
                      (QStringList{S("P7:4"), S("N0:5"), S("N1:6"), S("N3:7"), S("N4:8")}));
            EXPECT_EQ(column(S("SELECT concat(personID, ':', sort) FROM c01 WHERE parentID='UNIT1' ORDER BY sort")),
                      (QStringList{S("P8:2"), S("N2:3")}));
            db.exec(S("DELETE FROM a01 WHERE personID LIKE 'N%'"));
            db.exec(S("DELETE FROM c01 WHERE personID LIKE 'N%'"));
        } else {
            EXPECT_TRUE(error.contains(S(c.error))) << error.toStdString();
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01 WHERE personID LIKE 'N%'")), 0);
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01 WHERE personID LIKE 'N%'")), 0);
        }
    }
}

TEST_F(ImportFixture, WorkbooksThatDoNotMatchThePagesAreRefused)
{
    const struct
    {
        const char *name;
        std::function<void(TExcelWorkbook &)> change;
        const char *message;
    } cases[] = {
        {"fewer.xlsx", [](TExcelWorkbook &b) { b.WorkSheets(S("空页")).Delete(); }, "\"%1\"中\r\n工作簿的数与系统配置不符!"},
        {"more.xlsx", [](TExcelWorkbook &b) { b.SheetsAdd(); }, "\"%1\"中\r\n工作簿的数与系统配置不符!"},
        {"nokey.xlsx", [](TExcelWorkbook &b) { b.WorkSheets(S("履历AB")).Cells(1, 1).SetValue(S("编号")); },
         "\"%1\"中\r\n的工作簿\"履历AB\"里未发现标识信息\"人员编号\"!"},
        {"nopage.xlsx", [](TExcelWorkbook &b) { b.WorkSheets(S("履历AB")).SetName(S("别的")); },
         "\"%1\"中\r\n未发现工作簿\"别的\"!"},
        {"emptyrow.xlsx", [](TExcelWorkbook &b) {
             for (int c = 1; c <= 5; ++c)
                 b.WorkSheets(S("履历AB")).Cells(1, c).SetValue(QString());
         },
         "\"%1\"中\r\n的工作簿\"履历AB\"里未发现标识信息\"人员编号\"!"},
    };
    for (const auto &c : cases) {
        const QString file = workbook(S(c.name), [&](TExcelWorkbook &b) {
            row(b, "基本信息", 2, {S("U1"), S("P1"), S("张三")});
            c.change(b);
        });
        Importer im(*this);
        EXPECT_FALSE(im.importer.ImportFile(file)) << c.name;
        ASSERT_EQ(im.log.size(), 1) << c.name;
        EXPECT_EQ(im.log[0].Info, S("在Excel文件") + S(c.message).arg(file)) << c.name;
        EXPECT_EQ(im.log[0].Item, S(c.name));
        EXPECT_FALSE(im.log[0].Ok);
        EXPECT_TRUE(pages[0].Rows.isEmpty()) << c.name;
    }
    // Not a workbook at all.
    const QString junk = dir.filePath(S("junk.xlsx"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no workbook");
    f.close();
    Importer im(*this);
    EXPECT_FALSE(im.importer.ImportFile(junk));
    EXPECT_FALSE(im.lastInfo().isEmpty());
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01")), 0);
}

// Replaces one part of a workbook file.
void replacePart(const QString &File, const char *Part, const std::string &Xml)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(File).constData(), 0, &err);
    ASSERT_TRUE(z);
    zip_source_t *src = zip_source_buffer(z, Xml.data(), Xml.size(), 0);
    ASSERT_GE(zip_file_add(z, Part, src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
}

// A damaged sheet refuses the whole workbook, even past the rows imported or
// in the reference sheet that is never imported, with the whole read's
// reason: nothing is written.
TEST_F(ImportFixture, ADamagedSheetRefusesTheWholeWorkbook)
{
    const struct
    {
        const char *name;
        const char *part; // the sheets are written in order: the reference sheet is the fourth
        const char *xml;
        const char *reason;
    } cases[] = {
        {"reference.xlsx", "xl/worksheets/sheet4.xml",
         "<worksheet><sheetData><row r=\"1\"><c r=\"A0\"><v>1</v></c></row></sheetData></worksheet>",
         "工作表\"参照\": 无效的单元格引用A0"},
        {"pastrows.xlsx", "xl/worksheets/sheet2.xml",
         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>人员编号</t></is></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"5\"><c r=\"A0\"><v>1</v></c></row></sheetData></worksheet>",
         "无效的单元格引用A0"},
        {"merges.xlsx", "xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells>"
         "<mergeCell ref=\"A1:B2\"/><mergeCell ref=\"B2:C3\"/></mergeCells></worksheet>",
         "合并区域A1:B2与B2:C3重叠"},
        {"cut.xlsx", "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>",
         "不是有效的XML"},
    };
    for (const auto &c : cases) {
        const QString file = workbook(S(c.name), [&](TExcelWorkbook &b) {
            row(b, "基本信息", 2, {S("U1"), S("P1"), S("张三")});
            b.Sheets(4).SetName(S("参照"));
        });
        replacePart(file, c.part, c.xml);
        // The reason is the whole read's own.
        TExcelApplication excel;
        QString whole;
        try {
            excel.WorkBooks().Open(file);
        } catch (const EExcelError &e) {
            whole = e.Message();
        }
        Importer im(*this);
        EXPECT_FALSE(im.importer.ImportFile(file)) << c.name;
        ASSERT_EQ(im.log.size(), 1) << c.name;
        EXPECT_EQ(im.log[0].Info, whole) << c.name;
        EXPECT_TRUE(im.log[0].Info.startsWith(S("不能打开%1: ").arg(file))) << c.name << ": " << qPrintable(im.log[0].Info);
        EXPECT_TRUE(im.log[0].Info.contains(S(c.reason))) << c.name << ": " << qPrintable(im.log[0].Info);
        EXPECT_FALSE(im.log[0].Ok);
        for (const auto &p : pages)
            EXPECT_TRUE(p.Rows.isEmpty()) << c.name;
    }
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01")), 0);
}

// A sheet laid out as no spreadsheet program writes it (rows out of order, a
// comment among them) is read whole, and imported as before.
TEST_F(ImportFixture, ASheetLaidOutOtherwiseIsImportedAllTheSame)
{
    const QString file = workbook(S("odd.xlsx"));
    replacePart(file, "xl/worksheets/sheet1.xml",
                "<worksheet><sheetData>"
                "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>U1</t></is></c><c r=\"B3\" t=\"inlineStr\"><is><t>P2</t></is></c>"
                "<c r=\"C3\" t=\"inlineStr\"><is><t>李四</t></is></c></row><!-- a comment -->"
                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>单位编号</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>人员编号</t></is></c>"
                "<c r=\"C1\" t=\"inlineStr\"><is><t>姓名</t></is></c></row>"
                "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>U1</t></is></c><c r=\"B2\"><v>100010</v></c>"
                "<c r=\"C2\" t=\"inlineStr\"><is><t>张 三</t></is></c></row>"
                "</sheetData></worksheet>");
    Importer im(*this);
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    EXPECT_EQ(column(S("SELECT concat(personID, ':', A0101, ':', sort) FROM a01 ORDER BY sort")),
              (QStringList{S("100010:张三:1"), S("P2:李四:2")}));
}

// Rows go in a batch at a time, all in the workbook's one transaction: the
// sort of a table goes on from batch to batch, the question is asked once,
// and a batch that fails takes back every batch before it and the deletes.
TEST_F(ImportFixture, RowsGoInBatchesInOneTransaction)
{
    db.exec(S("INSERT INTO a01 (ID, parentID, personID, A0101, sort) VALUES ('A1','UNIT1','P3','old',4), "
              "('A2','UNIT1','P9','stays',5)"));
    const QString file = workbook(S("batches.xlsx"), [](TExcelWorkbook &b) {
        for (int r = 2; r <= 8; ++r)
            row(b, "基本信息", r, {S("U1"), S("P%1").arg(r - 1), S("name%1").arg(r - 1)});
        for (int r = 2; r <= 4; ++r)
            row(b, "履历AB", r, {S("P%1").arg(r - 1), S("school%1").arg(r - 1)});
    });
    Importer im(*this);
    im.importer.RowsPerBatch = 3;
    dc->ImportBatchRows = 2;
    QList<int> progress;
    im.importer.PageProgress = [&](int Position, int) { progress << Position; };

    // The second batch of c01 fails: nothing stays, the old row of P3 neither goes.
    db.exec(S("CREATE TRIGGER no_school3 BEFORE INSERT ON c01 FOR EACH ROW BEGIN IF NEW.C0101 = 'school3' THEN "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'school3 refused'; END IF; END"));
    rec.answers = {true};
    EXPECT_FALSE(im.importer.ImportFile(file));
    EXPECT_TRUE(im.lastInfo().contains(S("school3 refused"))) << im.lastInfo().toStdString();
    EXPECT_EQ(column(S("SELECT concat(personID, ':', A0101) FROM a01 ORDER BY sort")),
              (QStringList{S("P3:old"), S("P9:stays")}));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01")), 0);

    db.exec(S("DROP TRIGGER no_school3"));
    rec.clear();
    rec.answers = {true};
    progress.clear();
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    EXPECT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(column(S("SELECT concat(personID, ':', A0101, ':', sort) FROM a01 ORDER BY sort")),
              (QStringList{S("P9:stays:5"), S("P1:name1:6"), S("P2:name2:7"), S("P3:name3:8"), S("P4:name4:9"),
                           S("P5:name5:10"), S("P6:name6:11"), S("P7:name7:12")}));
    EXPECT_EQ(column(S("SELECT concat(personID, ':', C0101, ':', sort) FROM c01 ORDER BY sort")),
              (QStringList{S("P1:school1:1"), S("P2:school2:2"), S("P3:school3:3")}));
    EXPECT_EQ(count(S("SELECT COUNT(DISTINCT cDate) FROM a01 WHERE personID<>'P9'")), 1);
    // Each page once, in order, then the bar set back.
    EXPECT_EQ(progress, (QList<int>{1, 2, 3, 0}));
}

// The file is read a batch ahead of the inserts: an insert that fails while
// the read waits to hand over its next batch stops the read too, and nothing
// stays.
TEST_F(ImportFixture, AFailedInsertStopsTheReadAhead)
{
    const QString file = workbook(S("ahead.xlsx"), [](TExcelWorkbook &b) {
        for (int r = 2; r <= 40; ++r)
            row(b, "基本信息", r, {S("U1"), S("P%1").arg(r - 1), S("name%1").arg(r - 1)});
        row(b, "履历AB", 2, {S("P1"), S("school1")});
    });
    db.exec(S("CREATE TRIGGER no_name2 BEFORE INSERT ON a01 FOR EACH ROW BEGIN IF NEW.A0101 = 'name2' THEN "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'name2 refused'; END IF; END"));
    Importer im(*this);
    im.importer.RowsPerBatch = 1;
    EXPECT_FALSE(im.importer.ImportFile(file));
    EXPECT_TRUE(im.lastInfo().contains(S("name2 refused"))) << im.lastInfo().toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01")), 0);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01")), 0);

    db.exec(S("DROP TRIGGER no_name2"));
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    EXPECT_EQ(column(S("SELECT concat(personID, ':', sort) FROM a01 WHERE sort IN (1, 39) ORDER BY sort")),
              (QStringList{S("P1:1"), S("P39:39")}));
}

// An .xls goes through the whole read (freexl in a process of its own) and
// imports as an .xlsx does.
TEST_F(ImportFixture, AnXlsWorkbookIsImportedToo)
{
    Importer im(*this);
    const QString file = qvtest::sourcePath(S("tests/records/data/persons.xls"));
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    EXPECT_EQ(column(S("SELECT concat_ws('/', personID, A0101, A0102, sort) FROM a01 ORDER BY sort")),
              (QStringList{S("P1/张三/01/1"), S("100010/李四/02/2")}));
    EXPECT_EQ(column(S("SELECT concat_ws('/', personID, C0101) FROM c01")), (QStringList{S("P1/第一中学")}));
}

// The workbook of a large import: the template's four sheets, persons on
// the basic page; CellBytes is set to the UTF-16 size of the cells' texts.
QString largeWorkbook(const QString &Path, int Rows, qint64 &CellBytes)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(Path).constData());
    lxw_worksheet *basic = workbook_add_worksheet(wb, "基本信息");
    lxw_worksheet *career = workbook_add_worksheet(wb, "履历AB");
    workbook_add_worksheet(wb, "空页");
    workbook_add_worksheet(wb, "参照");
    CellBytes = 0;
    const auto put = [&](lxw_worksheet *Ws, int Row, int Col, const QString &Text) {
        const QByteArray utf8 = Text.toUtf8();
        worksheet_write_string(Ws, lxw_row_t(Row), lxw_col_t(Col), utf8.constData(), nullptr);
        CellBytes += Text.size() * 2;
    };
    const QStringList captions{S("单位编号"), S("人员编号"), S("姓名"), S("性别"), S("备注")};
    for (int c = 0; c < captions.size(); ++c)
        put(basic, 0, c, captions.at(c));
    put(career, 0, 0, S("人员编号"));
    put(career, 0, 1, S("学校"));
    for (int r = 1; r <= Rows; ++r) {
        put(basic, r, 0, S("U1"));
        put(basic, r, 1, S("P%1").arg(r));
        put(basic, r, 2, S("姓名%1").arg(r));
        put(basic, r, 3, r % 2 ? S("01|男") : S("02|女"));
        put(basic, r, 4, S("备注 of person %1, written out at some length to weigh").arg(r));
    }
    return workbook_close(wb) == LXW_NO_ERROR ? Path : QString();
}

// A large workbook is imported with a peak below twice its cells' own size:
// neither the workbook nor its rows are held whole.
TEST_F(ImportFixture, ALargeWorkbookIsImportedInLessThanTwiceItsCellsSize)
{
    const int rows = 150000;
    qint64 cellBytes = 0;
    const QString file = largeWorkbook(dir.filePath(S("large.xlsx")), rows, cellBytes);
    ASSERT_FALSE(file.isEmpty());
    // The writer's freed memory goes back to the system: the import must not
    // grow into pages already resident.
    malloc_trim(0);

    Importer im(*this);
    const qvtest::PeakMemory peak;
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    const qint64 growth = peak.growthMb();
    const qint64 cellsMb = cellBytes / (1024 * 1024);
    std::printf("peak growth %lld MB, cells %lld MB\n", growth, cellsMb);
    EXPECT_LT(growth, 2 * cellsMb) << "cells " << cellsMb << " MB";
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01 WHERE parentID='UNIT1'")), rows);
    EXPECT_EQ(column(S("SELECT concat_ws('/', personID, A0101, A0102, A0110, sort) FROM a01 WHERE personID IN "
                       "('P1','P150000') ORDER BY sort")),
              (QStringList{S("P1/姓名1/01/备注ofperson1writtenoutatsomelengthtoweigh/1"),
                           S("P150000/姓名150000/02/备注ofperson150000writtenoutatsomelengthtoweigh/150000")}));
}

TEST_F(ImportFixture, RowsOfTheSheetsBecomeRowsOfTheUnit)
{
    db.exec(S("INSERT INTO a01 (ID, parentID, personID, sort) VALUES ('OLD', 'UNIT1', 'P7', 5), "
              "('ELSE', 'UNIT2', 'P1', 9)"));
    const QString file = workbook(S("w.xlsx"), [](TExcelWorkbook &b) {
        row(b, "基本信息", 2, {S("U1"), S("P1"), S("张 三"), S("01|男"), S("a,b\r\nc"), S("photo")});
        row(b, "基本信息", 3, {S("U1"), S("P2"), S("O'Brien\\x\"y"), S("02"), QString()});
        row(b, "基本信息", 5, {S("U1"), S("P9"), S("after the gap")});
        row(b, "履历AB", 2, {S("P1"), S("第一 中学"), S("02|女"), S("01|汉族")});
        row(b, "履历AB", 3, {S("P2"), QString(), QString(), QString(), S("x")});
        // A column whose caption is no field of the page is not read.
        b.WorkSheets(S("履历AB")).Cells(1, 6).SetValue(S("别的"));
        b.WorkSheets(S("履历AB")).Cells(2, 6).SetValue(S("ignored"));
    });
    Importer im(*this);
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    ASSERT_EQ(im.log.size(), 1);
    EXPECT_EQ(im.log[0].Info, S("导入完成."));
    EXPECT_TRUE(im.log[0].Ok);
    EXPECT_TRUE(rec.messages.isEmpty());

    EXPECT_EQ(column(S("SELECT concat_ws('/', personID, A0101, A0102, ifnull(A0110,'-'), ifnull(A0109,'-')) FROM a01 "
                       "WHERE parentID='UNIT1' AND personID<>'P7' ORDER BY sort")),
              (QStringList{S("P1/张三/01/abc/-"), S("P2/O'Brien\\x\"y/02/-/-")}));
    EXPECT_EQ(column(S("SELECT concat_ws('/', personID, ifnull(C0101,'-'), ifnull(C0102,'-'), ifnull(C0103,'-'), C0104) "
                       "FROM c01 ORDER BY sort")),
              (QStringList{S("P1/第一中学/02/01/none"), S("P2/-/-/-/x")}));
    // Keys, flags, date and sort as a saved page writes them.
    EXPECT_EQ(column(S("SELECT concat_ws('/', unitID, parentID, flag, flag1, sort) FROM a01 WHERE personID IN ('P1','P2') "
                       "AND parentID='UNIT1' ORDER BY sort")),
              (QStringList{S("ORG1/UNIT1/0/0/6"), S("ORG1/UNIT1/0/0/7")}));
    EXPECT_EQ(column(S("SELECT sort FROM c01 ORDER BY sort")), (QStringList{S("1"), S("2")}));
    EXPECT_EQ(count(S("SELECT COUNT(DISTINCT ID) FROM a01 WHERE LENGTH(ID)=36")), 2);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01 WHERE cDate IS NULL OR TIMESTAMPDIFF(SECOND, cDate, NOW()) NOT BETWEEN 0 AND 300")),
              2); // the two rows put in above
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01 WHERE TIMESTAMPDIFF(SECOND, cDate, NOW()) BETWEEN 0 AND 300")), 2);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01 WHERE personID='P9'")), 0);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01 WHERE parentID='UNIT2'")), 1);

    // Set-based: one check and one multi-row insert per table.
    const auto recorded = [](const char *part) {
        int n = 0;
        for (const QString &s : SysVar.SqlRecorder)
            n += s.contains(S(part), Qt::CaseInsensitive);
        return n;
    };
    EXPECT_EQ(recorded("SELECT DISTINCT PERSONID FROM `a01`"), 1);
    EXPECT_EQ(recorded("SELECT DISTINCT PERSONID FROM `c01`"), 1);
    EXPECT_EQ(recorded("insert into `a01`"), 1);
    EXPECT_EQ(recorded("insert into `c01`"), 1);

    // A unit without organisation writes an empty unitID.
    const QString second = workbook(S("w2.xlsx"), [](TExcelWorkbook &b) {
        row(b, "基本信息", 2, {S("U1"), S("P3"), S("李四")});
    });
    Importer unitOnly(*this, QString());
    ASSERT_TRUE(unitOnly.importer.ImportFile(second)) << unitOnly.lastInfo().toStdString();
    EXPECT_EQ(column(S("SELECT concat('[', unitID, ']', sort) FROM a01 WHERE personID='P3'")), (QStringList{S("[]8")}));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01 WHERE personID='P3'")), 0);
}

// A number cell goes in by its value whatever its format shows, a date cell
// as its date: "1 1/2" would be cleaned to "11/2", "¥1,234.50" kept with its
// symbol, "29-Feb-24" no date the program reads.
TEST_F(ImportFixture, CellsAreImportedByTheirValuesWhateverTheirFormatsShow)
{
    const struct
    {
        const char *format, *typed, *stored;
    } cases[] = {
        {"d-mmm-yy", "45351", "2024-02-29"},
        {"mmmm d", "45351", "2024-02-29"},
        {"yyyy\"年\"m\"月\"d\"日\"", "45351", "2024-02-29"},
        {"[h]:mm:ss", "1.5", "36:00:00"},
        {"h:mm AM/PM", "0.75", "18:00:00"},
        {"# ?/?", "1.5", "1.5"},
        {"[$¥-804]#,##0.00", "1234.5", "1234.5"},
        {"0.0%", "0.256", "0.256"},
    };
    const QString file = workbook(S("formats.xlsx"), [&](TExcelWorkbook &b) {
        int r = 2;
        for (const auto &c : cases) {
            row(b, "基本信息", r, {S("U1"), S("P%1").arg(r), S("张三")});
            TExcelRange cell = b.WorkSheets(S("基本信息")).Cells(r, 5);
            cell.SetNumberFormatLocal(S(c.format));
            cell.SetValue(S(c.typed));
            ++r;
        }
    });
    Importer im(*this);
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    QStringList expected;
    for (const auto &c : cases)
        expected << S(c.stored);
    EXPECT_EQ(column(S("SELECT A0110 FROM a01 WHERE parentID='UNIT1' ORDER BY sort")), expected);
}

TEST_F(ImportFixture, AnUncheckedPageIsReadButNotWritten)
{
    const QString file = workbook(S("w.xlsx"), [](TExcelWorkbook &b) {
        row(b, "基本信息", 2, {S("U1"), S("P1"), S("张三")});
        row(b, "履历AB", 2, {S("P1"), S("学校")});
    });
    Importer im(*this, S("ORG1"), false);
    pages[0].selected = 1;
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01")), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01")), 0);

    // Its sheet must still match.
    const QString broken = workbook(S("b.xlsx"), [](TExcelWorkbook &b) {
        b.WorkSheets(S("履历AB")).Cells(1, 1).SetValue(S("编号"));
    });
    EXPECT_FALSE(im.importer.ImportFile(broken));
    EXPECT_TRUE(im.lastInfo().contains(S("未发现标识信息"))) << im.lastInfo().toStdString();
}

TEST_F(ImportFixture, ExistingPersonsAreReplacedAfterOneQuestionPerWorkbook)
{
    db.exec(S("INSERT INTO a01 (ID, parentID, personID, A0101) VALUES ('A1','UNIT1','P1','old'), "
              "('A2','UNIT1','P1','old too'), ('A3','UNIT2','P1','other unit'), ('A4','UNIT1','P5','stays')"));
    db.exec(S("INSERT INTO c01 (ID, parentID, personID, C0101) VALUES ('C1','UNIT1','P2','old school')"));
    const QString file = workbook(S("again.xlsx"), [](TExcelWorkbook &b) {
        row(b, "基本信息", 2, {S("U1"), S("P1"), S("new")});
        row(b, "基本信息", 3, {S("U1"), S("P2"), S("second")});
        row(b, "履历AB", 2, {S("P2"), S("new school")});
    });

    // No: the workbook is left out whole.
    Importer im(*this);
    rec.answers = {false};
    EXPECT_FALSE(im.importer.ImportFile(file));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].text, S("数据已存在,要覆盖吗?"));
    EXPECT_EQ(rec.messages[0].kind, 3);
    EXPECT_EQ(im.lastInfo(), S("因检测到数据已存在,您已跳过该文件的导入!"));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01")), 4);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01")), 1);

    // Yes: asked once for both tables; every row of those persons in the unit goes.
    rec.clear();
    rec.answers = {true};
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    EXPECT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(column(S("SELECT concat(personID, ':', A0101) FROM a01 WHERE parentID='UNIT1' ORDER BY personID")),
              (QStringList{S("P1:new"), S("P2:second"), S("P5:stays")}));
    EXPECT_EQ(column(S("SELECT A0101 FROM a01 WHERE parentID='UNIT2'")), (QStringList{S("other unit")}));
    EXPECT_EQ(column(S("SELECT C0101 FROM c01")), (QStringList{S("newschool")}));

    // A second workbook with the same persons asks again, once.
    rec.clear();
    rec.answers = {true};
    ASSERT_TRUE(im.importer.ImportFile(file)) << im.lastInfo().toStdString();
    EXPECT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01 WHERE parentID='UNIT1'")), 3);
}

// The wizard over two workbooks: the first fails on the second table's
// insert and is rolled back whole, its deletes included; the second imports.
TEST_F(ImportFixture, WizardImportsEachWorkbookInItsOwnTransaction)
{
    db.exec(S("INSERT INTO a01 (ID, parentID, personID, A0101) VALUES ('A1','UNIT1','P1','kept')"));
    db.exec(S("CREATE TRIGGER no_c01 BEFORE INSERT ON c01 FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'c01 refused'"));
    const QString first = workbook(S("first.xlsx"), [](TExcelWorkbook &b) {
        row(b, "基本信息", 2, {S("U1"), S("P1"), S("replaced")});
        row(b, "履历AB", 2, {S("P1"), S("school")});
    });
    const QString second = workbook(S("second.xlsx"), [](TExcelWorkbook &b) {
        row(b, "基本信息", 2, {S("U1"), S("P8"), S("eight")});
    });

    TformImportUnitFromExcel wizard(S("UNIT1"), S("ORG1"));
    QStringList saved;
    wizard.ChooseFiles = [&](const QString &Caption, const QString &Filter, const QString &) {
        EXPECT_EQ(Caption, S("请选择Excel文件(可多选)"));
        EXPECT_TRUE(Filter.contains(S("*.xlsx")));
        return QStringList{first, second};
    };
    wizard.InitWizard();
    EXPECT_EQ(wizard.windowTitle(), S("从Excel中导入信息"));
    EXPECT_EQ(wizard.lblTitle->text(), S("选择文件"));
    EXPECT_EQ(wizard.Notebook->currentWidget(), wizard.nbFirst);
    EXPECT_FALSE(wizard.btnNext->isEnabled());
    EXPECT_FALSE(wizard.btnPrev->isEnabled());
    wizard.btnSelectClick();
    EXPECT_TRUE(wizard.btnNext->isEnabled());
    EXPECT_EQ(wizard.lvFiles->topLevelItemCount(), 2);
    EXPECT_EQ(wizard.lvFiles->topLevelItem(0)->text(0), S("first.xlsx"));

    wizard.btnNextClick();
    EXPECT_EQ(wizard.Notebook->currentWidget(), wizard.nbSelect);
    EXPECT_EQ(wizard.btnNext->text(), S("开始导入"));
    ASSERT_EQ(wizard.clbPages->topLevelItemCount(), 3);
    EXPECT_EQ(wizard.clbPages->topLevelItem(1)->text(0), S("履历AB"));
    // Back and forth, then nothing checked.
    wizard.btnPrevClick();
    EXPECT_EQ(wizard.Notebook->currentWidget(), wizard.nbFirst);
    EXPECT_EQ(wizard.btnNext->text(), S("下一步"));
    wizard.btnNextClick();
    for (int i = 0; i < 3; ++i)
        wizard.clbPages->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    wizard.btnNextClick();
    EXPECT_EQ(rec.lastText(), S("请选择要导入的工作簿!"));
    EXPECT_EQ(wizard.Notebook->currentWidget(), wizard.nbSelect);
    for (int i = 0; i < 3; ++i)
        wizard.clbPages->topLevelItem(i)->setCheckState(0, Qt::Checked);

    rec.clear();
    rec.answers = {true};
    wizard.btnNextClick();
    EXPECT_EQ(wizard.Notebook->currentWidget(), wizard.nbStart);
    EXPECT_FALSE(wizard.Importing());
    EXPECT_FALSE(wizard.btnPrev->isEnabled());
    EXPECT_FALSE(wizard.btnNext->isEnabled());
    EXPECT_TRUE(wizard.btnClose->isEnabled());
    // One of the two files was refused: the end says so, not "导入完成!".
    EXPECT_EQ(wizard.lblFile->text(), S("导入结束: 1 个文件已导入, 1 个文件未导入, 详见导入信息!"));
    EXPECT_EQ(rec.lastText(), S("导入结束: 1 个文件已导入, 1 个文件未导入, 详见导入信息!"));

    ASSERT_EQ(wizard.lvLog->topLevelItemCount(), 2);
    EXPECT_EQ(wizard.lvLog->topLevelItem(0)->text(0), S("first.xlsx"));
    EXPECT_TRUE(wizard.lvLog->topLevelItem(0)->text(1).contains(S("c01 refused")))
        << wizard.lvLog->topLevelItem(0)->text(1).toStdString();
    EXPECT_EQ(wizard.lvLog->topLevelItem(1)->text(1), S("导入完成."));
    EXPECT_EQ(column(S("SELECT concat(personID, ':', A0101) FROM a01 ORDER BY personID")),
              (QStringList{S("P1:kept"), S("P8:eight")}));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01")), 0);

    // The log saved as tab-separated lines.
    QString proposed;
    const QString logFile = dir.filePath(S("log.txt"));
    wizard.ChooseSaveFile = [&](const QString &, const QString &Filter, const QString &Proposed) {
        EXPECT_EQ(Filter, S("TXT Files(*.txt)"));
        proposed = Proposed;
        return logFile;
    };
    wizard.SaveLog();
    EXPECT_TRUE(QFileInfo(proposed).fileName().startsWith(S("导入日志(") + QDate::currentDate().toString(S("yyyy-MM-dd"))))
        << proposed.toStdString();
    EXPECT_EQ(rec.lastText(), S("保存完成!"));
    QFile saved2(logFile);
    ASSERT_TRUE(saved2.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(saved2.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], S("second.xlsx\t导入完成.\t") + second);
}

TEST_F(ImportFixture, WizardWithoutPagesAndTheTemplateLink)
{
    TformImportUnitFromExcel wizard(S("UNIT1"), QString());
    QString proposed, opened;
    wizard.ChooseSaveFile = [&](const QString &Caption, const QString &, const QString &Proposed) {
        EXPECT_EQ(Caption, S("保存人员信息模板"));
        proposed = Proposed;
        return dir.filePath(S("chosen.xls"));
    };
    wizard.OpenTemplate = [&](const QString &File) { opened = File; };
    wizard.InitWizard();
    EXPECT_TRUE(wizard.btnSelect->isEnabled());
    wizard.lblTemplateClick();
    EXPECT_TRUE(QFileInfo(proposed).fileName().contains(QRegularExpression(S("^人员信息模板文件\\(\\d{8}-\\d{6}\\)\\.xlsx$"))))
        << proposed.toStdString();
    EXPECT_EQ(opened, dir.filePath(S("chosen.xlsx")));

    db.exec(S("UPDATE xspagenation SET flag1='1'"));
    TformImportUnitFromExcel empty(S("UNIT1"), QString());
    empty.InitWizard();
    EXPECT_FALSE(empty.btnSelect->isEnabled());
    EXPECT_EQ(rec.lastText(), S("配置信息为空!"));
}

} // namespace

// An import into a unit another clerk deletes at the same moment: the import
// either comes first (and the delete takes its persons with the unit) or
// finds the unit gone and writes nothing, its log saying so; never a row of
// no unit. One after the other, the import into the deleted unit is refused.
TEST_F(ImportFixture, AnImportIntoAUnitDeletedMeanwhileWritesNothing)
{
    const QString file = workbook(S("gone.xlsx"), [](TExcelWorkbook &b) {
        row(b, "基本信息", 2, {S("U1"), S("P1"), S("张三")});
        row(b, "履历AB", 2, {S("P1"), S("一中")});
    });
    const auto orphans = [&] {
        return column(S("SELECT (SELECT count(*) FROM a01 WHERE parentID NOT IN (SELECT Unit_ID FROM org_unit)) + "
                        "(SELECT count(*) FROM c01 WHERE parentID NOT IN (SELECT Unit_ID FROM org_unit))"))
            .value(0);
    };
    int refused = 0;
    for (int round = 0; round < 20; ++round) {
        db.exec(S("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType) VALUES ('UNIT1', '-1', '0'), ('ORG1', 'UNIT1', '1') "
                  "ON DUPLICATE KEY UPDATE Parent_ID=VALUES(Parent_ID)"));
        // The other clerk deletes the unit as the unit tree does, meeting the
        // import at its first insert (at most a moment: a lock keeps it away).
        std::promise<void> atInsert;
        std::shared_future<void> reached = atInsert.get_future().share();
        bool signalled = false;
        dc->Runner().BeforeStatement = [&](const QString &Sql) {
            if (!signalled && Sql.trimmed().startsWith(S("insert into"), Qt::CaseInsensitive)) {
                signalled = true;
                atInsert.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        };
        std::future<bool> removed = std::async(std::launch::async, [&] {
            reached.wait_for(std::chrono::seconds(5));
            TMySQLDataCenter other;
            QString error;
            other.Connect(error);
            // The unit tree deletes a node without children: the
            // organisation below the unit first.
            return error.isEmpty() && other.DeleteUnitNode(S("ORG1"), S("1"), S("UNIT1"), S("ORG1"))
                   && other.DeleteUnitNode(S("UNIT1"), S("0"), S("-1"), S("UNIT1"));
        });
        Importer im(*this);
        const bool imported = im.importer.ImportFile(file);
        if (!signalled)
            atInsert.set_value(); // refused before its first insert: let the delete go
        EXPECT_TRUE(removed.get()) << round << ": " << rec.lastText().toStdString();
        dc->Runner().BeforeStatement = nullptr;
        if (!imported) {
            ++refused;
            EXPECT_EQ(im.lastInfo(), TPersonImporter::UnitGoneText()) << round;
        }
        EXPECT_EQ(orphans(), S("0")) << round;
    }
    RecordProperty("refused", refused);

    // The unit gone before the import begins.
    Importer late(*this);
    EXPECT_FALSE(late.importer.ImportFile(file));
    EXPECT_EQ(late.lastInfo(), TPersonImporter::UnitGoneText());
    EXPECT_EQ(column(S("SELECT count(*) FROM a01")), QStringList{S("0")});
}

// A cell its column cannot hold (more places, a fraction for an integer, a
// number below an unsigned column, a longer text, no date) refuses the whole
// workbook with a log line in the clerk's words naming the sheet, the row, the
// person and the field; nothing is written, also on a session the server would
// let round and cut. "导入完成!" is said only when every file was taken.
TEST_F(ImportFixture, ACellItsColumnCannotHoldRefusesTheWorkbookNamingRowAndField)
{
    db.exec(S("ALTER TABLE c01 ADD C0105 decimal(10,2), ADD C0106 int unsigned, ADD C0107 datetime, ADD C0108 int"));
    db.exec(S("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, saveRequired, sort) VALUES "
              "('c01','C0105','金额','decimal','10,2','','1','0',5), ('c01','C0106','人数','int','10','','1','0',6), "
              "('c01','C0107','日期','datetime','','','1','0',7), ('c01','C0108','年数','int','10','','1','0',8)"));
    db.exec(S("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
              "(25,'0000000003','c01','C0105','金额','2','1',4), (26,'0000000003','c01','C0106','人数','2','1',5), "
              "(27,'0000000003','c01','C0107','日期','2','1',6), (28,'0000000003','c01','C0108','年数','2','1',7)"));
    ASSERT_TRUE(dc->LoadImportPages(pages));
    // 履历AB: 人员编号, 学校, 性别, 民族, 说明, 金额, 人数, 日期, 年数.
    const QString sixty(60, QChar(0x5F20));
    const struct
    {
        int column; // 1-based in the sheet
        QString value;
        QString refusal;
    } cases[] = {
        {6, S("0.125"), S("\"金额\"最多2位小数!")},
        {6, S("99.999"), S("\"金额\"最多2位小数!")},
        {9, S("1.5"), S("\"年数\"必须是整数!")},
        {7, S("-1"), S("\"人数\"超出数值范围!")},
        {2, sixty, S("\"学校\"最多50个字符!")},
        {8, S("明天"), S("\"日期\"不是有效日期，请按yyyy-MM-dd输入!")},
        {8, S("2024-13-01"), S("\"日期\"不是有效日期，请按yyyy-MM-dd输入!")},
    };
    for (const bool lenient : {false, true}) {
        if (lenient)
            dc->ExecSql(S("SET SESSION sql_mode = ''"));
        int n = 0;
        for (const auto &c : cases) {
            const QString file = workbook(S("bad%1.xlsx").arg(++n), [&](TExcelWorkbook &b) {
                row(b, "基本信息", 2, {S("U1"), S("P1"), S("甲")});
                row(b, "基本信息", 3, {S("U1"), S("P2"), S("乙")});
                row(b, "履历AB", 2, {S("P1"), S("一中"), QString(), QString(), QString(), S("12.5"), S("3"),
                                     S("2024-01-05"), S("4")});
                QStringList bad{S("P2"), S("二中")};
                while (bad.size() < c.column)
                    bad << QString();
                bad[c.column - 1] = c.value;
                row(b, "履历AB", 3, bad);
            });
            Importer im(*this);
            EXPECT_FALSE(im.importer.ImportFile(file)) << c.value.toStdString();
            ASSERT_EQ(im.log.size(), 1);
            EXPECT_EQ(im.log[0].Info, TPersonImporter::RowRefusalText(S("履历AB"), 3, S("P2"), c.refusal));
            EXPECT_EQ(im.log[0].Info, S("工作表\"履历AB\"第3行(人员编号 P2): ") + c.refusal);
            EXPECT_FALSE(im.log[0].Ok);
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01")), 0) << c.value.toStdString();
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01")), 0) << c.value.toStdString();
        }
    }
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
    // Values that fit go in exactly as they were typed.
    const QString good = workbook(S("good.xlsx"), [&](TExcelWorkbook &b) {
        row(b, "基本信息", 2, {S("U1"), S("P1"), S("甲")});
        row(b, "履历AB", 2, {S("P1"), QString(50, QChar(0x5F20)), QString(), QString(), QString(), S("99999999.99"),
                             S("4294967295"), S("2024-1-5"), S("-7")});
    });
    Importer im(*this);
    ASSERT_TRUE(im.importer.ImportFile(good)) << im.lastInfo().toStdString();
    EXPECT_EQ(column(S("SELECT concat_ws('/', char_length(C0101), C0105, C0106, date(C0107), C0108) FROM c01")),
              QStringList{S("50/99999999.99/4294967295/2024-01-05/-7")});
    EXPECT_EQ(TformImportUnitFromExcel::ImportOutcomeText(2, 2), S("导入完成!"));
    EXPECT_EQ(TformImportUnitFromExcel::ImportOutcomeText(0, 3), S("导入结束: 0 个文件已导入, 3 个文件未导入, 详见导入信息!"));
}
