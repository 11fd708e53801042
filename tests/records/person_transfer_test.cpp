// Moving checked persons to another unit or organisation, on the real server:
// the transfer window on its own (what moves, what stays, the refusals and a
// failing table), and through the person editor's "信息调整".

#include "PersonsTestSupport.h"
#include "TFormChangeUnit.h"
#include "TFrameHost.h"
#include "TFramePersonEdit.h"
#include "TMainTreeView.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using persontest::PersonFixture;

namespace {

// Decodes UTF-8 literals, which the Chinese expectations throughout the file depend on.
QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

// Units: R at the top with the units A, B and C below it, the organisation
// OC inside C, and T, an organisation at the top with no unit above it.
// Persons P1, P2, P3 of unit A in a01 and in the further tables c01 and c02,
// some rows reported (flag 1); unit B holds persons with the same IDs P1 and
// P2. One change order is already waiting.
struct TransferFixture : ::testing::Test, PersonFixture
{
    // Builds the unit tree in org_unit and registers table c02 as a page with a field, so it
    // counts among the person tables. It then seeds rows into all three tables and points SysVar's
    // data center and unit info at the fixture, keeping the old pointers so the destructor can
    // restore them.
    TransferFixture()
    {
        unit("R", "-1", "0", 0, 0);
        unit("A", "R", "0", 1, 1);
        unit("B", "R", "0", 1, 2);
        unit("C", "R", "0", 1, 3);
        unit("OC", "C", "1", 2, 1);
        unit("T", "-1", "1", 0, 1);
        db.exec(QStringLiteral(
            "CREATE TABLE c02 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
            "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
            "C0201 varchar(50), PRIMARY KEY (ID)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        db.exec(QStringLiteral("INSERT INTO xstable (tableID, tableName, tableType, useable, cDate) VALUES "
                               "('c02', '家庭', '2', '1', NOW())"));
        db.exec(S("INSERT INTO xstableitem (tableID, fieldID, name, type, length, useable, saveRequired, sort) "
                  "VALUES ('c02','C0201','成员','varchar','50','1','0',1)"));
        db.exec(S("INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
                  "(7, '0000000007', '家庭', '2', '1', 7, '3')"));
        db.exec(S("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
                  "(901,'0000000007','c02','C0201','成员','2','1',0)"));
        // Row a3 carries the organisation OA, which is not in org_unit, so a move must rewrite
        // unitID as well as parentID. The B rows reuse P1 and P2 to show that a move selects by
        // the source unit and not only by the person ID.
        db.exec(S("INSERT INTO a01 (ID, parentID, unitID, personID, sort, flag, flag1, A0101) VALUES "
                  "('a1','A','','P1',1,1,1,'张三'), ('a2','A','','P2',2,0,0,'李四'), ('a3','A','OA','P3',3,1,0,'王五'), "
                  "('b1','B','','P1',1,1,1,'别单位的张三'), ('b2','B','','P2',2,1,1,'别单位的李四')"));
        db.exec(S("INSERT INTO c01 (ID, parentID, unitID, personID, sort, flag, flag1) VALUES "
                  "('a1c','A','','P1',1,1,1), ('a1d','A','','P1',2,0,1), ('a3c','A','OA','P3',1,1,1), "
                  "('b1c','B','','P1',1,1,1)"));
        db.exec(S("INSERT INTO c02 (ID, parentID, unitID, personID, sort, flag, flag1) VALUES "
                  "('a1f','A','','P1',1,1,1), ('a2f','A','','P2',1,1,1), ('a3f','A','OA','P3',1,0,1), "
                  "('b2f','B','','P2',1,1,1)"));
        // A change order that exists beforehand, so tests can show that a move writes none.
        db.exec(S("INSERT INTO t_sysorder (ID, FType, FTableID, FKeyFieldID, FKeyFieldValue, Flag, Flag1) VALUES "
                  "('o1','delete','a01','PersonID','P9',0,0)"));

        saved.dc = SysVar.DataCenter;
        saved.unit = SysVar.UnitInfo;
        SysVar.DataCenter = dc.get();
        SysVar.UnitInfo = &unitInfo;
        unitInfo.UnitID = QStringLiteral("R");
        unitInfo.ParentID = QStringLiteral("-1");
        rec.clear();
    }
    ~TransferFixture()
    {
        SysVar.DataCenter = saved.dc;
        SysVar.UnitInfo = saved.unit;
    }

