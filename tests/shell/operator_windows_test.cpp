// The operators and roles frames and their dialogs, offscreen on the real
// database: which operators may be changed, what a delete acts on, the unit
// choice, the saves with their passwords and failures, and the roles.
#include "OperatorWindowsTestSupport.h"
#include "PasswordHash.h"
#include "TFlatListView.h"
#include "TFormMain.h"
#include "TRightsPanel.h"
#include "TformAddEditOperator.h"
#include "TformAddEditRole.h"
#include "TframeOperator.h"
#include "TframeRole.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using qvtest::UnitB;
using qvtest::UnitC;
using qvtest::UnitTop;

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese captions and messages below are compared as
// text and not as raw bytes.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The list's captions; Sorted for lists in the database's order.
QStringList names(const TreeListModel *List, bool Sorted = false)
{
    QStringList out;
    for (int i = 0; i < List->topLevelCount(); ++i)
        out << List->topLevelNode(i)->text(0);
    // Sorting happens only after every caption is collected, so the unsorted form keeps the list's
    // display order, which several checks rely on.
    if (Sorted)
        out.sort();
    return out;
}

// Returns the first top-level node whose column 0 equals Name, or nullptr when none does;
// selecting with an unknown name therefore clears the selection.
TreeListNode *nodeNamed(const TreeListModel *List, const QString &Name)
{
    for (int i = 0; i < List->topLevelCount(); ++i)
        if (List->topLevelNode(i)->text(0) == Name)
            return List->topLevelNode(i);
    return nullptr;
}

// Looks a unit up in the host's tree by column 3, which holds the unit ID; with several matches
// the first wins, and with none the result is nullptr.
TreeListNode *unitNode(const TMainTreeView *Tree, const QString &UnitID)
{
    const QList<TreeListNode *> found = Tree->Tree()->findNodes(3, UnitID);
    return found.isEmpty() ? nullptr : found.first();
}

// The operators frame entered in a host, the top unit listed.
struct OperatorFrameFixture : qvtest::OperatorWindowsFixture
{
    // Adds five operators: admin; a second account whose display name becomes Admin; clerk with
    // the clerk role; other; and b-user in unit B. The frame lists the top unit, so it shows four
    // rows. The frame is shown and attached to the host's controls before EnterFrame. The recorder
    // is cleared last, so messages from the setup are not counted.
    OperatorFrameFixture()
    {
        adminID = addOperator(QStringLiteral("admin"), QStringLiteral("735"));
        // Login names are unique whatever their case; a name shown as
        // "Admin" is another account's display name.
        bigAdminID = addOperator(QStringLiteral("boss"), QStringLiteral("x"), UnitTop);
        // Only the display name changes, straight in the table; the login name stays boss, so the
        // frame sees an Admin that differs from admin only by case.
        db.exec(QStringLiteral("UPDATE managers SET Managers_Name = 'Admin' WHERE Managers_ID = '%1'").arg(bigAdminID));
        clerkID = addOperator(QStringLiteral("clerk"), QStringLiteral("old-pw"), UnitTop, qvtest::RoleClerk);
        otherID = addOperator(QStringLiteral("other"), QStringLiteral("pw2"), UnitTop);
        addOperator(QStringLiteral("b-user"), QStringLiteral("pw3"), UnitB);
        frame = std::make_unique<TframeOperator>();
        frame->resize(700, 400);
        frame->show();
        frame->AttachControls(host.controls());
        frame->EnterFrame();
        rec.clear();
    }
    ~OperatorFrameFixture() { frame.reset(); }

    // Selects through the list view as a user would; an unknown name passes nullptr and clears the
    // selection.
    void select(const char *Name) { frame->listviewOperator->SelectNode(nodeNamed(frame->List(), u(Name))); }
    // The frame's rule for which operators may be changed is read only from the buttons' enabled
    // state.
    bool editable() const { return frame->buttonEdit->isEnabled(); }
    bool deletable() const { return frame->buttonDelete->isEnabled(); }

    qvtest::TestFrameHost host;
    std::unique_ptr<TframeOperator> frame;
    // Keys kept for checks that address rows directly in SQL.
    QString adminID, bigAdminID, clerkID, otherID;
};

} // namespace

// ---------------------------------------------------------------------------
// Operators frame
// ---------------------------------------------------------------------------

