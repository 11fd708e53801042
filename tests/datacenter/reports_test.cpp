/*
 * Tests the data center's report-module API, with a ReportFixture for each test. The API covers
 * saving modules and display items, loading a module into the report cache (ReportPreview) split
 * into data sets and groups, and filling those data sets from statements the preview writes. It
 * also covers clearing the cache on each save or delete, numbering new modules, deleting inside a
 * transaction, building the designer's tree and filling combo models. addModule and addItem save
 * through SaveModule and SaveMapping the way the designer does, and saveThreeSetModule builds the
 * module most tests share. SysVar.SqlRecorder counts statements, which shows cache hits and
 * templates read only when needed.
 */
#include "EDatabaseError.h"
#include "ReportTestSupport.h"
#include "TIdName.h"
#include "TQvGroup.h"
#include "TQvReportField.h"
#include "TQvReportModule.h"
#include "TQvRportData.h"
#include "TreeListModel.h"

#include <QComboBox>
#include <QSqlQuery>
#include <QStandardItemModel>

namespace {

using metatest::nodeTexts;
using metatest::texts;
using reporttest::ReportFixture;

// Turns the UTF-8 literals of this file, many of them Chinese, into QString; the helpers take
// plain char pointers so calls stay short.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Saves a display item the way the designer's dialog does.
void addItem(ReportFixture &f, const char *moduleID, const char *page, const char *table, const char *field,
             const char *name, const char *dic, const char *row, const char *col, const char *type, const char *flag,
             const char *recordType, const char *fieldKey = "0")
{
    // An empty ID with false as the last argument makes a new row; the edits further down pass an
    // existing ID with true. Any error text fails the test at once.
    QString error;
    f.dc->SaveMapping(QString(), u8(fieldKey), u8(moduleID), u8(page), u8(table), u8(field), u8(name), u8(dic),
                      u8(row), u8(col), u8(type), u8(flag), u8(recordType), false, error);
    ASSERT_TRUE(error.isEmpty());
}

void addModule(ReportFixture &f, const char *name, const char *type, const char *flag, const char *useable,
               const char *sort, const QString &context = QString())
{
    // Same pattern as addItem: an empty ID and false create a module with the next free ID, and
    // every module gets the same description text.
    QString error;
    f.dc->SaveModule(QString(), u8(name), u8("说明"), u8(type), u8(flag), u8(useable), u8(sort), context, false, error);
    ASSERT_TRUE(error.isEmpty());
}

// The loaded order of a module's items, so one comparison checks the sort.
QStringList fieldIDs(const TQvReportModule *m)
{
    QStringList out;
    for (const TQvReportField *i : m->Fields)
        out << i->fieldID;
    return out;
}

// A module of three data sets over two sheets, saved item by item in an
// order the load must change, with two groups.
void saveThreeSetModule(ReportFixture &f)
{
    // The first module of an empty table gets 00000001. Its items carry data-set numbers
    // 2,1,1,2,3,1 on sheets 表二, 表一, 表一, 表二, 表一, 表三, in save order, so the load must reorder them.
    addModule(f, "花名册", "0", "1", "1", "3", QStringLiteral("QVWB1:template-text"));
    addItem(f, "00000001", "表二", "c01", "c0101", "学历", "XL", "5", "2", "varchar", "2", "1");
    addItem(f, "00000001", "表一", "a01", "A0101", "姓名", "", "2", "2", "varchar", "1", "0");
    addItem(f, "00000001", "表一", "xspictures", "pictureContext", "照片", "", "2", "5", "blob", "1", "1");
    addItem(f, "00000001", "表二", "c01", "c0102", "学位", "", "5", "3", "varchar", "2", "0");
    addItem(f, "00000001", "表一", "a01", "A0102", "性别", "XB", "3", "2", "varchar", "3", "-1");
    addItem(f, "00000001", "表三", "a01", "A0103", "出生", "", "4", "2", "datetime", "1", "0");
    // Only these two items get an OtherType from xstableitem; A0103 has no row and must load with
    // an empty one.
    f.db.exec(QStringLiteral("insert into xstableitem (tableID, fieldID, name, type, OtherType) values "
                             "('xspictures','pictureContext','照片','blob','1'), ('a01','A0101','姓名','varchar','0')"));
    // Two groups of 00000001, saved with sort 2 before sort 1. One has a padded GroupField and a
    // NULL mdate. The group of 00000002 must not appear.
    f.db.exec(QStringLiteral("insert into xsmodulegroup (moduleID, ParentGroupNo, ParentField, ParentFieldName, "
                             "GroupNo, GroupField, GroupFieldName, mdate, flag, sort) values "
                             "('00000001','0','','','2','c0101','学历','2021-03-04 05:06:07','1',2),"
                             "('00000001','','','','1',' A0101 ','姓名',NULL,'0',1),"
                             "('00000002','','','','9','x','x',NULL,'0',1)"));
}

TEST(ReportModules, SaveAndReloadThreeDataSetsAndTwoGroups)
{
    ReportFixture f;
    saveThreeSetModule(f);
    EXPECT_EQ(f.text(QStringLiteral("select moduleID from xsmodulerpt")), QStringLiteral("00000001"));

    // LoadModule returns the module's position in the cache, 0 for the first one cached.
    ASSERT_EQ(f.cache.LoadModule(QStringLiteral("00000001")), 0);
    const TQvReportModule *m = f.cache.CurrentModule;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->moduleName, u8("花名册"));
    EXPECT_EQ(m->context, QStringLiteral("QVWB1:template-text"));
    EXPECT_EQ(m->mtext, u8("说明"));
    EXPECT_EQ(m->type, QStringLiteral("0"));
    EXPECT_EQ(m->flag, QStringLiteral("1"));
    EXPECT_FALSE(m->mdate.isEmpty());

