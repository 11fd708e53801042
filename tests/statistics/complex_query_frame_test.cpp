/*
 * Drives the complex query frame through its user actions and checks what it shows, stores and
 * reports. FrameEnv owns one fixture (database, page manager and message recorder), one main tree
 * and the frame, and wraps the steps the tests repeat: entering, choosing a field, adding a
 * condition, adding display fields and reading rows back. The tests cover entry and its value
 * editors, the checks on condition values, the display list, and running, saving, reloading and
 * deleting a query. They also cover stored rows whose field is gone, a failing statement, merging
 * equal cells and export. Each test, and each case of a table-driven test, builds its own
 * FrameEnv, so no database or frame state passes between them.
 */
#include "ComplexQueryTestSupport.h"
#include "ReportPreviewTestSupport.h"
#include "TConditionDateEdit.h"
#include "TConditionDicEdit.h"
#include "TFrameComplexQuery.h"
#include "TMainTreeView.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "UnitComplexQueryPub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

using reportpreviewtest::RecordingHooks;
using reportpreviewtest::u8;

// The frame entered with the main tree, on the fixture's pages.
struct FrameEnv
{
    // The flag goes straight to the fixture; the merge and export tests pass false and never call
    // enter, filling the frame's lists and sheet by hand.
    explicit FrameEnv(bool Pages = true) : f(Pages) {}

