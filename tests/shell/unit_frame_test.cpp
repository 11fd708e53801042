// The unit frame in the main window on the real server: the panel and the
// information of the chosen node, the unit and organisation dialogs, the
// delete of a node with its persons and change orders as one transaction,
// and the list of a node's children.

#include "DataCenterTestSupportShell.h"
#include "EDatabaseError.h"
#include "MessageRecorder.h"
#include "OperatorWindowsTestSupport.h"
#include "TCxCreateControl1.h"
#include "TExcelApplication.h"
#include "TFormMain.h"
#include "TFrameMainUnit.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TformAddEditOrg.h"
#include "TformAddEditUnit.h"
#include "TformInfoList.h"
#include "TformMutImportUnit.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "Workbook.h"
#include "XlsxReader.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every literal that carries Chinese text goes through this helper, so it is read as UTF-8 before
// being compared with text that comes back from the database or from the widgets.
QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

// The main window on a seeded schema:
//   R  总公司 (top unit, never reported)
//   +- A  甲分公司 (unit, reported as RA)
//   |  +- A1 甲一厂 (unit, reported as RA1): persons P1 (reported), P2
//   |  +- O1 办公室 (organisation, reported as RO1)
//   |     +- O2 文书科 (organisation inside O1, reported as RO2): person P6
//   +- B  乙分公司 (unit)
//      +- B1 乙一厂 (unit, never reported): person P9 (not reported)
//      +- B2 乙二厂 (unit)
// Persons of A itself (P5) and of O1 (P4) stay through every delete below.
class UnitFrameFixture : public ::testing::Test
{
protected:
    // The database is created with its schema and seed in the constructor, before SetUp runs, so
    // SetUp can insert the unit tree, the extra person table and the persons straight away.
    UnitFrameFixture() : db(qvtest::TestDb::SchemaAndSeed) {}

