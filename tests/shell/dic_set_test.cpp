// The dictionary maintenance dialog on the real database: additions of
// dictionaries and items with their checks, spell codes, lazy expansion and
// a failing insert.
#include "DataCenterTestSupportShell.h"
#include "MessageRecorder.h"
#include "TDicListModel.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TformDicSet.h"
#include "TreeListNode.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Builds a QString from a UTF-8 literal; every expectation with Chinese text goes through it.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Two dictionaries: TD with the items A (children A1, A2) and B, and TE with X.
struct DicSetFixture
{
    // Items whose parentID equals their dictionary ID are top items: A and B under TD, and X under
    // TE. A1 and A2 sit below A, and hasChild marks A as the only item with children.
    DicSetFixture() : db(qvtest::TestDb::Schema)
    {
        db.exec(u("INSERT INTO xsdic (dicID, dicDescription, dicType, hasChild) VALUES "
                  "('TD', '测试字典', '0', '1'), ('TE', '另一字典', '0', '1')"));
        db.exec(u("INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, dicItemSpell, rootFlag) VALUES "
                  "('TD', 'A', '甲', '0', 'TD', '1', 'J', 1), ('TD', 'B', '乙', '0', 'TD', '0', 'Y', 2), "
                  "('TD', 'A1', '甲一', '0', 'A', '0', 'JY', 3), ('TD', 'A2', '甲二', '0', 'A', '0', 'JE', 4), "
                  "('TE', 'X', '丙', '0', 'TE', '0', 'B', 1)"));
        // Only these three settings are saved and restored; the destructor also empties the
        // statement recorder.
        saved = {SysVar.ConnectionString, SysVar.VersionType, SysVar.DataCenter};
        SysVar.ConnectionString = qvtest::shellConnectionText(db.schema());
        SysVar.VersionType = QStringLiteral("0"); // the statement recorder on
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        dc->Connect(error);
        // A constructor cannot return failure, so a failed connection throws, and gtest reports
        // the exception as a failure of the test.
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = dc.get();
        form = std::make_unique<TformDicSet>();
        form->show();
        form->Prepare();
        // Drops any messages produced during setup, so each case starts with none recorded.
        rec.clear();
    }
    ~DicSetFixture()
    {
        // The form is destroyed before the data centre pointer is restored and before dc, so it
        // never outlives the data centre it uses.
        form.reset();
        SysVar.DataCenter = saved.dataCenter;
        SysVar.ConnectionString = saved.connection;
        SysVar.VersionType = saved.version;
        SysVar.SqlRecorder.clear();
    }

    // Walks the loaded nodes until the callback returns false, which happens at the first node
    // with this text. Returns that node, or nullptr when none is loaded yet, for example a child
    // of a dictionary that was never expanded.
    TreeListNode *node(const char *text) const
    {
        TreeListNode *found = nullptr;
        form->Model()->forEachNode([&](TreeListNode *n) {
            if (n->text(TDicListModel::ColText) == u(text))
                found = n;
            return found == nullptr;
        });
        return found;
    }
    // Loads the node's children through the form, so their nodes become findable. The text must
    // already be loaded.
    TreeListNode *expanded(const char *text) const
    {
        TreeListNode *n = node(text);
        form->ExpandNode(n);
        return n;
    }
    // Returns an empty list when the node is not found, through the n check in the loop.
    QStringList childTexts(const char *text) const
    {
        QStringList out;
        TreeListNode *n = node(text);
        for (int i = 0; n && i < n->childCount(); ++i)
            out << n->child(i)->text(TDicListModel::ColText);
        return out;
    }
    // Joins the item's columns with "|", so item A reads "甲|0|TD|1|J". CONCAT_WS skips NULLs, and
    // a missing row gives an empty text. The item ID is inserted as UTF-8 text, blanks included.
    QString itemRow(const char *dic, const char *item) const
    {
        return db.scalar(QStringLiteral("SELECT CONCAT_WS('|', dicItemIllus, dicItemType, parentID, hasChild, dicItemSpell) "
                                        "FROM xsdicitem WHERE dicID = '%1' AND dicItemID = '%2'")
                             .arg(QLatin1String(dic), QString::fromUtf8(item)))
            .toString();
    }
    QString hasChild(const char *dic, const char *item) const
    {
        return db.scalar(QStringLiteral("SELECT hasChild FROM xsdicitem WHERE dicID = '%1' AND dicItemID = '%2'")
                             .arg(QLatin1String(dic), QLatin1String(item)))
            .toString();
    }
    // Counts the recorder entries that contain the given text; the tests use the text of the child
    // query to count how often children are read.
    int recorded(const QString &part) const
    {
        int n = 0;
        for (const QString &s : SysVar.SqlRecorder)
            n += s.contains(part) ? 1 : 0;
        return n;
    }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    std::unique_ptr<TMySQLDataCenter> dc;
    std::unique_ptr<TformDicSet> form;
    // The settings that were replaced in the constructor, restored in the destructor.
    struct
    {
        QString connection;
        QString version;
        TBaseDataCenter *dataCenter;
    } saved;
};

