/*
 * Tests the MySQL data centre's dictionary reads and writes against a schema loaded from a fixture
 * file. It covers the lazily expanded item tree, the dictionary chooser tree, item lists and
 * cached item texts, the eight-column maintenance list, and inserts that mark the parent row as
 * having children in the same transaction. Each test builds a DicsDb, which connects a fresh
 * TMySQLDataCenter and clears the global statement recorder so counts start at zero. Its
 * destructor drops the connection before writing back the global SysVar it changed. Several tests
 * count recorded statements to show that a level or a dictionary is read only once.
 */
#include "DataCenterTestSupport.h"
#include "EDatabaseError.h"
#include "MessageRecorder.h"
#include "TDicListModel.h"
#include "TDicTreeModel.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"
#include "TreeListNode.h"

#include <QSqlQuery>
#include <QStandardItem>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A connected data centre on a schema with the dictionary fixture, and the
// statements it runs recorded (debug mode).
struct DicsDb
{
    // Members are initialised in declaration order, so the schema exists and SysVar is copied
    // before the data centre below is constructed.
    qvtest::TestDb db{qvtest::TestDb::Schema};
    // Copy of the global settings taken before the constructor changes ConnectionString,
    // VersionType and the recorder; the destructor writes it back so later tests see the settings
    // as they were.
    TSysVar saved = SysVar;
    // Held by pointer so the destructor can destroy the data centre explicitly, while the test's
    // settings are still in place.
    std::unique_ptr<TMySQLDataCenter> dc = std::make_unique<TMySQLDataCenter>();

    DicsDb()
    {
        // The fixture is loaded before connecting, so the data centre's first reads already see
        // the dictionaries.
        db.loadFile(qvtest::sourcePath(QStringLiteral("tests/datacenter/data/dics.sql")));
        SysVar.ConnectionString = connectionTextFor(db.schema());
        QString error;
        // Connect reports failure only through the error text; any non-empty text aborts the
        // fixture with an exception, so the test fails here rather than on a later query.
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        // Set after connecting, and the recorder is cleared last, so statements run by Connect
        // itself are never counted.
        SysVar.VersionType = QStringLiteral("0");
        SysVar.SqlRecorder.clear();
    }
    ~DicsDb()
    {
        // The data centre goes first, before SysVar is restored, so it is torn down under the
        // settings it was created with.
        dc.reset();
        SysVar = saved;
    }

    // Statements recorded since the last clear; tests clear the recorder themselves before a step
    // they count.
    qsizetype statements() const { return SysVar.SqlRecorder.size(); }
    // Reads one value straight from the test database, bypassing the data centre, as text.
    QString value(const QString &sql) const { return db.scalar(sql).toString(); }
};

// Display texts of the direct children only, in row order; deeper levels are not visited.
QStringList childTexts(const QStandardItem *node)
{
    QStringList out;
    for (int r = 0; r < node->rowCount(); ++r)
        out << node->child(r)->text();
    return out;
}

// Matches on the ItemCode stored in the node's DicItem, not on its text, because texts may be
// blank or padded; returns null when no child has the code.
QStandardItem *childByCode(QStandardItem *node, const QString &code)
{
    for (int r = 0; r < node->rowCount(); ++r)
        if (TDicTreeModel::dicItem(node->child(r)).ItemCode == code)
            return node->child(r);
    return nullptr;
}

} // namespace