    void SetUp() override
    {
        // SysVar is global state and SetUp points it at objects owned by this fixture. The copy is
        // restored in TearDown, so no later test sees a pointer to a data centre that has already
        // been destroyed.
        m_saved = SysVar;
        ASSERT_TRUE(dir.isValid());
        // Other paths are appended to SysPath directly, so it needs the trailing slash.
        SysVar.SysPath = dir.path() + u'/';
        SysVar.ConnectionString = qvtest::shellConnectionText(db.schema());
        SysVar.VersionType = QStringLiteral("1");
        SysVar.MainMenuType = QStringLiteral("0");
        QString error;
        // Connect reports a failure only through the error text, which is why the assertion checks
        // that the text is empty rather than checking a return value.
        dc.Connect(error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        SysVar.DataCenter = &dc;
        SysVar.DataBaseConnected = true;
        SysVar.UnitInfo = &unitInfo;
        SysVar.UserCenter = &user;
        // Grants every function to the test operator, so no button tested below is stopped by a
        // rights check before it reaches the database.
        qvtest::GrantEveryFunction(user, dc);
        // Remote_Unit_ID is set only on the reported rows (RA, RA1, RO1, RO2), and those are the
        // values that later appear in the delete orders. hasChild is 1 on exactly the rows that
        // have children here: R, A, O1 and B. FLevel is the depth from R at 0, which is what the
        // add tests extend by one.
        db.exec(S("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, Remote_Unit_ID, flag, flag1, "
                  "FLevel, hasChild, cDate) VALUES "
                  "('R','-1','0','总公司','100',NULL,0,0,0,1,'2026-01-01'),"
                  "('A','R','0','甲分公司','200','RA',1,1,1,1,'2026-01-01'),"
                  "('A1','A','0','甲一厂','210','RA1',1,1,2,0,'2026-01-01'),"
                  "('O1','A','1','办公室','220','RO1',1,1,2,1,'2026-01-01'),"
                  "('O2','O1','1','文书科','221','RO2',1,1,3,0,'2026-01-01'),"
                  "('B','R','0','乙分公司','300',NULL,0,0,1,1,'2026-01-01'),"
                  "('B1','B','0','乙一厂','310',NULL,0,0,2,0,'2026-01-01'),"
                  "('B2','B','0','乙二厂','320',NULL,0,0,2,0,'2026-01-01')"));
        // A further person table on a page of its own.
        db.exec(S("CREATE TABLE c01 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
                  "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
                  "C0101 varchar(50), PRIMARY KEY (ID), KEY ix_c01_pp (parentID, personID), KEY ix_c01_u (unitID)) "
                  "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        // Registers c01 as a person table, with one field, a page and a list entry. With this in
        // place the application treats c01 like a01, so deleting a unit is expected to remove the
        // unit's c01 rows too and to write orders for them.
        db.exec(S("INSERT INTO xstable (tableID, tableName, tableType, useable, cDate) VALUES ('c01','履历','2','1',NOW())"));
        db.exec(S("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, saveRequired, sort) "
                  "VALUES ('c01','C0101','学校','varchar','50','','1','0',1)"));
        db.exec(S("INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
                  "(5, '0000000005', '学历', '2', '1', 5, '3')"));
        db.exec(S("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
                  "(101,'0000000005','c01','C0101','学校','2','1',0)"));
        // In a01, parentID is the unit a person belongs to and unitID the organisation inside that
        // unit, if any. For example, p4 is under A in O1 and p6 is under A in O2; p5 has no
        // organisation. flag 1 marks a reported person.
        db.exec(S("INSERT INTO a01 (ID, parentID, personID, unitID, flag, A0101) VALUES "
                  "('p1','A1','P1','',1,'张三'), ('p2','A1','P2','',0,'李四'), ('p4','A','P4','O1',1,'王五'), "
                  "('p5','A','P5','',1,'赵六'), ('p6','A','P6','O2',1,'孙七'), ('p9','B1','P9','',0,'周八')"));
        // The c01 rows mirror the a01 persons, except that c6 has flag 0 while p6 has flag 1. That
        // is why deleting O2 is expected to write an order for a01 but none for c01.
        db.exec(S("INSERT INTO c01 (ID, parentID, personID, unitID, flag) VALUES "
                  "('c1','A1','P1','',1), ('c2','A1','P2','',0), ('c4','A','P4','O1',1), ('c6','A','P6','O2',0), "
                  "('c9','B1','P9','',0)"));
        // Exports are handed to this opener instead of the desktop. It records each file in opened
        // and returns true, so the export counts as opened. The previous opener is kept so
        // TearDown can put it back.
        m_oldOpener = TExcelApplication::SetDesktopOpener([this](const QString &f) {
            opened << f;
            return true;
        });
    }
    void TearDown() override
    {
        // The window is destroyed first, while the opener and SysVar still point at this fixture's
        // objects; only then are the globals restored.
        window.reset();
        TExcelApplication::SetDesktopOpener(m_oldOpener);
        SysVar = m_saved;
    }

    // The window for an operator of UnitID, with the unit frame entered.
    TFrameMainUnit *enter(const char *UnitID = "R")
    {
        // The operator's unit decides which part of the tree the window shows. The delete cases
        // use A to get a tree whose top node is A.
        unitInfo.UnitID = S(UnitID);
        // Assigning to the unique_ptr destroys any earlier window. DeleteCases relies on this to
        // build a fresh tree from the database for each case.
        window = std::make_unique<TFormMain>();
        window->resize(1000, 700);
        window->show();
        window->FormShow();
        // qobject_cast returns null when the current frame is not the unit frame, so each test
        // asserts on the result before using it.
        window->FindActionByName(QStringLiteral("actUnit"))->trigger();
        return qobject_cast<TFrameMainUnit *>(window->CurrentFrame);
    }
    TMainTreeView *tree() const { return window->MainTreeView(); }
    TreeListNode *node(const char *UnitID) const
    {
        // Column 3 of a node holds its unit ID. The helper returns null unless exactly one node
        // matches, so a node that was deleted from the tree reads as nullptr.
        const QList<TreeListNode *> found = tree()->Tree()->findNodes(3, S(UnitID));
        return found.size() == 1 ? found.first() : nullptr;
    }
    // A missing node passes nullptr to SetFocusedNode.
    void focus(const char *UnitID) const { tree()->SetFocusedNode(node(UnitID)); }

    QString row(const char *UnitID, const char *Columns) const
    {
        QSqlQuery q(db.db());
        q.exec(QStringLiteral("select concat_ws('|', %1) from org_unit where Unit_ID='%2'").arg(S(Columns), S(UnitID)));
        return q.next() ? q.value(0).toString() : S("<none>");
    }
    QStringList column(const QString &Sql) const
    {
        QStringList out;
        QSqlQuery q(db.db());
        q.exec(Sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Each order reads as type|table|key field|value, with the table name lower-cased, for example
    // "delete|a01|ParentID|A1". The list is sorted, so the comparison does not depend on the order
    // in which the rows were written.
    QStringList orders() const
    {
        QStringList out = column(S("select concat_ws('|', FType, lower(FTableID), FKeyFieldID, FKeyFieldValue) "
                                   "from t_sysorder"));
        out.sort();
        return out;
    }
    // UNION ALL keeps the IDs from both tables, and ORDER BY 1 makes the before and after lists
    // comparable element by element.
    QStringList persons() const
    {
        return column(S("select ID from a01 union all select ID from c01 order by 1"));
    }
    QString editorText(TFrameMainUnit *Frame, const char *Field) const
    {
        // "<no editor>" keeps a missing control distinct from an editor whose text is empty.
        auto *e = qobject_cast<QLineEdit *>(Frame->Form()->FindControl(S(Field)));
        return e ? e->text() : S("<no editor>");
    }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    TMySQLDataCenter dc;
    TUnitInfo unitInfo;
    TUserCenter user;
    QTemporaryDir dir;
    std::unique_ptr<TFormMain> window;
    QStringList opened;

private:
    TSysVar m_saved;
    TExcelApplication::Opener m_oldOpener;
};

// Fills the required fields of the unit dialog's form.
void fillUnit(TformAddEditUnit *D, const QString &Name, const QString &Code)
{
    // The name and code go into their editors, and each of the four dictionary editors gets the
    // same code and text pair through SetDicValue.
    qobject_cast<TcxEdit *>(D->Form()->FindControl(S("unit_name")))->setText(Name);
    qobject_cast<TcxEdit *>(D->Form()->FindControl(S("unit_code")))->setText(Code);
    for (const char *f : {"B0175", "B0140", "B0160", "B0170"})
        qobject_cast<TcxButtonEdit *>(D->Form()->FindControl(S(f)))->SetDicValue(S("110"), S("国有企业"));
}

} // namespace

TEST_F(UnitFrameFixture, NodeChangesShowTheUnitFormOrTheOrganisationAndTheSameUnitRebuildsNothing)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr) << window->FrameClassOf(window->CurrentFrame).toStdString();
    // O2 is the deepest node, so finding it shows that an operator of R gets the whole tree.
    ASSERT_NE(node("O2"), nullptr); // the whole tree for an operator of the top unit
    ASSERT_EQ(tree()->FocusedNode(), node("R"));
    EXPECT_EQ(frame->ShownUnitID(), S("R"));
    EXPECT_TRUE(frame->panList->isHidden());

    struct Case
    {
        const char *unit;
        bool unitPanel;
        const char *code, *name;
    };
    // The cases alternate between organisations and units, so every focus change switches between
    // the two panels rather than just refilling one.
    for (const Case &c : {Case{"O1", false, "220", "办公室"}, Case{"A1", true, "210", "甲一厂"},
                          Case{"O2", false, "221", "文书科"}, Case{"R", true, "100", "总公司"}}) {
        SCOPED_TRACE(c.unit);
        focus(c.unit);
        EXPECT_EQ(frame->ShownUnitID(), S(c.unit));
        EXPECT_EQ(frame->panUnit->isHidden(), !c.unitPanel);
        EXPECT_EQ(frame->btnEditOrg->isHidden(), c.unitPanel);
        EXPECT_EQ(frame->btnDelOrg->isHidden(), c.unitPanel);
        EXPECT_FALSE(frame->btnAddOrg->isHidden());
        EXPECT_EQ(frame->rbUnit->isVisible(), c.unitPanel);
        EXPECT_EQ(frame->rbOrg->isVisible(), !c.unitPanel);
        EXPECT_TRUE(tree()->isEnabled());
        if (c.unitPanel) {
            EXPECT_EQ(editorText(frame, "unit_code"), S(c.code));
            EXPECT_EQ(editorText(frame, "unit_name"), S(c.name));
        } else {
            EXPECT_EQ(frame->editOrgCode->text(), S(c.code));
            EXPECT_EQ(frame->editOrgName->text(), S(c.name));
            EXPECT_TRUE(frame->editOrgCode->isReadOnly());
        }
    }
    // After the loop the focus is back on R, and the unit form shown in the frame is read-only.
    EXPECT_TRUE(frame->Form()->FindControl(S("unit_name"))->property("readOnly").toBool());
    // The held ID is no tooltip of the tree.
    EXPECT_TRUE(tree()->toolTip().isEmpty());

    // The same unit again (the window's event after an import) rebuilds nothing.
    auto *name = qobject_cast<QLineEdit *>(frame->Form()->FindControl(S("unit_name")));
    name->setText(S("未重建"));
    // Simulates the window's notification for the unit that is already shown, and then a tree
    // reload. The marker text surviving both shows the form was not rebuilt. Focusing A afterwards
    // shows that a real change does refill the form.
    tree()->RaiseFocusedNodeChanged(nullptr, node("R"));
    window->ReloadUnitTree();
    EXPECT_EQ(name->text(), S("未重建"));
    focus("A");
    EXPECT_EQ(name->text(), S("甲分公司"));

    // Leaving frees the form; a new entry builds a fresh one for the focused node.
    window->FindActionByName(QStringLiteral("actGuideExplain"))->trigger();
    // Leaving the frame frees its form, so Form() is null until the frame is entered again.
    EXPECT_EQ(frame->Form(), nullptr);
    window->FindActionByName(QStringLiteral("actUnit"))->trigger();
    ASSERT_EQ(window->CurrentFrame, frame);
    ASSERT_NE(frame->Form(), nullptr);
    EXPECT_EQ(editorText(frame, "unit_name"), S("总公司"));
    // The recorder captures every message box; any message here would mean one of the steps above
    // complained.
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
}

// The parent's child mark belongs to the add: when it cannot be written the
// add says so, keeps its dialog open and leaves no row and no node.
TEST_F(UnitFrameFixture, AFailedChildMarkFailsTheAddOfAUnitOrAnOrganisation)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    // The hook runs before each statement and throws only for the parent's hasChild update. This
    // makes the save fail at exactly that step, after the new row's insert has been sent.
    dc.Runner().BeforeStatement = [](const QString &Sql) {
        if (Sql.startsWith(S("update org_unit set hasChild")))
            throw EDatabaseError(S("Lock wait timeout exceeded"));
    };
    // Row count before either add, compared again at the end to show that neither add left a row
    // behind.
    const int rows = column(S("select count(*) from org_unit")).value(0).toInt();
    const QString failed = S("保存数据出现错误! 详细:\r\n上级的下级标记(hasChild)未能写入，没有保存。");
    focus("B2");
    bool open = false;
    // onNextModal runs the lambda while the dialog is modal and sets the shared flag once it has
    // run. The lambda has to close the dialog itself, otherwise the click below would never
    // return.
    auto seen = qvtest::onNextModal<TformAddEditUnit>([&](TformAddEditUnit *d) {
        fillUnit(d, S("新厂"), S("291"));
        rec.clear();
        d->btnSave->click();
        // Read right after the save: a failed save keeps the dialog open.
        open = d->isVisible();
        d->btnClose->click();
    });
    frame->btnAddUnit->click();
    ASSERT_TRUE(*seen);
    EXPECT_TRUE(open);
    EXPECT_EQ(rec.lastText(), failed);
    EXPECT_EQ(node("B2")->childCount(), 0);
    // The parent's mark in the database stays 0 as well, since the failed update was the mark
    // itself.
    EXPECT_EQ(row("B2", "hasChild"), S("0"));

    focus("B2");
    seen = qvtest::onNextModal<TformAddEditOrg>([&](TformAddEditOrg *d) {
        d->editOrgCode->setText(S("292"));
        d->editOrgName->setText(S("新科"));
        rec.clear();
        d->btnSave->click();
        open = d->isVisible();
        d->btnClose->click();
    });
    frame->btnAddOrg->click();
    ASSERT_TRUE(*seen);
    EXPECT_TRUE(open);
    EXPECT_EQ(rec.lastText(), failed);
    EXPECT_EQ(node("B2")->childCount(), 0);
    EXPECT_EQ(column(S("select count(*) from org_unit")).value(0).toInt(), rows);
    // The hook is removed so that statements run during teardown are not affected by it.
    dc.Runner().BeforeStatement = nullptr;
}

// On a session that would cut it, an organisation's code or name longer than
// its column is refused naming the field, the dialog open, nothing written.
TEST_F(UnitFrameFixture, AnOrganisationsTextLongerThanItsColumnIsRefused)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    // An empty sql_mode turns off strict mode, so MySQL would silently truncate overlong text
    // instead of raising an error. Any refusal seen here must therefore come from the dialog's own
    // length check.
    dc.ExecSql(S("SET SESSION sql_mode = ''"));
    struct Case
    {
        QString code, name;
        const char *refusal;
    };
    // Each case is one character over its limit: 51 characters for a 50-character code, and 101
    // for a 100-character name.
    const Case cases[] = {
        {QString(51, u'9'), S("科"), "\"机构代码\"最多50个字符!"},
        {S("293"), QString(101, QChar(0x5F20)), "\"机构名称\"最多100个字符!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal);
        focus("B2");
        bool open = false;
        QWidget *focused = nullptr, *expected = nullptr;
        auto seen = qvtest::onNextModal<TformAddEditOrg>([&](TformAddEditOrg *d) {
            d->editOrgCode->setText(c.code);
            d->editOrgName->setText(c.name);
            // The dialog is made the active window so that focusWidget reports where the refusal
            // moved the focus.
            QApplication::setActiveWindow(d);
            rec.clear();
            d->btnSave->click();
            open = d->isVisible();
            focused = d->focusWidget();
            // The edit that should get the focus is chosen by which field is too long. In the
            // first case the code is 51 characters long, so it is editOrgCode.
            expected = c.code.size() > 50 ? static_cast<QWidget *>(d->editOrgCode) : d->editOrgName;
            d->btnClose->click();
        });
        frame->btnAddOrg->click();
        ASSERT_TRUE(*seen);
        EXPECT_TRUE(open);
        EXPECT_EQ(focused, expected);
        EXPECT_EQ(rec.lastText(), S(c.refusal));
        EXPECT_EQ(node("B2")->childCount(), 0);
        EXPECT_EQ(column(S("select count(*) from org_unit where Parent_ID='B2'")).value(0), S("0"));
    }
}

TEST_F(UnitFrameFixture, EveryEntryLeavesOneSetOfControlsOnThePanel)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    QWidget *panel = frame->Form()->Panel();
    ASSERT_NE(panel, nullptr);
    const auto widgets = [panel] { return panel->findChildren<QWidget *>().size(); };
    const auto named = [panel](const QString &Name) {
        return panel->findChildren<QWidget *>(Name, Qt::FindDirectChildrenOnly).size();
    };
    // Widget count after the first entry. Every later entry must leave exactly this many, which
    // shows that re-entering the frame does not stack a second set of controls on the panel.
    const qsizetype once = widgets();
    ASSERT_GT(once, 0);
    EXPECT_EQ(named(S("unit_name")), 1);
    // Eleven further leave-and-enter rounds, so that a leak of even one widget per entry would
    // show up in the count.
    for (int entry = 2; entry <= 12; ++entry) {
        SCOPED_TRACE(entry);
        window->FindActionByName(QStringLiteral("actGuideExplain"))->trigger();
        window->FindActionByName(QStringLiteral("actUnit"))->trigger();
        ASSERT_EQ(window->CurrentFrame, frame);
        // The same panel object is reused on every entry; only its contents are refilled.
        ASSERT_EQ(frame->Form()->Panel(), panel);
        EXPECT_EQ(widgets(), once);
        EXPECT_EQ(named(S("unit_name")), 1);
        EXPECT_EQ(editorText(frame, "unit_name"), S("总公司"));
    }
    // Another node refills the one set.
    focus("A");
    EXPECT_EQ(editorText(frame, "unit_name"), S("甲分公司"));
    EXPECT_EQ(widgets(), once);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
}