TEST(OperatorFrame, AdminInAnyCaseCanNeitherBeChangedNorDeletedAlsoByKeyboard)
{
    OperatorFrameFixture f;
    // The top unit's four rows in list order; b-user belongs to unit B and is absent.
    EXPECT_EQ(names(f.frame->List()), (QStringList{u("admin"), u("Admin"), u("clerk"), u("other")}));
    EXPECT_FALSE(f.editable()); // nothing selected yet
    EXPECT_FALSE(f.deletable());

    // Down from each row in turn, as the operator moves through the list.
    f.frame->listviewOperator->setFocus();
    // Start on the first row; each later step presses Down, so the enabled state is checked after
    // keyboard moves and not only after SelectNode.
    f.select("admin");
    // Each pair is the row reached and whether edit and delete must then be on: both spellings of
    // admin are locked, the other two rows are not.
    const QList<std::pair<const char *, bool>> walk = {{"admin", false}, {"Admin", false}, {"clerk", true}, {"other", true}};
    for (int i = 0; i < walk.size(); ++i) {
        SCOPED_TRACE(walk[i].first);
        if (i > 0)
            QTest::keyClick(f.frame->listviewOperator, Qt::Key_Down);
        ASSERT_EQ(f.frame->SelectedNode()->text(0), u(walk[i].first));
        EXPECT_EQ(f.editable(), walk[i].second);
        EXPECT_EQ(f.deletable(), walk[i].second);
    }
    // Two Up presses from other land on Admin, so the lock is also checked when moving upwards.
    QTest::keyClick(f.frame->listviewOperator, Qt::Key_Up);
    QTest::keyClick(f.frame->listviewOperator, Qt::Key_Up);
    EXPECT_EQ(f.frame->SelectedNode()->text(0), u("Admin"));
    EXPECT_FALSE(f.deletable());

    // Deselecting disables both again.
    f.select("clerk");
    // nullptr clears the selection; with no row, both buttons must go off again.
    f.frame->listviewOperator->SelectNode(nullptr);
    EXPECT_FALSE(f.editable());
    EXPECT_FALSE(f.deletable());

    // Even with the buttons forced on, the moment of acting checks the name again.
    for (const char *admin : {"admin", "Admin"}) {
        // For each admin spelling, the buttons are switched on by hand, bypassing whatever the
        // selection handler decided.
        f.select(admin);
        f.frame->buttonDelete->setEnabled(true);
        f.frame->buttonEdit->setEnabled(true);
        // A yes is queued so that a confirmation, if one were asked, would let the delete through;
        // the empty message list afterwards shows none was asked.
        f.rec.answers = {true};
        f.frame->buttonDelete->click();
        f.frame->buttonEdit->click(); // would open the dialog: nothing opens, the test goes on
    }
    EXPECT_TRUE(f.rec.messages.isEmpty());
    // All five operators, b-user in unit B included, are still in the table.
    EXPECT_EQ(f.operatorCount(), 5);
}

TEST(OperatorFrame, DeleteActsOnTheItemSelectedAtThatMomentAndNoKeepsIt)
{
    OperatorFrameFixture f;
    f.select("clerk");
    f.frame->listviewOperator->setFocus();
    // The key press moves the selection from clerk to other before the click, so the confirmation
    // naming other shows the delete reads the selection at that moment.
    QTest::keyClick(f.frame->listviewOperator, Qt::Key_Down); // now "other"

    // The first confirmation is answered no.
    f.rec.answers = {false};
    f.frame->buttonDelete->click();
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].text, u("确认要删除用户 \"other\" 吗?"));
    EXPECT_EQ(f.rec.messages[0].kind, 3);
    // Five rows in the table and four in the list: the refusal touched neither.
    EXPECT_EQ(f.operatorCount(), 5);
    EXPECT_EQ(f.frame->List()->topLevelCount(), 4);

    f.rec.clear();
    // A second attempt on the same selection, answered yes.
    f.rec.answers = {true};
    f.frame->buttonDelete->click();
    EXPECT_EQ(f.rec.lastText(), u("确认要删除用户 \"other\" 吗?"));
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT COUNT(*) FROM managers WHERE Managers_ID = '%1'").arg(f.otherID)), u("0"));
    // clerk, the selection before the key press, is untouched.
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT COUNT(*) FROM managers WHERE Managers_ID = '%1'").arg(f.clerkID)), u("1"));
    EXPECT_EQ(names(f.frame->List()), (QStringList{u("admin"), u("Admin"), u("clerk")}));
    EXPECT_FALSE(f.deletable()); // the removed item was the selection
}

