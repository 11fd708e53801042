/*
 * These tests drive the searcher configuration frame (TformQueryConfig) over a ComplexQueryFixture
 * database. They call its click handlers directly, then check its widgets, the fixture's recorded
 * messages and the rows written to xsQuery, xsQueryWhere and xspagesheetconfig. ConfigEnv holds
 * the fixture, the main tree and the frame. enter() must run before any other helper, because the
 * frame only gets the tree through AttachControls, and EnterFrame fills the pickers. The helpers
 * add conditions, choose shown fields, set or clear the page binding and save a complete searcher.
 * bindings() and rowOf() read results back by searcher key.
 */
#include "ComplexQueryTestSupport.h"
#include "ReportPreviewTestSupport.h"
#include "TComplexQuerySql.h"
#include "TMainTreeView.h"
#include "TformQueryConfig.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using reportpreviewtest::u8;

// The configuration frame entered with the main tree, on the fixture's pages
// (基本信息 over a01 with the dictionary field 性别, 简历 over c01).
struct ConfigEnv
{
    ConfigEnv() : f(true) {}

    // The tree is attached before EnterFrame because entering reads it. As the entering test
    // shows, EnterFrame also loads the searcher focused in the tree, not only the page and field
    // pickers.
    void enter()
    {
        TFrameControls c;
        c.MainTree = &tree;
        frame.AttachControls(c);
        frame.EnterFrame();
    }
    // cbFlag is set before RzBitBtn3Click because the add reads it. A flagged row gets "1" in
    // ColFlag and an unflagged one gets "0". A second flagged condition is refused with a message
    // and no row is added.
    void condition(const char *page, const char *field, bool invoice = false)
    {
        ChooseQueryField(frame, u8(page), u8(field));
        frame.cbFlag->setChecked(invoice);
        frame.RzBitBtn3Click();
    }
    void show(const char *page, const QStringList &captions) { ShowQueryFields(frame, u8(page), captions); }
    // The page is picked after cbSetClick because unchecking resets cbPageSheet to index -1.
    // findText returns -1 for a page that is not listed, which leaves nothing chosen.
    void bindTo(const char *page)
    {
        frame.cbSet->setChecked(page != nullptr);
        frame.cbSetClick();
        if (page)
            frame.cbPageSheet->setCurrentIndex(frame.cbPageSheet->findText(u8(page)));
    }
    // A searcher over 姓名 and 性别 (showing both), saved under Name.
    QString saveSearcher(const char *name, const char *page = nullptr)
    {
        // RzBitBtn4Click empties the frame first, so the save creates a new searcher instead of
        // updating the one loaded. The key comes back through CurQryInfo.QueryID, which the save
        // fills.
        frame.RzBitBtn4Click();
        frame.edtName->setText(u8(name));
        condition("基本信息", "姓名");
        condition("基本信息", "性别");
        show("基本信息", {u8("姓名"), u8("性别")});
        bindTo(page);
        frame.btnSaveConClick();
        return frame.CurQryInfo.QueryID;
    }
    // Returns the page codes bound to the searcher with this key, sorted, or an empty list when it
    // has none.
    QStringList bindings(const QString &key) const
    {
        QStringList out;
        QSqlQuery q(f.db.db());
        q.prepare(QStringLiteral("SELECT PageCode FROM xspagesheetconfig WHERE QueryIndex = ? ORDER BY PageCode"));
        q.addBindValue(key);
        q.exec();
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    TreeListNode *rowOf(const QString &key) const
    {
        // Column 1 of a main-tree row holds the searcher key, as the save test checks on the
        // focused node. The method returns nullptr when no row has this key.
        const QList<TreeListNode *> n = tree.Tree()->findNodes(1, key);
        return n.isEmpty() ? nullptr : n.first();
    }

    // Members are built in declaration order, so the fixture and its database exist before the
    // tree and the frame are constructed.
    ComplexQueryFixture f;
    TMainTreeView tree;
    TformQueryConfig frame;
};

} // namespace