TEST(Dics, ItemTreeHasRootTopItemsInOrderAndReadsEachLevelOnce)
{
    DicsDb t;
    TDicTreeModel model;
    // FillDicItemTree adds one root row to the model and returns it; only the top level is read
    // here.
    QStandardItem *root = t.dc->FillDicItemTree(QStringLiteral("T2"), &model);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(t.statements(), 2); // the top items, then the description
    ASSERT_EQ(model.rowCount(), 1);
    // The root keeps the stored description unchanged, blanks included, has no item code or name,
    // and HasChild is 1 because the dictionary has top items.
    const DicItem r = TDicTreeModel::dicItem(root);
    EXPECT_EQ(root->text(), QStringLiteral("  两级字典 "));
    EXPECT_EQ(r.DicID, QStringLiteral("T2"));
    EXPECT_EQ(r.DicName, QStringLiteral("  两级字典 "));
    EXPECT_TRUE(r.ItemCode.isEmpty() && r.ItemName.isEmpty());
    EXPECT_EQ(r.IsItem, 0);
    EXPECT_EQ(r.IsRoot, 1);
    EXPECT_EQ(r.HasChild, 1);

    // rootFlag first, then the code; an item without a text is still a node.
    EXPECT_EQ(childTexts(root), (QStringList{QStringLiteral("乙类"), QStringLiteral("  甲类  "), QStringLiteral("丙类"), QString()}));
    // Looked up by code because the display order (2, 1, 3, 4) is not the code order.
    QStandardItem *a = childByCode(root, QStringLiteral("1"));
    QStandardItem *b = childByCode(root, QStringLiteral("2"));
    QStandardItem *c = childByCode(root, QStringLiteral("3"));
    const DicItem ai = TDicTreeModel::dicItem(a);
    EXPECT_EQ(ai.DicID, QStringLiteral("T2"));
    EXPECT_EQ(ai.DicName, QStringLiteral("  两级字典 "));
    EXPECT_EQ(ai.ItemName, QStringLiteral("  甲类  "));
    EXPECT_EQ(ai.ItemSpell, QStringLiteral("JL"));
    EXPECT_EQ(ai.IsItem, 1);
    EXPECT_EQ(ai.IsRoot, 0);
    EXPECT_EQ(ai.HasChild, 1);
    // Item 3 has nothing below it in the fixture, so its HasChild flag is 0 and it gets no
    // expander.
    EXPECT_EQ(TDicTreeModel::dicItem(c).HasChild, 0);
    // Expanders before anything below is read.
    EXPECT_TRUE(model.hasChildren(model.indexFromItem(a)));
    EXPECT_FALSE(model.hasChildren(model.indexFromItem(c)));
    // Item a shows an expander from its HasChild flag alone; it holds no rows until ExpandDicNode
    // reads them.
    EXPECT_EQ(a->rowCount(), 0);

    // Cleared so that only the expansion's own statement is counted.
    SysVar.SqlRecorder.clear();
    // ExpandDicNode returns the number of children it added: codes 11 and 12 under item 1, read
    // with one statement.
    EXPECT_EQ(t.dc->ExpandDicNode(a), 2);
    EXPECT_EQ(t.statements(), 1);
    EXPECT_EQ(childTexts(a), (QStringList{QStringLiteral("甲一"), QStringLiteral("甲二")}));
    // Children take the dictionary name from the node they were expanded from, and codes 11 and 12
    // have nothing below them.
    EXPECT_EQ(TDicTreeModel::dicItem(a->child(0)).DicName, QStringLiteral("  两级字典 "));
    EXPECT_EQ(TDicTreeModel::dicItem(a->child(0)).HasChild, 0);

    // Marked as having children, but none there: expands to nothing, and then has no expander.
    EXPECT_EQ(t.dc->ExpandDicNode(b), 0);
    // Item 2 is flagged as having children but has none, so expanding it adds 0 rows and removes
    // its expander.
    EXPECT_FALSE(model.hasChildren(model.indexFromItem(b)));
}

TEST(Dics, ItemTreeAddsNothingWithoutTopItems)
{
    DicsDb t;
    TDicTreeModel model;
    // NOROOT has an item but none on the top level, EMPTY has no items and NOSUCH is not a
    // dictionary; each yields no root and no row.
    for (const char *dic : {"NOROOT", "EMPTY", "NOSUCH"}) {
        SysVar.SqlRecorder.clear();
        EXPECT_EQ(t.dc->FillDicItemTree(QString::fromUtf8(dic), &model), nullptr) << dic;
        EXPECT_EQ(model.rowCount(), 0) << dic;
        EXPECT_EQ(t.statements(), 1) << dic; // not even the description is read
    }
    // Values are bound: a key with a quote and a backslash is just a key.
    QStandardItem *root = t.dc->FillDicItemTree(QStringLiteral("Q'D\\X"), &model);
    ASSERT_NE(root, nullptr);
    // The key with a quote and a backslash matches its own dictionary exactly, with its one top
    // item.
    EXPECT_EQ(childTexts(root), QStringList{QStringLiteral("引号项")});
}

