/*
 * Drives the metadata dialog TFormAddBackConfig against a real test schema and checks what its
 * saves leave behind: the table statements that reach the server, the columns the information
 * schema then reports, and the rows in xstable, xstableitem, xsmodulerpt and xsmodulemapping.
 * DialogDb builds each test's world: a seeded schema, a connected data centre installed in SysVar,
 * and hooks that record every message box text and every statement the centre runs. Dialogs are
 * set up the way the designer sets them, filled through their widgets and saved with SaveClick.
 * Saved, visibility and the recorded texts then tell the outcome. Some tests change rows straight
 * through the test database to stand for another designer working at the same time.
 */
#include "MessageBoxes.h"
#include "MessageRecorder.h"
#include "SheetHelpers.h"
#include "TConnectionText.h"
#include "TDicTreeModel.h"
#include "TFormAddBackConfig.h"
#include "TFormDic.h"
#include "TMySQLDataCenter.h"
#include "TQvReportPreview.h"
#include "TSysVar.h"
#include "TestDb.h"
#include "WorkbookWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Turns a UTF-8 literal, such as the Chinese names and texts below, into a QString.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The seed on a schema of its own, an empty further table c05, the data
// centre of the settings record on it, messages and plain boxes recorded,
// and every statement that reaches the server seen.
struct DialogDb
{
    qvtest::TestDb db{qvtest::TestDb::SchemaAndSeed};
    // Members are initialised in declaration order, so this copy is taken before the constructor
    // body changes SysVar, and the destructor can put the old settings back.
    TSysVar saved = SysVar;
    // Owned here so the destructor controls when it goes; SysVar.DataCenter is only given the raw
    // pointer.
    std::unique_ptr<TMySQLDataCenter> dc = std::make_unique<TMySQLDataCenter>();
    qvtest::MessageRecorder rec;
    QStringList boxes;
    // Every SQL text the data centre's runner is about to run, in order; structureStatements
    // empties it and some tests clear it directly.
    QStringList statements;
    // The hook that was in place before this fixture, put back by the destructor.
    MessageBoxHook oldHook;

    DialogDb()
    {
        // The connection string is built from the test server's address and credentials, but its
        // database is the schema of this fixture's own TestDb.
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        SysVar.ConnectionString = t.ToText();
        QString error;
        // A failed connect only fills error; throwing stops the fixture from being built, so no
        // test goes on with a centre that is not connected.
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = dc.get();
        // Registers c05 in the metadata with no physical table and no field rows, so the first
        // field save in a test is the one that has to create the table.
        db.exec(QStringLiteral("insert into xstable (tableID, tableName, tableType, useable) values "
                               "('c05', '测试子集', '2', '1')"));
        // Each box text is appended to boxes; the bool passed to the hook is ignored.
        oldHook = SetMessageBoxHook([this](bool, const QString &text) { boxes << text; });
        // Records the SQL before the runner sends it, so a statement the server then refuses is
        // still listed.
        dc->Runner().BeforeStatement = [this](const QString &sql) { statements << sql; };
    }
    ~DialogDb()
    {
        // Undone in reverse: the old hook first, then the centre, and SysVar last, which also
        // replaces the DataCenter pointer set in the constructor.
        SetMessageBoxHook(oldHook);
        dc.reset();
        SysVar = saved;
    }

    // The table statements seen since the last call.
    QStringList structureStatements()
    {
        // Reduces each CREATE, ALTER or DROP to its first and third words, so "ALTER TABLE `c05`
        // ADD ..." gives "ALTER `c05`". Selects, commits and all other statements are dropped, and
        // the whole list is cleared, so calling this and ignoring its result marks the start of
        // the next step.
        QStringList out;
        for (const QString &s : std::as_const(statements))
            if (s.startsWith(QLatin1String("CREATE")) || s.startsWith(QLatin1String("ALTER"))
                || s.startsWith(QLatin1String("DROP")))
                out << s.section(u' ', 0, 0) + u' ' + s.section(u' ', 2, 2);
        statements.clear();
        return out;
    }
    QString text(const QString &sql) const { return db.scalar(sql).toString(); }
    int count(const QString &sql) const { return db.scalar(sql).toInt(); }
    // Type, default and comment of a column, as the server reports them; empty when absent.
    QString columnOf(const QString &table, const QString &column) const
    {
        // concat gives SQL null when any part is null, so ifnull turns a null COLUMN_DEFAULT into
        // '-' and the result keeps its three parts, as ID's expected "varchar(36)|-|" shows. The
        // names are placed into the query unquoted.
        return text(QStringLiteral("select concat(COLUMN_TYPE, '|', ifnull(COLUMN_DEFAULT, '-'), '|', COLUMN_COMMENT) "
                                   "from information_schema.COLUMNS where TABLE_SCHEMA=database() and "
                                   "TABLE_NAME='%1' and COLUMN_NAME='%2'")
                        .arg(table, column));
    }
    int fieldRows(const QString &table) const
    {
        // Counts the metadata rows of a table, its standard columns included, whether or not the
        // physical table stands.
        return count(QStringLiteral("select count(*) from xstableitem where tableID='%1'").arg(table));
    }
};

// A field dialog as the designer opens it: kind, add or modify, the table
// (and field), shown.
std::unique_ptr<TFormAddBackConfig> fieldDialog(const char *table, const char *field = nullptr)
{
    // IsEdit is 1 exactly when a field is named. For an add FieldID is left unset, so a successful
    // add is expected to fill it in. The dialog is shown last, after every value it reads is in
    // place.
    auto d = std::make_unique<TFormAddBackConfig>();
    d->Kind = TFormAddBackConfig::KindField;
    d->IsEdit = field ? 1 : 0;
    d->TableID = QString::fromUtf8(table);
    if (field)
        d->FieldID = QString::fromUtf8(field);
    d->show();
    return d;
}

// The kind is set before the length because choosing a kind puts that kind's own length into the
// box, as the lengths checked after show below confirm. A null length keeps that value, while an
// empty one clears it; the description is always written, empty by default.
void fill(TFormAddBackConfig &d, const char *name, int kind, const char *length = nullptr, const char *description = "")
{
    d.edtFName->setText(QString::fromUtf8(name));
    d.edtFType->setCurrentIndex(kind);
    if (length)
        d.edtFlength->setText(QString::fromUtf8(length));
    d.edtFdescription->setText(QString::fromUtf8(description));
}

// Runs Act on the picker once it is shown modally; a picker left open is closed.
void whenPickerShown(const std::function<void(TFormDic &)> &Act)
{
    // Must be called before the click that opens the picker, because that click waits in the
    // picker's modal loop. This zero timer fires inside that loop, where the picker is the active
    // modal widget. ASSERT_NE here only leaves the lambda. Cancelling a picker that is still open
    // lets the waiting click return.
    QTimer::singleShot(0, [Act] {
        auto *form = qobject_cast<TFormDic *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Act(*form);
        if (form->isVisible()) {
            ADD_FAILURE() << "the picker is still open";
            form->btnCancelClick();
        }
    });
}