TEST_F(UnitFrameFixture, AddAndModifyUnitsAndOrganisations)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);

    // A unit below A1: the new node with image 14, FLevel by the node's depth.
    focus("A1");
    QString caption;
    auto seen = qvtest::onNextModal<TformAddEditUnit>([&](TformAddEditUnit *d) {
        caption = d->windowTitle() + u'/' + d->btnSave->text();
        // The quote and the backslash in the name check that the text is stored unchanged on its
        // way into the SQL.
        fillUnit(d, S("新'厂\\"), S("211"));
        d->btnSave->click();
    });
    frame->btnAddUnit->click();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(caption, S("添加 单位信息/添加保存"));
    ASSERT_EQ(node("A1")->childCount(), 1);
    TreeListNode *added = node("A1")->child(0);
    EXPECT_EQ(added->text(0), S("新'厂\\"));
    EXPECT_EQ(added->imageIndex, 14);
    const QByteArray addedID = added->text(3).toUtf8();
    // FLevel 3 comes from A1's level 2 plus one. flag and flag1 both start at 0 on a new row.
    EXPECT_EQ(row(addedID.constData(), "unit_name, unit_code, Parent_ID, sysType, FLevel, flag, flag1"),
              S("新'厂\\|211|A1|0|3|0|0"));
    EXPECT_EQ(row("A1", "hasChild"), S("1"));

    // An organisation below the organisation O2: image 15, the parent marked.
    focus("O2");
    seen = qvtest::onNextModal<TformAddEditOrg>([&](TformAddEditOrg *d) {
        caption = d->windowTitle() + u'/' + d->btnSave->text();
        d->editOrgCode->setText(S("222"));
        d->editOrgName->setText(S("档案\"室\\"));
        d->btnSave->click();
    });
    frame->btnAddOrg->click();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(caption, S("添加 机构信息/添加保存"));
    ASSERT_EQ(node("O2")->childCount(), 1);
    TreeListNode *org = node("O2")->child(0);
    EXPECT_EQ(org->imageIndex, 15);
    EXPECT_EQ(org->text(1), S("1"));
    const QByteArray orgID = org->text(3).toUtf8();
    // The new ID is 36 characters long, which matches the varchar(36) ID columns used throughout
    // the schema.
    EXPECT_EQ(orgID.size(), 36);
    // FLevel 4 is O2's level 3 plus one. A new organisation starts with hasChild 0.
    EXPECT_EQ(row(orgID.constData(), "unit_name, unit_code, Parent_ID, sysType, FLevel, flag, flag1, hasChild"),
              S("档案\"室\\|222|O2|1|4|0|0|0"));
    EXPECT_EQ(row("O2", "hasChild"), S("1"));

    // Modify the organisation O1: flag reset, flag1 kept, the node and the edits updated.
    focus("O1");
    seen = qvtest::onNextModal<TformAddEditOrg>([&](TformAddEditOrg *d) {
        caption = d->windowTitle() + u'/' + d->btnSave->text() + u'/' + d->editOrgCode->text() + u'/'
                  + d->editOrgName->text();
        d->editOrgName->setText(S("综合办公室"));
        d->btnSave->click();
    });
    frame->btnEditOrg->click();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(caption, S("修改 机构信息/修改保存/220/办公室"));
    // Modifying an organisation resets flag to 0 but keeps flag1 at 1.
    EXPECT_EQ(row("O1", "unit_name, unit_code, flag, flag1"), S("综合办公室|220|0|1"));
    EXPECT_EQ(node("O1")->text(0), S("综合办公室"));
    EXPECT_EQ(frame->editOrgName->text(), S("综合办公室"));

    // Modify the unit A: the form starts from the node; the frame shows the change.
    focus("A");
    seen = qvtest::onNextModal<TformAddEditUnit>([&](TformAddEditUnit *d) {
        caption = d->windowTitle() + u'/' + d->btnSave->text() + u'/'
                  + qobject_cast<TcxEdit *>(d->Form()->FindControl(S("unit_code")))->text();
        fillUnit(d, S("甲分公司（改）"), S("201"));
        d->btnSave->click();
    });
    frame->btnEditUnit->click();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(caption, S("修改 单位信息/修改保存/200"));
    // Modifying a unit leaves both flag and flag1 at 0, while A had both at 1 before.
    EXPECT_EQ(row("A", "unit_name, unit_code, flag, flag1"), S("甲分公司（改）|201|0|0"));
    EXPECT_EQ(node("A")->text(0), S("甲分公司（改）"));
    EXPECT_EQ(editorText(frame, "unit_name"), S("甲分公司（改）"));

    // Closing saves nothing and changes no node.
    const int nodes = tree()->Tree()->nodeCount();
    seen = qvtest::onNextModal<TformAddEditOrg>([](TformAddEditOrg *d) { d->btnClose->click(); });
    frame->btnAddOrg->click();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(tree()->Tree()->nodeCount(), nodes);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
}

