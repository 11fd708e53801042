/*
 * Tests the data centre's metadata fills, which load rows from xstable, xstableitem, xspagenation
 * and xslistnation into tree-list and combo models. It also tests the page-field save that
 * replaces one page's items within a single transaction. Each test gets a fresh MetaFixture with
 * its database, data centre and message recorder, and seedTables adds the tables and fields the
 * first two tests share. The checks cover row order, the texts of each column, removal of stale
 * rows, and statement counts.
 */
#include "MetadataTestSupport.h"
#include "TreeListModel.h"

#include <QSqlQuery>
#include <QStandardItemModel>

namespace {

using metatest::MetaFixture;
using metatest::nodeTexts;
using metatest::texts;
using metatest::vtexts;

// Two tables with fields in an order the lists must change: unusable first,
// a standard column, and a table of a type outside 1 to 4.
void seedTables(const MetaFixture &f)
{
    // a01's name has surrounding blanks, which the table node drops; c01 is unusable, and zz9 has
    // type 7.
    f.db.exec(QStringLiteral("insert into xstable (tableID, tableName, tableType, useable) values "
                             "('a01',' 基本信息 ','1','1'), ('c01','学历','2','0'), ('zz9','其它','7','1')"));
    // The only usable and required field is A0101, A0102 is usable but not required, and A0103 is
    // unusable and inserted first; the ID row has mostly NULL values.
    f.db.exec(QStringLiteral(
        "insert into xstableitem (tableID, fieldID, name, type, length, description, dicID, useable, saveRequired, sort, "
        "tableGroup, ExportDisp, cDate, defaultValue, checkType, formula, TransFieldKey, TransMuti, flag) values "
        "('a01','A0103','出生','datetime','','','','0','0',3,'0','1','2020-01-02 03:04:05','','','',0,0,NULL),"
        "('a01','A0101','姓名','varchar','50','名字','','1','1',1,'0','1',NULL,'','','',1,0,NULL),"
        "('a01','A0102','性别','varchar','20','','XB','1','0',2,'0','1',NULL,'1','13','1;a01;A0101',0,1,''),"
        "('a01','ID','自编码','varchar','36',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,0,0,'1'),"
        "('c01','c0101','学历','varchar','20','','XL','1','0',1,'1','1',NULL,'','','',0,0,NULL),"
        "('zz9','zz901','x','varchar','20','','','1','0',1,'0','1',NULL,'','','',0,0,NULL)"));
}

TEST(MetadataFills, TableAndFieldNodes)
{
    MetaFixture f;
    seedTables(f);
    TreeListModel tree;
    QStandardItemModel combo;
    // The combo starts with a stale row that the fill replaces.
    combo.appendRow(new QStandardItem(QStringLiteral("old")));
    // Table nodes are added under this top node, each with its fields below it.
    TreeListNode *top = tree.addNode(nullptr, {QStringLiteral("信息表")});
    SysVar.SqlRecorder.clear();
    ASSERT_TRUE(f.dc->FillTableNodes(&tree, top, &combo));
    // One statement for the tables and one for all their fields.
    EXPECT_EQ(SysVar.SqlRecorder.size(), 2);

    ASSERT_EQ(top->childCount(), 2);
    // The order of the two table nodes is not asserted, so each is picked by the table ID in
    // column 1.
    TreeListNode *a01 = top->child(0)->text(1) == QStringLiteral("a01") ? top->child(0) : top->child(1);
    TreeListNode *c01 = a01 == top->child(0) ? top->child(1) : top->child(0);
    // Only a01 and c01 appear: zz9 is left out. The name is trimmed, followed by ID, type and
    // usable flag.
    EXPECT_EQ(nodeTexts(a01), texts({"基本信息", "a01", "1", "1"}));
    EXPECT_EQ(a01->imageIndex, 25);

    // Usable before unusable, required before not, then by field ID; no standard column.
    ASSERT_EQ(a01->childCount(), 3);
    EXPECT_EQ(a01->child(0)->text(2), QStringLiteral("A0101"));
    EXPECT_EQ(a01->child(1)->text(2), QStringLiteral("A0102"));
    EXPECT_EQ(a01->child(2)->text(2), QStringLiteral("A0103"));
    // A0102's empty description is shown as its name in column 3; the other columns follow the
    // stored values, with the flag column empty.
    EXPECT_EQ(nodeTexts(a01->child(1)),
              texts({"性别", "a01", "A0102", "性别", "varchar", "20", "", "XB", "1", "0", "2", "0", "1", "", "1", "13",
                     "1;a01;A0101", "0", "1"}));
    // A0103's cDate is shown as yyyy-MM-dd hh:mm:ss; fields without one show an empty text.
    EXPECT_EQ(a01->child(2)->text(13), QStringLiteral("2020-01-02 03:04:05"));
    EXPECT_EQ(a01->child(0)->imageIndex, 24);
    EXPECT_EQ(c01->childCount(), 1);

    // One combo entry per table node: UserRole holds the node pointer and UserRole+1 the table ID.
    ASSERT_EQ(combo.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        const QStandardItem *item = combo.item(r);
        // The node pointer is stored as void*, so it is cast back to read the node's texts.
        auto *node = static_cast<TreeListNode *>(item->data(Qt::UserRole).value<void *>());
        EXPECT_EQ(node->text(0), item->text());
        EXPECT_EQ(node->text(1), item->data(Qt::UserRole + 1).toString());
    }
}

TEST(MetadataFills, FieldNodesByMode)
{
    MetaFixture f;
    seedTables(f);
    TreeListModel target;
    target.addNode(nullptr, {QStringLiteral("stale")});
    // Mode 1 with a target list clears the stale row and lists only a01's usable fields as
    // top-level rows.
    EXPECT_TRUE(f.dc->FillFieldNodes(nullptr, nullptr, QStringLiteral("a01"), &target, 1));
    ASSERT_EQ(target.topLevelCount(), 2);
    EXPECT_EQ(target.topLevelNode(0)->text(2), QStringLiteral("A0101"));
    EXPECT_EQ(target.topLevelNode(1)->text(2), QStringLiteral("A0102"));

    TreeListModel tree;
    TreeListNode *node = tree.addNode(nullptr, {QStringLiteral("a01")});
    // Mode 0 puts all three fields under the given node, unusable A0103 included.
    EXPECT_TRUE(f.dc->FillFieldNodes(&tree, node, QStringLiteral("a01"), nullptr, 0));
    ASSERT_EQ(node->childCount(), 3);
    EXPECT_EQ(node->child(2)->text(2), QStringLiteral("A0103"));
    // A table with no fields makes the fill return false.
    EXPECT_FALSE(f.dc->FillFieldNodes(&tree, node, QStringLiteral("c99"), nullptr, 0));
}

TEST(MetadataFills, PagesAndPageItems)
{
    MetaFixture f;
    // Three pages inserted out of code order; the fill lists them as codes 1, 2 and 3.
    f.db.exec(QStringLiteral("insert into xspagenation (pageCode, pageName, type, pageLevel, sort, flag1) values "
                             "('0000000003','学历','2','2',2,'3'), ('0000000001','基本','1','2',1,'3'), "
                             "('0000000002','列表','2','1',2,'2')"));
    f.db.exec(QStringLiteral("insert into xslistnation (pagecode, tableID, fieldID, textName, type, saveflag, Calculate, "
                             "FVisible, DependField, DependValue, sort) values "
                             "('0000000003','c01','c0102','学位','1','1','','0','c0101','1,2',1),"
                             "('0000000003','c01','c0101','学历','1','1','[c0103]+1','1','','',0)"));
    TreeListModel tree;
    EXPECT_TRUE(f.dc->FillPageNodes(&tree, nullptr));
    ASSERT_EQ(tree.topLevelCount(), 3);
    EXPECT_EQ(nodeTexts(tree.topLevelNode(0)), texts({"基本", "0000000001", "1", "2", "1", "3"}));
    EXPECT_EQ(tree.topLevelNode(1)->text(1), QStringLiteral("0000000002"));
    EXPECT_EQ(tree.topLevelNode(2)->text(1), QStringLiteral("0000000003"));
    EXPECT_EQ(tree.topLevelNode(2)->imageIndex, 28);

    TreeListModel items;
    items.addNode(nullptr, {QStringLiteral("stale")});
    // Page items replace the stale row and come ordered by sort, so c0101 (sort 0) comes first.
    f.dc->FillPageFields(&items, QStringLiteral("0000000003"));
    ASSERT_EQ(items.topLevelCount(), 2);
    // Calculate, DependField and DependValue each appear twice, and FVisible is shown both as 1 or
    // 0 and as 是 or 否.
    EXPECT_EQ(nodeTexts(items.topLevelNode(0)), texts({"学历", "0000000003", "c01", "c0101", "1", "1", "[c0103]+1", "[c0103]+1",
                                             "1", "是", "", "", "", ""}));
    EXPECT_EQ(nodeTexts(items.topLevelNode(1)), texts({"学位", "0000000003", "c01", "c0102", "1", "1", "", "", "0", "否",
                                             "c0101", "c0101", "1,2", "1,2"}));

    QString table;
    // The page's table comes from its items; page 1 has none, so the text is emptied.
    f.dc->GetPageTableID(QStringLiteral("0000000003"), table);
    EXPECT_EQ(table, QStringLiteral("c01"));
    f.dc->GetPageTableID(QStringLiteral("0000000001"), table);
    EXPECT_TRUE(table.isEmpty());
}

TEST(MetadataFills, SavePageFieldsReplacesAndRenumbers)
{
    MetaFixture f;
    f.db.exec(QStringLiteral("insert into xspagenation (pageCode, pageName) values ('0000000003','学历')"));
    f.db.exec(QStringLiteral("insert into xslistnation (pagecode, tableID, fieldID, textName, sort) values "
                             "('0000000003','c01','c0109','旧',5), ('0000000004','c02','c0201','别页',0)"));
    TreeListModel items;
    // An empty model saves nothing and returns false; both stored rows stay.
    EXPECT_FALSE(f.dc->SavePageFields(&items));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xslistnation")), 2);

    // The save writes columns 7, 8, 10 and 12, not the display texts in 6, 9, 11 and 13: Calculate
    // is stored as [c0101]*2, not 名字.
    items.addNode(nullptr, vtexts({"学位", "0000000003", "c01", "c0102", "1", "1", "名字", "[c0101]*2", "0", "否", "c0101", "名",
                     "1,2", "本科"}));
    items.addNode(nullptr, vtexts({"学历", "0000000003", "c01", "c0101", "1", "1", "", "", "1", "是", "", "", "", ""}));
    ASSERT_TRUE(f.dc->SavePageFields(&items));
    QSqlQuery q(f.db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("select concat_ws('/',textName,tableID,fieldID,type,saveflag,Calculate,FVisible,"
                                      "DependField,DependValue,sort) from xslistnation where pagecode='0000000003' order by sort")));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    // The old c0109 row is gone, and sort is renumbered 0, 1 from the model's row order.
    EXPECT_EQ(rows, texts({"学位/c01/c0102/1/1/[c0101]*2/0/c0101/1,2/0", "学历/c01/c0101/1/1//1///1"}));
    // Items of another page are untouched.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xslistnation where pagecode='0000000004'")), 1);
    EXPECT_TRUE(f.rec.messages.isEmpty());
}