void pick(TFormDic &form, const QString &code)
{
    // Searches only the direct children of the model's first top-level item, matching the stored
    // item code, then selects that node and presses select as a user would. When no child matches,
    // the failure is recorded and the picker stays open for whenPickerShown to cancel.
    QStandardItem *root = form.model()->item(0);
    for (int r = 0; r < root->rowCount(); ++r)
        if (TDicTreeModel::dicItem(root->child(r)).ItemCode == code) {
            form.dictree->setCurrentIndex(form.model()->indexFromItem(root->child(r)));
            form.btnSelectClick();
            return;
        }
    ADD_FAILURE() << "no node " << code.toStdString();
}

// Builds a workbook whose sheets carry the given names in order, relabelling the sheets a new book
// already has and inserting the rest, then returns it in the text form CellToText writes. Tests
// use it as a template in this program's own form.
QString workbookText(const QStringList &sheets)
{
    Workbook book;
    for (int i = 0; i < sheets.size(); ++i) {
        if (i >= book.GetTotalSheets())
            book.InsertSheet(sheets[i]);
        else
            book.SetSheetLabel(i, sheets[i]);
    }
    QString text;
    CellToText(book, text);
    return text;
}

} // namespace

TEST(MetadataDialog, FieldSavesMakeTheTableStatementsTheServerShows)
{
    DialogDb t;
    // Each step is one save in a dialog of its own; the server's answer follows it.
    struct Step
    {
        const char *what;
        const char *field; // null: an add
        const char *name;
        int kind;
        const char *length;
        const char *description;
        const char *statements; // the table statements that ran, joined by ";"
        const char *column;     // the column afterwards: type|default|comment
        const char *checkedColumn;
    };
    // Steps depend on each other: field IDs count up from c0501 in the order of the adds, and the
    // modify steps change fields that earlier steps made. The first string passes an empty length
    // and is still expected as varchar(50); the date and photo pass null, so the length their kind
    // sets is kept.
    const Step steps[] = {
        {"first field creates the table", nullptr, "姓名", 0, "", "", "CREATE `c05`", "varchar(50)|NULL|", "c0501"},
        {"second field is added", nullptr, "年龄", 1, "8", "", "ALTER `c05`", "int(8)|NULL|", "c0502"},
        {"string to integer changes the column", "c0501", "姓名", 1, "20", "", "ALTER `c05`", "int(20)|NULL|", "c0501"},
        {"decimal 20,2", nullptr, "工资", 5, "20,2", "", "ALTER `c05`", "decimal(20,2)|0.00|", "c0503"},
        {"date with its emptied length", nullptr, "生日", 2, nullptr, "", "ALTER `c05`", "datetime|NULL|", "c0504"},
        {"photo", nullptr, "照片", 4, nullptr, "", "ALTER `c05`", "blob|NULL|", "c0505"},
        {"an unchanged modify runs nothing", "c0503", "工资二", 5, "20,2", "", "", "decimal(20,2)|0.00|", "c0503"},
        {"a description with quotes, backslashes and Chinese", nullptr, "备注", 0, "30",
         "他说：\"it's\" C:\\temp\\ 100%_", "ALTER `c05`",
         "varchar(30)|NULL|他说：\"it's\" C:\\temp\\ 100%_", "c0506"},
        {"a changed description changes the column", "c0502", "年龄", 1, "8", "周岁", "ALTER `c05`", "int(8)|NULL|周岁",
         "c0502"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        auto d = fieldDialog("c05", s.field);
        if (s.field) {
            // As the designer shows a stored field: kind first, then the stored length.
            d->edtFType->setCurrentIndex(s.kind);
            d->edtFlength->setText(t.text(QStringLiteral("select length from xstableitem where tableID='c05' and "
                                                          "fieldID='%1'").arg(QString::fromUtf8(s.field))));
        }
        fill(*d, s.name, s.kind, s.length, s.description);
        // Empties statements so the comparison below sees only this save's table statements.
        t.structureStatements();
        d->SaveClick();
        // On failure, the last message and all box texts are printed to show why the save did not
        // go through.
        EXPECT_EQ(d->Saved, 1) << t.rec.lastText().toStdString() << t.boxes.join(u'/').toStdString();
        EXPECT_EQ(t.rec.lastText(), u8("保存成功"));
        // An empty expected string means no table statement at all, since joining an empty list
        // gives an empty string.
        EXPECT_EQ(t.structureStatements().join(u';'), u8(s.statements));
        EXPECT_EQ(t.columnOf(QStringLiteral("c05"), u8(s.checkedColumn)), u8(s.column));
        // An add writes the ID it chose back into FieldID, and it must be the same column that was
        // checked above.
        if (!s.field) {
            EXPECT_EQ(d->FieldID, u8(s.checkedColumn));
        }
    }
    // The table: the eight standard columns before the first field, the key, three indexes.
    EXPECT_EQ(t.text(QStringLiteral("select group_concat(COLUMN_NAME order by ORDINAL_POSITION) from "
                                    "information_schema.COLUMNS where TABLE_SCHEMA=database() and TABLE_NAME='c05'")),
              QStringLiteral("ID,unitID,parentID,personID,sort,flag,flag1,cDate,c0501,c0502,c0503,c0504,c0505,c0506"));
    // ID has no default at all, so columnOf shows '-' for it; sort has the default 0 and the
    // comment 排序.
    EXPECT_EQ(t.columnOf(QStringLiteral("c05"), QStringLiteral("ID")), QStringLiteral("varchar(36)|-|"));
    EXPECT_EQ(t.columnOf(QStringLiteral("c05"), QStringLiteral("sort")), u8("int(10)|0|排序"));
    // Ordered by index name and then by position inside the index, so the two-column
    // ix_parent_person lists parentID before personID.
    EXPECT_EQ(t.text(QStringLiteral("select group_concat(distinct concat(INDEX_NAME, ':', COLUMN_NAME) order by "
                                    "INDEX_NAME, SEQ_IN_INDEX) from information_schema.STATISTICS where "
                                    "TABLE_SCHEMA=database() and TABLE_NAME='c05'")),
              QStringLiteral("ix_parent_person:parentID,ix_parent_person:personID,ix_person:personID,"
                             "ix_unit:unitID,PRIMARY:ID"));
    // Only the part before the first underscore is compared, so "InnoDB/utf8mb4_" followed by any
    // collation suffix gives "InnoDB/utf8mb4".
    EXPECT_EQ(t.text(QStringLiteral("select concat(ENGINE, '/', TABLE_COLLATION) from information_schema.TABLES "
                                    "where TABLE_SCHEMA=database() and TABLE_NAME='c05'"))
                  .section(u'_', 0, 0),
              QStringLiteral("InnoDB/utf8mb4"));
    // The metadata: the standard rows once, the kinds as stored.
    EXPECT_EQ(t.fieldRows(QStringLiteral("c05")), 8 + 6);
    // Of the 8 + 6 rows, the standard ones come once, from the save that created the table, and
    // each of the six adds brings one more. The date and photo rows keep an empty length, and
    // their OtherType values are expected as 0 and 1.
    EXPECT_EQ(t.text(QStringLiteral("select concat(type, '|', length, '|', OtherType) from xstableitem where "
                                    "fieldID='c0504'")),
              QStringLiteral("datetime||0"));
    EXPECT_EQ(t.text(QStringLiteral("select concat(type, '|', length, '|', OtherType) from xstableitem where "
                                    "fieldID='c0505'")),
              QStringLiteral("blob||1"));
    // The unchanged modify ran no table statement, yet its new name was still stored.
    EXPECT_EQ(t.text(QStringLiteral("select name from xstableitem where fieldID='c0503'")), u8("工资二"));
}

TEST(MetadataDialog, AModifyAddsAMissingColumnAndAnAddOntoAColumnIsRefused)
{
    DialogDb t;
    {
        // Two adds make c0501 and c0502; the block ends so both dialogs are destroyed before the
        // test goes on.
        auto d = fieldDialog("c05");
        fill(*d, "甲", 0);
        d->SaveClick();
        auto e = fieldDialog("c05");
        fill(*e, "乙", 0);
        e->SaveClick();
        ASSERT_EQ(e->Saved, 1);
    }
    // Dropped through the test database, not the dialog, so the metadata still lists c0502 while
    // the table no longer has it.
    t.db.exec(QStringLiteral("alter table c05 drop column c0502"));
    auto m = fieldDialog("c05", "c0502");
    fill(*m, "乙", 0, "50");
    t.structureStatements();
    // The modify finds the column missing and adds it back: one ALTER, and the column takes the
    // definition the dialog holds.
    m->SaveClick();
    EXPECT_EQ(m->Saved, 1);
    EXPECT_EQ(t.structureStatements(), QStringList{QStringLiteral("ALTER `c05`")});
    EXPECT_EQ(t.columnOf(QStringLiteral("c05"), QStringLiteral("c0502")), QStringLiteral("varchar(50)|NULL|"));

    // The next field would be c0503, which already stands in the table.
    t.db.exec(QStringLiteral("alter table c05 add column c0503 int"));
    // Kept so the refused add can be shown to leave the number of metadata rows as it was.
    const int rows = t.fieldRows(QStringLiteral("c05"));
    auto a = fieldDialog("c05");
    fill(*a, "丙", 0);
    // The add is refused before it writes any metadata or runs a table statement. There is one box
    // naming the clash, and the int column made by hand is left as the server made it.
    a->SaveClick();
    EXPECT_EQ(a->Saved, 0);
    ASSERT_EQ(t.boxes.size(), 1);
    EXPECT_TRUE(t.boxes[0].contains(QStringLiteral("c0503"))) << t.boxes[0].toStdString();
    EXPECT_EQ(t.fieldRows(QStringLiteral("c05")), rows);
    EXPECT_EQ(t.columnOf(QStringLiteral("c05"), QStringLiteral("c0503")), QStringLiteral("int(11)|NULL|"));
    // The call after the modify emptied statements, so this covers only the refused add.
    EXPECT_TRUE(t.structureStatements().isEmpty());
}

TEST(MetadataDialog, AModifyOfWhatAnotherDesignerDeletedSaysSoRunsNoTableStatementAndReadsTheTreeAgain)
{
    DialogDb t;
    {
        auto d = fieldDialog("c05");
        fill(*d, "甲", 0, "20");
        d->SaveClick();
        auto e = fieldDialog("c05");
        fill(*e, "乙", 0, "20");
        e->SaveClick();
        ASSERT_EQ(e->Saved, 1);
    }
    // Kept so the refused modify below can be shown to leave the column exactly as it was.
    const QString column = t.columnOf(QStringLiteral("c05"), QStringLiteral("c0501"));
    ASSERT_EQ(column, QStringLiteral("varchar(20)|NULL|"));

    // The field's row is gone before the save: its row is not found, nothing runs.
    t.db.exec(QStringLiteral("delete from xstableitem where tableID='c05' and fieldID='c0501'"));
    auto m = fieldDialog("c05", "c0501");
    fill(*m, "甲", 0, "80");
    t.rec.clear();
    t.structureStatements();
    // Without the field's row, the save stops at the data centre's record-deleted text, and the
    // row is not written again.
    m->SaveClick();
    EXPECT_EQ(t.rec.lastText(), TBaseDataCenter::RecordDeletedText());
    EXPECT_EQ(m->Saved, 1); // the designer's tree reads the metadata again
    EXPECT_FALSE(m->isVisible());
    EXPECT_TRUE(t.structureStatements().isEmpty());
    EXPECT_EQ(t.columnOf(QStringLiteral("c05"), QStringLiteral("c0501")), column);
    EXPECT_EQ(t.count(QStringLiteral("select count(*) from xstableitem where fieldID='c0501'")), 0);

    // Gone right after the designer's check, before its table statement: the
    // metadata refuses, and the column the statement changed is put back.
    bool committed = false, deleted = false;
    // The row goes at the first statement after a COMMIT has passed through the hook. committed is
    // set only after the check, so the COMMIT itself does not trigger it, and deleted keeps it to
    // a single deletion.
    t.dc->Runner().BeforeStatement = [&](const QString &sql) {
        t.statements << sql;
        if (committed && !deleted) {
            deleted = true;
            t.db.exec(QStringLiteral("delete from xstableitem where tableID='c05' and fieldID='c0502'"));
        }
        committed = committed || sql.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive);
    };
    auto n = fieldDialog("c05", "c0502");
    fill(*n, "乙", 0, "80");
    t.rec.clear();
    t.structureStatements();
    n->SaveClick();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(t.rec.lastText(), TBaseDataCenter::RecordDeletedText());
    // Two ALTERs: the one that widened c0502 to 80 characters, then the one that put it back to
    // varchar(20) once the metadata could not be updated.
    EXPECT_EQ(t.structureStatements(), (QStringList{QStringLiteral("ALTER `c05`"), QStringLiteral("ALTER `c05`")}));
    EXPECT_EQ(t.columnOf(QStringLiteral("c05"), QStringLiteral("c0502")), QStringLiteral("varchar(20)|NULL|"));
    EXPECT_EQ(t.count(QStringLiteral("select count(*) from xstableitem where fieldID='c0502'")), 0);
    // Back to recording only, so the captured committed and deleted flags no longer act on later
    // statements.
    t.dc->Runner().BeforeStatement = [&](const QString &sql) { t.statements << sql; };

    // A table modify alike.
    t.db.exec(QStringLiteral("delete from xstable where tableID='c05'"));
    // Built by hand the way the designer opens a table modify, with Kind, IsEdit and TableID set
    // before show.
    TFormAddBackConfig table;
    table.Kind = TFormAddBackConfig::KindTable;
    table.IsEdit = 1;
    table.TableID = QStringLiteral("c05");
    table.show();
    table.edtName->setText(QStringLiteral("改名"));
    t.rec.clear();
    // With its registration row gone, the rename meets the same record-deleted path: the message,
    // Saved 1, and no row made again.
    table.SaveClick();
    EXPECT_EQ(t.rec.lastText(), TBaseDataCenter::RecordDeletedText());
    EXPECT_EQ(table.Saved, 1);
    EXPECT_EQ(t.count(QStringLiteral("select count(*) from xstable where tableID='c05'")), 0);
}

