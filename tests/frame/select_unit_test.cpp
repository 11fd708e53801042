/*
 * Tests the unit picker form against a seeded database. The fixture points the global settings
 * record at a fresh schema, connects a data centre, sets the current unit and inserts a seven-row
 * tree. Each test then prepares a form, focuses or clicks, and reads the selection back through
 * Choice. Prepare builds its tree from the current unit in SysVar, so it runs only after SetUp has
 * set UnitInfo. A recorder catches every message, and its kind tells an information box from an
 * error. SysVar is saved before each test and restored after it, because SetUp overwrites its
 * connection, data centre and unit.
 */
#include "MessageRecorder.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TNodeData.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TestDb.h"
#include "TformSelectUnit.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Reads the literal as UTF-8, so the Chinese names and messages compare equal to the texts the
// form and the database give back.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// A seeded schema with a tree of units and organisations, the data centre
// and the current unit in the settings record:
//   R  总公司 (top unit)
//   +- A  甲分公司 (unit)
//   |  +- A1 甲一厂 (unit)
//   |  +- O1 办公室 (organisation)
//   |     +- O2 文书科 (organisation inside O1)
//   +- B  乙分公司 (unit)
//   T  筹备组 (an organisation at the top, in no unit)
class SelectUnitFixture : public ::testing::Test
{
protected:
    // Each test gets its own schema, loaded with schema and seed. db is declared before dc, so it
    // outlives the connection that SetUp opens on it.
    SelectUnitFixture() : db(qvtest::TestDb::SchemaAndSeed) {}

    void SetUp() override
    {
        // The whole record is saved so that TearDown can put back every field overwritten below,
        // even when an assertion returns early from SetUp.
        m_saved = SysVar;
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        SysVar.ConnectionString = t.ToText();
        SysVar.VersionType = QStringLiteral("1");
        QString error;
        // Success is judged by an empty error text, not by a return value; the assertion stops the
        // test before anything is inserted into a schema that was never reached.
        dc.Connect(error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        SysVar.DataCenter = &dc;
        // Unit R with parent "-1" is the top unit, so Prepare loads the whole tree. The second
        // test switches to A to get the narrower tree.
        unitInfo.UnitID = QStringLiteral("R");
        unitInfo.ParentID = QStringLiteral("-1");
        SysVar.UnitInfo = &unitInfo;
        // The arguments are id, parent, sysType, name, FLevel and Flag_Order. As the drawing above
        // shows, sysType "0" marks a unit and "1" an organisation.
        unit("R", "-1", "0", "总公司", 0, 0);
        unit("A", "R", "0", "甲分公司", 1, 0);
        unit("B", "R", "0", "乙分公司", 1, 1);
        unit("A1", "A", "0", "甲一厂", 2, 0);
        unit("O1", "A", "1", "办公室", 2, 1);
        unit("O2", "O1", "1", "文书科", 3, 0);
        unit("T", "-1", "1", "筹备组", 0, 1);
    }
    void TearDown() override { SysVar = m_saved; }

    // Builds the INSERT by plain text substitution. The values are fixed test literals, none of
    // which contains a quote, and every row gets the same creation date.
    void unit(const char *id, const char *parent, const char *sysType, const char *name, int level, int order) const
    {
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, FLevel, Flag_Order, cDate) "
                               "VALUES ('%1','%2','%3','%4',%5,%6,'2026-01-01 00:00:00')")
                    .arg(u8(id), u8(parent), u8(sysType), u8(name))
                    .arg(level)
                    .arg(order));
    }

    // Finds a node by its Unit_ID in column 3 of the form's tree. A missing or repeated ID gives
    // null, which the picking loop asserts against.
    static TreeListNode *node(const TformSelectUnit &form, const char *unitID)
    {
        const QList<TreeListNode *> found = form.Tree()->findNodes(3, u8(unitID));
        return found.size() == 1 ? found.first() : nullptr;
    }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    TMySQLDataCenter dc;
    TUnitInfo unitInfo;

private:
    TSysVar m_saved;
};

// The four visible fields of a selection, in TNodeData order: unit ID, organisation ID, unit name,
// organisation name.
struct Pair4
{
    const char *unitID, *orgID, *unitName, *orgName;
};

// Sets only the four fields; every other member of the TNodeData keeps its default.
TNodeData selection(const Pair4 &p)
{
    TNodeData d;
    d.UnitID = u8(p.unitID);
    d.OrgID = u8(p.orgID);
    d.UnitName = u8(p.unitName);
    d.OrgName = u8(p.orgName);
    return d;
}

// Flattens the four fields into a list, so that one EXPECT_EQ compares them all and prints all
// four on a mismatch.
QStringList four(const TNodeData &d)
{
    return {d.UnitID, d.OrgID, d.UnitName, d.OrgName};
}

enum class Act { Ok, DoubleClick, Close };