    // Attaches the main tree before EnterFrame, the order every test uses. Calling it again after
    // LeaveFrame re-enters with the same tree, which is how the reload tests read stored queries
    // back.
    void enter()
    {
        TFrameControls c;
        c.MainTree = &tree;
        frame.AttachControls(c);
        frame.EnterFrame();
    }
    void choose(const char *page, const char *field) { ChooseQueryField(frame, u8(page), u8(field)); }
    // A condition on a text field (or, with Code, on a dictionary field).
    void condition(const char *page, const char *field, const char *sign, const char *value,
                   const char *relation = "并且", const char *code = nullptr)
    {
        // The field is chosen first so that ValueEditor returns that field's editor rather than
        // the previous one. If the editor has the wrong type, ASSERT_NE returns from this helper
        // only, so no add is attempted and the test continues.
        choose(page, field);
        frame.cbSign->setCurrentText(u8(sign));
        frame.cbRelation->setCurrentText(u8(relation));
        if (code) {
            auto *e = qobject_cast<TConditionDicEdit *>(frame.ValueEditor());
            ASSERT_NE(e, nullptr);
            // For a dictionary field the item code travels in the tool tip and the text is the
            // shown item; the tests expect the code in condition column 8 and the text in column
            // 3.
            e->setToolTip(u8(code));
            e->setText(u8(value));
        } else {
            auto *e = qobject_cast<QLineEdit *>(frame.ValueEditor());
            ASSERT_NE(e, nullptr);
            e->setText(u8(value));
        }
        // The add button; the tests read its refusals from the recorder and its result from
        // ltvCondition.
        frame.RzBitBtn3Click();
    }
    void show(const char *page, const QStringList &captions) { ShowQueryFields(frame, u8(page), captions); }
    void focusDesc(int row)
    {
        // The display list is selected through its view, using the model index of the top-level
        // node at column 0, as a user click would.
        frame.tlDescView->setCurrentIndex(frame.tlDesc->indexOf(frame.tlDesc->topLevelNode(row), 0));
    }
    QStringList descRow(int row) const
    {
        // The five columns of a display row, as the tests read them: caption, field code,
        // aggregate text, merge number and the group mark (是 or 否).
        QStringList out;
        for (int c = 0; c < 5; ++c)
            out << frame.tlDesc->topLevelNode(row)->text(c);
        return out;
    }
    QStringList column(int col) const
    {
        QStringList out;
        // Data rows start at row 2 under the header. The last five sheet rows are not data, so a
        // sheet of n data rows has n+6 rows. For three records the sheet has 9 rows and r runs
        // 2..4.
        for (int r = 2; r <= frame.Cell1.GetRows(0) - 5; ++r)
            out << frame.Cell1.GetCellString(col, r, 0);
        return out;
    }
    QStringList messages() const
    {
        QStringList out;
        for (const auto &m : f.rec.messages)
            out << m.text;
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the frame goes before the tree
    // and the fixture it uses.
    ComplexQueryFixture f;
    TMainTreeView tree;
    TFrameComplexQuery frame;
};

QStringList comboTexts(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST(ComplexQueryFrame, EntryFillsThePickersAndMakesTheEditorOfTheField)
{
    {
        FrameEnv e;
        // Setting every page's level to 1 makes entry fail. The inner block ends this environment
        // before the normal one below is built.
        e.f.db.exec(QStringLiteral("UPDATE xspagenation SET pageLevel = '1'"));
        e.enter();
        // A failed load reports one message, leaves both page pickers empty and creates no value
        // editor.
        EXPECT_EQ(e.messages(), QStringList{u8("配置信息加载错误")});
        EXPECT_EQ(e.frame.cbPageInfo->count(), 0);
        EXPECT_EQ(e.frame.cbSourcePageInfo->count(), 0);
        EXPECT_EQ(e.frame.ValueEditor(), nullptr);
    }
    FrameEnv e;
    e.enter();
    EXPECT_TRUE(e.f.rec.messages.isEmpty());
    EXPECT_EQ(comboTexts(e.frame.cbPageInfo), (QStringList{u8("基本信息"), u8("简历")}));
    EXPECT_EQ(comboTexts(e.frame.cbItem), (QStringList{u8("姓名"), u8("性别"), u8("出生日期")}));
    EXPECT_EQ(e.frame.tlSource->topLevelCount(), 3);
    // Entry starts on the condition tab; export stays disabled until a run succeeds.
    EXPECT_EQ(e.frame.pcPerson->currentWidget(), e.frame.TabSheet1);
    EXPECT_TRUE(e.frame.btnSaveCon->isEnabled());
    EXPECT_FALSE(e.frame.btnOutExcel->isEnabled());

    struct Case
    {
        const char *field;
        int kind;
    };
    // Each field kind gets its own editor, reported by ReadValue().Kind.
    for (const Case &c : {Case{"姓名", ValueKindText}, Case{"性别", ValueKindDic}, Case{"出生日期", ValueKindDate}}) {
        SCOPED_TRACE(c.field);
        e.choose("基本信息", c.field);
        QWidget *w = e.frame.ValueEditor();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(e.frame.ReadValue().Kind, c.kind);
        // Every editor is placed at the same fixed rectangle in the condition box.
        EXPECT_EQ(w->geometry(), QRect(454, 40, 232, 20));
        // Only one editor at a time.
        int editors = 0;
        // Editors are recognised by their valueKind property. Finding exactly one direct child
        // after each switch means choosing a field replaces the previous editor instead of
        // stacking a new one.
        for (QWidget *child : e.frame.gbCondition->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            editors += child->property("valueKind").isValid() ? 1 : 0;
        EXPECT_EQ(editors, 1);
        if (auto *d = qobject_cast<TConditionDicEdit *>(w)) {
            EXPECT_TRUE(d->isReadOnly());
            EXPECT_EQ(d->DicID(), QStringLiteral("XB"));
        }
        if (auto *d = qobject_cast<TConditionDateEdit *>(w)) {
            EXPECT_EQ(d->TodayButton->text(), u8("今天"));
            EXPECT_EQ(d->ClearButton->text(), u8("清空"));
        }
    }
}

TEST(ComplexQueryFrame, AddingAConditionChecksItsValue)
{
    FrameEnv e;
    e.enter();
    // An empty text and a text of spaces are refused with different messages, and a date editor
    // left unfilled gets the first message again. The expected list holds all three in this order.
    e.condition("基本信息", "姓名", "等于", "");
    e.condition("基本信息", "姓名", "等于", "   ");
    e.choose("基本信息", "出生日期");
    e.frame.RzBitBtn3Click();
    EXPECT_EQ(e.messages(), (QStringList{u8("条件设置信息不完整, 指标值不能为空"), u8("指标值为空"),
                                         u8("条件设置信息不完整, 指标值不能为空")}));
    EXPECT_EQ(e.frame.ltvCondition->topLevelItemCount(), 0);

    // The value is trimmed, so " 张 " is stored as 张 in column 3 and in column 8. Column 6 holds
    // the field code, 11 for this field, as in the display list.
    e.condition("基本信息", "姓名", "匹配", " 张 ", "或者");
    e.condition("基本信息", "性别", "等于", "女", "并且", "2");
    ASSERT_EQ(e.frame.ltvCondition->topLevelItemCount(), 2);
    QStringList first, second;
    for (int c = 0; c < 9; ++c) {
        first << e.frame.ltvCondition->topLevelItem(0)->text(c);
        second << e.frame.ltvCondition->topLevelItem(1)->text(c);
    }
    EXPECT_EQ(first, (QStringList{u8("基本信息"), u8("姓名"), u8("匹配"), u8("张"), u8("或者"), QStringLiteral("1"),
                                  QStringLiteral("11"), QString(), u8("张")}));
    // A dictionary condition compares the item code and shows the item text.
    EXPECT_EQ(second.at(3), u8("女"));
    EXPECT_EQ(second.at(8), QStringLiteral("2"));

    e.frame.ltvCondition->setCurrentItem(e.frame.ltvCondition->topLevelItem(0));
    // The button in column 8 removes the current row; of the two conditions, only the dictionary
    // one is left.
    e.frame.ltvConditionColumn8ButtonClick();
    ASSERT_EQ(e.frame.ltvCondition->topLevelItemCount(), 1);
    EXPECT_EQ(e.frame.ltvCondition->topLevelItem(0)->text(1), u8("性别"));
}

// A typed value of a number column takes only a number: "abc" would match
// the zeros.
TEST(ComplexQueryFrame, ANumberConditionTakesOnlyANumber)
{
    struct Case
    {
        const char *type, *value;
        const char *refusal; // null: the condition is added
    };
    const Case cases[] = {
        {"int", "abc", "\"级别\"必须是数字!"},    {"int", "12a", "\"级别\"必须是数字!"},
        {"int", "12.5", "\"级别\"必须是整数!"},   {"int", " 20 ", nullptr},
        {"decimal", "abc", "\"级别\"必须是数字!"}, {"decimal", "2.5", nullptr},
        {"varchar", "abc", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        FrameEnv e;
        // Each case changes the type of column C0102 before entering, so the frame reads the new
        // type. A fresh environment per case keeps one case's change out of the next.
        e.f.db.exec(QStringLiteral("UPDATE xstableitem SET type='%1' WHERE fieldID='C0102'").arg(QLatin1String(c.type)));
        e.enter();
        e.condition("简历", "级别", "等于", c.value);
        if (c.refusal) {
            EXPECT_EQ(e.messages(), QStringList{u8(c.refusal)});
            EXPECT_EQ(e.frame.ltvCondition->topLevelItemCount(), 0);
        } else {
            // On failure the message prints the refusals joined by '|'.
            EXPECT_TRUE(e.messages().isEmpty()) << qPrintable(e.messages().join(u'|'));
            EXPECT_EQ(e.frame.ltvCondition->topLevelItemCount(), 1);
        }
    }
}

// A date condition reads its text as every date field does: a text that is
// no day is a bad date, an empty one a missing value, a day in any of the
// read forms the day itself.
TEST(ComplexQueryFrame, ADateConditionCallsABadDateABadDate)
{
    struct Case
    {
        const char *typed;
        const char *refusal; // null: the condition is added with Shown
        const char *shown;
    };
    // 2023 is no leap year, so its 29 February is refused like month 13. A slash date with
    // one-digit parts is accepted and shown as yyyy-MM-dd.
    const Case cases[] = {
        {"2024-13-01", "\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!", nullptr},
        {"2023-02-29", "\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!", nullptr},
        {"明天", "\"出生日期\"不是有效日期，请按yyyy-MM-dd输入!", nullptr},
        {"", "条件设置信息不完整, 指标值不能为空", nullptr},
        {"2024/3/4", nullptr, "2024-03-04"},
        {"2024-01-05", nullptr, "2024-01-05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        FrameEnv e;
        e.enter();
        e.choose("基本信息", "出生日期");
        auto *d = qobject_cast<TConditionDateEdit *>(e.frame.ValueEditor());
        ASSERT_NE(d, nullptr);
        // The text is typed directly into the date editor, bypassing its buttons.
        d->setText(u8(c.typed));
        e.frame.RzBitBtn3Click();
        if (c.refusal) {
            EXPECT_EQ(e.messages(), QStringList{u8(c.refusal)});
            EXPECT_EQ(e.frame.ltvCondition->topLevelItemCount(), 0);
        } else {
            EXPECT_TRUE(e.messages().isEmpty()) << qPrintable(e.messages().join(u'|'));
            ASSERT_EQ(e.frame.ltvCondition->topLevelItemCount(), 1);
            EXPECT_EQ(e.frame.ltvCondition->topLevelItem(0)->text(3), u8(c.shown));
        }
    }
}

TEST(ComplexQueryFrame, DisplayListAddsOnceMarksAndMovesWholeRows)
{
    FrameEnv e;
    e.enter();
    // Adding 姓名 a second time does not duplicate it: two calls that name it twice give two rows.
    e.show("基本信息", {u8("姓名"), u8("性别")});
    e.show("基本信息", {u8("姓名")});
    ASSERT_EQ(e.frame.tlDesc->topLevelCount(), 2);
    EXPECT_EQ(e.descRow(0), (QStringList{u8("姓名"), QStringLiteral("11"), QString(), QStringLiteral("0"), u8("否")}));
    QStringList marks;
    // Column 2 of the source list marks the fields already shown: 1 for the two added, 0 for the
    // third.
    for (int i = 0; i < e.frame.tlSource->topLevelCount(); ++i)
        marks << e.frame.tlSource->topLevelNode(i)->text(2);
    EXPECT_EQ(marks, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));

    // "设置" on the second row, then "向上": the settings move with the field.
    e.focusDesc(1);
    e.frame.cbNum->setCurrentText(u8("计数(COUNT)"));
    e.frame.editNO->setText(QStringLiteral("2"));
    e.frame.cbGroup->setChecked(true);
    e.frame.buttonSetClick();
    e.frame.RzBitBtn6Click();
    EXPECT_EQ(e.descRow(0),
              (QStringList{u8("性别"), QStringLiteral("12"), u8("计数(COUNT)"), QStringLiteral("2"), u8("是")}));
    EXPECT_EQ(e.descRow(1), (QStringList{u8("姓名"), QStringLiteral("11"), QString(), QStringLiteral("0"), u8("否")}));
    // Moving the first row up or the last row down leaves the order as it is.
    e.frame.RzBitBtn6Click(); // already first
    EXPECT_EQ(e.descRow(0).at(0), u8("性别"));
    e.frame.RzBitBtn7Click();
    EXPECT_EQ(e.descRow(1).at(0), u8("性别"));
    e.frame.RzBitBtn7Click(); // already last
    EXPECT_EQ(e.descRow(1).at(0), u8("性别"));

    // A click loads the row's settings into the pickers.
    e.focusDesc(0);
    // Clicking row 0 loads its settings back into the pickers, replacing those set for the other
    // row.
    e.frame.tlDescClick();
    EXPECT_EQ(e.frame.cbNum->currentText(), QString());
    EXPECT_EQ(e.frame.editNO->text(), QStringLiteral("0"));
    EXPECT_FALSE(e.frame.cbGroup->isChecked());

    e.frame.btnAllAddClick();
    EXPECT_EQ(e.frame.tlDesc->topLevelCount(), 3);
    // Removing all rows also clears the source list's marks.
    e.frame.btnAllDeleteClick();
    EXPECT_EQ(e.frame.tlDesc->topLevelCount(), 0);
    EXPECT_EQ(e.frame.tlSource->topLevelNode(0)->text(2), QStringLiteral("0"));
}

TEST(ComplexQueryFrame, RunSaveReloadGroupAndDelete)
{
    FrameEnv e;
    e.enter();
    // The checks run in order: an empty condition list is refused before an empty display list.
    e.frame.btnOKClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("条件列表不能为空， 请添加"));
    e.condition("简历", "级别", "大于等于", "20");
    e.frame.btnOKClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("显示列表不能为空， 请选择"));
    e.show("基本信息", {u8("姓名"), u8("性别")});
    e.show("简历", {u8("级别")});
    // The recorder is cleared so that the run is checked for no message at all.
    e.f.rec.clear();
    e.frame.btnOKClick();
    EXPECT_TRUE(e.f.rec.messages.isEmpty()) << e.f.rec.lastText().toStdString();
    EXPECT_EQ(e.frame.labCount->text(), u8("共有记录3条"));
    // A successful run switches to the result tab, disables saving and enables export.
    EXPECT_EQ(e.frame.pcPerson->currentWidget(), e.frame.TabSheet2);
    EXPECT_FALSE(e.frame.btnSaveCon->isEnabled());
    EXPECT_TRUE(e.frame.btnOutExcel->isEnabled());
    EXPECT_EQ(e.frame.Cell1.GetCellString(2, 1, 0), u8("性别"));
    QStringList sexes = e.column(2);
    // Only the set of values is compared, since the row order is not fixed.
    sexes.sort();
    EXPECT_EQ(sexes, (QStringList{u8("女"), u8("女"), u8("男")}));
    // The stored text has the literal, the derived table named after a01.
    EXPECT_TRUE(e.frame.CurQryInfo.SqlText.contains(QStringLiteral("(a01.C0102>='20')")));

    // A group mark that is not saved does not group.
    e.focusDesc(2);
    // Group mark on row 2, the level field. The run below still gives three records, because the
    // mark is not yet saved.
    e.frame.cbGroup->setChecked(true);
    e.frame.buttonSetClick();
    e.frame.pcPerson->setCurrentWidget(e.frame.TabSheet1);
    // The name is saved trimmed, so the tree shows q1. The two-line description must come back
    // intact after reload.
    e.frame.edtName->setText(QStringLiteral("  q1 "));
    e.frame.memDescr->setPlainText(QStringLiteral("line 1\nline 2"));
    e.frame.btnOKClick();
    EXPECT_EQ(e.frame.labCount->text(), u8("共有记录3条"));

    // Saved, it groups: one row per level of the three persons.
    e.f.rec.clear();
    // The test returns to the condition tab before saving, since on the result tab saving is
    // disabled after a run.
    e.frame.pcPerson->setCurrentWidget(e.frame.TabSheet1);
    e.frame.btnSaveConClick();
    EXPECT_EQ(e.messages(), QStringList{u8("保存成功")});
    // The saved key appears in column 1 of the new tree node, and that node becomes focused.
    const QString key = e.frame.CurQryInfo.QueryID;
    ASSERT_FALSE(key.isEmpty());
    ASSERT_EQ(e.tree.Tree()->topLevelCount(), 1);
    EXPECT_EQ(e.tree.Tree()->topLevelNode(0)->text(0), QStringLiteral("q1"));
    EXPECT_EQ(e.tree.Tree()->topLevelNode(0)->text(1), key);
    EXPECT_EQ(e.tree.FocusedNode(), e.tree.Tree()->topLevelNode(0));
    // Grouped by the level alone: only the number of rows is compared.
    e.frame.btnOKClick();
    // With the level as the only grouped column, the three persons give two rows, so their levels
    // take two values.
    EXPECT_EQ(e.frame.labCount->text(), u8("共有记录2条"));

    // Saved again: the same key, its rows replaced.
    e.frame.pcPerson->setCurrentWidget(e.frame.TabSheet1);
    // A value with an apostrophe is saved and later reloaded unchanged.
    e.condition("基本信息", "姓名", "等于", "O'Brien", "或者");
    e.frame.btnSaveConClick();
    EXPECT_EQ(e.frame.CurQryInfo.QueryID, key);
    // After saving again, one query row, two condition rows and three display rows: the old rows
    // were replaced, not added to.
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xscomplex")).toInt(), 1);
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xscomplexquery")).toInt(), 2);
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xscomplexresult")).toInt(), 3);
    EXPECT_EQ(e.tree.Tree()->topLevelCount(), 1);

    // A second query, then a fresh entry loads the focused one back.
    e.frame.RzBitBtn4Click();
    EXPECT_TRUE(e.frame.edtName->text().isEmpty());
    EXPECT_EQ(e.frame.tlDesc->topLevelCount(), 0);
    e.condition("基本信息", "姓名", "等于", "x");
    e.show("基本信息", {u8("姓名")});
    e.frame.edtName->setText(QStringLiteral("q2"));
    e.frame.btnSaveConClick();
    EXPECT_EQ(e.tree.Tree()->topLevelCount(), 2);
    // Leaving and entering again reloads the stored queries into the tree. Focusing q1 loads its
    // name, description, conditions and display rows into the frame.
    e.frame.LeaveFrame();
    e.enter();
    ASSERT_EQ(e.tree.Tree()->topLevelCount(), 2);
    const QList<TreeListNode *> q1 = e.tree.Tree()->findNodes(0, QStringLiteral("q1"));
    ASSERT_EQ(q1.size(), 1);
    e.tree.SetFocusedNode(q1.first());
    EXPECT_EQ(e.frame.edtName->text(), QStringLiteral("q1"));
    EXPECT_EQ(e.frame.memDescr->toPlainText(), QStringLiteral("line 1\nline 2"));
    ASSERT_EQ(e.frame.ltvCondition->topLevelItemCount(), 2);
    EXPECT_EQ(e.frame.ltvCondition->topLevelItem(1)->text(3), QStringLiteral("O'Brien"));
    ASSERT_EQ(e.frame.tlDesc->topLevelCount(), 3);
    EXPECT_EQ(e.descRow(2), (QStringList{u8("级别"), QStringLiteral("22"), QString(), QStringLiteral("0"), u8("是")}));

    // Delete asks first; No keeps it, Yes deletes it and shows the next one.
    e.f.rec.clear();
    // The recorder has no answer queued, and the query stays; after queuing true, the delete goes
    // ahead and the frame shows the remaining query, q2.
    e.frame.btnDeleteConClick();
    EXPECT_EQ(e.messages(), QStringList{u8("确定要删除\"q1\"吗")});
    EXPECT_EQ(e.tree.Tree()->topLevelCount(), 2);
    e.f.rec.answers = {true};
    e.frame.btnDeleteConClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("删除成功"));
    ASSERT_EQ(e.tree.Tree()->topLevelCount(), 1);
    EXPECT_EQ(e.f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM xscomplexquery")).toInt(), 1);
    EXPECT_EQ(e.frame.edtName->text(), QStringLiteral("q2"));
}

TEST(ComplexQueryFrame, AStoredRowWhoseFieldIsGoneIsDropped)
{
    FrameEnv e;
    e.enter();
    // Both a condition and a display row use the 单位 field, next to one on 姓名 in each list.
    e.condition("简历", "单位", "等于", "abc");
    e.condition("基本信息", "姓名", "等于", "张三");
    e.show("基本信息", {u8("姓名")});
    e.show("简历", {u8("单位")});
    e.frame.edtName->setText(QStringLiteral("q"));
    e.frame.btnSaveConClick();
    e.frame.LeaveFrame();
    // Deletes listing 21 and clears the manager's pages before entering again. The stored 单位 rows
    // are then expected to be dropped from both lists, while the 姓名 rows load.
    e.f.db.exec(QStringLiteral("DELETE FROM xslistnation WHERE ID = 21"));
    e.f.manager.ClearPages();
    e.enter();
    ASSERT_EQ(e.frame.ltvCondition->topLevelItemCount(), 1);
    EXPECT_EQ(e.frame.ltvCondition->topLevelItem(0)->text(1), u8("姓名"));
    ASSERT_EQ(e.frame.tlDesc->topLevelCount(), 1);
    EXPECT_EQ(e.descRow(0).at(0), u8("姓名"));
}

TEST(ComplexQueryFrame, AFailingStatementIsShownAsAnError)
{
    FrameEnv e;
    // A page field whose column the table does not have.
    e.f.db.exec(QString::fromUtf8("INSERT INTO xstableitem (tableID, fieldID, Name, type) VALUES "
                                  "('c01','C0199','旧项','varchar')"));
    e.f.db.exec(QString::fromUtf8("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, sort) "
                                  "VALUES (23,'0000000002','c01','C0199','旧项','2',2)"));
    e.enter();
    // A run that worked first: its count and rows are on the result page.
    e.condition("简历", "级别", "大于等于", "20");
    e.show("基本信息", {u8("姓名")});
    // A good run first, so the test can show that the failure below clears its rows and count.
    e.frame.btnOKClick();
    ASSERT_EQ(e.frame.labCount->text(), u8("共有记录3条"));
    ASSERT_FALSE(e.frame.Cell1.GetCellString(1, 2, 0).isEmpty());

    // Only the conditions are replaced; the display list keeps 姓名.
    e.frame.ltvCondition->clear();
    e.condition("简历", "旧项", "等于", "x");
    e.frame.pcPerson->setCurrentWidget(e.frame.TabSheet1);
    e.f.rec.clear();
    e.frame.btnOKClick();
    ASSERT_EQ(e.f.rec.messages.size(), 1);
    // One message of kind 1, whose text names the missing column.
    EXPECT_EQ(e.f.rec.messages.first().kind, 1);
    EXPECT_TRUE(e.f.rec.lastText().contains(QStringLiteral("C0199"))) << e.f.rec.lastText().toStdString();
    // The sheet cleared and headed; no count claimed, the conditions still shown.
    EXPECT_EQ(e.frame.Cell1.GetCellString(1, 1, 0), u8("姓名"));
    EXPECT_EQ(e.frame.Cell1.GetCellString(1, 2, 0), QString());
    EXPECT_FALSE(e.frame.labCount->text().contains(u8("共有记录"))) << e.frame.labCount->text().toStdString();
    EXPECT_EQ(e.frame.pcPerson->currentWidget(), e.frame.TabSheet1);
    // Looking at the result page afterwards claims no count either.
    e.frame.pcPerson->setCurrentWidget(e.frame.TabSheet2);
    EXPECT_FALSE(e.frame.labCount->text().contains(u8("共有记录"))) << e.frame.labCount->text().toStdString();

    // The next run that works counts again.
    e.frame.ltvCondition->clear();
    e.condition("简历", "级别", "大于等于", "20");
    e.frame.pcPerson->setCurrentWidget(e.frame.TabSheet1);
    e.f.rec.clear();
    // The next good run shows a count and switches tabs again.
    e.frame.btnOKClick();
    EXPECT_TRUE(e.f.rec.messages.isEmpty()) << e.f.rec.lastText().toStdString();
    EXPECT_EQ(e.frame.labCount->text(), u8("共有记录3条"));
    EXPECT_EQ(e.frame.pcPerson->currentWidget(), e.frame.TabSheet2);
}

namespace {

// One merge case: display rows carry the numbers, the sheet is filled from row 2 and column 1, and
// the expected ranges are listed in creation order.
struct MergeCase
{
    const char *name;
    std::vector<const char *> numbers;            // the display rows' merge numbers
    std::vector<std::vector<const char *>> rows; // sheet rows from row 2
    QList<WorkbookRange> merges; // expected, in the order made
};

} // namespace

TEST(ComplexQueryFrame, MergeJoinsEqualRunsOfTheNumberedColumns)
{
    const std::vector<std::vector<const char *>> four{{"a", "x", "p", "k"}, {"a", "y", "p", "k"}, {"a", "y", "p", "m"}, {"b", "z", "q", "m"}};
    // Read as (column, first row, column, last row), the first case traces as follows. Column 1
    // (a,a,a,b) gives rows 2–4, and column 2 shares number 1 and takes the same span although its
    // texts differ. Column 3 has number 0 and is skipped, and column 4 (k,k,m,m), alone under
    // number 2, gives rows 2–3 and 4–5. A run of one row is not merged.
    const QList<MergeCase> cases = {
        {"1 1 0 2", {"1", "1", "0", "2"}, four,
         {{1, 2, 1, 4}, {2, 2, 2, 4}, {4, 2, 4, 3}, {4, 4, 4, 5}}},
        {"0 1 1", {"0", "1", "1"}, {{"a", "x", "p"}, {"b", "x", "p"}, {"c", "y", "p"}},
         {{2, 2, 2, 3}, {3, 2, 3, 3}}},
        // A blank inside a column ends its merging there.
        {"blank ends", {"1"}, {{"a"}, {"a"}, {""}, {"c"}, {"c"}}, {{1, 2, 1, 3}}},
        // A column whose first text is empty is never merged.
        {"empty first", {"1"}, {{""}, {"a"}, {"a"}}, {}},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        FrameEnv e(false);
        for (const char *n : c.numbers)
            e.frame.tlDesc->addNode(nullptr, {u8(n), QString(), QString(), u8(n), u8("否")});
        const int cols = int(c.numbers.size());
        QList<QStringList> rows;
        for (const auto &r : c.rows) {
            QStringList row;
            for (const char *t : r)
                row << u8(t);
            rows << row;
        }
        // The sheet gets the run's layout: data from row 2 and n+6 rows in all, matching column().
        e.frame.Cell1.SetCols(cols + 3, 0);
        e.frame.Cell1.SetRows(int(rows.size()) + 6, 0);
        e.frame.Cell1.SetCellStrings(1, 2, 0, rows);

        // Before any run, the merge button does nothing.
        e.frame.rzbtbtnMergeCellClick(); // never ran: nothing
        EXPECT_TRUE(e.frame.Cell1.sheet(0)->merges().isEmpty());
        e.frame.Ran = true;
        e.frame.rzbtbtnMergeCellClick();
        EXPECT_EQ(e.frame.Cell1.sheet(0)->merges(), c.merges);
        EXPECT_TRUE(e.frame.Merged);
        // The second press does nothing.
        e.frame.Cell1.UnmergeCells(1, 1, cols, int(c.rows.size()) + 6);
        e.frame.rzbtbtnMergeCellClick();
        EXPECT_TRUE(e.frame.Cell1.sheet(0)->merges().isEmpty());
    }
    // No display rows at all: the press reports that no merge setting was found.
    FrameEnv e(false);
    e.frame.Ran = true;
    e.frame.rzbtbtnMergeCellClick();
    EXPECT_EQ(e.f.rec.lastText(), u8("未发现合并配置!"));
}

TEST(ComplexQueryFrame, ExportWritesANewFileOrReplacesOnlyAfterOk)
{
    QTemporaryDir dir;
    FrameEnv e(false);
    // The hooks give the chosen file name and the overwrite answer, and record the message boxes
    // and questions.
    RecordingHooks hooks;
    e.frame.Cell1.SetCols(3, 0);
    e.frame.Cell1.SetRows(3, 0);
    e.frame.Cell1.SetCellString(1, 1, 0, QStringLiteral("x"));

    // A name without a suffix is written with .xlsx added; a new file brings no question.
    hooks.exportName = dir.filePath(QStringLiteral("out"));
    e.frame.btnOutExcelClick();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out.xlsx"))));
    EXPECT_EQ(hooks.boxes.last(), u8("数据导出成功！"));
    EXPECT_TRUE(hooks.questions.isEmpty());

    const QString old = dir.filePath(QStringLiteral("old.xlsx"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old bytes");
    }
    hooks.exportName = old;
    // The existing file is asked about once. When the answer is no, its bytes stay as they were.
    hooks.overwrite = false;
    e.frame.btnOutExcelClick();
    EXPECT_EQ(hooks.questions, QStringList{u8("该文件已经存在，是否要覆盖？")});
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old bytes"));
    }
    hooks.overwrite = true;
    e.frame.btnOutExcelClick();
    EXPECT_EQ(hooks.boxes.last(), u8("数据导出成功！"));
    // When the answer is yes, the file is replaced by a workbook larger than the nine bytes
    // written before.
    EXPECT_GT(QFileInfo(old).size(), 9);

    // A folder that is missing, and a folder in place of the file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.xlsx")));
    for (const QString &bad : {dir.filePath(QStringLiteral("missing/out.xlsx")), dir.filePath(QStringLiteral("folder.xlsx"))}) {
        SCOPED_TRACE(bad.toStdString());
        hooks.exportName = bad;
        e.frame.btnOutExcelClick();
        EXPECT_EQ(hooks.boxes.last(), u8("数据导出失败！"));
    }
}