TEST(MetadataDialog, BadLengthsSaveNothingAndRunNoStatement)
{
    DialogDb t;
    const struct
    {
        int kind;
        const char *length;
    } cases[] = {{0, "abc"}, {5, "20,2,1"}, {1, "-5"}, {5, "2,20"}, {0, "50) engine=memory --"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        // Every case reuses one fixture, so boxes is emptied per case and statements just before
        // the save.
        t.boxes.clear();
        auto d = fieldDialog("c05");
        fill(*d, "坏长度", c.kind, c.length);
        t.statements.clear();
        d->SaveClick();
        EXPECT_EQ(d->Saved, 0);
        ASSERT_EQ(t.boxes.size(), 1);
        // The box quotes the length as typed, trimmed of spaces.
        EXPECT_TRUE(t.boxes[0].contains(QString::fromUtf8(c.length).trimmed())) << t.boxes[0].toStdString();
        // Not even a select may run, so the length has to be judged before the dialog sends
        // anything to the server.
        EXPECT_TRUE(t.statements.isEmpty()) << t.statements.join(u'\n').toStdString();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->edtFlength->text(), QString::fromUtf8(c.length));
    }
    // After all five cases no field row was registered and the table was never created.
    EXPECT_EQ(t.fieldRows(QStringLiteral("c05")), 0);
    EXPECT_FALSE(t.dc->TableExists(QStringLiteral("c05")));
}