TEST(OperatorFrame, AFailedDeleteShowsTheErrorAndKeepsTheItem)
{
    OperatorFrameFixture f;
    // A trigger raising SQLSTATE 45000 with the text locked makes every delete on managers fail on
    // the server.
    f.db.exec(QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON managers FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'locked'"));
    f.select("clerk");
    f.rec.answers = {true};
    f.frame->buttonDelete->click();
    // The first message is the confirmation and the second is the failure.
    ASSERT_EQ(f.rec.messages.size(), 2);
    EXPECT_EQ(f.rec.messages[1].kind, 1);
    // The failure starts with a fixed prefix ending in CR LF and then carries the server's own
    // text.
    EXPECT_TRUE(f.rec.messages[1].text.startsWith(u("删除出错!\r\n详细: "))) << qPrintable(f.rec.messages[1].text);
    EXPECT_TRUE(f.rec.messages[1].text.contains(QStringLiteral("locked")));
    // The item stays because the row was not removed.
    EXPECT_EQ(f.frame->List()->topLevelCount(), 4);
}

// An operator another clerk deleted already: said so (not as an error), and
// the list drops it as the delete would have.
TEST(OperatorFrame, ADeleteOfAnOperatorDeletedMeanwhileSaysSoAndDropsTheItem)
{
    OperatorFrameFixture f;
    f.select("clerk");
    // The row is removed behind the frame after it was selected, so the frame still lists four
    // rows when delete is clicked.
    f.db.exec(QStringLiteral("DELETE FROM managers WHERE Managers_ID = '%1'").arg(f.clerkID));
    f.rec.answers = {true};
    f.frame->buttonDelete->click();
    ASSERT_EQ(f.rec.messages.size(), 2);
    EXPECT_EQ(f.rec.messages[1].text, u("该操作员已被其他操作员删除!"));
    // Kind 2, whereas the server failure in the previous test used kind 1.
    EXPECT_EQ(f.rec.messages[1].kind, 2);
    // The stale row is dropped locally, leaving three, and the selection goes with it, so delete
    // turns off.
    EXPECT_EQ(f.frame->List()->topLevelCount(), 3);
    EXPECT_FALSE(f.deletable());
}

TEST(OperatorFrame, ChoosingAnotherUnitRefillsTheListAndALeftFrameNoLonger)
{
    OperatorFrameFixture f;
    TMainTreeView *tree = f.host.tree;
    // Entering the frame focuses the top unit in the host's tree, and the frame takes its unit
    // from that node.
    EXPECT_EQ(tree->FocusedNode(), unitNode(tree, UnitTop));
    EXPECT_EQ(f.frame->UnitID(), UnitTop);

    // Focusing unit B refills the list from that unit alone; column 1 of its row holds the unit's
    // name.
    tree->SetFocusedNode(unitNode(tree, UnitB));
    EXPECT_EQ(names(f.frame->List()), QStringList{u("b-user")});
    EXPECT_EQ(f.frame->List()->topLevelNode(0)->text(1), u("乙单位"));
    tree->SetFocusedNode(unitNode(tree, UnitC)); // a unit without operators
    EXPECT_EQ(f.frame->List()->topLevelCount(), 0);
    // With an empty list nothing can be selected, so edit stays off.
    EXPECT_FALSE(f.frame->buttonEdit->isEnabled());
    tree->SetFocusedNode(unitNode(tree, UnitTop));
    // Back on the top unit, all four rows return.
    EXPECT_EQ(f.frame->List()->topLevelCount(), 4);

    // Left: another frame's tree may move as it likes.
    f.frame->LeaveFrame();
    // After leaving, the table is emptied, so any refill would show zero rows.
    f.db.exec(QStringLiteral("DELETE FROM managers"));
    // A column and a node whose fourth value is UnitB are added by hand; focusing that node would
    // move a still-connected frame to unit B.
    tree->Tree()->addColumn(QStringLiteral("x"));
    TreeListNode *n = tree->Tree()->addNode(nullptr, {QStringLiteral("x"), QString(), QString(), UnitB});
    tree->SetFocusedNode(n);
    // Four rows and the top unit remain: the left frame no longer follows the tree.
    EXPECT_EQ(f.frame->List()->topLevelCount(), 4);
    EXPECT_EQ(f.frame->UnitID(), UnitTop);
}

TEST(OperatorFrame, NoListColumnEverHoldsAStoredPassword)
{
    OperatorFrameFixture f;
    // The clerk's stored password, read straight from the table; it must be in hashed form for the
    // checks below to mean anything.
    const QString stored = f.scalar(QStringLiteral("SELECT Managers_Pwd FROM managers WHERE Managers_ID = '%1'").arg(f.clerkID));
    ASSERT_TRUE(PasswordHash::IsHashed(stored));
    // Every value of every node is compared with the stored hash, with the hash's prefix and with
    // the plain password.
    f.frame->List()->forEachNode([&](TreeListNode *n) {
        for (const QVariant &v : n->values()) {
            EXPECT_NE(v.toString(), stored);
            EXPECT_FALSE(v.toString().startsWith(QStringLiteral("pbkdf2"))) << qPrintable(v.toString());
            EXPECT_NE(v.toString(), QStringLiteral("old-pw"));
        }
        return true;
    });
    // Nor the edit dialog opened for it.
    f.select("clerk");
    // A placeholder the handler overwrites, so an unopened dialog also shows up as a mismatch and
    // not only through the flag.
    QString password = QStringLiteral("<not opened>");
    // Runs on the next modal operator dialog: reads the password field and closes without saving.
    auto seen = qvtest::onNextModal<TformAddEditOperator>([&](TformAddEditOperator *d) {
        password = d->editPassWord->text();
        d->buttonClose->click();
    });
    f.frame->buttonEdit->click();
    EXPECT_TRUE(*seen);
    // The edit dialog starts with an empty password field, nothing derived from the stored value.
    EXPECT_EQ(password, QString());
}

TEST(OperatorFrame, AddAndEditThroughTheDialogsRefillTheList)
{
    OperatorFrameFixture f;
    TMainTreeView *tree = f.host.tree;
    // Unit B is focused first, so the new operator is meant for unit B.
    tree->SetFocusedNode(unitNode(tree, UnitB));

    QString caption, unitName;
    // Records the caption and the unit name the frame handed over, fills a name and a password,
    // and saves.
    auto added = qvtest::onNextModal<TformAddEditOperator>([&](TformAddEditOperator *d) {
        caption = d->windowTitle();
        unitName = d->Operator().UnitName;
        d->editUserName->setText(QStringLiteral("newbie"));
        d->editPassWord->setText(QStringLiteral("secret"));
        d->buttonSave->click();
    });
    f.frame->buttonAppend->click();
    ASSERT_TRUE(*added);
    EXPECT_EQ(caption, u("添加 操作员信息"));
    EXPECT_EQ(unitName, u("乙单位"));
    // The dialog's save reports completion through the recorder.
    EXPECT_EQ(f.rec.lastText(), u("保存完成!"));
    // Sorted, since the order of b-user and newbie comes from the database.
    EXPECT_EQ(names(f.frame->List(), true), (QStringList{u("b-user"), u("newbie")}));
    // The new row carries unit B's ID, taken from the focused unit.
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT Unit_ID FROM managers WHERE Managers_LoginName = 'newbie'")), UnitB);

    f.select("newbie");
    // The password field is left empty in this edit, so the login check below shows that the
    // password typed at creation survives the rename.
    auto edited = qvtest::onNextModal<TformAddEditOperator>([&](TformAddEditOperator *d) {
        caption = d->windowTitle();
        d->editUserName->setText(QStringLiteral("renamed"));
        d->buttonSave->click();
    });
    f.frame->buttonEdit->click();
    ASSERT_TRUE(*edited);
    EXPECT_EQ(caption, u("修改 操作员信息"));
    EXPECT_EQ(names(f.frame->List(), true), (QStringList{u("b-user"), u("renamed")}));
    EXPECT_TRUE(f.canLogIn(QStringLiteral("renamed"), QStringLiteral("secret")));

    // Closed without saving: nothing refilled, nothing written.
    f.db.exec(QStringLiteral("DELETE FROM managers WHERE Managers_LoginName = 'b-user'"));
    auto closed = qvtest::onNextModal<TformAddEditOperator>([](TformAddEditOperator *d) { d->buttonClose->click(); });
    f.frame->buttonAppend->click();
    ASSERT_TRUE(*closed);
    // Still two rows: closing without saving leaves the list as it was.
    EXPECT_EQ(f.frame->List()->topLevelCount(), 2);
}

// ---------------------------------------------------------------------------
// Operator dialog
// ---------------------------------------------------------------------------

namespace {

struct OperatorDialogFixture : qvtest::OperatorWindowsFixture
{
    // One operator, the clerk, whose Fun_Acl is set directly to four semicolon-separated fields,
    // so the rights panel has ticks to show.
    OperatorDialogFixture()
    {
        clerkID = addOperator(QStringLiteral("clerk"), QStringLiteral("old-pw"), UnitTop, qvtest::RoleClerk);
        db.exec(QStringLiteral("UPDATE managers SET Fun_Acl = 'F1,F12;B121;0000000001;00000002' WHERE Managers_ID = '%1'")
                    .arg(clerkID));
    }

    // The clerk as the operators frame hands it over.
    TOperatorClass clerk() const
    {
        // Scans the top unit's operators for the clerk's ID; if the clerk is gone, a
        // default-constructed operator is returned.
        TOperatorClass o;
        for (const TOperatorClass &x : dc->OperatorList(UnitTop))
            if (x.ManagersID == clerkID)
                o = x;
        return o;
    }
    std::unique_ptr<TformAddEditOperator> open(bool Edit)
    {
        // Edit opens the clerk. Add opens a new operator with the ID "0", placed in the top unit
        // with that unit's name. Prepare takes the operator and the mode before show. The recorder
        // is cleared so messages from building the dialog are not counted.
        auto d = std::make_unique<TformAddEditOperator>();
        TOperatorClass o = Edit ? clerk() : TOperatorClass();
        if (!Edit) {
            o.ManagersID = QStringLiteral("0");
            o.UnitID = UnitTop;
            o.UnitName = u("总单位");
        }
        d->Prepare(o, Edit);
        d->show();
        rec.clear();
        return d;
    }

    QString clerkID;
};

} // namespace

TEST(OperatorDialog, EditShowsTheOperatorWithItsRoleAndTicksButNoPassword)
{
    OperatorDialogFixture f;
    auto d = f.open(true);
    EXPECT_EQ(d->windowTitle(), u("修改 操作员信息"));
    EXPECT_EQ(d->editUserName->text(), QStringLiteral("clerk"));
    // The password field stays empty on edit and masks what is typed.
    EXPECT_EQ(d->editPassWord->text(), QString());
    EXPECT_EQ(d->editPassWord->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->editMemo->text(), QStringLiteral("memo clerk"));
    EXPECT_EQ(d->cbRole->currentText(), u("录入员"));
    // The rights panel shows exactly the string stored in Fun_Acl.
    EXPECT_EQ(d->gbFunction->Rights().Text(), QStringLiteral("F1,F12;B121;0000000001;00000002"));
    EXPECT_EQ(d->palette().color(QPalette::Window), QColor(0xF1, 0xF1, 0xF1));

    // A role that no longer exists: no role shown.
    f.db.exec(QStringLiteral("DELETE FROM operator_role WHERE Role_ID = '%1'").arg(qvtest::RoleClerk));
    auto gone = f.open(true);
    // No item matches, so the combo has no current item at all.
    EXPECT_EQ(gone->cbRole->currentIndex(), -1);
    EXPECT_EQ(gone->cbRole->currentText(), QString());

    // A new operator starts with no role and nothing ticked.
    auto fresh = f.open(false);
    EXPECT_EQ(fresh->windowTitle(), u("添加 操作员信息"));
    EXPECT_EQ(fresh->cbRole->currentText(), QString());
    // The base fixture has two roles; with the clerk role deleted above, one remains in the combo.
    EXPECT_EQ(fresh->cbRole->count(), 1);
    // Four empty fields: nothing ticked.
    EXPECT_EQ(fresh->gbFunction->Rights().Text(), QStringLiteral(";;;"));
}

TEST(OperatorDialog, ChoosingARoleReplacesFunctionsAndPagesButKeepsOtherRights)
{
    OperatorDialogFixture f;
    auto d = f.open(true);
    // The boss role is found by its caption and not by position.
    const int boss = d->cbRole->findText(u("负责人"));
    ASSERT_GE(boss, 0);
    d->cbRole->setCurrentIndex(boss);
    // ChooseRole is called with the same index to apply the role's rights to the panel.
    d->ChooseRole(boss);
    // The first two fields now hold the role's entries in place of F1,F12 and B121, while the
    // third field keeps the clerk's value.
    EXPECT_EQ(d->gbFunction->Rights().Text(), QStringLiteral("F2,F21;B0;0000000001;00000001,00000002"));

    // The two select-all boxes.
    d->gbFunction->cb0->setChecked(true);
    EXPECT_EQ(d->gbFunction->Rights().Text(),
              QStringLiteral("F1,F11,F12,F2,F21;B111,B112,B121,B0;0000000001;00000001,00000002"));
    // With cb1 on and cb0 off, the first two fields are empty and the third gains a second entry.
    d->gbFunction->cb1->setChecked(true);
    d->gbFunction->cb0->setChecked(false);
    EXPECT_EQ(d->gbFunction->Rights().Text(), QStringLiteral(";;0000000001,0000000007;00000001,00000002"));

    // The save writes the panel's string and the chosen role's ID, read back joined by a bar.
    d->buttonSave->click();
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT CONCAT(Fun_Acl, '|', Operator_ID) FROM managers WHERE Managers_LoginName = 'clerk'")),
              QStringLiteral(";;0000000001,0000000007;00000001,00000002|") + qvtest::RoleBoss);
}

