/*
 * These tests drive the searcher runner frame (TframeQuery) over the fixture's four persons.
 * RunnerEnv saves searchers through the fixture's data connection (f.dc->SaveSearcher) before
 * enter(). Entering loads a searcher and builds one editor per condition inside sbQuery. The tests
 * type into those editors, run buttonQueryClick and read the results from sheet 0 of Cell1.
 * Focusing another main-tree row loads that searcher and replaces its editors. LeaveFrame drops
 * the prepared searcher and shows the left panel.
 */
#include "ComplexQueryTestSupport.h"
#include "ReportPreviewTestSupport.h"
#include "TConditionDateEdit.h"
#include "TCurQryInfo.h"
#include "TConditionDicEdit.h"
#include "TConditionEditors.h"
#include "TMainTreeView.h"
#include "TSysVar.h"
#include "TframeQuery.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "WorkbookSheet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using reportpreviewtest::u8;

// Describes one searcher condition. dic names a dictionary, or is empty for none. flag fills the
// condition's last cell, and the invoice test sets it to "1".
struct Cond
{
    const char *table;
    const char *field;
    const char *dic;
    const char *type;
    const char *flag;
};
// Describes one result column. group "1" marks a column for merging in the merge test.
struct Col
{
    const char *table;
    const char *field;
    const char *dic;
    const char *type;
    const char *group;
};

// The runner entered with the main tree, on the fixture's four persons.
struct RunnerEnv
{
    RunnerEnv() : f(true) {}

    // Saves the searcher directly, skipping the configuration frame. Every condition compares with
    // 等于 and joins with 并且. SaveSearcher fills info.QueryID, which becomes the key returned.
    QString searcher(const char *name, const QList<Cond> &conds, const QList<Col> &cols)
    {
        TCurQryInfo info;
        info.QueryName = u8(name);
        for (const Cond &c : conds)
            info.Conditions << TArray{QString(), u8(c.table), u8(c.field), u8(c.dic), QString(), u8(c.type),
                                      u8("等于"), u8("并且"), QStringLiteral(" "), u8(c.flag)};
        for (const Col &c : cols)
            info.Results << TArray{QString(), u8(c.table), u8(c.field), u8(c.dic), u8(c.type), QString(),
                                   u8(c.group), QStringLiteral("0")};
        EXPECT_TRUE(f.dc->SaveSearcher(info));
        return info.QueryID;
    }
    void enter()
    {
        TFrameControls c;
        c.MainTree = &tree;
        c.LeftPanel = &left;
        frame.AttachControls(c);
        frame.EnterFrame();
    }
    // Returns editor i in condition order, or nullptr past the last editor.
    QWidget *editor(int i) const { return TConditionEditors::ConditionEditor(frame.sbQuery, i); }
    void type(int i, const char *text) const
    {
        auto *e = qobject_cast<QLineEdit *>(editor(i));
        // An ASSERT inside a helper returns only from the helper. The calling test goes on, but it
        // still fails.
        ASSERT_NE(e, nullptr);
        e->setText(u8(text));
    }
    // The texts of a sheet column below the header, down to the last data row.
    QStringList column(int col) const
    {
        QStringList out;
        // Row 1 holds the headers, and the bound stops five rows short of the sheet's row count.
        // For the four-person run to yield rows 2 to 5, GetRows(0) must be 10.
        for (int r = 2; r <= frame.Cell1.GetRows(0) - 5; ++r)
            out << frame.Cell1.GetCellString(col, r, 0);
        return out;
    }
    void focus(const QString &key)
    {
        // Column 1 of a main-tree row holds the searcher key. Focusing the row is what makes the
        // frame load that searcher.
        const QList<TreeListNode *> n = tree.Tree()->findNodes(1, key);
        ASSERT_FALSE(n.isEmpty());
        tree.SetFocusedNode(n.first());
    }

    // Members are built in declaration order, so the fixture exists before the tree, the panel and
    // the frame.
    ComplexQueryFixture f;
    TMainTreeView tree;
    QWidget left;
    TframeQuery frame;
};

// Sex names the dictionary XB and Birth is a datetime. Each therefore gets its own kind of editor.
const Cond Name{"a01", "A0101", "", "varchar", "0"};
const Cond Sex{"a01", "A0104", "XB", "varchar", "0"};
const Cond Birth{"a01", "A0103", "", "datetime", "0"};
const Col NameCol{"a01", "A0101", "", "varchar", "0"};
const Col SexCol{"a01", "A0104", "XB", "varchar", "0"};

} // namespace