TEST(SearcherConfigFrame, EntryShowsOnePageAndTheSharedPickers)
{
    ConfigEnv e;
    e.enter();
    // Entering with no saved searcher records no message.
    EXPECT_TRUE(e.f.rec.messages.isEmpty());
    EXPECT_EQ(e.frame.pcPerson->count(), 1);
    EXPECT_EQ(e.frame.pcPerson->tabText(0), u8("简单查询配置"));
    EXPECT_EQ(e.frame.cbPageInfo->count(), 2);
    // 应用到 offers the pages of the rights list, disabled until checked.
    EXPECT_EQ(e.frame.cbPageSheet->count(), 2);
    // PageCodes is indexed like cbPageSheet. The binding test stores "0000000002" for 简历, so index
    // 1 is that page.
    EXPECT_EQ(e.frame.PageCodes.value(1), QStringLiteral("0000000002"));
    EXPECT_FALSE(e.frame.cbPageSheet->isEnabled());
    EXPECT_TRUE(e.frame.editNO->text().isEmpty());
    EXPECT_FALSE(e.frame.cbSign->isVisibleTo(&e.frame));
    // The value, relation and flag cells are filled in every row but are kept out of view.
    for (int c : {int(TformQueryConfig::ColValue), int(TformQueryConfig::ColRelation), int(TformQueryConfig::ColFlag)})
        EXPECT_TRUE(e.frame.ltvCondition->isColumnHidden(c));
    EXPECT_EQ(e.frame.ltvCondition->headerItem()->text(TformQueryConfig::ColFlag), QStringLiteral("flag"));

    // Checking 应用到 enables the page picker. Unchecking disables it again and also drops the
    // choice.
    e.bindTo("简历");
    EXPECT_TRUE(e.frame.cbPageSheet->isEnabled());
    e.bindTo(nullptr);
    EXPECT_FALSE(e.frame.cbPageSheet->isEnabled());
    EXPECT_EQ(e.frame.cbPageSheet->currentIndex(), -1);
}

TEST(SearcherConfigFrame, OneInvoiceNumberConditionAtMost)
{
    ConfigEnv e;
    e.enter();
    e.condition("基本信息", "姓名", true);
    // A second flagged condition, even on another page, is refused. The row count of 2 below shows
    // it was not added.
    e.condition("简历", "单位", true);
    EXPECT_EQ(e.f.rec.lastText(), u8("已标识发票号!"));
    e.condition("简历", "级别");
    ASSERT_EQ(e.frame.ltvCondition->topLevelItemCount(), 2);
    const QTreeWidgetItem *first = e.frame.ltvCondition->topLevelItem(0);
    QStringList cells;
    // Reads all ten cells of the first row, up to ColFlag as the last column, including the hidden
    // ones.
    for (int c = 0; c <= TformQueryConfig::ColFlag; ++c)
        cells << first->text(c);
    EXPECT_EQ(cells, (QStringList{u8("基本信息"), u8("姓名"), u8("等于"), QStringLiteral(" "), u8("并且"),
                                  QStringLiteral("1"), QStringLiteral("11"), QString(), QString(),
                                  QStringLiteral("1")}));
    EXPECT_EQ(e.frame.ltvCondition->topLevelItem(1)->text(TformQueryConfig::ColField), u8("级别"));
    EXPECT_EQ(e.frame.ltvCondition->topLevelItem(1)->text(TformQueryConfig::ColFlag), QStringLiteral("0"));
}