TEST_F(UnitFrameFixture, CodesHeldByAnyRowAndMissingOrganisationFieldsAreRefused)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    // Row count before the cases, compared after them to show that no refused save wrote a row.
    const int rows = column(S("select count(*) from org_unit")).first().toInt();
    struct Case
    {
        int kind; // 0 unit dialog add, 1 unit modify, 2 organisation add, 3 organisation modify
        const char *node, *code, *name, *message;
        const char *focused; // the organisation edit that has the focus afterwards
    };
    const Case cases[] = {
        {0, "A", "220", "x", "单位代码已存在,请重新填写!", ""},         // held by an organisation
        {0, "A", "310", "x", "单位代码已存在,请重新填写!", ""},         // held by a unit
        {1, "A1", "300", "x", "单位代码已存在,请重新填写!", ""},        // another unit's
        {2, "A", "210", "x", "机构代码已存在,请重新填写!", "editOrgCode"}, // held by a unit
        {3, "O1", "221", "x", "机构代码已存在,请重新填写!", "editOrgCode"}, // another organisation's
        {2, "A", "", "x", "\"机构代码\"是必填项目!", "editOrgCode"},
        {2, "A", "229", "", "\"机构名称\"是必填项目!", "editOrgName"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        SCOPED_TRACE(c.code);
        focus(c.node);
        rec.clear();
        QString focused;
        QString open;
        std::shared_ptr<bool> seen;
        // Kinds 0 and 1 use the unit dialog, reached through the add or edit unit button; kinds 2
        // and 3 use the organisation dialog.
        if (c.kind < 2) {
            seen = qvtest::onNextModal<TformAddEditUnit>([&](TformAddEditUnit *d) {
                fillUnit(d, S(c.name), S(c.code));
                d->btnSave->click();
                open = d->isVisible() ? S("open") : S("closed");
                d->btnClose->click();
            });
            (c.kind == 0 ? frame->btnAddUnit : frame->btnEditUnit)->click();
        } else {
            seen = qvtest::onNextModal<TformAddEditOrg>([&](TformAddEditOrg *d) {
                d->editOrgCode->setText(S(c.code));
                d->editOrgName->setText(S(c.name));
                d->btnSave->click();
                open = d->isVisible() ? S("open") : S("closed");
                if (QWidget *w = d->focusWidget())
                    focused = w->objectName();
                d->btnClose->click();
            });
            (c.kind == 2 ? frame->btnAddOrg : frame->btnEditOrg)->click();
        }
        ASSERT_TRUE(*seen);
        EXPECT_EQ(open, S("open"));
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_EQ(rec.lastText(), S(c.message));
        // Each refusal must be a single message of recorder kind 2.
        EXPECT_EQ(rec.messages.first().kind, 2);
        if (c.kind >= 2) {
            EXPECT_EQ(focused, S(c.focused));
        }
    }
    // None of the refused modifies changed A1 or O1: both keep their codes and their flag of 1.
    EXPECT_EQ(column(S("select count(*) from org_unit")).first().toInt(), rows);
    EXPECT_EQ(row("A1", "unit_code, flag"), S("210|1"));
    EXPECT_EQ(row("O1", "unit_code, flag"), S("220|1"));
    // A unit keeps its own code on a modify.
    focus("A1");
    auto seen = qvtest::onNextModal<TformAddEditUnit>([&](TformAddEditUnit *d) {
        fillUnit(d, S("甲一厂"), S("210"));
        d->btnSave->click();
    });
    rec.clear();
    frame->btnEditUnit->click();
    ASSERT_TRUE(*seen);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
    // Saving A1 with its own code is accepted, and the save resets its flag to 0.
    EXPECT_EQ(row("A1", "unit_code, flag"), S("210|0"));
}