    // By data-set number, then sheet, then ID.
    EXPECT_EQ(fieldIDs(m), texts({"A0101", "pictureContext", "A0103", "c0101", "c0102", "A0102"}));
    const TQvReportField *photo = m->Fields.at(1);
    EXPECT_EQ(photo->OtherType, QStringLiteral("1"));
    EXPECT_EQ(photo->type, QStringLiteral("blob"));
    EXPECT_EQ(photo->mrow, QStringLiteral("2"));
    EXPECT_EQ(photo->mcol, QStringLiteral("5"));
    EXPECT_EQ(photo->pageName, u8("表一"));
    EXPECT_EQ(photo->moduleID, QStringLiteral("00000001"));
    EXPECT_EQ(photo->RecordType, QStringLiteral("1"));
    EXPECT_TRUE(photo->fieldText.isEmpty());
    EXPECT_FALSE(photo->cDate.isEmpty());
    EXPECT_EQ(m->Fields.at(0)->OtherType, QStringLiteral("0"));
    EXPECT_TRUE(m->Fields.at(2)->OtherType.isEmpty()); // not in xstableitem
    EXPECT_EQ(m->Fields.at(3)->dicID, QStringLiteral("XL"));

    // One data set per number, with the record type of its first item.
    ASSERT_EQ(m->Data.size(), 3);
    // Each data set takes the RecordType of its first item in load order. Set 1 starts with A0101
    // (0), set 2 with c0101 (1), set 3 with A0102 (-1).
    EXPECT_EQ(m->Data.at(0)->flag, QStringLiteral("1"));
    EXPECT_EQ(m->Data.at(0)->RecordType, QStringLiteral("0"));
    EXPECT_EQ(m->Data.at(1)->flag, QStringLiteral("2"));
    EXPECT_EQ(m->Data.at(1)->RecordType, QStringLiteral("1"));
    EXPECT_EQ(m->Data.at(2)->flag, QStringLiteral("3"));
    EXPECT_EQ(m->Data.at(2)->RecordType, QStringLiteral("-1"));
    EXPECT_EQ(m->FindData(QStringLiteral("2")), m->Data.at(1));

    // The module's groups by sort, trimmed.
    ASSERT_EQ(m->Groups.size(), 2);
    EXPECT_EQ(m->Groups.at(0)->GroupNo, QStringLiteral("1"));
    EXPECT_EQ(m->Groups.at(0)->GroupField, QStringLiteral("A0101"));
    EXPECT_TRUE(m->Groups.at(0)->mdate.isEmpty());
    EXPECT_EQ(m->Groups.at(1)->GroupFieldName, u8("学历"));
    EXPECT_EQ(m->Groups.at(1)->mdate, QStringLiteral("2021-03-04 05:06:07"));
    EXPECT_EQ(m->Groups.at(1)->ParentGroupNo, QStringLiteral("0"));

    // The edit rewrites the module and leaves its ID.
    QString error;
    // The edit writes every column of the existing row; the count staying at 1 shows no second
    // module was inserted.
    f.dc->SaveModule(QStringLiteral("00000001"), u8("花名册二"), u8("新说明"), QStringLiteral("2"),
                     QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("QVWB1:other"), true,
                     error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulerpt")), 1);
    EXPECT_EQ(f.text(QStringLiteral("select concat(moduleID,'|',moduleName,'|',mtext,'|',type,'|',flag,'|',useable,'|',"
                                    "sort,'|',context) from xsmodulerpt")),
              u8("00000001|花名册二|新说明|2|0|0|7|QVWB1:other"));
    EXPECT_EQ(f.cache.Modules.size(), 0); // the save cleared the cache
    ASSERT_EQ(f.cache.LoadModule(QStringLiteral("00000001")), 0);
    EXPECT_EQ(f.cache.CurrentModule->context, QStringLiteral("QVWB1:other"));
}

// A module already in the cache is served from it: the same pointer, no statement. A changed row
// is therefore not seen until some save or delete clears the whole cache.
TEST(ReportModules, CacheHitRunsNoStatementAndSavesClearTheCache)
{
    ReportFixture f;
    saveThreeSetModule(f);
    addModule(f, "第二个", "0", "0", "1", "4");
    ASSERT_EQ(f.dc->LoadReportModule(QStringLiteral("00000001")), 0);
    // The second module is cached after the first, so it gets position 1.
    ASSERT_EQ(f.dc->LoadReportModule(QStringLiteral("00000002")), 1);
    TQvReportModule *first = f.cache.Modules.at(0);

    SysVar.SqlRecorder.clear();
    EXPECT_EQ(f.dc->LoadReportModule(QStringLiteral("00000001")), 0);
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());
    EXPECT_EQ(f.cache.CurrentModule, first);
    EXPECT_EQ(f.cache.Modules.size(), 2);