TEST(SearcherRunnerFrame, WithoutSearcherTheMessageHasTwoLines)
{
    RunnerEnv e;
    e.enter();
    // Entering with no saved searcher shows the two-line message and builds no editors.
    EXPECT_EQ(e.f.rec.lastText(), u8("搜索条件为空!\n请在[系统管理]=>[搜索器配置]配置搜索条件!"));
    EXPECT_TRUE(e.frame.sbQuery->widget()->findChildren<QWidget *>().isEmpty());
    e.f.rec.clear();
    // Running without a searcher repeats NoSearcherText and leaves the sheet blank.
    e.frame.buttonQueryClick();
    EXPECT_EQ(e.f.rec.lastText(), TframeQuery::NoSearcherText());
    EXPECT_EQ(e.frame.Cell1.GetCellString(1, 1, 0), QString());
}

TEST(SearcherRunnerFrame, EditorsFollowTheConditionsAndDictionariesCompareTheCode)
{
    RunnerEnv e;
    // The editors follow the condition order: Birth is editor 0 and Sex is editor 1.
    const QString key = e.searcher("按性别", {Birth, Sex, Name}, {NameCol, SexCol});
    e.enter();
    EXPECT_TRUE(e.f.rec.messages.isEmpty());
    EXPECT_EQ(e.frame.Config.QueryID, key);
    auto *date = qobject_cast<TConditionDateEdit *>(e.editor(0));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->TodayButton->text(), u8("今天"));
    EXPECT_EQ(date->ClearButton->text(), u8("清空"));
    auto *dic = qobject_cast<TConditionDicEdit *>(e.editor(1));
    ASSERT_NE(dic, nullptr);
    EXPECT_TRUE(dic->isReadOnly());
    EXPECT_EQ(dic->DicID(), QStringLiteral("XB"));

    // Every editor empty: every row.
    e.frame.buttonQueryClick();
    EXPECT_EQ(e.frame.Cell1.GetCellString(1, 1, 0), u8("姓名"));
    EXPECT_EQ(e.frame.Cell1.GetCellString(2, 1, 0), u8("性别"));
    EXPECT_EQ(e.column(1).size(), 4);

    // The dictionary editor holds the item code in its hint and the text shown.
    dic->setToolTip(QStringLiteral("2"));
    dic->setText(u8("女"));
    // One statement for the run, whatever the conditions and rows (the
    // recorder of debug mode counts them).
    const QString version = SysVar.VersionType;
    SysVar.VersionType = QStringLiteral("0");
    SysVar.SqlRecorder.clear();
    e.frame.buttonQueryClick();
    const QStringList statements = SysVar.SqlRecorder;
    SysVar.VersionType = version;
    EXPECT_EQ(statements.size(), 1) << statements.join(u'\n').toStdString();
    QStringList names = e.column(1);
    // Sorted because the order of result rows is not fixed.
    names.sort();
    EXPECT_EQ(names, (QStringList{u8("李四"), u8("王五")}));
    EXPECT_EQ(e.column(2), (QStringList{u8("女"), u8("女")}));
    EXPECT_TRUE(e.f.rec.messages.isEmpty());
}

TEST(SearcherRunnerFrame, EachConditionKeepsItsOwnValueAndAnotherSearcherReplacesTheEditors)
{
    RunnerEnv e;
    // Two conditions on the same field each keep their own value in Config.Wheres.
    const QString twice = e.searcher("姓名两次", {Name, Name}, {NameCol});
    const QString other = e.searcher("按性别", {Birth, Sex}, {NameCol, SexCol});
    e.enter();
    e.focus(twice);
    ASSERT_EQ(e.frame.Config.QueryID, twice);
    e.type(0, "张");
    e.type(1, "三");
    e.frame.buttonQueryClick();
    EXPECT_EQ(e.column(1), QStringList{u8("张三")});
    e.type(0, "李");
    // An emptied editor drops its condition from the run, and its stored value becomes empty.
    e.type(1, "");
    e.frame.buttonQueryClick();
    EXPECT_EQ(e.column(1), QStringList{u8("李四")});
    ASSERT_EQ(e.frame.Config.Wheres.size(), 2);
    EXPECT_EQ(e.frame.Config.Wheres.at(0).value, u8("李"));
    EXPECT_TRUE(e.frame.Config.Wheres.at(1).value.isEmpty());

    // Focusing another searcher rebuilds the editors. This searcher has only two, so index 2
    // yields nullptr.
    e.focus(other);
    EXPECT_EQ(e.frame.Config.QueryID, other);
    EXPECT_NE(qobject_cast<TConditionDateEdit *>(e.editor(0)), nullptr);
    EXPECT_NE(qobject_cast<TConditionDicEdit *>(e.editor(1)), nullptr);
    EXPECT_EQ(e.editor(2), nullptr);
    // A row without key changes nothing.
    e.tree.Tree()->addNode(nullptr, {u8("空"), QString()});
    e.tree.SetFocusedNode(e.tree.Tree()->lastTopLevelNode());
    EXPECT_EQ(e.frame.Config.QueryID, other);
}