TEST(MetadataDialog, ARejectedStatementSavesNoMetadataSaysSoInChineseAndTheNextSaveAddsTheField)
{
    DialogDb t;
    auto d = fieldDialog("c05");
    fill(*d, "工资", 5, "70,2"); // more digits than a decimal column takes
    d->SaveClick();
    EXPECT_EQ(d->Saved, 0);
    ASSERT_FALSE(t.rec.messages.isEmpty());
    EXPECT_EQ(t.rec.messages.last().kind, 1);
    // The designer reads the program's words, not the server's.
    EXPECT_EQ(t.rec.lastText(), TFormAddBackConfig::TableStatementFailedText(u8("工资")));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->edtFlength->text(), QStringLiteral("70,2"));
    EXPECT_EQ(t.fieldRows(QStringLiteral("c05")), 0); // the statement first: no metadata without its column
    EXPECT_FALSE(t.dc->TableExists(QStringLiteral("c05")));
    // IsEdit stays 0, so the next save is still an add and gets the first field ID.
    EXPECT_EQ(d->IsEdit, 0);

    // Same dialog with a corrected length: the retry creates the table and its field c0501.
    d->edtFlength->setText(QStringLiteral("18,2"));
    d->SaveClick();
    EXPECT_EQ(d->Saved, 1);
    EXPECT_EQ(d->FieldID, QStringLiteral("c0501"));
    EXPECT_EQ(t.fieldRows(QStringLiteral("c05")), 9); // the standard rows and the field
    EXPECT_EQ(t.columnOf(QStringLiteral("c05"), QStringLiteral("c0501")), QStringLiteral("decimal(18,2)|0.00|"));
    EXPECT_EQ(t.text(QStringLiteral("select length from xstableitem where fieldID='c0501'")), QStringLiteral("18,2"));

    // A modify the server refuses keeps the stored definition, equal to the column.
    auto m = fieldDialog("c05", "c0501");
    fill(*m, "工资", 5, "70,2");
    t.rec.clear();
    m->SaveClick();
    EXPECT_EQ(m->Saved, 0);
    EXPECT_EQ(t.rec.lastText(), TFormAddBackConfig::TableStatementFailedText(u8("工资")));
    // Both the column and the stored type and length remain decimal 18,2.
    EXPECT_EQ(t.columnOf(QStringLiteral("c05"), QStringLiteral("c0501")), QStringLiteral("decimal(18,2)|0.00|"));
    EXPECT_EQ(t.text(QStringLiteral("select concat(type, '|', length) from xstableitem where fieldID='c0501'")),
              QStringLiteral("decimal|18,2"));
}