    // A changed row is not seen while the module is cached...
    f.db.exec(QStringLiteral("update xsmodulerpt set moduleName='外部修改' where moduleID='00000001'"));
    f.dc->LoadReportModule(QStringLiteral("00000001"));
    EXPECT_EQ(f.cache.CurrentModule->moduleName, u8("花名册"));

    // ...and a display-item save clears the cache, so the next load reads anew.
    addItem(f, "00000001", "表一", "a01", "A0109", "电话", "", "9", "2", "varchar", "1", "0");
    EXPECT_TRUE(f.cache.Modules.isEmpty());
    EXPECT_EQ(f.cache.CurrentModule, nullptr);
    ASSERT_EQ(f.dc->LoadReportModule(QStringLiteral("00000001")), 0);
    EXPECT_EQ(f.cache.CurrentModule->moduleName, u8("外部修改"));
    // Six items from saveThreeSetModule plus the A0109 just added.
    EXPECT_EQ(f.cache.CurrentModule->Fields.size(), 7);

    // So do the edit of an item and both deletes.
    const QString itemID = f.text(QStringLiteral("select ID from xsmodulemapping where fieldID='A0109'"));
    QString error;
    f.dc->SaveMapping(itemID, QStringLiteral("0"), QStringLiteral("00000001"), u8("表一"), QStringLiteral("a01"),
                      QStringLiteral("A0109"), u8("电话"), QString(), QStringLiteral("9"), QStringLiteral("3"),
                      QStringLiteral("varchar"), QStringLiteral("1"), QStringLiteral("0"), true, error);
    EXPECT_TRUE(f.cache.Modules.isEmpty());
    f.dc->LoadReportModule(QStringLiteral("00000001"));
    EXPECT_TRUE(f.dc->DeleteMapping(itemID));
    EXPECT_TRUE(f.cache.Modules.isEmpty());
    f.dc->LoadReportModule(QStringLiteral("00000002"));
    EXPECT_TRUE(f.dc->DeleteModule(QStringLiteral("00000002")));
    EXPECT_TRUE(f.cache.Modules.isEmpty());
    // A deleted module can't be loaded: -1, and CurrentModule is reset rather than left on the
    // earlier module.
    EXPECT_EQ(f.dc->LoadReportModule(QStringLiteral("00000002")), -1);
    EXPECT_EQ(f.cache.CurrentModule, nullptr);
}

// Edge cases of loading. A module with no items and no template loads empty, and filling it runs
// no statement. A raw row with a padded template and an item with no data-set number shows both
// are handled. An unknown ID gives -1, and no cache gives -1 too.
TEST(ReportModules, MissingEmptyAndUnnumberedModules)
{
    ReportFixture f;
    addModule(f, "空模块", "0", "0", "1", "1");
    // Inserted by hand so the template text keeps its padding; the load trims it.
    f.db.exec(QStringLiteral("insert into xsmodulerpt (moduleID, moduleName, context) values "
                             "('00000002','无编号在前',' QVWB1:x ')"));
    addItem(f, "00000002", "表一", "a01", "A0101", "姓名", "", "1", "1", "varchar", "", "0");
    addItem(f, "00000002", "表一", "a01", "A0102", "性别", "", "1", "2", "varchar", "1", "1");

    ASSERT_EQ(f.dc->LoadReportModule(QStringLiteral("00000001")), 0);
    const TQvReportModule *empty = f.cache.CurrentModule;
    EXPECT_TRUE(empty->Fields.isEmpty());
    EXPECT_TRUE(empty->Data.isEmpty());
    EXPECT_TRUE(empty->context.isEmpty());
    SysVar.SqlRecorder.clear();
    EXPECT_TRUE(f.dc->FillReportData());
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());

    // An item without a data-set number coming first starts no data set.
    ASSERT_EQ(f.dc->LoadReportModule(QStringLiteral("00000002")), 1);
    const TQvReportModule *m = f.cache.CurrentModule;
    EXPECT_EQ(m->context, QStringLiteral("QVWB1:x"));
    ASSERT_EQ(m->Fields.size(), 2);
    EXPECT_EQ(m->Fields.at(0)->fieldID, QStringLiteral("A0101"));
    ASSERT_EQ(m->Data.size(), 1);
    EXPECT_EQ(m->Data.at(0)->flag, QStringLiteral("1"));

    // An unknown module: -1 and no current module, the cache unchanged.
    EXPECT_EQ(f.dc->LoadReportModule(QStringLiteral("00000099")), -1);
    EXPECT_EQ(f.cache.CurrentModule, nullptr);
    EXPECT_EQ(f.cache.Modules.size(), 2);
    EXPECT_FALSE(f.dc->FillReportData());

    // Without the program's cache nothing loads.
    ReportPreview = nullptr;
    EXPECT_EQ(f.dc->LoadReportModule(QStringLiteral("00000001")), -1);
    EXPECT_FALSE(f.dc->FillReportData());
    ReportPreview = &f.cache;
}