TEST(SearcherConfigFrame, SaveStoresValuelessConditionsAndTheReferenceStatement)
{
    ConfigEnv e;
    e.enter();
    // With an empty name the save stops at the name check.
    e.frame.btnSaveConClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("查询名称不能为空"));
    e.frame.edtName->setText(u8("按姓名"));
    e.condition("基本信息", "姓名");
    e.condition("简历", "单位", true);
    e.show("基本信息", {u8("姓名"), u8("性别")});
    e.bindTo("简历");
    // 应用到 is checked but no page is chosen, so the save is refused. The zero count shows that
    // nothing, not even the searcher itself, was written.
    e.frame.cbPageSheet->setCurrentIndex(-1);
    e.frame.btnSaveConClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("请设置应用目标!"));
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsQuery")).toInt(), 0);

    e.bindTo(nullptr);
    e.frame.editMemo->setText(u8("一行说明"));
    e.frame.btnSaveConClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("保存成功"));
    const QString key = e.frame.CurQryInfo.QueryID;
    ASSERT_FALSE(key.isEmpty());
    // After a save the new searcher's row is focused in the tree.
    ASSERT_NE(e.tree.FocusedNode(), nullptr);
    EXPECT_EQ(e.tree.FocusedNode()->text(1), key);

    QSqlQuery q(e.f.db.db());
    // The conditions are stored without values: fieldValue is empty and fieldText is a single
    // space, bracketed here so the space shows. Rows come in sortID order, so the second row
    // carries the invoice flag.
    q.exec(QStringLiteral("SELECT querySign, relation, fieldValue, fieldText, flag FROM xsQueryWhere ORDER BY sortID"));
    QStringList rows;
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            u'[' + q.value(3).toString() + u']', q.value(4).toString()}
                    .join(u'|');
    EXPECT_EQ(rows, (QStringList{u8("等于|并且||[ ]|0"), u8("等于|并且||[ ]|1")}));

    // The stored statement: both tables, a dictionary column as the code and
    // the item text, no grouping and no unit or person keys.
    const QString sql = e.f.db.scalar(QStringLiteral("SELECT SqlText FROM xsQuery")).toString();
    // a01 is joined to c01 so that conditions on either page apply. A0104 is selected both as its
    // code and as the dictionary text A0104_DIC. Each condition compares against an empty value.
    EXPECT_EQ(sql, QStringLiteral(" select a01.A0101,a01.A0104,xsdicitemA0104.dicItemIllus A0104_DIC from "
                                  "(select a01.A0101 ,a01.A0104 ,c01.C0101  from a01 left join c01 on "
                                  "a01.parentID=c01.parentID and a01.PersonID=c01.PersonID ) a01 left join "
                                  "(select dicItemID, dicItemIllus from xsdicitem where dicID='XB') xsdicitemA0104 "
                                  "on a01.A0104=xsdicitemA0104.dicItemID  where (a01.A0101='') and (a01.C0101='')"));
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT description FROM xsQuery")).toString(), u8("一行说明"));
}

TEST(SearcherConfigFrame, TheBindingFollowsApplyTo)
{
    ConfigEnv e;
    e.enter();
    const QString first = e.saveSearcher("甲", "简历");
    EXPECT_EQ(e.bindings(first), QStringList{QStringLiteral("0000000002")});
    // Another searcher on the same page takes its place there.
    const QString second = e.saveSearcher("乙", "简历");
    EXPECT_TRUE(e.bindings(first).isEmpty());
    EXPECT_EQ(e.bindings(second), QStringList{QStringLiteral("0000000002")});

    // Loading the bound searcher checks 应用到 and chooses its page.
    e.tree.SetFocusedNode(e.rowOf(first));
    EXPECT_FALSE(e.frame.cbSet->isChecked());
    e.tree.SetFocusedNode(e.rowOf(second));
    EXPECT_TRUE(e.frame.cbSet->isChecked());
    EXPECT_TRUE(e.frame.cbPageSheet->isEnabled());
    EXPECT_EQ(e.frame.cbPageSheet->currentText(), u8("简历"));
    EXPECT_EQ(e.frame.edtName->text(), u8("乙"));
    EXPECT_EQ(e.frame.ltvCondition->topLevelItemCount(), 2);
    EXPECT_EQ(e.frame.tlDesc->topLevelCount(), 2);

    // Saved unchecked: every binding of the searcher goes.
    e.f.db.exec(QStringLiteral("INSERT INTO xspagesheetconfig (ID, PageCode, QueryIndex) VALUES ('x', '0000000001', '")
                + second + QStringLiteral("')"));
    e.bindTo(nullptr);
    e.frame.btnSaveConClick();
    EXPECT_TRUE(e.bindings(second).isEmpty());
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsQuery")).toInt(), 2);

    // A binding to a page that is not listed chooses nothing.
    e.f.db.exec(QStringLiteral("INSERT INTO xspagesheetconfig (ID, PageCode, QueryIndex) VALUES ('y', '0000000099', '")
                + first + QStringLiteral("')"));
    e.tree.SetFocusedNode(e.rowOf(first));
    EXPECT_TRUE(e.frame.cbSet->isChecked());
    EXPECT_EQ(e.frame.cbPageSheet->currentIndex(), -1);
}