TEST(OperatorDialog, RequiredNameAndANewOperatorsPassword)
{
    struct Case
    {
        const char *name;
        bool edit;
        const char *user, *password;
        const char *message;   // the information shown, empty: saved
        const char *focused;   // the edit with the focus after a refusal
    };
    // Names or passwords of spaces only count as empty. An edit may leave the password empty,
    // while a new operator must have one.
    const Case cases[] = {
        {"new without a name", false, "  ", "pw", "请输入用户名!", "editUserName"},
        {"new without a password", false, "neu", "   ", "请输入密码!", "editPassWord"},
        {"change without a name", true, "", "", "请输入用户名!", "editUserName"},
        {"change without a password keeps the old one", true, "clerk", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OperatorDialogFixture f;
        // Each case builds its own fixture, so the table holds only the clerk and a refused save
        // must leave exactly one row.
        auto d = f.open(c.edit);
        // The dialog is made the active window so the refusal's focus move lands on the field
        // named in the case.
        d->activateWindow();
        d->editUserName->setText(u(c.user));
        d->editPassWord->setText(u(c.password));
        d->buttonSave->click();
        if (*c.message) {
            ASSERT_EQ(f.rec.messages.size(), 1);
            EXPECT_EQ(f.rec.messages[0].text, u(c.message));
            EXPECT_EQ(f.rec.messages[0].kind, 2);
            EXPECT_EQ(d->focusWidget()->objectName(), QLatin1String(c.focused));
            // A refusal keeps the dialog open with no result.
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(d->Result(), QString());
            EXPECT_EQ(f.operatorCount(), 1);
        } else {
            EXPECT_EQ(f.rec.lastText(), u("保存完成!"));
            // A save sets the result to Save and closes the dialog.
            EXPECT_EQ(d->Result(), QStringLiteral("Save"));
            EXPECT_FALSE(d->isVisible());
        }
    }
}

TEST(OperatorDialog, ANewOperatorIsStoredHashedAndLogsIn)
{
    OperatorDialogFixture f;
    auto d = f.open(false);
    // Spaces around the name are trimmed before saving.
    d->editUserName->setText(QStringLiteral(" 新人 "));
    // A quote and a backslash, both characters that matter inside SQL text.
    d->editPassWord->setText(QStringLiteral("p'w\\1"));
    d->editMemo->setText(QStringLiteral("note"));
    // Index 0 is the clerk role, whose rights replace the empty start.
    d->cbRole->setCurrentIndex(0);
    d->ChooseRole(0);
    d->buttonSave->click();
    EXPECT_EQ(d->Result(), QStringLiteral("Save"));
    EXPECT_EQ(f.rec.lastText(), u("保存完成!"));

    const TOperatorClass &saved = d->Operator();
    // The "0" placeholder was replaced by a generated key of 36 characters.
    EXPECT_NE(saved.ManagersID, QStringLiteral("0"));
    EXPECT_EQ(saved.ManagersID.size(), 36);
    EXPECT_EQ(saved.RoleID, qvtest::RoleClerk);
    EXPECT_EQ(saved.RoleName, u("录入员"));
    // One row besides the clerk's: its key, the top unit, the trimmed name stored as both display
    // and login name, the memo, the clerk role's rights and its ID.
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT CONCAT_WS('|', Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, "
                                      "Managers_Memo, Fun_Acl, Operator_ID) FROM managers WHERE Managers_ID <> '%1'")
                           .arg(f.clerkID)),
              QStringList({saved.ManagersID, UnitTop, u("新人"), u("新人"), QStringLiteral("note"),
                           QStringLiteral("F1,F11;B111;0000000007;"), qvtest::RoleClerk})
                  .join(u'|'));
    const QString stored = f.scalar(QStringLiteral("SELECT Managers_Pwd FROM managers WHERE Managers_LoginName = '新人'"));
    EXPECT_TRUE(PasswordHash::IsHashed(stored)) << qPrintable(stored);
    EXPECT_TRUE(f.canLogIn(u("新人"), QStringLiteral("p'w\\1")));
    // The password cut off at the quote does not log in, so the whole string, quote and backslash
    // included, went into the hash.
    EXPECT_FALSE(f.canLogIn(u("新人"), QStringLiteral("p'w")));
}

