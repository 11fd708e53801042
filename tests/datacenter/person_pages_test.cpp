/*
 * Exercises the data center's LoadPersonPages against a seeded metadata database. seedPages writes
 * page, column description and page item rows, and the tests check which rows become pages,
 * fields, tables and the list page, in what order, and which values get trimmed or defaulted. The
 * tests also show that a filled manager is not read again until ClearPages, and how
 * FindPersonField and GetPersonFieldDispType search the loaded pages through the SysVar globals.
 * Further cases cover what is reported when pages or the list page are missing, that a database
 * error mid-load throws and leaves the manager empty, and that items with unusable names are
 * skipped with one warning.
 */
#include "EDatabaseError.h"
#include "MetadataTestSupport.h"
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"

namespace {

using metatest::MetaFixture;
using metatest::texts;

// Pages "基本" (sort 1), "学历" (sort 2), "其它" (sort 3) and two list pages.
// A0101 is on page 0 and page 2; the 学历 page draws on c01, a01, c01.
void seedPages(const MetaFixture &f)
{
    // Only flag1 '3' rows become person pages, ordered by sort rather than by ID or insert order:
    // IDs 5, 7 and 9 give Pages 0, 1 and 2. flag1 '2' rows are list pages, and the one with the
    // lower sort (ID 4) wins. The flag1 '1' row is neither. ' 学历\t' checks that page names are
    // trimmed.
    f.db.exec(QStringLiteral(
        "insert into xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) values "
        "(7, '0000000003', ' 学历\t', '2', '2', 2, '3'),"
        "(5, '0000000001', '基本', '1', '2', 1, '3'),"
        "(9, '0000000005', '其它', '2', '2', 3, '3'),"
        "(4, '0000000002', '人员列表', '2', '1', 1, '2'),"
        "(6, '0000000004', '第二列表', '2', '1', 2, '2'),"
        "(8, '0000000011', '单位', '1', '1', 11, '1')"));
    f.db.exec(QStringLiteral(
        "insert into xstableitem (tableID, fieldID, name, type, dicID, formula, saveRequired, checkType, OtherType, "
        "defaultValue) values "
        "('a01','A0101','姓名','VarChar','',' ','1','','0',''),"
        "('a01','A0102','性别','varchar',' XB ','','','13','0','1'),"
        "('c01','c0101','学历','varchar','XL','','0','','0',''),"
        "('c01','c0102','学位','Decimal','','','','','0',''),"
        "('xspictures','pictureContext','照片','blob','','','0','','1','')"));
    // Item 16 names c0199, which has no xstableitem row, so it is dropped. Items 13 to 15 are
    // written out of sort order to show that fields follow sort (14, 13, 15), which also makes a01
    // that page's first table.
    f.db.exec(QStringLiteral(
        "insert into xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, Calculate, FVisible, "
        "DependField, DependValue, sort) values "
        "(11, '0000000001', 'a01', 'A0101', '姓名', '2', '1', '', '1', '', '', 0),"
        "(12, '0000000001', 'xspictures', 'pictureContext', '照片', '4', '0', '', '1', '', '', 1),"
        "(13, '0000000003', 'c01', 'c0102', '学位', '1', '1', ' [c0101]+1 ', '1', 'c0101', '1,2', 1),"
        "(14, '0000000003', 'a01', 'A0102', '性别', '1', '1', '', '0', '', '', 0),"
        "(15, '0000000003', 'c01', 'c0101', '学历', '1', '1', '', '1', '', '', 2),"
        "(16, '0000000003', 'c01', 'c0199', '无定义', '1', '1', '', '1', '', '', 3),"
        "(17, '0000000005', 'a01', 'A0101', '姓名', '1', '1', '', '1', '', '', 0),"
        "(18, '0000000002', 'a01', 'A0101', '姓名', '2', '1', '', '1', '', '', 0),"
        "(19, '0000000002', 'a01', 'A0102', '性别', '2', '1', '', '1', '', '', 1),"
        "(20, '0000000004', 'c01', 'c0101', '学历', '2', '0', '', '1', '', '', 0),"
        "(21, '0000000011', 'a01', 'A0102', '单位项', '3', '0', '', '1', '', '', 0)"));
}

// Collects IDs in list order, so a whole page's ordering can be compared in one assertion.
QStringList tableIDs(const TQvPersonPage *p)
{
    QStringList out;
    for (const TQvPersonTable *t : p->Tables)
        out << t->tableID;
    return out;
}

QStringList fieldIDs(const TQvPersonPage *p)
{
    QStringList out;
    for (const TQvPersonField *f : p->Fields)
        out << f->fieldID;
    return out;
}

TEST(PersonPages, LoadBuildsPagesTablesAndFields)
{
    MetaFixture f;
    seedPages(f);
    TPersionInfoManager m;
    SysVar.SqlRecorder.clear();
    // The return value counts person pages, not fields or tables.
    ASSERT_EQ(f.dc->LoadPersonPages(m), 3);
    // Pages, list page and all items: three statements however many pages.
    EXPECT_EQ(SysVar.SqlRecorder.size(), 3);
    EXPECT_TRUE(f.rec.messages.isEmpty());

    ASSERT_EQ(m.Pages.size(), 3);
    const TQvPersonPage *p0 = m.Pages[0];
    const TQvPersonPage *p1 = m.Pages[1];
    EXPECT_EQ(p0->pageCode, QStringLiteral("0000000001"));
    EXPECT_EQ(p1->pageName, QStringLiteral("学历"));
    EXPECT_EQ(p1->ID, QStringLiteral("7"));
    EXPECT_EQ(p1->type, QStringLiteral("2"));
    EXPECT_EQ(p0->pageLevel, QStringLiteral("2"));
    EXPECT_EQ(m.Pages[2]->pageCode, QStringLiteral("0000000005"));

    // Item order; tables in the order of first use; an item without its
    // column description is not loaded.
    EXPECT_EQ(fieldIDs(p1), texts({"A0102", "c0102", "c0101"}));
    EXPECT_EQ(tableIDs(p1), texts({"a01", "c01"}));
    EXPECT_EQ(tableIDs(p0), texts({"a01", "xspictures"}));
    // Loading creates only empty table shells; no columns or rows are read at this point.
    for (const TQvPersonTable *t : p1->Tables)
        EXPECT_TRUE(t->Columns.isEmpty() && t->Rows.isEmpty());

    // Fields[1] is item 13. Its ID comes from the item row, DispType keeps the column row's own
    // spelling "Decimal", and Calculate is trimmed.
    const TQvPersonField *degree = p1->Fields[1];
    EXPECT_EQ(degree->ID, QStringLiteral("13"));
    EXPECT_EQ(degree->tableID, QStringLiteral("c01"));
    EXPECT_EQ(degree->textName, QStringLiteral("学位"));
    EXPECT_EQ(degree->type, QStringLiteral("1"));
    EXPECT_EQ(degree->saveflag, QStringLiteral("1"));
    EXPECT_EQ(degree->DispType, QStringLiteral("Decimal"));
    EXPECT_EQ(degree->saveRequired, QStringLiteral("0"));  // empty column
    EXPECT_EQ(degree->Calculate, QStringLiteral("[c0101]+1"));
    EXPECT_EQ(degree->FVisible, QStringLiteral("1"));
    EXPECT_EQ(degree->DependField, QStringLiteral("c0101"));
    EXPECT_EQ(degree->DependValue, QStringLiteral("1,2"));
    const TQvPersonField *sex = p1->Fields[0];
    // The column row's dicID ' XB ' comes back trimmed as "XB".
    EXPECT_EQ(sex->dicID, QStringLiteral("XB"));
    EXPECT_EQ(sex->checkType, QStringLiteral("13"));
    EXPECT_EQ(sex->defaultValue, QStringLiteral("1"));
    EXPECT_EQ(sex->FVisible, QStringLiteral("0"));
    const TQvPersonField *photo = p0->Fields[1];
    EXPECT_EQ(photo->type, QStringLiteral("4"));
    EXPECT_EQ(photo->OtherType, QStringLiteral("1"));
    // A formula of a single space trims to an empty string.
    EXPECT_EQ(p0->Fields[0]->formula, QString());
    EXPECT_EQ(p0->Fields[0]->saveRequired, QStringLiteral("1"));

    // The first list page by sort.
    ASSERT_NE(m.ListPage, nullptr);
    EXPECT_EQ(m.ListPage->pageCode, QStringLiteral("0000000002"));
    EXPECT_EQ(fieldIDs(m.ListPage), texts({"A0101", "A0102"}));

    // A second load runs nothing.
    SysVar.SqlRecorder.clear();
    // A manager that already holds pages makes the load return the page count without touching the
    // database.
    EXPECT_EQ(f.dc->LoadPersonPages(m), 3);
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());