TEST_F(UnitFrameFixture, DeleteCases)
{
    struct Case
    {
        const char *name;
        const char *operatorUnit; // whose tree is shown
        const char *node;
        bool answer;
        std::vector<const char *> messages;
        bool deleted;
        std::vector<const char *> orders;
        std::vector<const char *> gonePersons;
        const char *parent, *parentHasChild;
    };
    // The cases run in order and build on each other. B1 goes before B2, so B2 is then the last
    // child and B's mark drops to 0. "answer No" leaves A1 in place for the "reported unit" case.
    // Deleting O2 leaves O1 with no child, so O1's mark becomes 0.
    const std::vector<Case> cases = {
        {"top node", "R", "R", true, {"不允许删除!"}, false, {}, {}, "R", "1"},
        {"node with children", "R", "A", true, {"该结点下存在子节点,不允许删除!"}, false, {}, {}, "R", "1"},
        {"child of the one-unit tree with hidden children", "A", "O1", true, {"该结点下存在子节点,不允许删除!"}, false,
         {}, {}, "A", "1"},
        {"answer No", "R", "A1", false, {"确认要删除单位\"甲一厂\"吗?"}, false, {}, {}, "A", "1"},
        {"never-reported unit, one of two children", "R", "B1", true, {"确认要删除单位\"乙一厂\"吗?", "删除完成!"}, true,
         {}, {"c9", "p9"}, "B", "1"},
        {"the last child", "R", "B2", true, {"确认要删除单位\"乙二厂\"吗?", "删除完成!"}, true, {}, {}, "B", "0"},
        {"reported unit", "R", "A1", true, {"确认要删除单位\"甲一厂\"吗?", "删除完成!"}, true,
         {"delete|a01|ParentID|A1", "delete|c01|ParentID|A1", "delete|org_unit|Unit_ID|RA1"}, {"c1", "c2", "p1", "p2"},
         "A", "1"},
        {"reported organisation", "R", "O2", true, {"确认要删除机构\"文书科\"吗?", "删除完成!"}, true,
         {"delete|a01|UnitID|O2", "delete|org_unit|Unit_ID|RO2"}, {"c6", "p6"}, "O1", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window per case, so each case starts from the tree as the database holds it after
        // the previous deletes.
        TFrameMainUnit *frame = enter(c.operatorUnit);
        ASSERT_NE(frame, nullptr);
        // Orders are cleared before each case, so orders() only shows what this case wrote.
        db.exec(S("delete from t_sysorder"));
        const QStringList before = persons();
        ASSERT_NE(node(c.node), nullptr);
        focus(c.node);
        rec.clear();
        // The queued answer is the reply to the confirmation question; cases refused before the
        // question never use it.
        rec.answers = {c.answer};
        (QString(node(c.node)->text(1)) == S("0") ? frame->btnDelUnit : frame->btnDelOrg)->click();
        QStringList texts;
        for (const auto &m : rec.messages)
            texts << m.text;
        QStringList expected;
        for (const char *m : c.messages)
            expected << S(m);
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(row(c.node, "Unit_ID") == S("<none>"), c.deleted);
        EXPECT_EQ(node(c.node) == nullptr, c.deleted);
        QStringList wantOrders;
        for (const char *o : c.orders)
            wantOrders << S(o);
        EXPECT_EQ(orders(), wantOrders);
        QStringList gone;
        for (const QString &p : before)
            if (!persons().contains(p))
                gone << p;
        QStringList wantGone;
        for (const char *p : c.gonePersons)
            wantGone << S(p);
        EXPECT_EQ(gone, wantGone);
        EXPECT_EQ(row(c.parent, "hasChild"), S(c.parentHasChild));
        if (c.deleted) {
            ASSERT_NE(tree()->FocusedNode(), nullptr);
            // After a delete, the focus moves to another node and the frame shows that node's
            // unit.
            EXPECT_EQ(frame->ShownUnitID(), tree()->FocusedNode()->text(3));
        }
    }
    // The persons of A itself and of O1 were never touched.
    EXPECT_TRUE(persons().contains(S("p4")));
    EXPECT_TRUE(persons().contains(S("p5")));
    EXPECT_TRUE(persons().contains(S("c4")));
}

TEST_F(UnitFrameFixture, ANodeAnotherClerkDeletedIsSaidToBeGoneWritesNothingAndLeavesTheTree)
{
    // Each window was opened on the tree as it was; meanwhile another clerk
    // deleted the node it works on (B1, B2, O2 or A1 below).
    struct Case
    {
        const char *name, *node;
        // A pointer to the frame's button member, so one case table can drive all four buttons.
        QPushButton *TFrameMainUnit::*button;
        std::function<void(QDialog *)> fill;
        const char *message;
    };
    const auto unitForm = [](QDialog *D) {
        fillUnit(static_cast<TformAddEditUnit *>(D), S("新厂"), S("900"));
        static_cast<TformAddEditUnit *>(D)->btnSave->click();
    };
    const auto orgForm = [](QDialog *D) {
        auto *d = static_cast<TformAddEditOrg *>(D);
        d->editOrgCode->setText(S("901"));
        d->editOrgName->setText(S("新科"));
        d->btnSave->click();
    };
    const Case cases[] = {
        {"unit edit", "B1", &TFrameMainUnit::btnEditUnit, unitForm, "该单位已被其他操作员删除，不能保存!"},
        {"unit under a deleted unit", "B2", &TFrameMainUnit::btnAddUnit, unitForm,
         "上级单位已被其他操作员删除，不能保存!"},
        {"organisation edit", "O2", &TFrameMainUnit::btnEditOrg, orgForm, "该机构已被其他操作员删除，不能保存!"},
        {"organisation under a deleted unit", "A1", &TFrameMainUnit::btnAddOrg, orgForm,
         "上级单位已被其他操作员删除，不能保存!"},
    };
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(node(c.node), nullptr);
        focus(c.node);
        // The row is deleted behind the window's back, after the node has been focused, the way
        // another clerk's delete would happen.
        db.exec(QStringLiteral("delete from org_unit where Unit_ID='%1'").arg(S(c.node)));
        // Rows after the outside delete; the save must leave exactly these rows.
        const QStringList rows = column(S("select Unit_ID from org_unit order by 1"));
        rec.clear();
        // Only the two organisation buttons open the organisation dialog.
        const bool org = c.button == &TFrameMainUnit::btnEditOrg || c.button == &TFrameMainUnit::btnAddOrg;
        const std::shared_ptr<bool> seen =
            org ? qvtest::onNextModal<TformAddEditOrg>([&](TformAddEditOrg *d) { c.fill(d); })
                : qvtest::onNextModal<TformAddEditUnit>([&](TformAddEditUnit *d) { c.fill(d); });
        (frame->*c.button)->click();
        ASSERT_TRUE(*seen);
        EXPECT_EQ(rec.lastText(), S(c.message));
        EXPECT_EQ(column(S("select Unit_ID from org_unit order by 1")), rows);
        // The refused save also drops the stale node from the tree.
        EXPECT_EQ(node(c.node), nullptr);
    }

    // A delete of a unit already deleted says so, and the tree drops it.
    focus("B");
    db.exec(S("delete from org_unit where Unit_ID='B'"));
    rec.clear();
    rec.answers = {true};
    frame->btnDelUnit->click();
    ASSERT_FALSE(rec.messages.isEmpty());
    // The unit-gone text comes from the data centre itself rather than from a literal in this
    // test.
    EXPECT_EQ(rec.lastText(), TBaseDataCenter::UnitGoneText());
    EXPECT_EQ(node("B"), nullptr);
}