TEST(OperatorDialog, AnOperatorAnotherClerkDeletedIsNotBroughtBack)
{
    // With a new password and without one: nothing inserted, no "保存完成!".
    for (const char *password : {"new-pw", ""}) {
        SCOPED_TRACE(password);
        OperatorDialogFixture f;
        auto d = f.open(true);
        // The row is deleted after the dialog was prepared, so the save targets a key that is
        // gone.
        f.db.exec(QStringLiteral("DELETE FROM managers WHERE Managers_ID = '%1'").arg(f.clerkID));
        d->editPassWord->setText(QString::fromUtf8(password));
        d->buttonSave->click();
        EXPECT_NE(d->Result(), QStringLiteral("Save"));
        ASSERT_EQ(f.rec.messages.size(), 1);
        // The single message is the data centre's deleted-record text, and no completion follows.
        EXPECT_EQ(f.rec.lastText(), TBaseDataCenter::RecordDeletedText());
        EXPECT_EQ(f.scalar(QStringLiteral("SELECT COUNT(*) FROM managers WHERE Managers_LoginName = 'clerk'")),
                  QStringLiteral("0"));
        // With the row gone, the new password cannot log in either.
        EXPECT_FALSE(f.canLogIn(QStringLiteral("clerk"), QStringLiteral("new-pw")));
    }
}