// New IDs are the largest numeric ID plus one, padded to eight digits. Text that is not a number,
// such as 'abc' or '', is skipped. Past 99999999 the ID just grows a digit, e.g. 99999999 gives
// 100000000.
TEST(ReportModules, NextModuleID)
{
    struct Case
    {
        QStringList stored;
        const char *next;
    };
    const Case cases[] = {
        {{}, "00000001"},
        {texts({"00000041", "00000007"}), "00000042"},
        {texts({"00000009"}), "00000010"},
        {texts({"99999999"}), "100000000"},
        // A text maximum would say 99999999 and hand out 100000000 twice.
        {texts({"99999999", "100000000"}), "100000001"},
        {texts({"abc", "00000003", ""}), "00000004"},
        {texts({"abc"}), "00000001"},
    };
    for (const Case &c : cases) {
        // A fresh fixture per case, so each case sees only its own stored IDs.
        ReportFixture f;
        for (const QString &id : c.stored)
            f.db.exec(QStringLiteral("insert into xsmodulerpt (moduleID, moduleName) values ('%1','x')").arg(id));
        addModule(f, "新模块", "0", "0", "1", "");
        EXPECT_EQ(f.text(QStringLiteral("select moduleID from xsmodulerpt where moduleName='新模块'")), u8(c.next))
            << c.stored.join(u',').toStdString();
        // An empty sort text is stored as NULL, not as an empty string.
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulerpt where moduleName='新模块' and sort is null")),
                  1);
    }
}

// An edit needs a non-blank ID: a null or all-space ID sets the error text, writes nothing and
// leaves the cache as it was. A real edit rewrites every column but fieldText and renews cDate.
TEST(ReportModules, MappingEditNeedsAnIDAndNeverWritesFieldText)
{
    ReportFixture f;
    addModule(f, "模块", "0", "0", "1", "1");
    addItem(f, "00000001", "表一", "a01", "A0101", "姓名", "", "2", "2", "varchar", "1", "0", "3");
    const QString id = f.text(QStringLiteral("select ID from xsmodulemapping"));
    // Set by hand so the edit's effect on fieldText and cDate can be seen: fieldText must survive
    // and cDate must move.
    f.db.exec(QStringLiteral("update xsmodulemapping set fieldText='只读', cDate='2000-01-01'"));
    f.dc->LoadReportModule(QStringLiteral("00000001"));

    QString error;
    for (const QString &empty : {QString(), QStringLiteral("  ")}) {
        f.dc->SaveMapping(empty, QStringLiteral("9"), QStringLiteral("00000001"), u8("表二"), QStringLiteral("c01"),
                          QStringLiteral("c0101"), u8("学历"), QStringLiteral("XL"), QStringLiteral("7"),
                          QStringLiteral("8"), QStringLiteral("varchar"), QStringLiteral("2"), QStringLiteral("1"),
                          true, error);
        EXPECT_EQ(error, u8("ID 不能为空"));
    }
    EXPECT_EQ(f.text(QStringLiteral("select concat(pageName,fieldID,cDate) from xsmodulemapping")),
              u8("表一A01012000-01-01 00:00:00"));
    EXPECT_EQ(f.cache.Modules.size(), 1); // nothing written, nothing cleared

    f.dc->SaveMapping(id, QStringLiteral("9"), QStringLiteral("00000001"), u8("表二"), QStringLiteral("c01"),
                      QStringLiteral("c0101"), u8("学历"), QStringLiteral("XL"), QStringLiteral("7"), QStringLiteral("8"),
                      QStringLiteral("varchar"), QStringLiteral("2"), QStringLiteral("1"), true, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(f.text(QStringLiteral("select concat_ws('|',fieldKey,moduleID,pageName,tableID,fieldID,fieldName,dicID,"
                                    "mrow,mcol,type,flag,RecordType,fieldText) from xsmodulemapping")),
              u8("9|00000001|表二|c01|c0101|学历|XL|7|8|varchar|2|1|只读"));
    // A string compare: any cDate written after the hand-set 2000-01-01 sorts above 2001.
    EXPECT_GT(f.text(QStringLiteral("select cDate from xsmodulemapping")), QStringLiteral("2001"));
}

// DeleteModule removes the module row and its items but not its groups. A failure rolls back,
// records one message of kind 2 with the server's reason and closes the transaction. Deleting an
// ID with no row returns false and sets gone.
TEST(ReportModules, DeletesRunInOneTransactionAndKeepGroups)
{
    ReportFixture f;
    saveThreeSetModule(f);
    addModule(f, "第二个", "0", "0", "1", "4");
    addItem(f, "00000002", "表一", "a01", "A0101", "姓名", "", "2", "2", "varchar", "1", "0");

    EXPECT_TRUE(f.dc->DeleteModule(QStringLiteral("00000001")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulerpt where moduleID='00000001'")), 0);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulemapping where moduleID='00000001'")), 0);
    // Both groups of 00000001 are still there after the delete.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulegroup where moduleID='00000001'")), 2);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulemapping")), 1);
    EXPECT_TRUE(f.rec.messages.isEmpty());

    // The module's row cannot go: its items stay as well.
    f.db.exec(QStringLiteral("rename table xsmodulerpt to xsmodulerpt_gone"));
    EXPECT_FALSE(f.dc->DeleteModule(QStringLiteral("00000002")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulemapping")), 1);
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_TRUE(f.rec.messages.at(0).text.startsWith(u8("删除错误:")));
    // Longer than the bare prefix, so the server's text follows it.
    EXPECT_GT(f.rec.messages.at(0).text.size(), u8("删除错误:").size());
    EXPECT_EQ(f.rec.messages.at(0).kind, 2);
    EXPECT_FALSE(f.dc->TransactionOpen());
    f.db.exec(QStringLiteral("rename table xsmodulerpt_gone to xsmodulerpt"));

    const QString id = f.text(QStringLiteral("select ID from xsmodulemapping"));
    f.db.exec(QStringLiteral("rename table xsmodulemapping to xsmodulemapping_gone"));
    // A failing item delete records a second message.
    EXPECT_FALSE(f.dc->DeleteMapping(id));
    EXPECT_EQ(f.rec.messages.size(), 2);
    f.db.exec(QStringLiteral("rename table xsmodulemapping_gone to xsmodulemapping"));
    EXPECT_TRUE(f.dc->DeleteMapping(id));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulemapping")), 0);
    // Nothing there: deleted already, and said so.
    bool gone = false;
    // Absent rows give false with gone set and their own message, so a caller can tell an already
    // deleted row from a failure.
    EXPECT_FALSE(f.dc->DeleteMapping(QStringLiteral("4711"), &gone));
    EXPECT_TRUE(gone);
    EXPECT_EQ(f.rec.lastText(), u8("该显示项已被其他操作员删除!"));
    gone = false;
    EXPECT_FALSE(f.dc->DeleteModule(QStringLiteral("00000099"), &gone));
    EXPECT_TRUE(gone);
    EXPECT_EQ(f.rec.lastText(), u8("该报表模块已被其他操作员删除!"));
}

// With the caller's transaction open, DeleteModule neither commits nor closes it. The caller's
// rollback brings back all six items and the module.
TEST(ReportModules, DeleteJoinsTheCallersTransaction)
{
    ReportFixture f;
    saveThreeSetModule(f);
    ASSERT_TRUE(f.dc->FConnection.transaction());
    EXPECT_TRUE(f.dc->DeleteModule(QStringLiteral("00000001")));
    EXPECT_TRUE(f.dc->TransactionOpen());
    ASSERT_TRUE(f.dc->FConnection.rollback());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulemapping")), 6);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulerpt")), 1);
}