TEST_F(UnitFrameFixture, AFailingStepRollsTheWholeDeleteBack)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    // A1's parent keeps hasChild 1 by the organisation O1; B1 is made the
    // last child of B so that the parent's mark would change.
    db.exec(S("delete from org_unit where Unit_ID='B2'"));
    struct Case
    {
        const char *trigger, *unit, *prefix, *error;
    };
    // Each trigger stops the delete at a different step: removing the persons, writing the order,
    // or deleting the unit row. The prefix is the start of the message expected for that step.
    const Case cases[] = {
        {"BEFORE DELETE ON c01", "A1", "执行错误：", "person delete refused"},
        {"BEFORE DELETE ON c01", "B1", "执行错误：", "person delete refused"},
        {"BEFORE INSERT ON t_sysorder", "A1", "单位表\"甲一厂\"删除标志更新失败， 详细：", "order refused"},
        {"BEFORE DELETE ON org_unit", "A1", "删除数据出现错误! 详细:\r\n", "unit delete refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger);
        SCOPED_TRACE(c.unit);
        // SQLSTATE 45000 makes the trigger raise an error carrying the given text, which the
        // message must contain.
        db.exec(QStringLiteral("CREATE TRIGGER no_step %1 FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = '%2'")
                    .arg(S(c.trigger), S(c.error)));
        const QStringList before = persons();
        focus(c.unit);
        rec.clear();
        rec.answers = {true};
        frame->btnDelUnit->click();
        // The trigger is dropped before any assertion, so a failed assertion cannot leave it in
        // place, and the next case can create a trigger with the same name.
        db.exec(S("DROP TRIGGER no_step"));
        // Two messages: the confirmation question, then the error.
        ASSERT_EQ(rec.messages.size(), 2);
        EXPECT_TRUE(rec.lastText().startsWith(S(c.prefix))) << rec.lastText().toStdString();
        EXPECT_TRUE(rec.lastText().contains(S(c.error)));
        EXPECT_NE(row(c.unit, "Unit_ID"), S("<none>"));
        EXPECT_NE(node(c.unit), nullptr);
        EXPECT_TRUE(orders().isEmpty());
        EXPECT_EQ(persons(), before);
        EXPECT_EQ(row("A", "hasChild"), S("1"));
        EXPECT_EQ(row("B", "hasChild"), S("1"));
        // The failure must also close the transaction rather than leave it open on the connection.
        EXPECT_FALSE(dc.TransactionOpen());
    }
}