TEST(OperatorDialog, AnEditWithAnEmptyPasswordKeepsItAndTheKey)
{
    OperatorDialogFixture f;
    auto d = f.open(true);
    // Only the memo changes; the password field stays empty.
    d->editMemo->setText(QStringLiteral("changed"));
    d->buttonSave->click();
    ASSERT_EQ(d->Result(), QStringLiteral("Save"));
    // One row with the same key: the edit updated in place and inserted nothing.
    EXPECT_EQ(f.operatorCount(), 1);
    const QString key = f.scalar(QStringLiteral("SELECT Managers_ID FROM managers"));
    EXPECT_EQ(key, f.clerkID);
    EXPECT_EQ(key, d->Operator().ManagersID);
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT Managers_Memo FROM managers")), QStringLiteral("changed"));
    EXPECT_TRUE(f.canLogIn(QStringLiteral("clerk"), QStringLiteral("old-pw")));

    // A typed password replaces it.
    TOperatorClass o = f.dc->OperatorList(UnitTop).value(0);
    TformAddEditOperator again;
    again.Prepare(o, true);
    again.editPassWord->setText(QStringLiteral("new-pw"));
    again.buttonSave->click();
    EXPECT_TRUE(f.canLogIn(QStringLiteral("clerk"), QStringLiteral("new-pw")));
    // Once the new password is saved, the old one stops working.
    EXPECT_FALSE(f.canLogIn(QStringLiteral("clerk"), QStringLiteral("old-pw")));
}

TEST(OperatorDialog, ADuplicateLoginNameWritesNothingAndStaysOpen)
{
    OperatorDialogFixture f;
    // A second operator whose login name the saves below collide with.
    f.addOperator(QStringLiteral("taken"), QStringLiteral("t"));
    // A snapshot of every key, login name and stored password, so any insert, update or rehash
    // shows as a difference.
    const QString before = f.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(Managers_ID, Managers_LoginName, Managers_Pwd) "
                                                   "ORDER BY Managers_ID) FROM managers"));
    // Both modes share one fixture; open clears the recorder each time.
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "change" : "new");
        auto d = f.open(edit);
        // The leading space is trimmed before the uniqueness check, and the message quotes the
        // trimmed name.
        d->editUserName->setText(QStringLiteral(" taken"));
        d->editPassWord->setText(QStringLiteral("pw"));
        d->buttonSave->click();
        ASSERT_EQ(f.rec.messages.size(), 1);
        // Refused with kind 1, unlike the kind 2 used for an empty field.
        EXPECT_EQ(f.rec.messages[0].kind, 1);
        EXPECT_EQ(f.rec.messages[0].text, u("用户名 \"taken\" 已经存在!"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->Result(), QString());
        // Nothing in the table changed.
        EXPECT_EQ(f.scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(Managers_ID, Managers_LoginName, Managers_Pwd) "
                                          "ORDER BY Managers_ID) FROM managers")),
                  before);
    }
}

TEST(OperatorDialog, AnEditThatFailsKeepsTheOldOperatorListedAndAbleToLogIn)
{
    OperatorDialogFixture f;
    // The trigger raises on every update of managers, so an edit that updates in place fails on
    // the server.
    f.db.exec(QStringLiteral("CREATE TRIGGER no_insert BEFORE UPDATE ON managers FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'insert refused'"));
    auto d = f.open(true);
    d->editUserName->setText(QStringLiteral("clerk2"));
    d->editPassWord->setText(QStringLiteral("other"));
    d->buttonSave->click();
    // One message, carrying the server's text.
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].kind, 1);
    EXPECT_TRUE(f.rec.messages[0].text.contains(QStringLiteral("insert refused"))) << qPrintable(f.rec.messages[0].text);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->Result(), QString());
    // The list still holds the clerk under its old key and name, and the old password logs in.
    const QList<TOperatorClass> listed = f.dc->OperatorList(UnitTop);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].ManagersID, f.clerkID);
    EXPECT_EQ(listed[0].UserName, QStringLiteral("clerk"));
    EXPECT_TRUE(f.canLogIn(QStringLiteral("clerk"), QStringLiteral("old-pw")));

    // Saved again once the server takes it: the operator keeps its key.
    f.db.exec(QStringLiteral("DROP TRIGGER no_insert"));
    f.rec.clear();
    d->buttonSave->click();
    EXPECT_EQ(d->Result(), QStringLiteral("Save"));
    EXPECT_EQ(f.operatorCount(), 1);
    // Still one row under the clerk's original key, now with the new login name and password.
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT Managers_ID FROM managers WHERE Managers_LoginName = 'clerk2'")), f.clerkID);
    EXPECT_TRUE(f.canLogIn(QStringLiteral("clerk2"), QStringLiteral("other")));
}

// ---------------------------------------------------------------------------
// Roles
// ---------------------------------------------------------------------------

namespace {

struct RoleFrameFixture : qvtest::OperatorWindowsFixture
{
    // Shows the roles frame, attaches it to the host's controls and enters it; the recorder is
    // cleared so only the test's own messages count.
    RoleFrameFixture()
    {
        frame = std::make_unique<TframeRole>();
        frame->show();
        frame->AttachControls(host.controls());
        frame->EnterFrame();
        rec.clear();
    }
    ~RoleFrameFixture() { frame.reset(); }

    QString roleRow(const QString &Name) const
    {
        // Key, memo and rights of the role with that name, joined by bars, for comparison with the
        // list's columns.
        return scalar(QStringLiteral("SELECT CONCAT_WS('|', Role_ID, Role_Memo, Fun_Acl) FROM operator_role WHERE Role_Name = '%1'")
                          .arg(Name));
    }