TEST(Dics, ChooserTreeListsEveryDictionaryByDescription)
{
    DicsDb t;
    TDicTreeModel model;
    // DIC becomes the DicID of the chooser root; below it comes one leaf per row of xsdic.
    QStandardItem *root = t.dc->FillDicChooserTree(QStringLiteral("DIC"), &model);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(), QStringLiteral("数据字典选择"));
    EXPECT_EQ(TDicTreeModel::dicItem(root).DicID, QStringLiteral("DIC"));
    EXPECT_EQ(TDicTreeModel::dicItem(root).IsRoot, 1);
    // Four dictionaries in the fixture: EMPTY, NOROOT, Q'D\X and T2.
    ASSERT_EQ(root->rowCount(), 4);
    EXPECT_EQ(root->child(0)->text(), QStringLiteral("  两级字典 ")); // blanks sort first
    QStringList codes;
    for (int r = 0; r < root->rowCount(); ++r) {
        const DicItem d = TDicTreeModel::dicItem(root->child(r));
        codes << d.ItemCode;
        EXPECT_EQ(d.ItemName, root->child(r)->text());
        EXPECT_EQ(d.IsItem, 1);
        // Chooser entries are leaves: no expander, even for dictionaries that have items.
        EXPECT_FALSE(model.hasChildren(model.indexFromItem(root->child(r))));
    }
    EXPECT_TRUE(codes.contains(QStringLiteral("Q'D\\X")));

    // With xsdic emptied, no root is added at all, rather than an empty root.
    t.db.exec(QStringLiteral("DELETE FROM xsdic"));
    TDicTreeModel empty;
    EXPECT_EQ(t.dc->FillDicChooserTree(QStringLiteral("DIC"), &empty), nullptr);
    EXPECT_EQ(empty.rowCount(), 0);
}

TEST(Dics, ListsDescriptionsAndTexts)
{
    DicsDb t;
    // Both outputs start non-empty to show that they are replaced, not appended to.
    QStringList items{QStringLiteral("stale")};
    QString description = QStringLiteral("stale");
    t.dc->GetDicItemList(QStringLiteral("T2"), &items, &description);
    // "code|text" in item order; the item without a text joins to nothing and is left out.
    EXPECT_EQ(items, (QStringList{QStringLiteral("11|甲一"), QStringLiteral("12|甲二"), QStringLiteral("2|乙类"),
                                  QStringLiteral("1|  甲类  "), QStringLiteral("3|丙类")}));
    // GetDicItemList returns the description untrimmed, unlike GetDicDescription below.
    EXPECT_EQ(description, QStringLiteral("  两级字典 "));

    // For a missing dictionary both outputs are cleared, not left holding T2's values.
    t.dc->GetDicItemList(QStringLiteral("NOSUCH"), &items, &description);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(description.isEmpty());
    t.dc->GetDicItemList(QStringLiteral("EMPTY"), &items, &description);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(description.isEmpty()); // the items are joined with the dictionary: none, no name
    SysVar.SqlRecorder.clear();
    // With no item list to fill, nothing is read at all, not even the description.
    t.dc->GetDicItemList(QStringLiteral("T2"), nullptr, &description);
    EXPECT_EQ(t.statements(), 0);

    // GetDicDescription trims the stored description; a missing dictionary gives an empty text.
    EXPECT_EQ(t.dc->GetDicDescription(QStringLiteral("T2")), QStringLiteral("两级字典"));
    EXPECT_EQ(t.dc->GetDicDescription(QStringLiteral("NOSUCH")), QString());

    // codes starts with a stale entry to show it is replaced.
    QStringList codes{QStringLiteral("x")}, texts;
    EXPECT_TRUE(t.dc->GetDicItems(QStringLiteral("T2"), codes, texts));
    // Unlike GetDicItemList, GetDicItems keeps item 4, which has no text; the two lists are
    // parallel, so a code's text sits at the same index.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("2"), QStringLiteral("1"),
                                  QStringLiteral("3"), QStringLiteral("4")}));
    ASSERT_EQ(texts.size(), codes.size());
    EXPECT_EQ(texts.at(codes.indexOf(QStringLiteral("1"))), QStringLiteral("  甲类  "));
    EXPECT_EQ(texts.at(codes.indexOf(QStringLiteral("4"))), QString());

    // GetDicItems reads on the third query: a caller's rows on the main query survive.
    t.dc->OpenSql(QStringLiteral("select dicID from xsdic order by dicID"));
    // The main query stands on its first row of four; after GetDicItems the other three must still
    // be readable on it.
    ASSERT_TRUE(t.dc->FQuery.next());
    t.dc->GetDicItems(QStringLiteral("T2"), codes, texts);
    QStringList rest;
    while (t.dc->FQuery.next())
        rest << t.dc->FQuery.value(0).toString();
    EXPECT_EQ(rest.size(), 3);
}