TEST(SearcherConfigFrame, ALoadedSearcherSavesTheSameOneLineDescription)
{
    ConfigEnv e;
    e.enter();
    const QString key = e.saveSearcher("丙");
    // Gives the stored description two lines separated by CRLF.
    e.f.db.exec(u8("UPDATE xsQuery SET description = '第一行\r\n第二行'"));
    // Clearing the focus first makes the next call a change of focus to the same row.
    e.tree.SetFocusedNode(nullptr);
    e.tree.SetFocusedNode(e.rowOf(key));
    EXPECT_EQ(e.frame.editMemo->text(), u8("第一行"));
    // Only the first line is loaded, so saving writes back only that line. A second save leaves it
    // unchanged. The counts show that saving replaces the searcher and its two condition rows
    // rather than appending new ones.
    e.frame.btnSaveConClick();
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT description FROM xsQuery")).toString(), u8("第一行"));
    e.frame.btnSaveConClick();
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT description FROM xsQuery")).toString(), u8("第一行"));
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsQuery")).toInt(), 1);
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsQueryWhere")).toInt(), 2);
}

TEST(SearcherConfigFrame, EnteringLoadsTheFocusedSearcherAndNewClearsEverything)
{
    ConfigEnv e;
    e.enter();
    const QString key = e.saveSearcher("丁", "基本信息");
    // After leaving, the saved searcher's row is still focused in the tree, so entering again
    // loads it, together with its page binding.
    e.frame.LeaveFrame();
    e.enter();
    ASSERT_NE(e.tree.FocusedNode(), nullptr);
    EXPECT_EQ(e.frame.CurQryInfo.QueryID, key);
    EXPECT_EQ(e.frame.edtName->text(), u8("丁"));
    EXPECT_TRUE(e.frame.cbSet->isChecked());
    EXPECT_EQ(e.frame.cbPageSheet->currentText(), u8("基本信息"));
    // The stored source rows are marked.
    EXPECT_EQ(e.frame.tlSource->topLevelNode(0)->text(2), QStringLiteral("1"));

    // RzBitBtn4Click clears the key, name, conditions, shown fields and binding.
    e.frame.RzBitBtn4Click();
    EXPECT_TRUE(e.frame.CurQryInfo.QueryID.isEmpty());
    EXPECT_TRUE(e.frame.edtName->text().isEmpty());
    EXPECT_EQ(e.frame.ltvCondition->topLevelItemCount(), 0);
    EXPECT_EQ(e.frame.tlDesc->topLevelCount(), 0);
    EXPECT_FALSE(e.frame.cbSet->isChecked());
    EXPECT_EQ(e.frame.cbPageSheet->currentIndex(), -1);
    // A double click loads the focused searcher only while none is loaded.
    e.frame.MainTreeDblClick();
    EXPECT_EQ(e.frame.CurQryInfo.QueryID, key);
}

TEST(SearcherConfigFrame, DeleteAsksAndLeavesTheBindings)
{
    ConfigEnv e;
    e.enter();
    const QString key = e.saveSearcher("戊", "简历");
    e.f.rec.clear();
    // The recorder answers the confirmation with no, so nothing is deleted. The last message is
    // the question itself.
    e.f.rec.answers = {false};
    e.frame.btnDeleteConClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("确定要删除\"戊\"吗?"));
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsQuery")).toInt(), 1);

    // Confirmed, the delete removes the searcher, its condition rows and its tree row, but its
    // xspagesheetconfig binding stays.
    e.f.rec.answers = {true};
    e.frame.btnDeleteConClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("删除成功!"));
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsQuery")).toInt(), 0);
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xsQueryWhere")).toInt(), 0);
    EXPECT_EQ(e.tree.Tree()->topLevelCount(), 0);
    EXPECT_EQ(e.bindings(key), QStringList{QStringLiteral("0000000002")});

    // A row without key is refused.
    e.tree.Tree()->addNode(nullptr, {u8("空"), QString()});
    e.tree.SetFocusedNode(e.tree.Tree()->firstNode());
    e.f.rec.answers = {true};
    e.frame.btnDeleteConClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("ID不能为空!"));
}