TEST_F(UnitFrameFixture, DeletingAUnitRunsTheSameStatementsForFiveOrFiveThousandPersons)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    // B1 gets 5,000 reported persons in a01 and c01, B2 five; B3 stays, so
    // that both deletes leave a sibling behind.
    db.exec(S("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, flag) VALUES "
              "('B3','B','0','乙三厂','330',0)"));
    // seq_1_to_5000 is a MariaDB sequence table; it produces 5,000 reported persons in a single
    // statement.
    db.exec(S("INSERT INTO a01 (ID, parentID, personID, unitID, flag) SELECT concat('m', seq), 'B1', concat('M', seq), "
              "'', 1 FROM seq_1_to_5000"));
    db.exec(S("INSERT INTO c01 (ID, parentID, personID, unitID, flag) SELECT concat('n', seq), 'B1', concat('M', seq), "
              "'', 1 FROM seq_1_to_5000"));
    db.exec(S("INSERT INTO a01 (ID, parentID, personID, unitID, flag) SELECT concat('f', seq), 'B2', concat('F', seq), "
              "'', 1 FROM seq_1_to_5"));
    QList<int> counts;
    for (const char *unit : {"B2", "B1"}) {
        SCOPED_TRACE(unit);
        focus(unit);
        rec.answers = {true};
        int statements = 0;
        // Counts every statement the delete sends through the runner.
        dc.Runner().BeforeStatement = [&](const QString &) { ++statements; };
        frame->btnDelUnit->click();
        dc.Runner().BeforeStatement = nullptr;
        counts << statements;
        EXPECT_EQ(rec.lastText(), S("删除完成!"));
    }
    // Equal counts for 5 and 5,000 persons show that the persons are deleted and their orders
    // written per unit, not per row.
    EXPECT_EQ(counts.at(0), counts.at(1));
    EXPECT_LT(counts.at(1), 30);
    // 5,000 a01 rows plus 5,000 c01 rows for B1, plus 5 a01 rows for B2, gives 10,005 orders.
    // Neither B1 nor B2 has a Remote_Unit_ID, so there is no order for the units themselves.
    EXPECT_EQ(column(S("select count(*) from t_sysorder")).first().toInt(), 10005);
    EXPECT_EQ(column(S("select count(*) from a01 where parentID in ('B1','B2')")).first().toInt(), 0);
}