TEST(SearcherRunnerFrame, MergeNumbersOneOneMergeBothColumnsOncePerRun)
{
    RunnerEnv e;
    // Every person gets the same A0104 code, so the sex column holds one value down the whole
    // sheet.
    e.f.db.exec(QStringLiteral("UPDATE a01 SET A0104 = '1'"));
    Col sex = SexCol, name = NameCol;
    sex.group = "1";
    name.group = "1";
    e.searcher("合并", {Name}, {sex, name});
    e.enter();
    // The merge needs no run before it; an empty sheet merges nothing.
    e.frame.rzbtbtnMergeCellClick();
    EXPECT_TRUE(e.frame.Cell1.sheet(0)->merges().isEmpty());
    e.frame.buttonQueryClick();
    // A run leaves Merged false. The first merge click after the run sets it.
    EXPECT_FALSE(e.frame.Merged);
    e.frame.rzbtbtnMergeCellClick();
    const QList<WorkbookRange> both{{1, 2, 1, 5}, {2, 2, 2, 5}};
    EXPECT_EQ(e.frame.Cell1.sheet(0)->merges(), both);
    EXPECT_TRUE(e.frame.Merged);
    // While Merged is true, a second click does nothing, even after the cells were unmerged by
    // hand.
    e.frame.Cell1.UnmergeCells(1, 1, 2, 10);
    e.frame.rzbtbtnMergeCellClick();
    EXPECT_TRUE(e.frame.Cell1.sheet(0)->merges().isEmpty());
    // The next run may be merged again.
    e.frame.buttonQueryClick();
    e.frame.rzbtbtnMergeCellClick();
    EXPECT_EQ(e.frame.Cell1.sheet(0)->merges(), both);
}

TEST(SearcherRunnerFrame, AFailedRunIsShownAndTheFrameStaysUsable)
{
    RunnerEnv e;
    // The invoice condition is on c01.C0101 with flag "1".
    const Cond invoice{"c01", "C0101", "", "varchar", "1"};
    e.searcher("发票", {Name, invoice}, {NameCol});
    e.enter();
    e.frame.buttonQueryClick();
    ASSERT_EQ(e.column(1).size(), 4);
    const QString first = e.frame.Cell1.GetCellString(1, 2, 0);

    // Not a whole number: refused before any statement, the sheet untouched.
    e.type(1, "12a");
    e.frame.buttonQueryClick();
    ASSERT_FALSE(e.f.rec.messages.isEmpty());
    EXPECT_EQ(e.f.rec.messages.last().kind, 1);
    EXPECT_EQ(e.column(1).size(), 4);
    EXPECT_EQ(e.frame.Cell1.GetCellString(1, 2, 0), first);

    // A statement the server refuses (this c01 has no invoice range columns):
    // shown, the sheet cleared and headed.
    e.f.rec.clear();
    // "12" passes the check, but the statement fails. Exactly one message is shown, and the sheet
    // keeps only its headers.
    e.type(1, "12");
    e.frame.buttonQueryClick();
    ASSERT_EQ(e.f.rec.messages.size(), 1);
    EXPECT_EQ(e.f.rec.messages.last().kind, 1);
    EXPECT_EQ(e.frame.Cell1.GetCellString(1, 1, 0), u8("姓名"));
    EXPECT_EQ(e.frame.Cell1.GetCellString(1, 2, 0), QString());

    // Still usable.
    e.f.rec.clear();
    // With the invoice editor emptied and a name typed, the same frame runs normally again.
    e.type(1, "");
    e.type(0, "王");
    e.frame.buttonQueryClick();
    EXPECT_TRUE(e.f.rec.messages.isEmpty());
    EXPECT_EQ(e.column(1), QStringList{u8("王五")});
}

TEST(SearcherRunnerFrame, LeavingClearsThePreparedSearcherAndShowsTheLeftPanel)
{
    RunnerEnv e;
    e.searcher("甲", {Name}, {NameCol});
    e.enter();
    ASSERT_FALSE(e.frame.Config.Name.isEmpty());
    e.left.setVisible(false);
    // Leaving empties Config and shows the left panel even though it was hidden. A run afterwards
    // reports that there is no searcher.
    e.frame.LeaveFrame();
    EXPECT_TRUE(e.frame.Config.Name.isEmpty());
    EXPECT_TRUE(e.frame.Config.Wheres.isEmpty());
    EXPECT_FALSE(e.left.isHidden());
    e.frame.buttonQueryClick();
    EXPECT_EQ(e.f.rec.lastText(), TframeQuery::NoSearcherText());
}