    // The unit name and code are both the ID, with a fixed creation date. A parent of "-1" makes
    // the unit a top-level node.
    void unit(const char *id, const char *parent, const char *sysType, int level, int order)
    {
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, "
                               "Flag_Order, cDate) VALUES ('%1','%2','%3','%1','%1',%4,%5,'2026-01-01 00:00:00')")
                    .arg(S(id), S(parent), S(sysType))
                    .arg(level)
                    .arg(order));
    }

    // Every row of the three person tables and the change orders.
    QStringList rows(const char *Table) const
    {
        // Produces one "ID|parentID|unitID|personID|flag|flag1" string per row in ID order. A NULL
        // unitID is shown as "null" because concat_ws skips NULLs, which would otherwise shift the
        // later fields.
        return column(QStringLiteral("select concat_ws('|', ID, parentID, coalesce(unitID, 'null'), personID, flag, "
                                     "flag1) from %1 order by ID")
                          .arg(S(Table)));
    }
    // A snapshot that can be compared with == before and after an action. The "table:" headers
    // keep rows from different tables apart.
    QStringList everything() const
    {
        QStringList out;
        for (const char *t : {"a01", "c01", "c02"})
            out << S(t) + S(":") << rows(t);
        out << column(QStringLiteral("select concat_ws('|', ID, FType, FTableID, FKeyFieldID, FKeyFieldValue) "
                                     "from t_sysorder order by ID"));
        return out;
    }
    // Each recorded message as its kind number, a space and its text, matching the expected lists
    // such as "3 确定要修改吗".
    QStringList messages() const
    {
        QStringList out;
        for (const auto &m : rec.messages)
            out << QStringLiteral("%1 %2").arg(m.kind).arg(m.text);
        return out;
    }

    // Column 3 of the tree holds the unit ID. The lookup returns null unless exactly one node
    // matches.
    TreeListNode *node(const TFormChangeUnit &Form, const char *UnitID) const
    {
        const QList<TreeListNode *> found = Form.Tree()->findNodes(3, S(UnitID));
        return found.size() == 1 ? found.first() : nullptr;
    }

    // The window as the person editor shows it for P1 and P3 of unit A.
    void show(TFormChangeUnit &Form) const
    {
        // Sets what the editor passes in: source unit A, and P1 and P3 as the checked persons.
        Form.CurInfo.parentID = QStringLiteral("A");
        Form.PersonIDs = metatest::texts({"P1", "P3"});
        Form.Moved = 1; // the show sets it back
        Form.show();
    }

    TUnitInfo unitInfo;
    struct
    {
        TBaseDataCenter *dc;
        TUnitInfo *unit;
    } saved{};
};

} // namespace