TEST(MetadataFills, SavePageFieldsRefusesBadNamesAndRollsBack)
{
    MetaFixture f;
    f.db.exec(QStringLiteral("insert into xspagenation (pageCode, pageName) values ('0000000003','学历')"));
    f.db.exec(QStringLiteral("insert into xslistnation (pagecode, tableID, fieldID, textName, sort) values "
                             "('0000000003','c01','c0101','旧',0)"));
    TreeListModel items;
    items.addNode(nullptr, vtexts({"好", "0000000003", "c01", "c0102", "1", "1"}));
    // A field ID that is not a valid name refuses the whole save before any statement runs.
    items.addNode(nullptr, vtexts({"坏", "0000000003", "c01", "c0101; drop table a01", "1", "1"}));
    SysVar.SqlRecorder.clear();
    EXPECT_FALSE(f.dc->SavePageFields(&items));
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty()) << SysVar.SqlRecorder.join(u'\n').toStdString();
    ASSERT_EQ(f.rec.messages.size(), 1);
    // The message carries the fixed prefix and the refused name.
    EXPECT_TRUE(f.rec.messages[0].text.startsWith(QStringLiteral("保存错误："))) << f.rec.messages[0].text.toStdString();
    EXPECT_TRUE(f.rec.messages[0].text.contains(QStringLiteral("c0101; drop table a01")));
    // The page keeps its former item, since nothing was deleted.
    EXPECT_EQ(f.text(QStringLiteral("select textName from xslistnation")), QStringLiteral("旧"));

    // A failing insert after the delete: the page keeps its former items.
    f.rec.clear();
    TreeListModel tooLong;
    tooLong.addNode(nullptr, vtexts({"好", "0000000003", "c01", "c0102", "1", "1"}));
    tooLong.addNode(nullptr, vtexts({"长", "0000000003", "c01", "c0103", "1234567890123", "1"}));  // type is varchar(10)
    // Strict mode makes the too-long value an error rather than a silent truncation, so the second
    // insert fails.
    f.dc->ExecSql(QStringLiteral("set session sql_mode='STRICT_TRANS_TABLES'"));
    EXPECT_FALSE(f.dc->SavePageFields(&tooLong));
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_TRUE(f.rec.messages[0].text.startsWith(QStringLiteral("保存错误：")));
    // The delete of the former items is rolled back along with the failed insert.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xslistnation")), 1);
    EXPECT_EQ(f.text(QStringLiteral("select textName from xslistnation")), QStringLiteral("旧"));
}

} // namespace