// One row of the table in ConfirmAndCloseCases: the selection handed in, the node focused before
// acting, the action, and then what is expected of visibility, Chosen, the selection out and the
// message.
struct PickCase
{
    const char *name;
    Pair4 incoming;
    const char *focused;   // Unit_ID of the focused node; null: none
    Act act;
    bool closes;
    bool chosen;
    Pair4 outgoing;
    const char *message;   // the one message shown (information); null: none
};

} // namespace

TEST_F(SelectUnitFixture, ConfirmAndCloseCases)
{
    // Names a unit X that is not in the tree, so a selection that was kept can be told apart from
    // one the form built.
    const Pair4 came{"X", "XO", "旧单位", "旧机构"};
    const Pair4 empty{"", "", "", ""};
    // Example for O2: its parent O1 is an organisation (sysType 1), so the walk goes one level
    // higher to A (sysType 0) and yields {A, O2, 甲分公司, 文书科}. T sits at the top with parent "-1",
    // so it has no enclosing unit: the message is shown, and the form stays open with the
    // selection unchanged.
    const std::vector<PickCase> cases = {
        {"a unit: its pair, the organisation pair emptied", came, "A1", Act::Ok, true, true, {"A1", "", "甲一厂", ""}, nullptr},
        {"an organisation in an organisation: the nearest enclosing unit", came, "O2", Act::Ok, true, true,
         {"A", "O2", "甲分公司", "文书科"}, nullptr},
        {"nothing focused, a selection coming in: kept and chosen", came, nullptr, Act::Ok, true, true, came, nullptr},
        {"nothing focused, nothing coming in: the message, still open", empty, nullptr, Act::Ok, false, false, empty,
         "请选择单位或机构!"},
        {"关闭: not chosen, the selection as it came", came, "A1", Act::Close, true, false, came, nullptr},
        {"a double click on a unit", empty, "B", Act::DoubleClick, true, true, {"B", "", "乙分公司", ""}, nullptr},
        {"a double click on an organisation of a unit", came, "O1", Act::DoubleClick, true, true,
         {"A", "O1", "甲分公司", "办公室"}, nullptr},
        {"a top-level organisation: no enclosing unit, the selection stays, still open", came, "T", Act::Ok, false, false,
         came, "单位ID为空，未能取得单位ID"},
    };
    // Each case gets a fresh form and a cleared recorder, so no message or state can leak in from
    // an earlier case.
    for (const PickCase &c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        TformSelectUnit form;
        // The selection is set before Prepare. Prepare clears Chosen but, as the nothing-focused
        // cases show, keeps this selection.
        form.Choice.SetSelection(selection(c.incoming));
        ASSERT_TRUE(form.Prepare(u8("单位")));
        form.show();
        // The form must be shown and exposed, otherwise focus and mouse events would not reach the
        // tree view.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The view focuses its first node when it gets the focus; a case
        // without a focused node takes that away again, and a double click
        // focuses its node by itself.
        TreeListNode *focused = c.focused ? node(form, c.focused) : nullptr;
        // A named node that cannot be found fails the case here, instead of quietly running the
        // no-focus path.
        ASSERT_TRUE(focused || !c.focused);
        // A double-click case starts with no focused node, so the expected pair can only come from
        // the node the click itself focuses.
        form.SetFocusedNode(c.act == Act::DoubleClick ? nullptr : focused);
        switch (c.act) {
        case Act::Ok:
            form.btnOK->click();
            break;
        case Act::Close:
            form.btnClose->click();
            break;
        case Act::DoubleClick: {
            const QModelIndex index = form.Tree()->indexOf(focused);
            // Expanding first makes the nested O1 and O2 rows visible. scrollTo then brings the
            // row on screen, so visualRect gives a point inside the viewport.
            form.tvSelectUnit->expandAll();
            form.tvSelectUnit->scrollTo(index);
            const QPoint at = form.tvSelectUnit->visualRect(index).center();
            // The single click comes first and selects and focuses the row, as a user's first
            // click would, before the double click confirms it.
            QTest::mouseClick(form.tvSelectUnit->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(form.tvSelectUnit->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        }
        // The clicks are handled synchronously, so visibility is checked at once: hidden means the
        // form closed.
        EXPECT_EQ(form.isVisible(), !c.closes);
        EXPECT_EQ(form.Choice.Chosen, c.chosen);
        TNodeData out;
        form.Choice.GetSelection(out);
        EXPECT_EQ(four(out), four(selection(c.outgoing)));
        if (c.message) {
            // Exactly one message is expected, and kind 2 is the information box named in
            // PickCase.
            ASSERT_EQ(rec.messages.size(), 1);
            EXPECT_EQ(rec.lastText(), u8(c.message));
            EXPECT_EQ(rec.messages.first().kind, 2);
        } else {
            EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
        }
    }
}

// Checks the texts and colour set at construction, then Prepare with each kind of current unit and
// with an unreadable tree.
TEST_F(SelectUnitFixture, PreparationNamesTheKindAndFillsTheCurrentUnitsTree)
{
    TformSelectUnit form;
    EXPECT_EQ(form.windowTitle(), u8("选择单位"));
    EXPECT_EQ(form.labTitle->text(), u8("请选择单位"));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xF1, 0xF1, 0xF1));
    // Chosen is set beforehand to prove that Prepare resets it.
    form.Choice.Chosen = true;
    // The argument of Prepare goes into both the window title and the label, replacing the "单位"
    // wording set at construction.
    ASSERT_TRUE(form.Prepare(u8("机构")));
    EXPECT_FALSE(form.Choice.Chosen);
    EXPECT_EQ(form.windowTitle(), u8("选择机构"));
    EXPECT_EQ(form.labTitle->text(), u8("请选择机构"));
    // A top unit: the whole tree, with the unit and organisation images.
    EXPECT_EQ(form.Tree()->nodeCount(), 7);
    EXPECT_EQ(form.Tree()->topLevelCount(), 2);
    EXPECT_EQ(node(form, "O2")->parent()->text(3), QStringLiteral("O1"));
    // Units and organisations get different image indexes.
    EXPECT_EQ(node(form, "A")->imageIndex, 14);
    EXPECT_EQ(node(form, "O1")->imageIndex, 15);
    EXPECT_TRUE(form.tvSelectUnit->isHeaderHidden());

    // A lower unit: the unit and its direct children.
    unitInfo.UnitID = QStringLiteral("A");
    unitInfo.ParentID = QStringLiteral("R");
    ASSERT_TRUE(form.Prepare(u8("单位")));
    QStringList ids;
    // Collects column 3 of every node in the order the tree visits them.
    form.Tree()->forEachNode([&](TreeListNode *n) {
        ids << n->text(3);
        return true;
    });
    EXPECT_EQ(ids, (QStringList{QStringLiteral("A"), QStringLiteral("A1"), QStringLiteral("O1")}));

    // A tree that cannot be read: the error, and no picker.
    db.exec(QStringLiteral("DROP TABLE xslistnation"));
    EXPECT_FALSE(form.Prepare(u8("单位")));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages.first().kind, 1);
}