// Fields over stored values: a change that would round, cut or fail to
// convert any of them is refused before any statement, naming the field and
// the rows; the metadata stays what the column is. A change they fit runs.
TEST(MetadataDialog, AChangeThatWouldRoundOrCutStoredValuesIsRefusedAndOneTheyFitIsApplied)
{
    DialogDb t;
    struct Field
    {
        const char *name;
        int kind;
        const char *length;
    };
    const Field fields[] = {{"金额", 5, "10,2"},  // c0501
                            {"说明", 0, "50"},    // c0502
                            {"数字文本", 0, "20"}, // c0503
                            {"日期文本", 0, "20"}, // c0504
                            {"件数", 1, "10"}};   // c0505
    for (const Field &f : fields) {
        auto d = fieldDialog("c05");
        fill(*d, f.name, f.kind, f.length);
        d->SaveClick();
        ASSERT_EQ(d->Saved, 1) << t.rec.lastText().toStdString();
    }
    // Rows go in straight through the test database. r3 has nulls in c0502 and c0505, and no
    // change counts a null as a value that does not fit.
    t.db.exec(u8("insert into c05 (ID, c0501, c0502, c0503, c0504, c0505) values "
                 "('r1', 0.25, '一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十', '12', '2024-01-05', 7), "
                 "('r2', 99999999.99, '短', '-7', '2024/3/4', -3), "
                 "('r3', 1.50, null, '0005', '20240506', null)"));
    const QString values = QStringLiteral("select concat_ws('|', ID, c0501, c0502, c0503, c0504, c0505) from c05 order by ID");
    // Reads through the test database's own connection. concat_ws skips nulls, so r3's line has
    // fewer parts, as the final expectation shows.
    const auto snapshot = [&] {
        QStringList out;
        QSqlQuery q(t.db.db());
        q.exec(values);
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    // Printed only when the final comparison fails, to show the rows as they started.
    const QStringList before = snapshot();

    struct Change
    {
        const char *what;
        const char *field;
        const char *name;
        int kind;
        const char *length;
        int rows; // rows that do not fit; 0: applied
        const char *column; // the column afterwards (type|default|comment)
    };
    // Worked counts: 10,1 rounds 0.25 and 99999999.99 but not 1.50, so 2 rows; 6,2 leaves four
    // digits before the point, too few only for 99999999.99, so 1; 12, -7 and 0005 all fit
    // decimal(5,0); of the date texts only 20240506 reads as an integer, so 2 are refused. Refused
    // changes alter nothing, so later changes still start from the first definitions, such as
    // decimal(10,2) for c0501.
    const Change changes[] = {
        {"fewer places", "c0501", "金额", 5, "10,1", 2, "decimal(10,2)|0.00|"},
        {"decimal to integer with fractions", "c0501", "金额", 1, "20", 3, "decimal(10,2)|0.00|"},
        {"fewer digits before the point", "c0501", "金额", 5, "6,2", 1, "decimal(10,2)|0.00|"},
        {"text narrowed below the longest", "c0502", "说明", 0, "10", 1, "varchar(50)|NULL|"},
        {"text to integer", "c0502", "说明", 1, "20", 2, "varchar(50)|NULL|"},
        {"text to date", "c0502", "说明", 2, nullptr, 2, "varchar(50)|NULL|"},
        {"number texts to decimal of no places", "c0503", "数字文本", 5, "5,0", 0, "decimal(5,0)|0|"},
        {"date texts to integer", "c0504", "日期文本", 1, "20", 2, "varchar(20)|NULL|"},
        {"integer to decimal of too few digits", "c0505", "件数", 5, "3,3", 2, "int(10)|NULL|"},
        {"more places and digits fit", "c0501", "金额", 5, "12,3", 0, "decimal(12,3)|0.000|"},
        {"date texts to date", "c0504", "日期文本", 2, nullptr, 0, "datetime|NULL|"},
        {"text widened", "c0502", "说明", 0, "80", 0, "varchar(80)|NULL|"},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        const QString field = u8(c.field);
        // The stored type and length before the save, which a refusal must leave untouched.
        const QString storedBefore =
            t.text(QStringLiteral("select concat(type, '|', length) from xstableitem where fieldID='%1'").arg(field));
        auto d = fieldDialog("c05", c.field);
        fill(*d, c.name, c.kind, c.length);
        t.boxes.clear();
        t.rec.clear();
        t.structureStatements();
        d->SaveClick();
        // Checked in both outcomes: a refusal keeps the old column, while an applied change shows
        // the new one.
        EXPECT_EQ(t.columnOf(QStringLiteral("c05"), field), u8(c.column));
        if (c.rows > 0) {
            EXPECT_EQ(d->Saved, 0);
            EXPECT_TRUE(d->isVisible());
            // Exactly one box, its text built from the field name and the number of rows that do
            // not fit.
            EXPECT_EQ(t.boxes, QStringList{TFormAddBackConfig::UnfitValuesText(u8(c.name), c.rows)});
            EXPECT_TRUE(t.structureStatements().isEmpty());
            EXPECT_EQ(t.text(QStringLiteral("select concat(type, '|', length) from xstableitem where fieldID='%1'")
                                 .arg(field)),
                      storedBefore);
        } else {
            EXPECT_EQ(d->Saved, 1) << t.rec.lastText().toStdString() << t.boxes.join(u'/').toStdString();
            EXPECT_EQ(t.structureStatements(), QStringList{QStringLiteral("ALTER `c05`")});
            // An applied change stores the kind's type name and the typed length; a null length,
            // as for dates, stores an empty one.
            EXPECT_EQ(t.text(QStringLiteral("select concat(type, '|', length) from xstableitem where fieldID='%1'")
                                 .arg(field)),
                      QString::fromUtf8(TFormAddBackConfig::FieldKinds[c.kind].Type) + u'|'
                          + (c.length ? u8(c.length) : QString()));
        }
    }
    // What the applied changes kept: every value as it was, the dates read as their days.
    EXPECT_EQ(snapshot(),
              (QStringList{u8("r1|0.250|一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十|12|2024-01-05 00:00:00|7"),
                           u8("r2|99999999.990|短|-7|2024-03-04 00:00:00|-3"),
                           u8("r3|1.500|5|2024-05-06 00:00:00")}))
        << before.join(u'\n').toStdString();
}

// Another designer deletes the table (its metadata, then its physical
// table, as the designer's delete does) while a field is saved: forced at
// the save's table check and just before its table statement. The table is
// never made again, nothing is registered, and the designer reads Chinese.
TEST(MetadataDialog, ATableDeletedDuringAFieldSaveIsNeverMadeAgain)
{
    struct Case
    {
        const char *what;
        bool secondField;    // the table already stands with one field
        bool modify;         // the save modifies that field
        const char *moment;  // the statement before which the table goes
    };
    // SELECT 1 FROM `xstable` is the save's check that the table is still registered; the other
    // moments are the first words of the table statement itself.
    const Case cases[] = {
        {"first field, before the table check", false, false, "SELECT 1 FROM `xstable`"},
        {"first field, just before the table is made", false, false, "CREATE TABLE"},
        {"second field, before the table check", true, false, "SELECT 1 FROM `xstable`"},
        {"second field, just before the ALTER", true, false, "ALTER TABLE"},
        {"a modify, before the table check", true, true, "SELECT 1 FROM `xstable`"},
        {"a modify, just before the ALTER", true, true, "ALTER TABLE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case, since each case destroys c05.
        DialogDb t;
        // With secondField the table already stands with c0501, so the save alters rather than
        // creates, and a modify has c0501 to change.
        if (c.secondField) {
            auto first = fieldDialog("c05");
            fill(*first, "甲", 0, "20");
            first->SaveClick();
            ASSERT_EQ(first->Saved, 1);
        }
        bool dropped = false;
        t.dc->Runner().BeforeStatement = [&](const QString &sql) {
            t.statements << sql;
            // Only the first statement starting with the chosen text triggers the deletion. It
            // runs through the test database in the designer's order: field rows, then the table's
            // row, then the physical table.
            if (!dropped && sql.startsWith(QLatin1String(c.moment))) {
                dropped = true;
                t.db.exec(QStringLiteral("delete from xstableitem where tableID='c05'"));
                t.db.exec(QStringLiteral("delete from xstable where tableID='c05'"));
                t.db.exec(QStringLiteral("drop table if exists c05"));
            }
        };
        auto d = c.modify ? fieldDialog("c05", "c0501") : fieldDialog("c05");
        fill(*d, "乙", 0, "40");
        t.rec.clear();
        d->SaveClick();
        // The hook refers to dropped and c, which belong to this iteration; emptying it here keeps
        // any later statement of the centre from reaching them.
        t.dc->Runner().BeforeStatement = {};
        EXPECT_TRUE(dropped);
        EXPECT_EQ(t.rec.lastText(), TBaseDataCenter::RecordDeletedText());
        EXPECT_EQ(d->Saved, 1); // the designer's tree reads the metadata again
        EXPECT_FALSE(d->isVisible());
        // Whatever the moment the table went, the save must not have made it again or registered
        // anything.
        EXPECT_FALSE(t.dc->TableExists(QStringLiteral("c05")));
        EXPECT_EQ(t.fieldRows(QStringLiteral("c05")), 0);
        EXPECT_EQ(t.count(QStringLiteral("select count(*) from xstable where tableID='c05'")), 0);
    }
}

TEST(MetadataDialog, AFailedMetadataInsertLeavesNoRowAndNoColumn)
{
    DialogDb t;
    // The trigger refuses only a metadata row for c0501, the first field's ID, so the save fails
    // at that insert. Afterwards neither the row nor the new table may remain.
    t.db.exec(QStringLiteral("create trigger refuse_field before insert on xstableitem for each row "
                             "begin if NEW.fieldID = 'c0501' then signal sqlstate '45000' set message_text = "
                             "'injected failure'; end if; end"));
    auto d = fieldDialog("c05");
    fill(*d, "姓名", 0);
    d->SaveClick();
    EXPECT_EQ(d->Saved, 0);
    ASSERT_FALSE(t.rec.messages.isEmpty());
    EXPECT_EQ(t.rec.messages.last().kind, 1);
    // Unlike a refused table statement, which shows the program's own text, this message carries
    // the server's text.
    EXPECT_TRUE(t.rec.lastText().contains(QStringLiteral("injected failure"))) << t.rec.lastText().toStdString();
    EXPECT_EQ(t.fieldRows(QStringLiteral("c05")), 0);
    EXPECT_FALSE(t.dc->TableExists(QStringLiteral("c05")));
    EXPECT_EQ(d->IsEdit, 0);
}

TEST(MetadataDialog, ChecksOfEachKindWithTheirTextsAndFocus)
{
    DialogDb t;
    struct Case
    {
        const char *what;
        int kind;
        int isEdit;
        std::function<void(TFormAddBackConfig &)> setUp;
        const char *text;
        std::function<QWidget *(TFormAddBackConfig &)> focus;
    };
    // By the case names, kinds 0 to 4 are table, field, page, report and display item. Each setUp
    // fills just enough that the named check is the one whose text is shown.
    const Case cases[] = {
        {"table name", 0, 0, [](TFormAddBackConfig &) {}, "名称不能为空", nullptr},
        {"table key", 0, 1, [](TFormAddBackConfig &d) { d.edtName->setText(QStringLiteral("x")); }, "TableID为空",
         nullptr},
        {"field name", 1, 0, [](TFormAddBackConfig &d) { d.edtFName->setText(QStringLiteral("  ")); },
         "名称不能为空", nullptr},
        {"field table", 1, 1, [](TFormAddBackConfig &d) { d.edtFName->setText(QStringLiteral("x")); }, "TableID为空",
         nullptr},
        {"field key", 1, 1,
         [](TFormAddBackConfig &d) {
             d.edtFName->setText(QStringLiteral("x"));
             d.TableID = QStringLiteral("c05");
         },
         "FieldID为空", nullptr},
        {"audit table", 1, 0,
         [](TFormAddBackConfig &d) {
             d.TableID = QStringLiteral("c05");
             d.edtFName->setText(QStringLiteral("x"));
             SetDicControl(d.edtAuditType, QStringLiteral("1"), QStringLiteral("审核"));
         },
         "审核数据表不能为空", [](TFormAddBackConfig &d) -> QWidget * { return d.cbChekTable; }},
        {"audit field", 1, 0,
         [](TFormAddBackConfig &d) {
             d.TableID = QStringLiteral("c05");
             d.edtFName->setText(QStringLiteral("x"));
             SetDicControl(d.edtAuditType, QStringLiteral("1"), QStringLiteral("审核"));
             d.cbChekTable->setCurrentIndex(1);
             // Calls the change handler directly so the field list of the chosen check table is
             // filled before the save.
             d.CheckTableChange(1);
         },
         "审核数据字段不能为空", [](TFormAddBackConfig &d) -> QWidget * { return d.cbChekField; }},
        {"page name", 2, 0, [](TFormAddBackConfig &) {}, "名称不能为空", nullptr},
        {"report name", 3, 0, [](TFormAddBackConfig &) {}, "名称不能为空", nullptr},
        // A sort is an integer, refused in the program's words before the server sees it.
        {"field sort", 1, 0,
         [](TFormAddBackConfig &d) {
             d.TableID = QStringLiteral("c05");
             d.edtFName->setText(QStringLiteral("x"));
             d.edtFsort->setText(QStringLiteral("12a"));
         },
         "\"排序\"必须是数字!", [](TFormAddBackConfig &d) -> QWidget * { return d.edtFsort; }},
        {"page sort", 2, 0,
         [](TFormAddBackConfig &d) {
             d.edtSFName->setText(QStringLiteral("x"));
             d.edtSsort->setText(QStringLiteral("1.5"));
         },
         "\"排序\"必须是整数!", [](TFormAddBackConfig &d) -> QWidget * { return d.edtSsort; }},
        {"report sort", 3, 0,
         [](TFormAddBackConfig &d) {
             d.edtRName->setText(QStringLiteral("x"));
             // 99999999999 is above 2147483647, the largest int, so it is out of range; the page
             // case's 1.5 is a number but not an integer.
             d.edtRsort->setText(QStringLiteral("99999999999"));
         },
         "\"排序\"超出数值范围!", [](TFormAddBackConfig &d) -> QWidget * { return d.edtRsort; }},
        {"sheet", 4, 0, [](TFormAddBackConfig &) {}, "报表页签不能为空", nullptr},
        {"row", 4, 0,
         [](TFormAddBackConfig &d) {
             d.cbDPageName->setEditText(QStringLiteral("s"));
             d.edtDmrow->clear();
         },
         "行坐标不能为空", nullptr},
        {"column", 4, 0,
         [](TFormAddBackConfig &d) {
             d.cbDPageName->setEditText(QStringLiteral("s"));
             d.edtDmcol->clear();
         },
         "列坐标不能为空", nullptr},
        {"group", 4, 0,
         [](TFormAddBackConfig &d) {
             d.cbDPageName->setEditText(QStringLiteral("s"));
             d.edtDFlag->setText(QStringLiteral(" "));
         },
         "分组编号不能为空", nullptr},
        {"display field", 4, 0,
         [](TFormAddBackConfig &d) {
             d.cbDPageName->setEditText(QStringLiteral("s"));
             // Index -1 leaves no field chosen.
             d.cbDItem->setCurrentIndex(-1);
         },
         "字段不能为空", [](TFormAddBackConfig &d) -> QWidget * { return d.cbDItem; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.boxes.clear();
        t.statements.clear();
        TFormAddBackConfig d;
        d.Kind = c.kind;
        d.IsEdit = c.isEdit;
        d.show();
        // Activated so focusWidget reports the widget the failed check moved the focus to.
        d.activateWindow();
        c.setUp(d);
        d.SaveClick();
        EXPECT_EQ(t.boxes, QStringList{u8(c.text)});
        EXPECT_EQ(d.Saved, 0);
        EXPECT_TRUE(d.isVisible());
        if (c.focus) {
            QWidget *w = c.focus(d);
            EXPECT_EQ(d.focusWidget(), w);
        }
        // Reading statements may run, but none may write: no insert or update reaches the server
        // for a refused save.
        for (const QString &s : std::as_const(t.statements))
            EXPECT_FALSE(s.startsWith(QLatin1String("insert")) || s.startsWith(QLatin1String("update")))
                << s.toStdString();
    }
}

TEST(MetadataDialog, ShowingSetsCaptionTabKindsAndAuditLists)
{
    DialogDb t;
    TFormAddBackConfig d;
    d.Kind = 1;
    d.IsEdit = 1;
    // The audit target is given in upper case; the list entry it selects has the lower-case Id a01
    // and shows the field 性别.
    d.CheckTableID = QStringLiteral("A01");
    d.CheckFieldID = QStringLiteral("A0102");
    d.show();
    EXPECT_EQ(d.windowTitle(), u8("修改"));
    // Only the field tab, index 1, is visible for this kind.
    for (int i = 0; i < d.PageControl->count(); ++i)
        EXPECT_EQ(d.PageControl->isTabVisible(i), i == 1);
    EXPECT_EQ(d.cbChekTable->itemText(0), u8("(请选择表)"));
    EXPECT_EQ(d.cbChekTable->currentData().value<TIdName>().Id, QStringLiteral("a01"));
    EXPECT_EQ(d.cbChekField->itemText(0), u8("(请选择字段)"));
    EXPECT_EQ(d.cbChekField->currentText(), u8("性别"));

    // The kinds put their lengths into the box; the hint shows for the decimal only.
    const char *lengths[] = {"50", "20", "", "", "", "20,2"};
    // Kinds 0, 1 and 5 keep the length editable; the other three empty it and disable the box.
    for (int k = 0; k < 6; ++k) {
        d.edtFType->setCurrentIndex(k);
        EXPECT_EQ(d.edtFlength->text(), u8(lengths[k]));
        EXPECT_EQ(d.edtFlength->isEnabled(), k < 2 || k == 5);
        EXPECT_EQ(d.labFDecimal->isVisible(), k == 5);
    }

    // A report add: titled 新增, with no template shown yet and the table type fixed.
    TFormAddBackConfig a;
    a.Kind = 3;
    a.show();
    EXPECT_EQ(a.windowTitle(), u8("新增"));
    EXPECT_TRUE(a.Cell1->isHidden());
    EXPECT_FALSE(a.cbTableType->isEnabled());
}

TEST(MetadataDialog, ADictionaryDefaultStoresTheCodeAndAStoredDefaultSurvivesThePrefill)
{
    DialogDb t;
    auto d = fieldDialog("c05");
    fill(*d, "性别", 0, "10");
    // The default button wants a dictionary first.
    d->DefaultValueButtonClick();
    EXPECT_EQ(t.rec.lastText(), u8("如果从字典中选择，请先选择字典项"));
    // Queued before the click, since the click waits inside the picker.
    whenPickerShown([](TFormDic &f) { pick(f, QStringLiteral("XB")); });
    d->DictionaryButtonClick();
    // The picked code goes into the tooltip and its name into the text. With a dictionary set, the
    // default can only be picked, not typed.
    EXPECT_EQ(d->edtFdicID->toolTip(), QStringLiteral("XB"));
    EXPECT_EQ(d->edtFdicID->text(), u8("性别"));
    EXPECT_TRUE(d->edtDefaultValue->isReadOnly());
    // The picker now lists the dictionary's items; code 2 shows as 女, and the code is what gets
    // stored.
    whenPickerShown([](TFormDic &f) { pick(f, QStringLiteral("2")); });
    d->DefaultValueButtonClick();
    EXPECT_EQ(d->edtDefaultValue->text(), u8("女"));
    d->SaveClick();
    ASSERT_EQ(d->Saved, 1);
    EXPECT_EQ(t.text(QStringLiteral("select concat(dicID, '|', defaultValue) from xstableitem where fieldID='c0501'")),
              QStringLiteral("XB|2"));

    // A modify shown the way the designer fills it, in either order: the default stays.
    for (bool dictionaryFirst : {true, false}) {
        auto m = fieldDialog("c05", "c0501");
        fill(*m, "性别", 0, "10");
        if (dictionaryFirst)
            m->SetFieldDictionary(QStringLiteral("XB"), u8("性别"));
        // The default code 1 is set either after or before the dictionary; both orders must keep
        // it and store 1.
        SetDicControl(m->edtDefaultValue, QStringLiteral("1"), u8("男"));
        if (!dictionaryFirst)
            m->SetFieldDictionary(QStringLiteral("XB"), u8("性别"));
        EXPECT_EQ(m->edtDefaultValue->text(), u8("男"));
        EXPECT_TRUE(m->edtDefaultValue->isReadOnly());
        m->SaveClick();
        ASSERT_EQ(m->Saved, 1);
        EXPECT_EQ(t.text(QStringLiteral("select defaultValue from xstableitem where fieldID='c0501'")),
                  QStringLiteral("1"));
    }

    // Choosing another dictionary empties the default chosen from the old one.
    auto c = fieldDialog("c05", "c0501");
    c->SetFieldDictionary(QStringLiteral("XB"), u8("性别"));
    SetDicControl(c->edtDefaultValue, QStringLiteral("1"), u8("男"));
    // Picking ND replaces XB, so the default chosen from XB loses both its text and its code.
    whenPickerShown([](TFormDic &f) { pick(f, QStringLiteral("ND")); });
    c->DictionaryButtonClick();
    EXPECT_EQ(c->edtFdicID->toolTip(), QStringLiteral("ND"));
    EXPECT_TRUE(c->edtDefaultValue->text().isEmpty());
    EXPECT_TRUE(c->edtDefaultValue->toolTip().isEmpty());
}

TEST(MetadataDialog, TemplateResultsAndReportSaves)
{
    DialogDb t;
    // Texts for the open results -1 to -6, at index -r - 1: -1 is texts[0], -6 is texts[5].
    const char *texts[] = {"文件不存在(或不合法)", "文件操作错误", "文件格式错误", "密码错误", "不能打开高版本文件",
                           "不能打开特定版本文件"};
    TFormAddBackConfig d;
    d.Kind = 3;
    d.show();
    // Every failing result shows exactly one box and keeps the template view hidden; 0 shows
    // nothing.
    for (int r = -1; r >= -6; --r) {
        t.boxes.clear();
        d.ApplyTemplateOpenResult(r);
        EXPECT_EQ(t.boxes, QStringList{u8(texts[-r - 1])});
        EXPECT_TRUE(d.Cell1->isHidden());
    }
    t.boxes.clear();
    d.ApplyTemplateOpenResult(0);
    EXPECT_TRUE(t.boxes.isEmpty());

    // Our own file opens; a missing one gives the text of -1.
    QTemporaryDir dir;
    // The chooser is replaced so no file dialog opens; it returns a path in an empty temporary
    // directory, so the file is missing.
    d.TemplateFileChooser = [&dir](QWidget *) { return dir.filePath(QStringLiteral("missing.cll")); };
    d.LoadTemplateClick();
    EXPECT_EQ(t.boxes, QStringList{u8(texts[0])});
    // A workbook in this program's own form with one labelled sheet and one text cell, saved where
    // the next chooser points.
    Workbook book;
    book.SetSheetLabel(0, u8("模板页"));
    book.SetCellString(1, 1, 0, u8("标题"));
    ASSERT_TRUE(book.SaveFile(dir.filePath(QStringLiteral("t.cll"))));
    d.TemplateFileChooser = [&dir](QWidget *) { return dir.filePath(QStringLiteral("t.cll")); };
    d.LoadTemplateClick();
    EXPECT_FALSE(d.Cell1->isHidden());
    // A loaded template is shown, but read-only.
    EXPECT_TRUE(d.Cell1Book.WorkbookReadonly());

    // Saved with its template; a report without one stores an empty template.
    d.edtRName->setText(u8("新报表"));
    d.cbbRTableFlag->setCurrentIndex(1);
    d.cbbRReportType->setCurrentIndex(2);
    d.edtRsort->clear();
    // The four stored values joined are expected to read 2101, with the emptied sort as its third
    // digit, 0.
    d.SaveClick();
    ASSERT_EQ(d.Saved, 1);
    const QString stored = t.text(QStringLiteral("select context from xsmodulerpt where moduleName='新报表'"));
    Workbook back;
    // The stored context is the template in text form; reading it back must give the cell typed
    // into the template.
    ASSERT_TRUE(CellFromText(stored, back));
    EXPECT_EQ(back.GetCellString(1, 1, 0), u8("标题"));
    EXPECT_EQ(t.text(QStringLiteral("select concat(type, flag, sort, useable) from xsmodulerpt where "
                                    "moduleName='新报表'")),
              QStringLiteral("2101"));
    // A second report, saved with no template loaded.
    TFormAddBackConfig e;
    e.Kind = 3;
    e.show();
    e.edtRName->setText(u8("无模板"));
    e.SaveClick();
    ASSERT_EQ(e.Saved, 1);
    EXPECT_EQ(t.count(QStringLiteral("select count(*) from xsmodulerpt where moduleName='无模板' and "
                                     "(context is null or context = '')")),
              1);
}

// A template stored in another program's form: the display-item dialog says
// it cannot be shown and takes the sheet name typed.
TEST(MetadataDialog, ADisplayItemOfATemplateThatCannotBeShownSaysSo)
{
    DialogDb t;
    TFormAddBackConfig d;
    d.Kind = 4;
    d.IsEdit = 0;
    d.ModuleID = QStringLiteral("00000001");
    // Text that is not in this program's own workbook form.
    d.TemplateText = QStringLiteral("434C4C0A0D0001FF00A0B0C0D0E0F");
    t.rec.clear();
    // Showing tries the template: the sheet view stays hidden, the page name becomes typed, and
    // one message is recorded.
    d.show();
    EXPECT_TRUE(d.CellRptItem->isHidden());
    EXPECT_TRUE(d.cbDPageName->isEditable());
    ASSERT_EQ(t.rec.messages.size(), 1);
    EXPECT_TRUE(t.rec.messages.at(0).text.startsWith(TFormAddBackConfig::TemplateNotShownText()));
    // A template of this program's own form says nothing.
    TFormAddBackConfig e;
    e.Kind = 4;
    e.ModuleID = QStringLiteral("00000001");
    // One sheet built by workbookText, so the template can be shown and no message is recorded.
    e.TemplateText = workbookText({u8("第一页")});
    t.rec.clear();
    e.show();
    EXPECT_FALSE(e.CellRptItem->isHidden());
    EXPECT_TRUE(t.rec.messages.isEmpty());
}

TEST(MetadataDialog, DisplayItemSheetsClickAndSaveEmptiesTheReportCache)
{
    DialogDb t;
    TQvReportPreview cache;
    // The cache is filled first so the save can be seen to empty it; a negative load result fails
    // the test.
    ASSERT_GE(t.dc->LoadReportModule(QStringLiteral("00000001"), cache), 0);
    ASSERT_FALSE(cache.Modules.isEmpty());

    TFormAddBackConfig d;
    d.Kind = 4;
    d.IsEdit = 1;
    d.ReportCache = &cache;
    d.ModuleID = QStringLiteral("00000001");
    d.TemplateText = workbookText({u8("第一页"), u8("第二页")});
    // Edits the first mapping row of the module; its ID is placed unquoted into the query below.
    d.MappingID = t.text(QStringLiteral("select min(ID) from xsmodulemapping where moduleID='00000001'"));
    d.MappingPageName = u8("第二页");
    d.MappingTableID = QStringLiteral("A01");
    d.MappingFieldName = u8("性别");
    // Row 3 and column 2 are the position the dialog shows first.
    d.edtDmrow->setText(QStringLiteral("3"));
    d.edtDmcol->setText(QStringLiteral("2"));
    d.show();
    EXPECT_FALSE(d.cbDPageName->isEditable());
    EXPECT_EQ(d.cbDPageName->count(), 2);
    EXPECT_EQ(d.cbDPageName->currentText(), u8("第二页"));
    EXPECT_EQ(d.cbDTable->currentData().value<TIdName>().Id, QStringLiteral("a01"));
    EXPECT_EQ(d.cbDItem->currentText(), u8("性别"));
    EXPECT_FALSE(d.CellRptItem->isHidden());
    EXPECT_EQ(d.RptItemBook.GetCurSheet(), 1);
    // styleAt takes column, row and sheet: the cell at column 2, row 3 of the second sheet has a
    // different back colour from cell 1,1.
    EXPECT_NE(d.RptItemBook.styleAt(2, 3, 1).backColor, d.RptItemBook.styleAt(1, 1, 1).backColor);

    d.RptItemBook.SetCurSheet(0);
    // The click passes column 4, row 7 and sheet 0: the row box gets 7, the column box 4, and the
    // page name follows the clicked sheet.
    d.CellRptItemClick(4, 7, 0);
    EXPECT_EQ(d.edtDmrow->text(), QStringLiteral("7"));
    EXPECT_EQ(d.edtDmcol->text(), QStringLiteral("4"));
    EXPECT_EQ(d.cbDPageName->currentText(), u8("第一页"));

    d.cbDRecordType->setCurrentIndex(1);
    // Spaces around the merge number are trimmed, so fieldKey is stored as 2.
    d.edtDMergeNo->setText(QStringLiteral(" 2 "));
    d.SaveClick();
    ASSERT_EQ(d.Saved, 1) << t.rec.lastText().toStdString();
    // A successful display-item save empties the module cache it was given.
    EXPECT_TRUE(cache.Modules.isEmpty());
    // The chosen field 性别 of A01 is stored by its ID, A0102.
    EXPECT_EQ(t.text(QStringLiteral("select concat(pageName, '|', mrow, '|', mcol, '|', fieldID, '|', RecordType, '|', "
                                    "fieldKey) from xsmodulemapping where ID=%1")
                         .arg(d.MappingID)),
              u8("第一页|7|4|A0102|1|2"));

    // Without a template the sheet name is typed.
    TFormAddBackConfig n;
    n.Kind = 4;
    n.show();
    // Without a template there are no sheets to show, so the page name must be typed.
    EXPECT_TRUE(n.CellRptItem->isHidden());
    EXPECT_TRUE(n.cbDPageName->isEditable());
}