// Save errors are thrown as EDatabaseError rather than put in error or shown as messages. Here the
// item save fails because its table is dropped, and the module save fails on a sort that is not a
// number.
TEST(ReportModules, SavesLetDatabaseErrorsThrough)
{
    ReportFixture f;
    f.db.exec(QStringLiteral("drop table xsmodulemapping"));
    QString error;
    EXPECT_THROW(f.dc->SaveMapping(QString(), QStringLiteral("0"), QStringLiteral("00000001"), u8("表一"),
                                   QStringLiteral("a01"), QStringLiteral("A0101"), u8("姓名"), QString(),
                                   QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("varchar"),
                                   QStringLiteral("1"), QStringLiteral("0"), false, error),
                 EDatabaseError);
    EXPECT_THROW(f.dc->SaveModule(QString(), u8("x"), QString(), QStringLiteral("0"), QStringLiteral("0"),
                                  QStringLiteral("1"), QStringLiteral("not a number"), QString(), false, error),
                 EDatabaseError);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulerpt")), 0);
    EXPECT_TRUE(f.rec.messages.isEmpty());
}

// ---- filling data sets ---------------------------------------------------------------

// Two persons of unit U1, one with a photo of bytes a text reading would
// break (NUL, 0xFF, a lone UTF-8 lead byte).
void seedPersons(const ReportFixture &f)
{
    // P1's name is padded and its remark spans two lines with a trailing space, to show trimming.
    // P2 has the 1899-12-30 date and a NULL remark.
    f.db.exec(QStringLiteral("insert into a01 (ID, parentID, personID, A0101, A0103, A0110, sort) values "
                             "('r1','U1','P1','  张三 ','1980-05-01 00:00:00','多行\\n备注 ',1),"
                             "('r2','U1','P2','李四','1899-12-30 00:00:00',NULL,2)"));
    // A hex literal, so the bytes go in raw; P2 gets no photo row.
    f.db.exec(QStringLiteral("insert into xspictures (ID, parentID, personID, pictureContext) values "
                             "('x1','U1','P1',X'00FF10C3AB7F')"));
}