    qvtest::TestFrameHost host;
    std::unique_ptr<TframeRole> frame;
};

} // namespace

TEST(RoleFrame, EnteringListsTheRolesWithTheLeftPanelHiddenUntilLeft)
{
    RoleFrameFixture f;
    // While the roles frame is entered, the host's left panel is hidden.
    EXPECT_FALSE(f.host.left.isVisible());
    // The two roles the base fixture provides.
    EXPECT_EQ(names(f.frame->List()), (QStringList{u("录入员"), u("负责人")}));
    EXPECT_FALSE(f.frame->buttonEditRole->isEnabled());
    // Selecting the second role switches edit and delete on.
    f.frame->listviewRole->SelectNode(f.frame->List()->topLevelNode(1));
    EXPECT_TRUE(f.frame->buttonEditRole->isEnabled());
    EXPECT_TRUE(f.frame->buttonDelRole->isEnabled());
    // Leaving shows the left panel again.
    f.frame->LeaveFrame();
    EXPECT_TRUE(f.host.left.isVisible());
}

TEST(RoleFrame, AddEditAndDeleteChangeListAndTable)
{
    RoleFrameFixture f;
    // Add: the new item carries the key the data centre generated.
    auto added = qvtest::onNextModal<TformAddEditRole>([](TformAddEditRole *d) {
        // Fills name and memo, ticks a function, a page and an entry of the fourth field, then
        // clicks buttonDelRole, which saves the role in this dialog.
        d->editRoleName->setText(u("审核员"));
        d->editRoleMemo->setText(u("审核"));
        d->gbFunction->Rights().Tick(QStringLiteral("F21;B0;;00000001"));
        d->buttonDelRole->click();
    });
    f.frame->buttonAddRole->click();
    ASSERT_TRUE(*added);
    TreeListNode *item = nodeNamed(f.frame->List(), u("审核员"));
    ASSERT_NE(item, nullptr);
    // The row's key equals the item's column 3, followed by the memo and the ticks as written.
    EXPECT_EQ(f.roleRow(u("审核员")),
              QStringList({item->text(3), u("审核"), QStringLiteral("F21;B0;;00000001")}).join(u'|'));
    EXPECT_EQ(item->text(1), u("审核"));
    EXPECT_EQ(item->text(2), QStringLiteral("F21;B0;;00000001"));
    EXPECT_EQ(item->text(3).size(), 36);

    // Edit: the dialog shows the item, the item and the row take the new values.
    f.frame->listviewRole->SelectNode(item);
    QString caption, shownName, shownTicks;
    // Records what the dialog shows, renames the role and ticks F1 on top of the existing ticks.
    auto edited = qvtest::onNextModal<TformAddEditRole>([&](TformAddEditRole *d) {
        caption = d->windowTitle();
        shownName = d->editRoleName->text();
        shownTicks = d->gbFunction->Rights().Text();
        d->editRoleName->setText(u("复核员"));
        d->gbFunction->Rights().Tick(QStringLiteral("F1"));
        d->buttonDelRole->click();
    });
    f.frame->buttonEditRole->click();
    ASSERT_TRUE(*edited);
    EXPECT_EQ(caption, u("修改 角色信息"));
    EXPECT_EQ(shownName, u("审核员"));
    EXPECT_EQ(shownTicks, QStringLiteral("F21;B0;;00000001"));
    EXPECT_EQ(item->text(0), u("复核员"));
    // F1 joins the earlier ticks ahead of F21; the memo is untouched.
    EXPECT_EQ(item->text(2), QStringLiteral("F1,F21;B0;;00000001"));
    EXPECT_EQ(f.roleRow(u("复核员")), QStringList({item->text(3), u("审核"), QStringLiteral("F1,F21;B0;;00000001")}).join(u'|'));

    // Delete: No keeps it, Yes removes item and row.
    f.rec.answers = {false, true};
    f.frame->buttonDelRole->click();
    EXPECT_EQ(f.rec.lastText(), u("确认要删除角色 \"复核员\" 吗?"));
    // Three rows after the no.
    EXPECT_EQ(f.frame->List()->topLevelCount(), 3);
    f.frame->buttonDelRole->click();
    EXPECT_EQ(names(f.frame->List()), (QStringList{u("录入员"), u("负责人")}));
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT COUNT(*) FROM operator_role")), QStringLiteral("2"));
    // The deleted item was the selection, so delete turns off.
    EXPECT_FALSE(f.frame->buttonDelRole->isEnabled());
}

TEST(RoleDialog, ADuplicateNameInAddModeShowsTheMessageAndStaysOpen)
{
    RoleFrameFixture f;
    TformAddEditRole d;
    // Add mode over the frame's list, with no node to edit.
    d.Prepare(TformAddEditRole::AddMode, *f.frame->List(), nullptr);
    d.show();
    EXPECT_EQ(d.windowTitle(), u("添加 角色信息"));
    d.editRoleName->setText(u("负责人"));
    d.buttonDelRole->click();
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].text, u("角色名称\"负责人\"已经存在!"));
    // Kind 2, the same as the operator dialog's empty-field notices.
    EXPECT_EQ(f.rec.messages[0].kind, 2);
    EXPECT_TRUE(d.isVisible());
    // Neither an item nor a row was added.
    EXPECT_EQ(f.frame->List()->topLevelCount(), 2);
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT COUNT(*) FROM operator_role")), QStringLiteral("2"));

    // In change mode the same name is the role's own: saved.
    TformAddEditRole change;
    TreeListNode *boss = nodeNamed(f.frame->List(), u("负责人"));
    // Edit mode on the node whose name is typed: the name matches only itself, so the save goes
    // through, the dialog closes and the memo lands in the node's column 1.
    change.Prepare(TformAddEditRole::EditMode, *f.frame->List(), boss);
    change.show();
    change.editRoleMemo->setText(QStringLiteral("m"));
    change.buttonDelRole->click();
    EXPECT_FALSE(change.isVisible());
    EXPECT_EQ(boss->text(1), QStringLiteral("m"));
}