TEST(Dics, ItemTextsComeTrimmedFromOneReadPerDictionary)
{
    DicsDb t;
    struct Case { const char *dic; const char *item; const char *text; };
    const Case cases[] = {
        {"T2", "1", "甲类"},        // blanks around the stored text are trimmed
        {"T2", "11", "甲一"},
        {"t2", "11", "甲一"},       // the server's collation ignores case
        {"T2", "99", ""},           // absent
        {"T2", "4", ""},            // no text
        {"NOSUCH", "1", ""},
        {"Q'D\\X", "A'1", "引号项"},
    };
    // Each dictionary is read at most once, so repeating a dictionary or asking for an absent code
    // adds no statement.
    for (const Case &c : cases)
        EXPECT_EQ(t.dc->GetDicItemText(QString::fromUtf8(c.dic), QString::fromUtf8(c.item)), QString::fromUtf8(c.text))
            << c.dic << "/" << c.item;
    // T2, NOSUCH and Q'D\X were read once each, whatever was asked of them.
    EXPECT_EQ(t.statements(), 3);
    // Fifty more lookups in T2, most of them codes it lacks, are all answered from the one read.
    for (int i = 0; i < 50; ++i)
        t.dc->GetDicItemText(QStringLiteral("T2"), QString::number(i));
    EXPECT_EQ(t.statements(), 3);

    // A text read before an insert is read again after it.
    TDicListModel list;
    // Columns as InsertDicItem writes them: dictionary, code, text, type, parent, hasChild, spell,
    // and a last 0; a parent equal to the dictionary ID makes 99 a top item.
    TreeListNode *row = list.addNode(nullptr, {QStringLiteral("T2"), QStringLiteral("99"), QStringLiteral("新项"), QStringLiteral("0"),
                                               QStringLiteral("T2"), QStringLiteral("0"), QStringLiteral("XX"), QStringLiteral("0")});
    ASSERT_TRUE(t.dc->InsertDicItem(row));
    // The insert drops T2's cached texts, so the new item is found instead of the earlier "absent"
    // answer.
    EXPECT_EQ(t.dc->GetDicItemText(QStringLiteral("T2"), QStringLiteral("99")), QStringLiteral("新项"));
}