// The whole round through the modal showing: the selection goes in, comes
// back changed by a choice or unchanged by "关闭", and nothing else of the
// record is touched.
TEST_F(SelectUnitFixture, SelectUnitOrOrgCopiesTheSelectionInAndOut)
{
    // FileName, PersonIDs and SourceUnitID are set so the test can prove that only the four
    // selection fields are copied back.
    TNodeData data = selection({"X", "XO", "旧单位", "旧机构"});
    data.FileName = QStringLiteral("/tmp/a.psn");
    data.PersonIDs = {QStringLiteral("p1")};
    data.SourceUnitID = QStringLiteral("S");

    QStringList seen;
    // Queues a zero-delay timer before SelectUnitOrOrg blocks. The timer fires inside its modal
    // loop, logs the title and the incoming IDs, focuses the node and clicks. focused and ok are
    // captured by value because act returns before the timer runs.
    auto act = [&](const char *focused, bool ok) {
        QTimer::singleShot(0, [&, focused, ok] {
            auto *form = qobject_cast<TformSelectUnit *>(QApplication::activeModalWidget());
            if (!form) {
                seen << QStringLiteral("no picker");
                return;
            }
            TNodeData in;
            form->Choice.GetSelection(in);
            seen << form->windowTitle() + u'|' + in.UnitID + u'|' + in.OrgID;
            if (focused)
                form->SetFocusedNode(node(*form, focused));
            (ok ? form->btnOK : form->btnClose)->click();
        });
    };

    // Focusing O2 and confirming gives A as the nearest enclosing unit, as in the table above.
    act("O2", true);
    EXPECT_TRUE(SelectUnitOrOrg(u8("单位"), data));
    EXPECT_EQ(four(data), (QStringList{QStringLiteral("A"), QStringLiteral("O2"), u8("甲分公司"), u8("文书科")}));

    // Closing returns false and leaves the pair from the first round untouched.
    act("B", false);
    EXPECT_FALSE(SelectUnitOrOrg(u8("单位"), data));
    EXPECT_EQ(four(data), (QStringList{QStringLiteral("A"), QStringLiteral("O2"), u8("甲分公司"), u8("文书科")}));

    // The second entry shows that the first choice, A with O2, was what the second showing
    // received.
    EXPECT_EQ(seen, (QStringList{u8("选择单位|X|XO"), u8("选择单位|A|O2")}));
    EXPECT_EQ(data.FileName, QStringLiteral("/tmp/a.psn"));
    EXPECT_EQ(data.PersonIDs, QStringList{QStringLiteral("p1")});
    EXPECT_EQ(data.SourceUnitID, QStringLiteral("S"));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
}