TEST_F(UnitFrameFixture, ChildListsAndTheirExport)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    focus("A");
    struct Case
    {
        int tag;
        const char *caption, *label;
        QStringList names;
    };
    // Under A, tag 0 lists the units and tag 1 the organisations. A1 and O1 are A's only direct
    // children of each kind, since O2 sits under O1.
    const Case cases[] = {{0, "单位列表", "单位\"甲分公司\"下的单位列表信息", {S("甲一厂")}},
                          {1, "机构列表", "单位\"甲分公司\"下的机构列表信息", {S("办公室")}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        QString caption, label;
        QStringList names;
        auto seen = qvtest::onNextModal<TformInfoList>([&](TformInfoList *d) {
            caption = d->windowTitle();
            label = d->labList->text();
            const TreeListModel &m = *d->List();
            // The unit list's names are in column 0, while the organisation list's name column is
            // found by its header.
            const int name = c.tag == 0 ? 0 : m.columnIndex(S("机构名称"));
            m.forEachNode([&](TreeListNode *n) {
                names << n->text(name);
                return true;
            });
            // Print exports the list, and the fixture's opener records the file it produces.
            d->btnPrint->click();
            d->btnClose->click();
        });
        frame->ListClick(c.tag);
        ASSERT_TRUE(*seen);
        EXPECT_EQ(caption, S(c.caption));
        EXPECT_EQ(label, S(c.label));
        EXPECT_EQ(names, c.names);
    }
    // Each export reached the opener with the label as its title.
    ASSERT_EQ(opened.size(), 2);
    Workbook book;
    QString error;
    ASSERT_TRUE(XlsxReader::read(opened.at(1), book, &error)) << error.toStdString();
    // The sheet holds the list's label as its title, followed by the organisation's name.
    EXPECT_EQ(book.GetCellString(1, 1, 0), S("单位\"甲分公司\"下的机构列表信息"));
    EXPECT_EQ(book.GetCellString(1, 3, 0), S("办公室"));

    // An organisation's list names it as one.
    focus("O1");
    QString label;
    auto seen = qvtest::onNextModal<TformInfoList>([&](TformInfoList *d) {
        label = d->labList->text() + u'/' + QString::number(d->List()->nodeCount());
        d->btnClose->click();
    });
    frame->ListClick(1);
    ASSERT_TRUE(*seen);
    // "/1": O1's only organisation child is O2.
    EXPECT_EQ(label, S("机构\"办公室\"下的机构列表信息/1"));
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
}

TEST_F(UnitFrameFixture, TheBatchImportButtonOpensTheImportBelowTheNodeAtItsLevel)
{
    TFrameMainUnit *frame = enter();
    ASSERT_NE(frame, nullptr);
    focus("A1");
    TreeListNode *a1 = node("A1");
    QString got;
    auto seen = qvtest::onNextModal<TformMutImportUnit>([&](TformMutImportUnit *d) {
        // Level 3 is A1's FLevel of 2 plus one, the level the imported units would get.
        got = d->windowTitle() + u'/' + d->ParentUnitID() + u'/' + QString::number(d->Level()) + u'/'
              + (d->Notebook->currentWidget() == d->nbFirst ? S("nbFirst") : S("?"));
        d->btnClose->click();
    });
    frame->btnImportUnit->click();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(got, S("批量导入单位信息/A1/3/nbFirst"));
    // The tree is not reloaded.
    EXPECT_EQ(node("A1"), a1);
    EXPECT_EQ(tree()->FocusedNode(), a1);
}