TEST_F(TransferFixture, WindowShowsTheCurrentUnitsTree)
{
    TFormChangeUnit form;
    show(form);
    EXPECT_EQ(form.windowTitle(), S("人员调整"));
    EXPECT_EQ(form.size(), QSize(659, 532));
    EXPECT_EQ(form.GroupBox1->title(), S("选择单位"));
    // buttonCancel carries the confirming 确定 label, so the tests click it to confirm the move.
    EXPECT_EQ(form.buttonCancel->text(), S("确定"));
    EXPECT_EQ(form.buttonClose->text(), S("关闭"));
    EXPECT_EQ(form.Moved, 0);
    // The whole tree: R and T at the top, the units below R, OC inside C.
    ASSERT_EQ(form.Tree()->topLevelCount(), 2);
    EXPECT_EQ(form.Tree()->topLevelNode(0)->text(3), S("R"));
    EXPECT_EQ(form.Tree()->topLevelNode(1)->text(3), S("T"));
    ASSERT_NE(node(form, "OC"), nullptr);
    EXPECT_EQ(node(form, "OC")->parent()->text(3), S("C"));
    // No unit is chosen at first, so confirming straight away reaches the 无单位树 refusal.
    EXPECT_EQ(form.FocusedNode(), nullptr);
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(TransferFixture, MovesTheSourceUnitsPersonsToAUnitOrAnOrganisation)
{
    struct Case
    {
        const char *name;
        const char *target;
        const char *parentID, *unitID;
    };
    // Moving to unit C gives parentID C with an empty unitID. Moving to organisation OC gives its
    // parent unit C as parentID and OC as unitID.
    for (const Case &c : {Case{"a unit: its key, no organisation", "C", "C", ""},
                          Case{"an organisation: its unit and its key", "OC", "C", "OC"}}) {
        SCOPED_TRACE(c.name);
        // Puts A's rows back into unit A before each case, while their flags keep whatever the
        // previous case left.
        db.exec(S("UPDATE a01 SET parentID='A', unitID=IF(ID='a3','OA','') WHERE ID LIKE 'a%'"));
        db.exec(S("UPDATE c01 SET parentID='A', unitID=IF(ID='a3c','OA','') WHERE ID LIKE 'a%'"));
        db.exec(S("UPDATE c02 SET parentID='A', unitID=IF(ID='a3f','OA','') WHERE ID LIKE 'a%'"));
        const QStringList before = everything();
        rec.clear();
        // Queues a "yes" for the confirmation question.
        rec.answers = {true};
        TFormChangeUnit form;
        show(form);
        form.SetFocusedNode(node(form, c.target));
        form.buttonCancel->click();

        EXPECT_EQ(messages(), QStringList({S("3 确定要修改吗"), S("2 修改成功")}));
        EXPECT_EQ(form.Moved, 1);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // For example "C||" for the unit case and "C|OC|" for the organisation case.
        const QString to = S(c.parentID) + u'|' + S(c.unitID) + u'|';
        // P1 and P3 of A moved in every table, flags 0; P2 of A and every row
        // of B (the same person IDs) stay; no change order is written.
        EXPECT_EQ(rows("a01"), QStringList({S("a1|") + to + S("P1|0|0"), S("a2|A||P2|0|0"), S("a3|") + to + S("P3|0|0"),
                                            S("b1|B||P1|1|1"), S("b2|B||P2|1|1")}));
        EXPECT_EQ(rows("c01"), QStringList({S("a1c|") + to + S("P1|0|0"), S("a1d|") + to + S("P1|0|0"),
                                            S("a3c|") + to + S("P3|0|0"), S("b1c|B||P1|1|1")}));
        EXPECT_EQ(rows("c02"), QStringList({S("a1f|") + to + S("P1|0|0"), S("a2f|A||P2|1|1"),
                                            S("a3f|") + to + S("P3|0|0"), S("b2f|B||P2|1|1")}));
        // The last line of the snapshot is the order table, which still holds only o1.
        EXPECT_EQ(everything().mid(everything().size() - 1), QStringList{S("o1|delete|a01|PersonID|P9")});
        EXPECT_NE(everything(), before);
    }
}

TEST_F(TransferFixture, RefusalsMoveNothingAndKeepTheWindowOpen)
{
    struct Case
    {
        const char *name;
        bool answer;
        const char *focused; // null: no focused node
        QStringList shown;
    };
    // Each refusal first asks the confirmation question. Answering no ends there, while a missing
    // focus or T (an organisation whose parent is "-1") adds a second message.
    const std::vector<Case> cases = {
        {"answer No", false, "C", {S("3 确定要修改吗")}},
        {"no focused node", true, nullptr, {S("3 确定要修改吗"), S("2 无单位树")}},
        {"an organisation without a unit above it", true, "T",
         {S("3 确定要修改吗"), S("2 单位ID为空，未能取得单位ID")}},
    };
    // Taken once outside the loop, because no case may change anything.
    const QStringList before = everything();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TFormChangeUnit form;
        show(form);
        rec.clear();
        rec.answers = {c.answer};
        form.SetFocusedNode(c.focused ? node(form, c.focused) : nullptr);
        form.buttonCancel->click();
        EXPECT_EQ(messages(), c.shown);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.Moved, 0);
        EXPECT_EQ(everything(), before);
    }
}