// For an accepted addition, message is empty and row is the expected database row. For a refusal,
// focusedEdit names the edit that should get focus, or is empty when the database itself refuses.
struct Addition
{
    const char *name;
    const char *start;       // the row the addition starts on
    bool expandFirst;        // expand 甲 before (its children shown)
    bool nextLevel;
    const char *text;
    const char *id;
    QString message;         // empty: the item goes in
    const char *focusedEdit; // after a refusal
    const char *row;         // the written row of TD: text|type|parentID|hasChild|spell
};

// Adds an item through the dialog as the operator does.
void addItem(DicSetFixture &f, const char *start, bool nextLevel, const char *text, const char *id)
{
    // Focuses the start node, picks the same-level or next-level button, fills name and ID, and
    // saves with button2, the same steps the case loop takes.
    f.form->FocusNode(f.node(start));
    (nextLevel ? f.form->buttonAddNextLevel : f.form->buttonAddSameLevel)->click();
    f.form->edit2->setText(u(text));
    f.form->edit22->setText(u(id));
    f.form->button2->click();
}

} // namespace

TEST(DicSetDialog, EachItemAdditionWritesItsRowOrIsRefusedWithItsMessage)
{
    const QString exists = u("字典项ID \"%1\" 已经存在!\r\n请重新输入!");
    // Worked cases: "人A1" gives RA1 because letters and digits are kept. X is accepted in TD
    // because IDs are unique only within one dictionary. " A1" with a leading blank differs from
    // A1, so it goes in. The 40-character ID passes the dialog's checks but is refused by the
    // database. Adding beside 甲一 places 甲三 under A.
    const QList<Addition> cases = {
        {"beside a top item", "甲", false, false, "丁", "D", {}, "", "丁|0|TD|0|D"},
        {"beside a level-2 item", "甲一", true, false, "甲三", "A3", {}, "", "甲三|0|A|0|JS"},
        {"below the dictionary", "测试字典", false, true, "中国", "ZG", {}, "", "中国|0|TD|0|ZG"},
        {"below an item without children", "乙", false, true, "人A1", "B1", {}, "", "人A1|0|B|0|RA1"},
        {"an ID of another dictionary", "测试字典", false, true, "丙", "X", {}, "", "丙|0|TD|0|B"},
        {"an ID of the same dictionary at another level", "乙", false, true, "重复", "A1", exists.arg(u("A1")),
         "edit22", ""},
        {"an ID as typed, blanks included", "乙", false, true, "空格", " A1", {}, "", "空格|0|B|0|KG"},
        {"an empty name", "乙", false, true, "", "C1", u("请输入字典项名称!"), "edit2", ""},
        {"an empty ID", "乙", false, true, "名称", "", u("请输入字典项ID!"), "edit22", ""},
        {"an ID longer than its column", "乙", false, true, "太长", "0123456789012345678901234567890123456789",
         u("保存数据出错! 详细:"), "", ""},
    };
    for (const Addition &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so every case starts from the same five items.
        DicSetFixture f;
        // Expanding loads the items so node() can find them; 甲一 is only found after 甲 has been
        // expanded too.
        f.expanded("测试字典");
        if (c.expandFirst)
            f.expanded("甲");
        const int itemsBefore = f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsdicitem")).toInt();

        f.form->FocusNode(f.node(c.start));
        (c.nextLevel ? f.form->buttonAddNextLevel : f.form->buttonAddSameLevel)->click();
        // Add opens the item page with an empty, focused name edit and an enabled panel.
        EXPECT_EQ(f.form->nbDicInfo->currentWidget(), f.form->nbDicItem);
        EXPECT_TRUE(f.form->panDicItem->isEnabled());
        EXPECT_TRUE(f.form->edit2->text().isEmpty());
        EXPECT_EQ(f.form->focusWidget(), f.form->edit2);
        if (c.nextLevel) {
            // Only a next-level addition names the start node as the parent.
            EXPECT_EQ(f.form->labParent->text(), u(c.start));
        }
        f.form->edit2->setText(u(c.text));
        f.form->edit22->setText(u(c.id));
        f.form->button2->click();

        if (c.message.isEmpty()) {
            EXPECT_TRUE(f.rec.messages.isEmpty()) << f.rec.lastText().toStdString();
            EXPECT_EQ(f.itemRow("TD", c.id), u(c.row));
            // After saving, the new node is focused, and it appears exactly once in the tree.
            TreeListNode *added = f.form->FocusedNode();
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(added->text(TDicListModel::ColText), u(c.text));
            EXPECT_EQ(added->text(TDicListModel::ColItemID), u(c.id));
            EXPECT_EQ(f.form->Model()->findNodes(TDicListModel::ColText, u(c.text)).size(), 1);
            EXPECT_FALSE(f.form->panDicItem->isEnabled());
            EXPECT_FALSE(f.form->button2->isEnabled());
            // Its parent has children now, in the database and in the tree.
            const QString parentItem = u(c.row).section(QLatin1Char('|'), 2, 2);
            if (parentItem != QLatin1String("TD")) {
                EXPECT_EQ(f.hasChild("TD", parentItem.toLatin1().constData()), QStringLiteral("1"));
            }
            EXPECT_EQ(added->parent()->text(TDicListModel::ColHasChild), QStringLiteral("1"));
        } else {
            ASSERT_FALSE(f.rec.messages.isEmpty());
            EXPECT_TRUE(f.rec.lastText().startsWith(c.message)) << f.rec.lastText().toStdString();
            // An empty focusedEdit skips the focus check, as for the refusal made by the database.
            if (*c.focusedEdit) {
                EXPECT_EQ(f.form->focusWidget()->objectName(), QLatin1String(c.focusedEdit));
            }
            EXPECT_EQ(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsdicitem")).toInt(), itemsBefore);
            if (*c.text) {
                EXPECT_TRUE(f.form->Model()->findNodes(TDicListModel::ColText, u(c.text)).isEmpty());
            }
            // Every refused case starts below 乙, so B must still have no children.
            EXPECT_EQ(f.hasChild("TD", "B"), QStringLiteral("0"));
        }
    }
}

TEST(DicSetDialog, DictionaryAdditionsAreCheckedAndWritten)
{
    const QString exists = u("字典项ID \"%1\" 已经存在!\r\n请重新输入!");
    struct Case
    {
        const char *name;
        const char *text;
        const char *id;
        QString message;
        const char *focusedEdit;
    };
    const QList<Case> cases = {
        {"a new dictionary", "新字典", "TN", {}, ""},
        {"a dictionary ID that exists", "重复字典", "TD", exists.arg(u("TD")), "edit11"},
        {"an empty name", "", "TN", u("请输入字典项名称!"), "edit1"},
        {"an empty ID", "新字典", "", u("请输入字典项ID!"), "edit11"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DicSetFixture f;
        // Focusing a dictionary shows the dictionary page with its own ID, and "无" as its parent.
        f.form->FocusNode(f.node("另一字典"));
        EXPECT_EQ(f.form->nbDicInfo->currentWidget(), f.form->nbDic);
        EXPECT_EQ(f.form->edit11->text(), QStringLiteral("TE"));
        EXPECT_EQ(f.form->labParent->text(), u("无"));
        // A same-level addition from a dictionary adds a new dictionary through panDic.
        f.form->buttonAddSameLevel->click();
        EXPECT_TRUE(f.form->panDic->isEnabled());
        EXPECT_EQ(f.form->focusWidget(), f.form->edit1);
        f.form->edit1->setText(u(c.text));
        f.form->edit11->setText(u(c.id));
        f.form->button1->click();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(f.rec.messages.isEmpty()) << f.rec.lastText().toStdString();
            // The new dictionary is written with type 0 and no children.
            EXPECT_EQ(f.db.scalar(QStringLiteral("SELECT CONCAT_WS('|', dicDescription, dicType, hasChild) FROM xsdic "
                                                 "WHERE dicID = 'TN'")).toString(),
                      u("新字典|0|0"));
            ASSERT_NE(f.form->FocusedNode(), nullptr);
            EXPECT_EQ(f.form->FocusedNode()->text(TDicListModel::ColDicID), QStringLiteral("TN"));
            EXPECT_EQ(f.form->FocusedNode()->level(), 0);
            EXPECT_FALSE(f.form->panDic->isEnabled());
            EXPECT_FALSE(f.form->button1->isEnabled());
        } else {
            EXPECT_EQ(f.rec.lastText(), c.message);
            EXPECT_EQ(f.form->focusWidget()->objectName(), QLatin1String(c.focusedEdit));
            // After a refusal, both tables and the tree still hold only the two original
            // dictionaries.
            EXPECT_EQ(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsdic")).toInt(), 2);
            EXPECT_EQ(f.form->Model()->topLevelCount(), 2);
        }
    }
}

TEST(DicSetDialog, SpellCodeFollowsTheTypedName)
{
    DicSetFixture f;
    f.expanded("测试字典");
    f.form->FocusNode(f.node("甲"));
    // Before any typing, the hidden edit holds the focused row's stored code.
    EXPECT_EQ(f.form->edit222->text(), QStringLiteral("J")); // the row's stored code
    EXPECT_TRUE(f.form->edit222->isHidden());
    f.form->buttonAddNextLevel->click();
    // Typing updates the code at once: 中国 gives ZG, 人A1 gives RA1, and an empty name gives an
    // empty code.
    for (const auto &[typed, spell] : {std::pair{"中国", "ZG"}, std::pair{"人A1", "RA1"}, std::pair{"", ""}}) {
        f.form->edit2->setText(u(typed));
        EXPECT_EQ(f.form->edit222->text(), QLatin1String(spell)) << typed;
    }
}

TEST(DicSetDialog, ChildrenAreReadOnceAndANewItemShowsOnce)
{
    DicSetFixture f;
    // Clearing the recorder lets the child reads below be counted from zero.
    SysVar.SqlRecorder.clear();
    TreeListNode *td = f.node("测试字典");
    f.form->tvDicSet->expand(f.form->Model()->indexOf(td));
    f.form->tvDicSet->collapse(f.form->Model()->indexOf(td));
    f.form->tvDicSet->expand(f.form->Model()->indexOf(td));
    f.form->ExpandNode(td);
    // Expanding through the view twice with a collapse between, and once directly, reads TD's
    // children with a single statement.
    EXPECT_EQ(f.recorded(QStringLiteral("parentID = dicID")), 1);
    EXPECT_EQ(f.childTexts("测试字典"), QStringList({u("甲"), u("乙")}));

    // Below a dictionary that was never opened: its items are read first, so
    // opening it afterwards shows the new one once.
    addItem(f, "另一字典", true, "新项", "N1");
    EXPECT_TRUE(f.rec.messages.isEmpty()) << f.rec.lastText().toStdString();
    // The addition already read TE's items, so the later expansions add nothing more. X and the
    // new item each show once, and the read count rises by one to 2.
    f.form->tvDicSet->expand(f.form->Model()->indexOf(f.node("另一字典")));
    f.form->ExpandNode(f.node("另一字典"));
    EXPECT_EQ(f.childTexts("另一字典"), QStringList({u("丙"), u("新项")}));
    EXPECT_EQ(f.recorded(QStringLiteral("parentID = dicID")), 2);

    // Below an item that had no children: nothing to read, and nothing read
    // twice when it is opened.
    f.expanded("甲");
    // 甲一 had no children, so adding below it reads nothing, and opening it shows the new item
    // once; its hasChild becomes "1" in the database.
    addItem(f, "甲一", true, "甲一一", "A11");
    f.form->tvDicSet->expand(f.form->Model()->indexOf(f.node("甲一")));
    f.form->ExpandNode(f.node("甲一"));
    EXPECT_EQ(f.childTexts("甲一"), QStringList({u("甲一一")}));
    EXPECT_EQ(f.hasChild("TD", "A1"), QStringLiteral("1"));
}

TEST(DicSetDialog, AFailingInsertRemovesTheRowAndLeavesTheParentAsItWas)
{
    DicSetFixture f;
    // The trigger refuses every insert into xsdicitem with its own message text, which the
    // expectations find inside the save error.
    f.db.exec(QStringLiteral("CREATE TRIGGER refuse_items BEFORE INSERT ON xsdicitem FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no new items'"));
    f.expanded("测试字典");
    addItem(f, "乙", true, "新项", "B9");
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_TRUE(f.rec.lastText().startsWith(u("保存数据出错! 详细:")));
    EXPECT_TRUE(f.rec.lastText().contains(QStringLiteral("no new items"))) << f.rec.lastText().toStdString();
    // After the failed insert, the new node is gone, and 乙 has no children in the tree or the
    // database. The item panel is disabled again.
    EXPECT_TRUE(f.form->Model()->findNodes(TDicListModel::ColText, u("新项")).isEmpty());
    EXPECT_EQ(f.node("乙")->childCount(), 0);
    EXPECT_EQ(f.node("乙")->text(TDicListModel::ColHasChild), QStringLiteral("0"));
    EXPECT_EQ(f.hasChild("TD", "B"), QStringLiteral("0"));
    EXPECT_FALSE(f.form->panDicItem->isEnabled());
}