// FillReportData runs each data set's Sql as the preview wrote it. Blob columns come back as
// uppercase hex, text columns trimmed, and the datetimes here as their date part. A set with blank
// Sql or no matching row ends up with no rows.
TEST(ReportData, PhotoColumnAsHexTextColumnAsTrimmedText)
{
    ReportFixture f;
    seedPersons(f);
    addModule(f, "照片", "0", "0", "1", "1");
    addItem(f, "00000001", "表一", "a01", "A0101", "姓名", "", "1", "1", "varchar", "1", "1");
    addItem(f, "00000001", "表一", "xspictures", "pictureContext", "照片", "", "1", "2", "blob", "1", "1");
    addItem(f, "00000001", "表一", "a01", "A0110", "备注", "", "1", "3", "mediumtext", "2", "0");
    addItem(f, "00000001", "表一", "a01", "A0109", "电话", "", "1", "4", "varchar", "3", "0");
    ASSERT_EQ(f.dc->LoadReportModule(QStringLiteral("00000001")), 0);
    TQvReportModule *m = f.cache.CurrentModule;
    // Items with numbers 1, 1, 2 and 3 give three data sets.
    ASSERT_EQ(m->Data.size(), 3);
    // The person-page configuration is not loaded: the photo is hex all the same.
    m->Data.at(0)->Sql = QStringLiteral(
        "  select a01.A0101, xspictures.pictureContext, a01.A0103 from a01 left join xspictures on "
        "a01.parentID = xspictures.parentID and a01.PersonID = xspictures.PersonID where a01.parentID = 'U1' "
        "order by a01.sort  ");
    m->Data.at(0)->Columns = texts({"A0101", "pictureContext", "A0103"});
    // A statement that matches nothing must still replace the stale row with an empty list.
    m->Data.at(1)->Sql = QStringLiteral("select A0110 from a01 where parentID = 'none'");
    m->Data.at(1)->Rows = {texts({"stale"})};
    // Blank Sql clears the stale rows too.
    m->Data.at(2)->Sql = QStringLiteral("   ");
    m->Data.at(2)->Rows = {texts({"stale"})};

    ASSERT_TRUE(f.dc->FillReportData());
    const TArrayWide2 &rows = m->Data.at(0)->Rows;
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), texts({"张三", "00FF10C3AB7F", "1980-05-01"}));
    // P2 has no photo, so the left join gives NULL, shown as an empty string.
    EXPECT_EQ(rows.at(1), texts({"李四", "", "1899-12-30"}));
    EXPECT_TRUE(m->Data.at(1)->Rows.isEmpty());
    EXPECT_TRUE(m->Data.at(2)->Rows.isEmpty());
    // Columns and Sql belong to the preview.
    EXPECT_EQ(m->Data.at(0)->Columns, texts({"A0101", "pictureContext", "A0103"}));
    EXPECT_TRUE(m->Data.at(0)->Sql.startsWith(u' '));

    // A text column is text even when long or multi-line; a second fill
    // holds the second fill's rows.
    m->Data.at(0)->Sql = QStringLiteral("select A0110, ID from a01 where personID = 'P1'");
    // The second fill replaces the earlier rows rather than adding to them.
    ASSERT_TRUE(f.dc->FillReportData());
    ASSERT_EQ(m->Data.at(0)->Rows.size(), 1);
    EXPECT_EQ(m->Data.at(0)->Rows.at(0), texts({"多行\n备注", "r1"}));

    // A failing statement reaches the caller; the data centre stays usable.
    m->Data.at(0)->Sql = QStringLiteral("select nothing from nowhere");
    // The exception reaches the caller, and the next fill on the same data center succeeds.
    EXPECT_THROW(f.dc->FillReportData(), EDatabaseError);
    m->Data.at(0)->Sql = QStringLiteral("select count(*) from a01");
    ASSERT_TRUE(f.dc->FillReportData());
    EXPECT_EQ(m->Data.at(0)->Rows.at(0), texts({"2"}));
}

// ---- designer tree -------------------------------------------------------------------