TEST_F(TransferFixture, FailingTableMovesNothingInAnyTable)
{
    // c02 comes after a01 and c01 in the list of person tables: their updates
    // have run when its update fails.
    db.exec(QStringLiteral("CREATE TRIGGER c02_refuse BEFORE UPDATE ON c02 FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'c02 refused'"));
    const QStringList before = everything();
    TFormChangeUnit form;
    show(form);
    rec.answers = {true};
    SysVar.SqlRecorder.clear();
    form.SetFocusedNode(node(form, "C"));
    form.buttonCancel->click();

    ASSERT_EQ(rec.messages.size(), 2);
    EXPECT_EQ(rec.messages.at(1).kind, 2);
    EXPECT_TRUE(rec.messages.at(1).text.startsWith(S("执行错误："))) << rec.messages.at(1).text.toStdString();
    EXPECT_TRUE(rec.messages.at(1).text.contains(S("c02 refused")));
    // Counts statements containing " update " but not locking "for update" reads. Here that is one
    // each for a01, c01 and c02.
    int updates = 0;
    for (const QString &s : std::as_const(SysVar.SqlRecorder))
        updates += s.contains(S(" update "), Qt::CaseInsensitive) && !s.contains(S("for update"), Qt::CaseInsensitive);
    EXPECT_EQ(updates, 3); // a01, c01, then the refused c02
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Moved, 0);
    EXPECT_EQ(everything(), before);
}

TEST_F(TransferFixture, CloseMovesNothing)
{
    const QStringList before = everything();
    TFormChangeUnit form;
    show(form);
    form.SetFocusedNode(node(form, "C"));
    // Set to 1 so the test can see that closing puts it back to 0.
    form.Moved = 1;
    form.buttonClose->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(form.Moved, 0);
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_EQ(everything(), before);
}

namespace {

// A host with no status panels and a fixed query panel height, giving the frame only what it needs
// to attach.
class Host : public TFrameHost
{
public:
    void FitLastColumn() override {}
    void SetStatusPanelText(const QString &, int, const QColor &) override {}
    int StatusPanelCount() const override { return 0; }
    void SetSearchColumn(int) override {}
    int QueryPanelHeight() const override { return 88; }
};

// The person editor entered with the whole tree (the operator's unit R at
// the top) and unit A chosen in it: A's persons listed.
struct EditorTransferFixture : TransferFixture
{
    // Loads the person pages and swaps SysVar's user center and registration type, which the
    // destructor restores. It then builds the main tree inside the left panel, enters the editor
    // frame and focuses unit A so that A's persons are listed.
    EditorTransferFixture()
    {
        manager.ClearPages();
        dc->LoadPersonPages(manager);
        savedUsers = SysVar.UserCenter;
        savedRegType = SysVar.RegUnitType;
        SysVar.UserCenter = &users;
        SysVar.RegUnitType = 1;
        users.UserName = QStringLiteral("admin");
        left.resize(300, 600);
        tree = new TMainTreeView(&left);
        frame = new TFramePersonEdit;
        frame->resize(900, 700);
        TFrameControls c;
        c.Host = &host;
        c.MainTree = tree;
        c.LeftPanel = &left;
        frame->AttachControls(c);
        frame->EnterFrame();
        const QList<TreeListNode *> a = tree->Tree()->findNodes(3, S("A"));
        if (a.size() != 1)
            throw std::runtime_error("unit A is not in the tree");
        tree->SetFocusedNode(a.first());
        rec.clear();
    }
    ~EditorTransferFixture()
    {
        // tree is a child of left and is destroyed with it, while frame has no parent and is
        // deleted here.
        delete frame;
        SysVar.UserCenter = savedUsers;
        SysVar.RegUnitType = savedRegType;
    }