TEST(Dics, MaintenanceListRowsHaveTheirEightColumns)
{
    DicsDb t;
    TDicListModel list;
    list.addNode(nullptr, {QStringLiteral("old row")});
    // FillDicList replaces the old row with one top-level row per dictionary.
    t.dc->FillDicList(&list);
    ASSERT_EQ(list.topLevelCount(), 4);
    // Ordered by dicID: EMPTY, NOROOT, Q'D\X, T2.
    TreeListNode *t2 = list.topLevelNode(3);
    // A dictionary row has an empty code, parent and spell; its text is the untrimmed description,
    // and column 5 is its hasChild flag.
    EXPECT_EQ(TDicListModel::rowTexts(t2),
              (QStringList{QStringLiteral("T2"), QString(), QStringLiteral("  两级字典 "), QStringLiteral("0"), QString(),
                           QStringLiteral("1"), QString(), QStringLiteral("0")}));
    EXPECT_EQ(list.topLevelNode(0)->text(0), QStringLiteral("EMPTY"));
    EXPECT_TRUE(list.hasChildren(list.indexOf(t2)));
    EXPECT_FALSE(list.hasChildren(list.indexOf(list.topLevelNode(0)))); // hasChild "0": no expander

    // Loads T2's top items under its row and marks the row as loaded.
    t.dc->FillDicRootItems(&list, t2);
    ASSERT_EQ(t2->childCount(), 4);
    EXPECT_EQ(t2->text(TDicListModel::ColLoaded), QStringLiteral("1"));
    // Top items come in the same order as in the item tree, so row 0 is code 2 and row 1 is code
    // 1.
    TreeListNode *a = t2->child(1);
    EXPECT_EQ(TDicListModel::rowTexts(a),
              (QStringList{QStringLiteral("T2"), QStringLiteral("1"), QStringLiteral("  甲类  "), QStringLiteral("0"),
                           QStringLiteral("T2"), QStringLiteral("1"), QStringLiteral("JL"), QStringLiteral("0")}));
    EXPECT_TRUE(list.hasChildren(list.indexOf(a)));
    EXPECT_FALSE(list.hasChildren(list.indexOf(t2->child(2))));

    // A child row names its parent item code in column 4, where a top item names the dictionary.
    t.dc->FillDicChildItems(&list, a);
    ASSERT_EQ(a->childCount(), 2);
    EXPECT_EQ(TDicListModel::rowTexts(a->child(0)),
              (QStringList{QStringLiteral("T2"), QStringLiteral("11"), QStringLiteral("甲一"), QStringLiteral("0"),
                           QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("JY"), QStringLiteral("0")}));

    // "2" says it has children but has none: once read, no expander is left.
    TreeListNode *b = t2->child(0);
    ASSERT_EQ(b->text(1), QStringLiteral("2"));
    EXPECT_TRUE(list.hasChildren(list.indexOf(b)));
    t.dc->FillDicChildItems(&list, b);
    EXPECT_EQ(b->childCount(), 0);
    EXPECT_FALSE(list.hasChildren(list.indexOf(b)));

    // NOROOT has an item, but not on the top level.
    t.dc->FillDicRootItems(&list, list.topLevelNode(1));
    EXPECT_EQ(list.topLevelNode(1)->childCount(), 0);

    // Existence checks match keys exactly: the quoted key is found, and T is not taken as a prefix
    // of T2.
    EXPECT_TRUE(t.dc->DicExists(QStringLiteral("T2")));
    EXPECT_TRUE(t.dc->DicExists(QStringLiteral("Q'D\\X")));
    EXPECT_FALSE(t.dc->DicExists(QStringLiteral("T")));
    EXPECT_TRUE(t.dc->DicItemExists(QStringLiteral("T2"), QStringLiteral("12"))); // any level
    EXPECT_TRUE(t.dc->DicItemExists(QStringLiteral("NOROOT"), QStringLiteral("1")));
    EXPECT_FALSE(t.dc->DicItemExists(QStringLiteral("EMPTY"), QStringLiteral("1"))); // another dictionary's code
}