TEST(ReportDesigner, ModuleNodesWithItemsInTwoStatementsTemplatesOnDemand)
{
    ReportFixture f;
    // Module IDs follow save order: 乙 00000001, 甲 00000002, 丙 00000003. Ordered by sort, 甲 (sort
    // 1) comes first.
    addModule(f, "乙", "1", "0", "1", "2", QStringLiteral("QVWB1:second"));
    addModule(f, "甲", "0", "1", "0", "1", QStringLiteral("QVWB1:first"));
    addModule(f, "丙", "2", "0", "1", "3");
    addItem(f, "00000002", "表二", "a01", "A0102", "性别", "XB", "2", "3", "varchar", "1", "1", "");
    addItem(f, "00000002", "表一", "a01", "A0101", "姓名", "", "2", "2", "varchar", "1", "1", "4");
    addItem(f, "00000002", "表一", "a01", "A0103", "出生", "", "3", "2", "datetime", "1", "0");
    // The only item of 00000001 (乙); 丙 keeps none.
    addItem(f, "00000001", "表一", "a01", "A0101", "姓名", "", "1", "1", "varchar", "2", "0");
    // An item of no module (left by an older program): never shown.
    f.db.exec(QString::fromUtf8("insert into xsmodulemapping (moduleID, pageName, tableID, fieldID, fieldName, mrow, "
                                "mcol, type, flag, RecordType) values "
                                "('00000009','表一','a01','A0101','孤儿','1','1','varchar','1','0')"));

    TreeListModel tree;
    TreeListNode *root = tree.addNode(nullptr, {u8("报表维护")});
    SysVar.SqlRecorder.clear();
    ASSERT_TRUE(f.dc->FillModuleNodes(&tree, root));
    EXPECT_EQ(SysVar.SqlRecorder.size(), 2);
    for (const QString &sql : SysVar.SqlRecorder)
        EXPECT_FALSE(sql.contains(QStringLiteral("context")));

    ASSERT_EQ(root->childCount(), 3);
    TreeListNode *a = root->child(0);
    // Columns: name, ID, template (still empty), description, type, flag, useable, sort.
    EXPECT_EQ(nodeTexts(a), texts({"甲", "00000002", "", "说明", "0", "1", "0", "1"}));
    EXPECT_EQ(a->imageIndex, 28);
    EXPECT_EQ(a->selectedIndex, 28);
    EXPECT_EQ(root->child(1)->text(0), u8("乙"));
    EXPECT_EQ(root->child(2)->text(0), u8("丙"));

    // Items by data-set number, record type, sheet and ID.
    ASSERT_EQ(a->childCount(), 3);
    // All three items have number 1. A0103 has record type 0 and comes first; of the two with type
    // 1, 表一's A0101 precedes 表二's A0102.
    EXPECT_EQ(a->child(0)->text(5), QStringLiteral("A0103"));
    EXPECT_EQ(a->child(1)->text(5), QStringLiteral("A0101"));
    EXPECT_EQ(a->child(2)->text(5), QStringLiteral("A0102"));
    const QString id = f.text(QStringLiteral("select ID from xsmodulemapping where fieldName='姓名' and moduleID='00000002'"));
    EXPECT_EQ(nodeTexts(a->child(1)),
              QStringList({u8("姓名"), id, QStringLiteral("00000002"), u8("表一"), QStringLiteral("a01"),
                           QStringLiteral("A0101"), QString(), QStringLiteral("2"), QStringLiteral("2"),
                           QStringLiteral("varchar"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("4")}));
    EXPECT_EQ(a->child(1)->imageIndex, 24);
    // An item saved with an empty fieldKey shows an empty last column.
    EXPECT_EQ(a->child(2)->text(12), QString());
    EXPECT_EQ(root->child(1)->childCount(), 1);
    EXPECT_EQ(root->child(2)->childCount(), 0);

    // The template is read when a node needs it, once.
    SysVar.SqlRecorder.clear();
    // First call reads and stores the template in the node; the second call for the same node runs
    // no statement.
    EXPECT_EQ(f.dc->LoadModuleNodeContext(&tree, a), QStringLiteral("QVWB1:first"));
    EXPECT_EQ(a->text(2), QStringLiteral("QVWB1:first"));
    EXPECT_EQ(SysVar.SqlRecorder.size(), 1);
    EXPECT_EQ(f.dc->LoadModuleNodeContext(&tree, a), QStringLiteral("QVWB1:first"));
    // An empty template also counts as read. The two calls for 丙 add one statement between them,
    // for a total of two.
    EXPECT_EQ(f.dc->LoadModuleNodeContext(&tree, root->child(2)), QString());
    EXPECT_EQ(f.dc->LoadModuleNodeContext(&tree, root->child(2)), QString());
    EXPECT_EQ(SysVar.SqlRecorder.size(), 2);
    // GetModuleContext reads by module ID without a tree; 00000001 is 乙.
    EXPECT_EQ(f.dc->GetModuleContext(QStringLiteral("00000001")), QStringLiteral("QVWB1:second"));

    // One module's items on their own.
    TreeListModel items;
    // A null parent puts the items at the top level, with the same texts as under the module node.
    // A module with no items gives false.
    EXPECT_TRUE(f.dc->FillMappingNodes(&items, nullptr, QStringLiteral("00000002")));
    ASSERT_EQ(items.topLevelCount(), 3);
    EXPECT_EQ(nodeTexts(items.topLevelNode(1)), nodeTexts(a->child(1)));
    EXPECT_FALSE(f.dc->FillMappingNodes(&items, nullptr, QStringLiteral("00000003")));
}

TEST(ReportDesigner, NoModuleNoNode)
{
    ReportFixture f;
    TreeListModel tree;
    // With no module rows the call returns false and adds nothing, even with no parent node.
    EXPECT_FALSE(f.dc->FillModuleNodes(&tree, nullptr));
    EXPECT_EQ(tree.topLevelCount(), 0);
}

// ---- combos and names ----------------------------------------------------------------

TIdName idName(const QStandardItemModel &m, int row)
{
    // The combos keep each row's record as a TIdName under Qt::UserRole.
    return m.item(row)->data(Qt::UserRole).value<TIdName>();
}

TEST(ReportCombos, TablesFieldsAndModulesWithTheirRecords)
{
    ReportFixture f;
    // Tables are listed by tableType with padded names trimmed. zz9, whose type is 7, must not
    // appear.
    f.db.exec(QStringLiteral("insert into xstable (tableID, tableName, tableType, useable) values "
                             "('c01',' 学历表 ','2','1'), ('a01','基本信息','1','1'), ('org_unit','单位','3','1'), "
                             "('xspictures','照片','4','1'), ('zz9','其它','7','1')"));
    // Only useable fields with a flag other than '1' are listed: A0105 is not useable and ID has
    // flag '1'. NULL, '' and '0' flags all pass.
    f.db.exec(QStringLiteral("insert into xstableitem (tableID, fieldID, name, type, dicID, useable, saveRequired, flag) "
                             "values ('a01','A0103','出生','datetime','','1','0',NULL),"
                             "('a01','A0102','性别','varchar','XB','1','1',''),"
                             "('a01','A0104','民族','varchar','MZ','1','0','0'),"
                             "('a01','A0101','姓名','varchar','','1','1',NULL),"
                             "('a01','A0105','停用','varchar','','0','1',NULL),"
                             "('a01','ID','自编码','varchar','','1','1','1')"));

    QStandardItemModel tables;
    tables.appendRow(new QStandardItem(QStringLiteral("old")));
    // The old row is removed first. With true a placeholder row with Id -1 leads, followed by the
    // four listed tables.
    ASSERT_TRUE(f.dc->FillTableCombo(&tables, true));
    ASSERT_EQ(tables.rowCount(), 5);
    EXPECT_EQ(tables.item(0)->text(), u8("(请选择表)"));
    EXPECT_EQ(idName(tables, 0).Id, QStringLiteral("-1"));
    EXPECT_EQ(tables.item(1)->text(), u8("基本信息"));
    EXPECT_EQ(tables.item(2)->text(), u8("学历表"));
    EXPECT_EQ(idName(tables, 2).Id, QStringLiteral("c01"));
    EXPECT_EQ(idName(tables, 2).Name, u8("学历表"));
    EXPECT_EQ(idName(tables, 4).Id, QStringLiteral("xspictures"));

    // What a combo box shows and hands back.
    QComboBox box;
    box.setModel(&tables);
    EXPECT_EQ(box.itemText(3), u8("单位"));
    EXPECT_EQ(box.itemData(3).value<TIdName>().Id, QStringLiteral("org_unit"));

    QStandardItemModel fields;
    ASSERT_TRUE(f.dc->FillFieldCombo(&fields, QStringLiteral("a01"), true));
    ASSERT_EQ(fields.rowCount(), 5);
    EXPECT_EQ(fields.item(0)->text(), u8("(请选择字段)"));
    // The field placeholder uses Id -2 and Extra1 -1, so it can't be taken for a real field.
    EXPECT_EQ(idName(fields, 0).Id, QStringLiteral("-2"));
    EXPECT_EQ(idName(fields, 0).Extra1, QStringLiteral("-1"));
    QStringList order;
    for (int r = 1; r < fields.rowCount(); ++r)
        order << idName(fields, r).Id;
    EXPECT_EQ(order, texts({"A0101", "A0102", "A0103", "A0104"})); // required first, then by ID
    // Extra1 to Extra3 carry the table, the type and the dictionary of the field.
    const TIdName sex = idName(fields, 2);
    EXPECT_EQ(sex.Name, u8("性别"));
    EXPECT_EQ(sex.Extra1, QStringLiteral("a01"));
    EXPECT_EQ(sex.Extra2, QStringLiteral("varchar"));
    EXPECT_EQ(sex.Extra3, QStringLiteral("XB"));

    // A table with no listed field gives false whether or not a placeholder is asked for. With
    // one, the model holds only that row.
    EXPECT_FALSE(f.dc->FillFieldCombo(&fields, QStringLiteral("c01"), false));
    EXPECT_EQ(fields.rowCount(), 0);
    EXPECT_FALSE(f.dc->FillFieldCombo(&fields, QStringLiteral("c01"), true));
    EXPECT_EQ(fields.rowCount(), 1);

    // Only the type 7 table is left, which the combo never lists, so the fill is empty and false.
    f.db.exec(QStringLiteral("delete from xstable where tableType <> '7'"));
    EXPECT_FALSE(f.dc->FillTableCombo(&tables, false));
    EXPECT_EQ(tables.rowCount(), 0);

    QStandardItemModel modules;
    modules.appendRow(new QStandardItem(QStringLiteral("old")));
    // 0 with no usable module; the stale row is still cleared.
    EXPECT_EQ(f.dc->FillModuleCombo(&modules), 0);
    EXPECT_EQ(modules.rowCount(), 0);
    addModule(f, "乙", "2", "0", "1", "5");
    addModule(f, "停用", "0", "0", "0", "1");
    addModule(f, "甲", "1", "0", "1", "2");
    // Only useable modules, ordered by sort; Extra1 holds the module type. 甲 got 00000003 as the
    // third module saved.
    EXPECT_EQ(f.dc->FillModuleCombo(&modules), 1);
    ASSERT_EQ(modules.rowCount(), 2);
    EXPECT_EQ(modules.item(0)->text(), u8("甲"));
    EXPECT_EQ(idName(modules, 0).Id, QStringLiteral("00000003"));
    EXPECT_EQ(idName(modules, 0).Extra1, QStringLiteral("1"));
    EXPECT_EQ(idName(modules, 1).Name, u8("乙"));
    EXPECT_EQ(idName(modules, 1).Extra1, QStringLiteral("2"));
}

TEST(ReportCombos, TableAndFieldNames)
{
    // Name lookups use the seeded data dictionary. An unknown table or field empties the output
    // rather than leaving the earlier value.
    ReportFixture f(qvtest::TestDb::SchemaAndSeed);
    QString name = QStringLiteral("stale");
    f.dc->GetTableName(QStringLiteral("a01"), name);
    EXPECT_EQ(name, u8("基本信息表"));
    f.dc->GetTableName(QStringLiteral("c77"), name);
    EXPECT_TRUE(name.isEmpty());
    f.dc->GetFieldName(QStringLiteral("a01"), QStringLiteral("A0105"), name);
    EXPECT_EQ(name, u8("公民身份号码"));
    f.dc->GetFieldName(QStringLiteral("org_unit"), QStringLiteral("A0105"), name);
    EXPECT_TRUE(name.isEmpty());
}

} // namespace