    // Reads the column with the given tag from every top-level row of the person list, in list
    // order.
    QStringList listed(int Tag) const
    {
        QStringList out;
        const TreeListModel *m = frame->PersonList();
        const int c = m->columnByTag(Tag);
        for (int r = 0; r < m->topLevelCount(); ++r)
            out << m->topLevelNode(r)->text(c);
        return out;
    }
    void check(int Row) const
    {
        TreeListModel *m = frame->PersonList();
        m->setValue(m->topLevelNode(Row), m->columnByTag(CheckTag), QStringLiteral("1"));
    }
    // Counts the list queries, which filter a01 by parentID without a personID, as opposed to
    // reads of a single person.
    int listStatements() const
    {
        int n = 0;
        for (const QString &s : std::as_const(SysVar.SqlRecorder))
            n += s.contains(S("`a01`.parentID=?")) && !s.contains(S("personID=?"));
        return n;
    }
    // Clicks "信息调整"; Act runs in the transfer window while it is open.
    void transfer(const std::function<void(TFormChangeUnit &)> &Act)
    {
        // The transfer window is modal, so clicking the button blocks inside its event loop. The
        // zero-delay timer runs inside that loop: it finds the window, checks the unit and persons
        // it received, runs Act and rejects the window if it is still open, so the click can
        // return. opened stays false if no modal window appeared.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TFormChangeUnit *>(QApplication::activeModalWidget());
            if (!form)
                return;
            opened = true;
            EXPECT_EQ(form->CurInfo.parentID, S("A"));
            EXPECT_EQ(form->PersonIDs, metatest::texts({"P1", "P3"}));
            Act(*form);
            if (form->isVisible())
                form->reject();
        });
        frame->RzBitBtn3->click();
        EXPECT_TRUE(opened);
    }

    // Tag of the person list's check column, whose values are "1" or "0".
    static constexpr int CheckTag = -50;
    static constexpr int NameTag = 22; // the list page's 姓名

    Host host;
    QWidget left;
    TMainTreeView *tree = nullptr;
    TFramePersonEdit *frame = nullptr;
    TUserCenter users;
    TUserCenter *savedUsers = nullptr;
    int savedRegType = 0;
};

// Same lookup as the fixture's node(), but usable from the capture-less lambdas passed to
// transfer().
TreeListNode *formNode(const TFormChangeUnit &Form, const char *UnitID)
{
    const QList<TreeListNode *> found = Form.Tree()->findNodes(3, S(UnitID));
    return found.size() == 1 ? found.first() : nullptr;
}

} // namespace

TEST_F(EditorTransferFixture, MovedPersonsLeaveTheOldUnitsList)
{
    // A's three persons in sort order: P1, P2, P3.
    ASSERT_EQ(listed(NameTag), QStringList({S("张三"), S("李四"), S("王五")}));
    check(0);
    check(2);
    rec.answers = {true};
    transfer([](TFormChangeUnit &Form) {
        Form.SetFocusedNode(formNode(Form, "OC"));
        Form.buttonCancel->click();
    });
    EXPECT_EQ(messages(), QStringList({S("3 确定要修改吗"), S("2 修改成功")}));
    // Only the unchecked P2 remains in the list. The editor stays on unit A and moves its current
    // person to P2.
    EXPECT_EQ(listed(NameTag), QStringList{S("李四")});
    EXPECT_EQ(frame->CurInfo.parentID, S("A"));
    EXPECT_EQ(frame->CurInfo.personID, S("P2"));
    // P1's a01 row now sits under unit C in organisation OC, with both flags cleared.
    EXPECT_EQ(rows("a01").at(0), S("a1|C|OC|P1|0|0"));
}

TEST_F(EditorTransferFixture, NothingIsReloadedAfterClose)
{
    check(0);
    check(2);
    SysVar.SqlRecorder.clear();
    transfer([](TFormChangeUnit &Form) {
        Form.SetFocusedNode(formNode(Form, "C"));
        Form.buttonClose->click();
    });
    // Closing leaves Moved at 0, so the editor runs no list query, and the checks survive.
    EXPECT_EQ(listStatements(), 0);
    // A reload would have emptied the checks.
    EXPECT_EQ(listed(CheckTag), metatest::texts({"1", "0", "1"}));
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(EditorTransferFixture, CheckedPersonsAreAskedFirst)
{
    // With nothing checked, the editor refuses before opening the window. The timer would reject a
    // window if one opened, and processEvents lets it fire after the click returns.
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto *form = qobject_cast<TFormChangeUnit *>(QApplication::activeModalWidget())) {
            opened = true;
            form->reject();
        }
    });
    frame->RzBitBtn3->click();
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(messages(), QStringList{S("2 请勾选要修改的记录")});
}