    // After a clear the tables are read again.
    f.db.exec(QStringLiteral("update xspagenation set pageName='学历二' where ID=7"));
    // ClearPages is what lets the next load see the renamed page.
    m.ClearPages();
    EXPECT_EQ(f.dc->LoadPersonPages(m), 3);
    EXPECT_EQ(m.Pages[1]->pageName, QStringLiteral("学历二"));
    EXPECT_FALSE(SysVar.SqlRecorder.isEmpty());
}

TEST(PersonPages, FindFieldOverPages)
{
    MetaFixture f;
    seedPages(f);
    TPersionInfoManager m;
    // The calls below reach the manager and the data center through SysVar, so both globals are
    // pointed at this test's objects and put back at the end.
    TPersionInfoManager *saved = SysVar.PersionInfoManager;
    TBaseDataCenter *savedDc = SysVar.DataCenter;
    SysVar.PersionInfoManager = &m;
    SysVar.DataCenter = f.dc.get();
    ASSERT_EQ(m.LoadPages(), 3);

    // A0101 is on pages 0 and 2.
    EXPECT_EQ(f.dc->FindPersonField(QStringLiteral("A0101"), 0), m.Pages[2]->Fields[0]);
    // With index 0 the match is on Pages[2], the last page holding A0101. Index 1 is the 学历 page,
    // which has no A0101.
    EXPECT_EQ(f.dc->FindPersonField(QStringLiteral("A0101"), 1), nullptr);
    EXPECT_EQ(f.dc->FindPersonField(QStringLiteral("A0101"), 2), m.Pages[2]->Fields[0]);
    EXPECT_EQ(f.dc->FindPersonField(QStringLiteral("c0102"), 1), m.Pages[1]->Fields[1]);
    QString disp;
    f.dc->GetPersonFieldDispType(QStringLiteral("A0101"), 0, disp);
    // The display type comes back lowercased, even though the column row says "VarChar".
    EXPECT_EQ(disp, QStringLiteral("varchar"));
    f.dc->GetPersonFieldDispType(QStringLiteral("c0102"), 1, disp);
    EXPECT_EQ(disp, QStringLiteral("decimal"));
    f.dc->GetPersonFieldDispType(QStringLiteral("c0102"), 2, disp);
    // c0102 is not on Pages[2], so disp is emptied rather than left at "decimal" from the previous
    // call.
    EXPECT_TRUE(disp.isEmpty());

    SysVar.PersionInfoManager = saved;
    SysVar.DataCenter = savedDc;
}