TEST(RoleDialog, AFailedWriteIsShownByTheDataCentreAndTheDialogStaysOpen)
{
    RoleFrameFixture f;
    // Every insert into operator_role fails on the server.
    f.db.exec(QStringLiteral("CREATE TRIGGER no_role BEFORE INSERT ON operator_role FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'role refused'"));
    TformAddEditRole d;
    d.Prepare(TformAddEditRole::AddMode, *f.frame->List(), nullptr);
    d.show();
    d.editRoleName->setText(u("新角色"));
    d.buttonDelRole->click();
    ASSERT_EQ(f.rec.messages.size(), 1);
    // The data centre's message starts with its fixed prefix; the dialog itself only stays open.
    EXPECT_TRUE(f.rec.messages[0].text.startsWith(u("保存角色信息失败!\r\n")));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(f.frame->List()->topLevelCount(), 2);
}

TEST(RoleDialog, ARoleAnotherClerkDeletedIsRefusedAndTheListDropsIt)
{
    RoleFrameFixture f;
    TformAddEditRole d;
    TreeListNode *boss = nodeNamed(f.frame->List(), u("负责人"));
    ASSERT_NE(boss, nullptr);
    d.Prepare(TformAddEditRole::EditMode, *f.frame->List(), boss);
    d.show();
    // The role is deleted after the dialog was prepared for it.
    f.db.exec(QStringLiteral("DELETE FROM operator_role WHERE Role_Name = '负责人'"));
    d.editRoleMemo->setText(QStringLiteral("m"));
    // The refused update tells why: the roles are not read again to learn it.
    QStringList statements;
    // Every statement the data centre's runner sends is collected until the hook is cleared right
    // after the click.
    f.dc->Runner().BeforeStatement = [&](const QString &Sql) { statements << Sql; };
    d.buttonDelRole->click();
    f.dc->Runner().BeforeStatement = nullptr;
    // Exactly one statement, the refused update, and no reload of the roles.
    EXPECT_EQ(statements.size(), 1) << qPrintable(statements.join(u'|'));
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].text, TBaseDataCenter::RecordDeletedText());
    // The dialog closes as rejected instead of staying open.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The list drops the deleted role, and one row remains in the table.
    EXPECT_EQ(names(f.frame->List()), QStringList{u("录入员")});
    EXPECT_EQ(f.scalar(QStringLiteral("SELECT COUNT(*) FROM operator_role")), QStringLiteral("1"));
}

TEST(RoleFrame, ADeleteOfARoleDeletedMeanwhileSaysSoAndDropsTheItem)
{
    RoleFrameFixture f;
    TreeListNode *boss = nodeNamed(f.frame->List(), u("负责人"));
    ASSERT_NE(boss, nullptr);
    f.frame->listviewRole->SelectNode(boss);
    // Deleted behind the frame after it was selected.
    f.db.exec(QStringLiteral("DELETE FROM operator_role WHERE Role_Name = '负责人'"));
    f.rec.answers = {true};
    f.frame->buttonDelRole->click();
    // The confirmation first, then the notice.
    ASSERT_EQ(f.rec.messages.size(), 2);
    EXPECT_EQ(f.rec.messages[1].text, u("该角色已被其他操作员删除!"));
    EXPECT_EQ(f.rec.messages[1].kind, 2);
    EXPECT_EQ(names(f.frame->List()), QStringList{u("录入员")});
    EXPECT_FALSE(f.frame->buttonDelRole->isEnabled());
}

// ---------------------------------------------------------------------------
// The main window's actions
// ---------------------------------------------------------------------------

TEST(OperatorWindows, TheMainWindowsActionsOpenTheTwoFrames)
{
    qvtest::OperatorWindowsFixture f;
    // Set before the window is built, since the window is created after it.
    SysVar.MainMenuType = QStringLiteral("0");
    // The operator may run both.
    f.user.FunACL = QStringLiteral("T1,T2");
    f.user.Functions = {{QStringLiteral("T1"), QStringLiteral("操作员管理"), QStringLiteral("0"), QStringLiteral("1"),
                         QStringLiteral("actOperator"), QString(), QString()},
                        {QStringLiteral("T2"), QStringLiteral("角色管理"), QStringLiteral("0"), QStringLiteral("1"),
                         QStringLiteral("actRole"), QString(), QString()}};
    TFormMain w;
    w.resize(1000, 700);
    w.show();
    // Triggering the action makes the operators frame current.
    w.FindActionByName(QStringLiteral("actOperator"))->trigger();
    EXPECT_NE(qobject_cast<TframeOperator *>(w.CurrentFrame), nullptr);
    // The unit tree then holds one top-level node.
    EXPECT_EQ(w.MainTreeView()->Tree()->topLevelCount(), 1);
    // Switching to roles hides the left panel and lists the two roles.
    w.FindActionByName(QStringLiteral("actRole"))->trigger();
    auto *roles = qobject_cast<TframeRole *>(w.CurrentFrame);
    ASSERT_NE(roles, nullptr);
    EXPECT_FALSE(w.palLeft()->isVisible());
    EXPECT_EQ(roles->List()->topLevelCount(), 2);
}