TEST(Dics, InsertsWriteTheRowAndMarkTheParentTogether)
{
    DicsDb t;
    qvtest::MessageRecorder rec;
    TDicListModel list;
    // Builds a top-level row of the list from texts, one QVariant per column.
    auto row = [&](const QStringList &v) {
        QVariantList values;
        for (const QString &x : v)
            values << x;
        return list.addNode(nullptr, values);
    };

    // InsertDic stores the description, type and hasChild flag from columns 2, 3 and 5.
    ASSERT_TRUE(t.dc->InsertDic(row({QStringLiteral("NEW"), QString(), QStringLiteral("新字典"), QStringLiteral("0"),
                                     QString(), QStringLiteral("0"), QString(), QStringLiteral("0")})));
    EXPECT_EQ(t.value(QStringLiteral("SELECT CONCAT(dicDescription, '/', dicType, '/', hasChild) FROM xsdic WHERE dicID='NEW'")),
              QStringLiteral("新字典/0/0"));

    // A first top item marks the dictionary, a first child marks its item.
    ASSERT_TRUE(t.dc->InsertDicItem(row({QStringLiteral("NEW"), QStringLiteral("01"), QStringLiteral("中国"), QStringLiteral("0"),
                                         QStringLiteral("NEW"), QStringLiteral("0"), QStringLiteral("ZG"), QStringLiteral("0")})));
    // A first top item (parent NEW, the dictionary itself) sets the dictionary's hasChild flag.
    EXPECT_EQ(t.value(QStringLiteral("SELECT hasChild FROM xsdic WHERE dicID='NEW'")), QStringLiteral("1"));
    EXPECT_EQ(t.value(QStringLiteral("SELECT CONCAT(dicItemIllus, '/', dicItemType, '/', parentID, '/', hasChild, '/', dicItemSpell)"
                                     " FROM xsdicitem WHERE dicID='NEW' AND dicItemID='01'")),
              QStringLiteral("中国/0/NEW/0/ZG"));
    ASSERT_TRUE(t.dc->InsertDicItem(row({QStringLiteral("NEW"), QStringLiteral("0101"), QStringLiteral("北京"), QStringLiteral("0"),
                                         QStringLiteral("01"), QStringLiteral("0"), QStringLiteral("BJ"), QStringLiteral("0")})));
    // A child of item 01 sets hasChild on item 01 rather than on the dictionary.
    EXPECT_EQ(t.value(QStringLiteral("SELECT hasChild FROM xsdicitem WHERE dicID='NEW' AND dicItemID='01'")), QStringLiteral("1"));
    // Successful inserts show no message.
    EXPECT_TRUE(rec.messages.isEmpty());

    // A duplicate: the message, false, nothing changed.
    const QString before = t.value(QStringLiteral("SELECT COUNT(*) FROM xsdicitem"));
    EXPECT_FALSE(t.dc->InsertDicItem(row({QStringLiteral("NEW"), QStringLiteral("01"), QStringLiteral("重复"), QStringLiteral("0"),
                                          QStringLiteral("NEW"), QStringLiteral("0"), QString(), QStringLiteral("0")})));
    // The failed insert shows one message with the fixed prefix and the server's error text.
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.messages.first().text.startsWith(QStringLiteral("保存数据出错! 详细:\r\n"))) << rec.lastText().toStdString();
    EXPECT_TRUE(rec.messages.first().text.contains(QStringLiteral("Duplicate")));
    EXPECT_EQ(rec.messages.first().kind, 2);
    // The row count is unchanged, so no partial write is left behind.
    EXPECT_EQ(t.value(QStringLiteral("SELECT COUNT(*) FROM xsdicitem")), before);
    // A duplicate dictionary ID fails the same way: a second message, and T2's description stays
    // as it was.
    EXPECT_FALSE(t.dc->InsertDic(row({QStringLiteral("T2"), QString(), QStringLiteral("重复"), QStringLiteral("0"), QString(),
                                      QStringLiteral("0"), QString(), QStringLiteral("0")})));
    EXPECT_EQ(rec.messages.size(), 2);
    EXPECT_EQ(t.value(QStringLiteral("SELECT dicDescription FROM xsdic WHERE dicID='T2'")), QStringLiteral("  两级字典 "));
    // Each failed insert ends its own transaction; none is left open.
    EXPECT_FALSE(t.dc->TransactionOpen());
}

TEST(Dics, AFailedParentMarkTakesTheInsertBack)
{
    DicsDb t;
    qvtest::MessageRecorder rec;
    // The mark of item "3" fails on the server.
    t.db.exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE ON xsdicitem FOR EACH ROW "
                             "BEGIN IF NEW.dicItemID = '3' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'mark refused'; END IF; END"));
    TDicListModel list;
    TreeListNode *row = list.addNode(nullptr, {QStringLiteral("T2"), QStringLiteral("31"), QStringLiteral("丙一"), QStringLiteral("0"),
                                               QStringLiteral("3"), QStringLiteral("0"), QString(), QStringLiteral("0")});
    // Parent 3 makes the insert write row 31 and then mark item 3; the trigger refuses the mark,
    // so the whole insert fails.
    EXPECT_FALSE(t.dc->InsertDicItem(row));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.lastText().contains(QStringLiteral("mark refused")));
    // Row 31 was written before the mark failed and is rolled back with it.
    EXPECT_EQ(t.value(QStringLiteral("SELECT COUNT(*) FROM xsdicitem WHERE dicItemID='31'")), QStringLiteral("0"));
    EXPECT_EQ(t.value(QStringLiteral("SELECT hasChild FROM xsdicitem WHERE dicID='T2' AND dicItemID='3'")), QStringLiteral("0"));
    EXPECT_FALSE(t.dc->TransactionOpen());

    // The marks on their own let the error rise.
    EXPECT_THROW(t.dc->MarkDicItemHasChild(QStringLiteral("T2"), QStringLiteral("3")), EDatabaseError);
    // MarkDicHasChild sets the flag without checking for items, so EMPTY is marked although it has
    // none.
    t.dc->MarkDicHasChild(QStringLiteral("EMPTY"));
    EXPECT_EQ(t.value(QStringLiteral("SELECT hasChild FROM xsdic WHERE dicID='EMPTY'")), QStringLiteral("1"));
}