TEST(PersonPages, EmptyConfigurations)
{
    MetaFixture f;
    TPersionInfoManager m;
    // No person page: the list page is not looked at.
    f.db.exec(QStringLiteral("insert into xspagenation (pageCode, pageName, type, pageLevel, sort, flag1) values "
                             "('0000000002','人员列表','2','1',1,'2')"));
    SysVar.SqlRecorder.clear();
    // One statement, a return of 0 and a single kind-2 message show that the load stops right
    // after reading the pages.
    EXPECT_EQ(f.dc->LoadPersonPages(m), 0);
    EXPECT_EQ(SysVar.SqlRecorder.size(), 1);
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].text, QStringLiteral("人员Page配置表为空"));
    EXPECT_EQ(f.rec.messages[0].kind, 2);
    EXPECT_TRUE(m.IsEmpty());

    // Pages but no list page: the pages load, the list page stays none.
    f.rec.clear();
    // This turns the only row into a person page, so it becomes page 0. With no item rows, it
    // loads with no fields or tables.
    f.db.exec(QStringLiteral("update xspagenation set flag1='3'"));
    EXPECT_EQ(f.dc->LoadPersonPages(m), 1);
    EXPECT_EQ(m.ListPage, nullptr);
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].text, QStringLiteral("人员列表配置表为空"));
    EXPECT_EQ(f.rec.messages[0].kind, 2);
    EXPECT_TRUE(m.Pages[0]->Fields.isEmpty());
    EXPECT_TRUE(m.Pages[0]->Tables.isEmpty());
}

TEST(PersonPages, DatabaseErrorHalfwayLeavesTheManagerEmpty)
{
    MetaFixture f;
    seedPages(f);
    TPersionInfoManager m;
    // The pages read, the items cannot be.
    f.db.exec(QStringLiteral("rename table xstableitem to xstableitem_gone"));
    // The error propagates as EDatabaseError, and the pages already read are discarded rather than
    // kept half filled. Nothing goes to the message recorder.
    EXPECT_THROW(f.dc->LoadPersonPages(m), EDatabaseError);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_TRUE(f.rec.messages.isEmpty());

    f.db.exec(QStringLiteral("rename table xstableitem_gone to xstableitem"));
    // Because the manager stayed empty, the same manager reads everything again once the table is
    // back.
    EXPECT_EQ(f.dc->LoadPersonPages(m), 3);
    EXPECT_EQ(m.Pages[1]->Fields.size(), 3);
    ASSERT_NE(m.ListPage, nullptr);
}

TEST(PersonPages, ItemsWithBadNamesAreRefused)
{
    MetaFixture f;
    seedPages(f);
    // A field ID containing a semicolon and a table ID containing a space are refused as names.
    // Both items are left out and reported together in one kind-1 message.
    f.db.exec(QStringLiteral("insert into xstableitem (tableID, fieldID, type) values "
                             "('a01','A0101;drop table a01','varchar'), ('c01 x','c0103','varchar')"));
    f.db.exec(QStringLiteral("insert into xslistnation (ID, pagecode, tableID, fieldID, textName, sort) values "
                             "(30, '0000000001', 'a01', 'A0101;drop table a01', '坏', 5),"
                             "(31, '0000000001', 'c01 x', 'c0103', '坏表', 6)"));
    TPersionInfoManager m;
    EXPECT_EQ(f.dc->LoadPersonPages(m), 3);
    EXPECT_EQ(fieldIDs(m.Pages[0]), texts({"A0101", "pictureContext"}));
    EXPECT_EQ(tableIDs(m.Pages[0]), texts({"a01", "xspictures"}));
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].kind, 1);
    EXPECT_TRUE(f.rec.messages[0].text.contains(QStringLiteral("A0101;drop table a01")));
    EXPECT_TRUE(f.rec.messages[0].text.contains(QStringLiteral("c01 x")));
}

} // namespace
