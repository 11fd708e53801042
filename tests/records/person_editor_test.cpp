/*
 * Checks the person editor frame end to end against a seeded database. EditorFixture builds a
 * small unit tree, three persons, c01 grid rows and a photo row, then swaps in its own data
 * center, user center and unit info; the destructor restores the previous ones. enter() attaches a
 * stub host, the main tree and the left panel, then enters the frame. The report, dialog and "not
 * provided" callbacks only append a line to reports, so tests assert what would have opened.
 * Statement counts come from SysVar.SqlRecorder, and user messages and yes/no answers go through
 * rec.
 */
#include "CheckedPersons.h"
#include "PersonsTestSupport.h"
#include "TFormChangeUnit.h"
#include "TFormPersonModify.h"
#include "TFrameHost.h"
#include "TFramePersonEdit.h"
#include "TMainTreeView.h"
#include "TPersonPageControls.h"
#include "TUnitInfo.h"
#include "TConditionDateEdit.h"
#include "TConditionDicEdit.h"
#include "TCurQryInfo.h"
#include "TIdName.h"
#include "TQvPersonField.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>

using persontest::PersonFixture;

namespace {

// Short converter for UTF-8 literals, used throughout for Chinese texts and table names.
QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

// Stub frame host: QueryPanelHeight always returns 88, StatusPanelCount returns 0 and every other
// call does nothing. This lets the frame be entered without a main window.
class Host : public TFrameHost
{
public:
    void FitLastColumn() override {}
    void SetStatusPanelText(const QString &, int, const QColor &) override {}
    int StatusPanelCount() const override { return 0; }
    void SetSearchColumn(int) override {}
    int QueryPanelHeight() const override { return 88; }
};

// Units U1 (with organisation O1 and unit U2, which holds U3) and U9; persons
// P1, P2 in U1, P3 in U9; rows of c01 for P1 on the grid page, a searcher
// bound to the grid page.
struct EditorFixture : ::testing::Test, PersonFixture
{
    EditorFixture()
    {
        // Arguments are id, parent, sysType, level and order; "-1" marks a top-level unit. O1 is
        // the only node given sysType '1'; the tests treat it as the organisation whose reports,
        // imports and list depend on its parent U1.
        unit("U1", "-1", "0", 1, 1);
        unit("O1", "U1", "1", 2, 1);
        unit("U2", "U1", "0", 2, 2);
        unit("U3", "U2", "0", 3, 1);
        unit("U9", "-1", "0", 1, 2);
        db.exec(QString::fromUtf8(
            "INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101, A0102, A0103) VALUES "
            "('R1','U1','P1',1,1,1,'张三','1','1980-05-01'), ('R2','U1','P2',2,0,0,'李四','2','1899-12-30'), "
            "('R3','U9','P3',1,0,0,'王五','1','1990-01-01')"));
        // C0107 is widened so the 60-character ASCII value and the 40-character Chinese value are
        // stored whole. Only the grid's display cut then shortens them.
        db.exec(QStringLiteral("ALTER TABLE c01 MODIFY C0107 varchar(200)"));
        const QString ascii60(60, u'a');
        const QString chinese40 = QString(40, QChar(0x4E2D));
        // G1 is flagged 1 and holds a decimal and non-empty picture bytes. G2 holds NULLs. G3
        // holds a short text and 12.00, so its decimal display drops the zeros.
        db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, sort, flag, C0107, C0103, C0105) VALUES "
                               "('G1','U1','P1',1,1,'%1',3.50,'xyz'), ('G2','U1','P1',2,0,'%2',NULL,NULL), "
                               "('G3','U1','P1',3,0,'短',12.00,NULL)")
                    .arg(ascii60, chinese40));
        // Adds a decimal and a picture field to the grid page 0000000006, and the photo field to
        // page 0000000002.
        db.exec(QString::fromUtf8(
            "INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
            "(203,'0000000006','c01','C0103','金额','2','1',2), (204,'0000000006','c01','C0105','图片','4','1',3), "
            "(27,'0000000002','xspictures','pictureContext','照片','4','1',5)"));
        // The stored photo is plain text, not an image. Any page that reads it reports a picture
        // error, which the concurrent-save test below notes.
        db.exec(QStringLiteral("INSERT INTO xspictures (ID, parentID, personID, flag, flag1, pictureContext) "
                               "VALUES ('X1', 'U1', 'P1', 1, 1, 'not really a picture')"));
        // Pages are cleared and loaded again so the manager's definitions include the xslistnation
        // rows just inserted.
        manager.ClearPages();
        dc->LoadPersonPages(manager);

        // The previous globals are kept so the destructor can put them back. Every test after this
        // runs with the fixture's data center, the user "admin" in unit U1 and RegUnitType 1.
        saved.dc = SysVar.DataCenter;
        saved.users = SysVar.UserCenter;
        saved.unit = SysVar.UnitInfo;
        saved.regType = SysVar.RegUnitType;
        SysVar.DataCenter = dc.get();
        SysVar.UserCenter = &users;
        SysVar.UnitInfo = &unitInfo;
        SysVar.RegUnitType = 1;
        users.UserName = QStringLiteral("admin");
        unitInfo.UnitID = QStringLiteral("U1");
        unitInfo.ParentID = QStringLiteral("-1");

        left.resize(300, 600);
        // The tree is owned by left and deleted with it. The frame has no parent, so the
        // destructor deletes it explicitly.
        tree = new TMainTreeView(&left);
        frame = new TFramePersonEdit;
        frame->resize(900, 700);
        // Each callback turns what would open into one text line in reports, for example "info U1
        // P1" or "dialog " followed by the dialog title.
        frame->OpenPersonInfoReport = [this](const QString &U, const QString &P) { reports << S("info ") + U + S(" ") + P; };
        frame->OpenPersonReport = [this](const QString &U, const QString &P, const QString &M, int K) {
            reports << QStringLiteral("person %1 %2 %3 %4").arg(U, P, M).arg(K);
        };
        frame->OpenUnitReport = [this](const QStringList &U, const QString &M, int K) {
            reports << QStringLiteral("unit %1 %2 %3").arg(U.join(u'|'), M).arg(K);
        };
        frame->ShowNotProvided = [this](const QString &C) { reports << S("later ") + C; };
        frame->RunRecordDialog = [this](TFormPersonModify &D) { reports << S("dialog ") + D.windowTitle(); };
        // Messages produced while seeding are dropped.
        rec.clear();
    }
    ~EditorFixture()
    {
        // The frame is deleted first, while the fixture's globals are still installed, and only
        // then are the saved globals restored.
        delete frame;
        SysVar.DataCenter = saved.dc;
        SysVar.UserCenter = saved.users;
        SysVar.UnitInfo = saved.unit;
        SysVar.RegUnitType = saved.regType;
    }

    void unit(const char *id, const char *parent, const char *sysType, int level, int order)
    {
        // Unit name and code are both set to the id, so tree lookups and report lists can be
        // written with the same literals.
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, "
                               "Flag_Order, cDate) VALUES ('%1','%2','%3','%1','%1',%4,%5,'2026-01-01 00:00:00')")
                    .arg(QString::fromUtf8(id), QString::fromUtf8(parent), QString::fromUtf8(sysType))
                    .arg(level)
                    .arg(order));
    }

    // Builds the controls and attaches them on every call, so a test may call enter again after
    // changing the seed. FiftySwitchesDoubleNoHookAndRebuildTabs relies on this to check that
    // repeated attach and enter leave exactly one tree hook.
    void enter()
    {
        TFrameControls c;
        c.Host = &host;
        c.MainTree = tree;
        c.LeftPanel = &left;
        frame->AttachControls(c);
        frame->EnterFrame();
    }
    TreeListNode *node(const char *unitID) const
    {
        // Finds nodes whose column 3 equals the id and returns the first, or null when there is
        // none, so callers assert before using it.
        const QList<TreeListNode *> found = tree->Tree()->findNodes(3, QString::fromUtf8(unitID));
        return found.isEmpty() ? nullptr : found.first();
    }
    QStringList column(const TreeListModel *m, int tag) const
    {
        QStringList out;
        // Looks up the column carrying the tag, then collects that column's text from every
        // top-level row in order.
        const int c = m->columnByTag(tag);
        for (int r = 0; r < m->topLevelCount(); ++r)
            out << m->topLevelNode(r)->text(c);
        return out;
    }
    QString searcherOnGrid()
    {
        // Saves a searcher with one equality condition and one result, both on c01.C0107, and
        // binds it to the grid page. It returns the QueryID that SaveSearcher fills in. EXPECT is
        // used because an ASSERT cannot return from a function with a value.
        TCurQryInfo info;
        info.QueryName = QStringLiteral("学校搜索");
        info.Conditions = {{QString(), S("c01"), S("C0107"), QString(), QString(), S("varchar"), S("等于"), S("并且"),
                            QString(), S("0")}};
        info.Results = {{QString(), S("c01"), S("C0107"), QString(), S("varchar"), QString(), S("0"), S("0")}};
        EXPECT_TRUE(dc->SaveSearcher(info));
        dc->SetPageQuery(QStringLiteral("0000000006"), info.QueryID);
        return info.QueryID;
    }
    // The grid page shows the dictionary-coded C0101 and the date C0106 too;
    // G1 and G2 hold values in both.
    void gridShowsSexAndDate()
    {
        db.exec(QString::fromUtf8(
            "INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, sort) VALUES "
            "(205,'0000000006','c01','C0101','性别','2','1',4), (206,'0000000006','c01','C0106','日期','2','1',5)"));
        db.exec(QStringLiteral("UPDATE c01 SET C0101='1', C0106='2020-03-04 00:00:00' WHERE ID='G1'"));
        db.exec(QStringLiteral("UPDATE c01 SET C0101='2', C0106='1999-12-31 00:00:00' WHERE ID='G2'"));
        // Clearing the pages makes the next enter reload the page definitions with the two new
        // fields. This helper must therefore run before enter.
        manager.ClearPages();
    }
    int recorded(const QString &part) const
    {
        int n = 0;
        // Counts each recorded statement at most once, ignoring case.
        for (const QString &s : SysVar.SqlRecorder)
            n += s.contains(part, Qt::CaseInsensitive);
        return n;
    }
    // The list statements: by unit, never by person.
    int listStatements() const
    {
        // A list statement filters a01 by parentID without personID. This separates it from the
        // per-person page reads that the same recorder also holds.
        int n = 0;
        for (const QString &s : SysVar.SqlRecorder)
            n += s.contains(S("`a01`.parentID=?")) && !s.contains(S("personID=?"));
        return n;
    }

    Host host;
    QWidget left;
    TMainTreeView *tree = nullptr;
    TFramePersonEdit *frame = nullptr;
    TUserCenter users;
    TUnitInfo unitInfo;
    QStringList reports;
    // Holds the globals replaced by the constructor; value-initialised so every pointer starts
    // null.
    struct
    {
        TBaseDataCenter *dc;
        TUserCenter *users;
        TUnitInfo *unit;
        int regType;
    } saved{};
};

TEST(PersonEditorCells, GridTextsCutAtFiftyGbkBytes)
{
    // Only DispType matters for the text, decimal and date fields. Only type "4" matters for the
    // picture field.
    TQvPersonField text;
    text.DispType = QStringLiteral("varchar");
    TQvPersonField dec;
    dec.DispType = QStringLiteral("decimal");
    TQvPersonField date;
    date.DispType = QStringLiteral("datetime");
    TQvPersonField pic;
    pic.type = QStringLiteral("4");
    struct Case
    {
        QString value;
        const TQvPersonField *field;
        QString shown;
    };
    const QString zhong(1, QChar(0x4E2D));
    // Texts are cut at 50 GBK bytes with "..." appended. Sixty 'a' become 50 plus "...", and
    // exactly 50 stay whole. Forty Chinese characters at two bytes each make 80 bytes, so 25
    // characters (50 bytes) are kept. Decimals drop trailing zeros. The zero date shows empty.
    // Non-empty picture bytes show "(图片)" and empty ones nothing.
    const std::vector<Case> cases = {
        {QString(60, u'a'), &text, QString(50, u'a') + S("...")},
        {QString(50, u'a'), &text, QString(50, u'a')},
        {zhong.repeated(40), &text, zhong.repeated(25) + S("...")},
        // 49 ASCII bytes and a Chinese character that would need bytes 50 and 51.
        {QString(49, u'b') + zhong.repeated(5), &text, QString(49, u'b') + S("...")},
        {QStringLiteral("3.50"), &dec, QStringLiteral("3.5")},
        {QStringLiteral("12.00"), &dec, QStringLiteral("12")},
        {QStringLiteral("1899-12-30 00:00:00"), &date, QString()},
        {QStringLiteral("2001-07-01"), &date, QStringLiteral("2001-07-01")},
        {QStringLiteral("ABCD"), &pic, QStringLiteral("(图片)")},
        {QString(), &pic, QString()},
    };
    // GridCellText is static, so the table runs without a frame. The value is streamed into the
    // message to name the failing case.
    for (const Case &c : cases)
        EXPECT_EQ(TFramePersonEdit::GridCellText(c.value, c.field), c.shown) << c.value.toStdString();
}

TEST_F(EditorFixture, EnteringListsTheUnitsPersonsAndTheFirstPersonsPages)
{
    // The recorder is cleared before entering, so the statement counts below cover only what
    // entering issues.
    SysVar.SqlRecorder.clear();
    enter();
    // The list: check column, the list page's fields, the hidden key column.
    const TreeListModel *list = frame->PersonList();
    // At least three columns: the check column first with tag -50, the list page's fields, and the
    // hidden a01_ID key last with tag -100.
    ASSERT_GE(list->columns().size(), 3);
    EXPECT_EQ(list->columns().first().caption, QStringLiteral("全选"));
    EXPECT_EQ(list->columns().first().tag, -50);
    EXPECT_EQ(list->columns().last().tag, -100);
    EXPECT_EQ(list->columns().last().caption, QStringLiteral("a01_ID"));
    EXPECT_FALSE(list->columns().last().visible);
    // Columns 22, 23, 24 and 27 are the list page's fields. Rows are R1 then R2, in the order of
    // their sort values 1 and 2; P3 is in U9 and is not listed.
    EXPECT_EQ(column(list, 22), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    // A dictionary field shows its text, and the zero date is empty.
    EXPECT_EQ(column(list, 23), (QStringList{QStringLiteral("男"), QStringLiteral("女")}));
    EXPECT_EQ(column(list, 24), (QStringList{QStringLiteral("1980-05-01"), QString()}));
    EXPECT_EQ(column(list, -100), (QStringList{QStringLiteral("R1"), QStringLiteral("R2")}));
    // A stored photo shows "(照片)", none nothing; its bytes are never read for the list.
    EXPECT_EQ(column(list, 27), (QStringList{QStringLiteral("(照片)"), QString()}));
    for (const QString &s : SysVar.SqlRecorder) {
        if (s.contains(QStringLiteral("`a01`.parentID=?"))) {
            EXPECT_FALSE(s.contains(QStringLiteral("`xspictures`.`pictureContext`,"))) << s.toStdString();
        }
    }
    // Every check column starts unchecked as "0".
    EXPECT_EQ(column(list, -50), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
    // Entering makes the first listed person current, so the pages are filled for P1.
    EXPECT_EQ(frame->CurInfo.parentID, QStringLiteral("U1"));
    EXPECT_EQ(frame->CurInfo.personID, QStringLiteral("P1"));
    // The first person's grid: cuts, decimals, "(图片)" only in its column.
    const TreeListModel *grid = frame->Grid(persontest::GridPage);
    ASSERT_NE(grid, nullptr);
    // G1's 60 ASCII characters and G2's 40 Chinese characters are cut as in
    // GridTextsCutAtFiftyGbkBytes. G3's "短" is shown whole.
    EXPECT_EQ(column(grid, 201), (QStringList{QString(50, u'a') + S("..."), QString(25, QChar(0x4E2D)) + S("..."),
                                              QStringLiteral("短")}));
    EXPECT_EQ(column(grid, 203), (QStringList{QStringLiteral("3.5"), QString(), QStringLiteral("12")}));
    EXPECT_EQ(column(grid, 204), (QStringList{QStringLiteral("(图片)"), QString(), QString()}));
    EXPECT_EQ(column(grid, -100), (QStringList{S("G1"), S("G2"), S("G3")}));
    // One list statement, and the pages read once for the person.
    EXPECT_EQ(listStatements(), 1) << SysVar.SqlRecorder.join(u'\n').toStdString();
    EXPECT_EQ(recorded(QStringLiteral("from `c01`")), 2); // one per page that uses c01
    // Every tab is shown to "admin"; "新增" on the first tab in a unit with many persons.
    for (int i = 0; i < frame->pcPerson->count(); ++i)
        EXPECT_TRUE(frame->pcPerson->isTabVisible(i));
    EXPECT_TRUE(frame->btnPageAdd->isEnabled());
    EXPECT_TRUE(frame->Panel1->isVisibleTo(frame));
}

TEST_F(EditorFixture, ChoosingAUnitOrAnOrganisation)
{
    enter();
    SysVar.SqlRecorder.clear();
    int resets = 0;
    // Counts list resets, to check that one unit change resets the list exactly once.
    QObject::connect(frame->PersonList(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    frame->UnitTreeChangeNode(node("U9"));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(frame->CurInfo.parentID, QStringLiteral("U9"));
    EXPECT_EQ(column(frame->PersonList(), 22), QStringList{QStringLiteral("王五")});
    EXPECT_EQ(listStatements(), 1);
    ASSERT_NE(node("O1"), nullptr);
    // Choosing the organisation O1 keeps U1 as parentID and puts O1 in unitID. No a01 row belongs
    // to O1, so the list is empty.
    frame->UnitTreeChangeNode(node("O1"));
    EXPECT_EQ(frame->CurInfo.parentID, QStringLiteral("U1"));
    EXPECT_EQ(frame->CurInfo.unitID, QStringLiteral("O1"));
    EXPECT_EQ(frame->PersonList()->topLevelCount(), 0);
    // An empty list: nothing to delete or modify.
    EXPECT_FALSE(frame->btnDelteList->isEnabled());
    EXPECT_FALSE(frame->btnPageModify->isEnabled());
}

TEST_F(EditorFixture, PagesOutsideTheRightsHaveNoTab)
{
    // A clerk with a page ACL of two page codes. The frame keeps all three tabs and hides the one
    // whose page is not listed, so count stays 3 while tab 1 is invisible.
    users.UserName = QStringLiteral("clerk");
    users.PageACL = QStringLiteral("0000000001,0000000006");
    enter();
    ASSERT_EQ(frame->pcPerson->count(), 3);
    EXPECT_TRUE(frame->pcPerson->isTabVisible(0));
    EXPECT_FALSE(frame->pcPerson->isTabVisible(1));
    EXPECT_TRUE(frame->pcPerson->isTabVisible(2));
}

TEST_F(EditorFixture, SinglePersonLayout)
{
    // With RegUnitType 0 the list panel and the left panel are hidden, the first tab is current
    // and "新增" is disabled.
    SysVar.RegUnitType = 0;
    enter();
    EXPECT_FALSE(frame->Panel1->isVisibleTo(frame));
    EXPECT_FALSE(left.isVisibleTo(&left) && !left.isHidden());
    EXPECT_EQ(frame->pcPerson->currentIndex(), 0);
    EXPECT_FALSE(frame->btnPageAdd->isEnabled());
}

TEST_F(EditorFixture, UpdateButtonsRules)
{
    enter();
    struct Case
    {
        const char *name;
        int tab;
        bool add, modify, pageDelete, listDelete;
    };
    // P1 has a basic record and grid rows: on the form page modify only, on
    // the grid page modify and delete.
    const std::vector<Case> cases = {
        {"basic form", 0, true, true, false, true},
        {"further form (no c01 row for the form's a01? rows exist)", 1, true, true, false, true},
        {"grid with rows", 2, true, true, true, true},
    };
    for (const Case &c : cases) {
        frame->pcPerson->setCurrentIndex(c.tab);
        EXPECT_EQ(frame->btnPageAdd->isEnabled(), c.add) << c.name;
        EXPECT_EQ(frame->btnPageModify->isEnabled(), c.modify) << c.name;
        EXPECT_EQ(frame->btnPageDelete->isEnabled(), c.pageDelete) << c.name;
        EXPECT_EQ(frame->btnDelteList->isEnabled(), c.listDelete) << c.name;
    }
    // P2 has no grid row: on the grid page neither modify nor delete.
    frame->PersonListTreeView->setCurrentIndex(frame->PersonList()->indexOf(frame->PersonList()->topLevelNode(1)));
    EXPECT_EQ(frame->CurInfo.personID, QStringLiteral("P2"));
    frame->pcPerson->setCurrentIndex(2);
    EXPECT_TRUE(frame->btnPageAdd->isEnabled());
    EXPECT_FALSE(frame->btnPageModify->isEnabled());
    EXPECT_FALSE(frame->btnPageDelete->isEnabled());
    // A page with no saved field: everything on its bar disabled.
    db.exec(QStringLiteral("UPDATE xslistnation SET saveflag='0' WHERE pagecode='0000000006'"));
    manager.ClearPages();
    enter();
    frame->pcPerson->setCurrentIndex(2);
    EXPECT_FALSE(frame->btnPageAdd->isEnabled());
    EXPECT_FALSE(frame->btnPageModify->isEnabled());
    EXPECT_FALSE(frame->btnPageDelete->isEnabled());
}

TEST_F(EditorFixture, GridRowDeleteWritesTheOrderAndDeletesInOneTransaction)
{
    enter();
    frame->pcPerson->setCurrentIndex(persontest::GridPage);
    // One queued yes answers the delete confirmation. The focused grid row after entering is G1.
    rec.answers = {true};
    frame->btnPageDeleteClick(); // G1, reported (flag 1): one order
    EXPECT_EQ(rec.lastText(), QStringLiteral("删除成功"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM c01 WHERE ID='G1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_sysorder")), 1);
    EXPECT_EQ(column(frame->Grid(persontest::GridPage), -100), (QStringList{S("G2"), S("G3")}));

    // A row delete that fails leaves the order and the row as they were.
    db.exec(QStringLiteral("UPDATE c01 SET flag=1 WHERE ID='G2'"));
    frame->LoadPageRecords();
    db.exec(QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON c01 FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
    rec.clear();
    rec.answers = {true};
    frame->btnPageDeleteClick();
    ASSERT_FALSE(rec.messages.isEmpty());
    EXPECT_TRUE(rec.lastText().contains(QStringLiteral("refused"))) << rec.lastText().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM c01 WHERE ID='G2'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM t_sysorder")), 1);

    // A missing button right stops after its message.
    users.UserName = QStringLiteral("clerk");
    users.ButtonACL = QStringLiteral("1000,1001");
    rec.clear();
    frame->btnPageDeleteClick();
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.lastText(), QStringLiteral("没有执行该操作的权限,请与管理员联系!"));
}

TEST_F(EditorFixture, GridRowDeleteRefusedOrderDeletesNothing)
{
    enter();
    frame->pcPerson->setCurrentIndex(persontest::GridPage);
    // This trigger refuses the order insert instead. G1 stays and the message names the flag
    // update that failed on c01.
    db.exec(QStringLiteral("CREATE TRIGGER no_order BEFORE INSERT ON t_sysorder FOR EACH ROW "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no orders'"));
    rec.answers = {true};
    frame->btnPageDeleteClick();
    EXPECT_TRUE(rec.lastText().startsWith(QStringLiteral("人员其它表c01删除标志更新失败， 详细："))) << rec.lastText().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM c01 WHERE ID='G1'")), 1);
}

TEST_F(EditorFixture, DeletingCheckedPersons)
{
    enter();
    // With nothing checked, the delete only asks for a check and removes nothing.
    frame->btnDelteListClick();
    EXPECT_EQ(rec.lastText(), QStringLiteral("请勾选要删除的记录"));
    // The header twice: every row checked, then unchecked.
    frame->PersonListTreeViewColumnClick(0);
    EXPECT_EQ(column(frame->PersonList(), -50), (QStringList{S("1"), S("1")}));
    frame->PersonListTreeViewColumnClick(0);
    EXPECT_EQ(column(frame->PersonList(), -50), (QStringList{S("0"), S("0")}));

    // One of two: "删除成功" and the other person stays listed.
    frame->PersonList()->setValue(frame->PersonList()->topLevelNode(1), 0, QStringLiteral("1"));
    rec.clear();
    rec.answers = {true};
    frame->btnDelteListClick();
    EXPECT_EQ(rec.lastText(), QStringLiteral("删除成功"));
    EXPECT_EQ(column(frame->PersonList(), 22), QStringList{QStringLiteral("张三")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM a01 WHERE personID='P2'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM a01 WHERE personID='P3'")), 1);

    // The last one: list and pages empty, no "删除成功".
    frame->PersonListTreeViewColumnClick(0);
    rec.clear();
    rec.answers = {true};
    frame->btnDelteListClick();
    EXPECT_NE(rec.lastText(), QStringLiteral("删除成功"));
    EXPECT_EQ(frame->PersonList()->topLevelCount(), 0);
    EXPECT_EQ(frame->Grid(persontest::GridPage)->topLevelCount(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM c01")), 0);
}

TEST_F(EditorFixture, SearchBarOfAGridPage)
{
    searcherOnGrid();
    enter();
    QScrollArea *bar = frame->SearchBar(persontest::GridPage);
    ASSERT_NE(bar, nullptr);
    TcxRzBitBtn *show = frame->SearchButton(persontest::GridPage);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), QStringLiteral("显示"));
    // The "显示" button has a fixed 75×21 size.
    EXPECT_EQ(show->size(), QSize(75, 21));
    auto *edit = bar->widget()->findChild<QLineEdit *>(QStringLiteral("C0107"));
    ASSERT_NE(edit, nullptr);
    // The filled grid's focused row went into the bar.
    EXPECT_EQ(edit->text(), QString(60, u'a'));
    // "显示" filters the grid.
    edit->setText(QStringLiteral("短"));
    show->click();
    ASSERT_EQ(frame->Grid(persontest::GridPage)->topLevelCount(), 1) << rec.lastText().toStdString();
    EXPECT_EQ(frame->Grid(persontest::GridPage)->topLevelNode(0)->text(0), QStringLiteral("短"));

    // "新增" with the editor empty names the condition, and nothing opens.
    frame->pcPerson->setCurrentIndex(persontest::GridPage);
    edit->clear();
    reports.clear();
    frame->btnPageAddClick();
    EXPECT_EQ(rec.lastText(), frame->PageQueries.at(2).Wheres.at(0).name + S(" 不能为空!"));
    EXPECT_TRUE(reports.isEmpty());
    edit->setText(QStringLiteral("x"));
    frame->btnPageAddClick();
    EXPECT_EQ(reports, QStringList{QStringLiteral("dialog 增加信息")});

    // A searcher without name gives its message.
    frame->PageQueries[2].Name.clear();
    show->click();
    EXPECT_EQ(rec.lastText(), QStringLiteral("搜索条件为空!\r\n请在[系统管理]=>[搜索器配置]配置搜索条件!"));
}

// A grid page whose table is kept per unit: "显示" searches the unit's rows
// (never another unit's), as it does on a page of the person's rows.
TEST_F(EditorFixture, SearchBarOfAGridPageKeptPerUnit)
{
    searcherOnGrid();
    // type '3' marks the grid page as kept per unit. Every existing row goes into U1, and G8,
    // which has the same C0107 value "短", goes into U2.
    db.exec(QStringLiteral("UPDATE xslistnation SET type='3' WHERE pagecode='0000000006'"));
    db.exec(QStringLiteral("UPDATE c01 SET unitID='U1'"));
    db.exec(QString::fromUtf8("INSERT INTO c01 (ID, unitID, parentID, personID, sort, flag, C0107) VALUES "
                              "('G8','U2','U2','P9',1,0,'短')"));
    manager.ClearPages();
    enter();
    ASSERT_EQ(frame->Grid(persontest::GridPage)->topLevelCount(), 3);
    QScrollArea *bar = frame->SearchBar(persontest::GridPage);
    ASSERT_NE(bar, nullptr);
    auto *edit = bar->widget()->findChild<QLineEdit *>(QStringLiteral("C0107"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("短"));
    rec.clear();
    frame->SearchButton(persontest::GridPage)->click();
    // The search must find only U1's "短" row and ignore U2's G8. A value that no row holds empties
    // the grid.
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.lastText().toStdString();
    ASSERT_EQ(frame->Grid(persontest::GridPage)->topLevelCount(), 1);
    EXPECT_EQ(frame->Grid(persontest::GridPage)->topLevelNode(0)->text(0), QStringLiteral("短"));
    edit->setText(QStringLiteral("无此学校"));
    frame->SearchButton(persontest::GridPage)->click();
    EXPECT_EQ(frame->Grid(persontest::GridPage)->topLevelCount(), 0);
}

TEST_F(EditorFixture, Reports)
{
    enter();
    // The basic report button and a double-click on the list both open the info report for the
    // current person.
    frame->RzBitBtn1Click();
    frame->PersonListTreeViewDblClick();
    EXPECT_EQ(reports, (QStringList{S("info U1 P1"), S("info U1 P1")}));
    reports.clear();
    // The module combo: the seed's modules; a unit report lists the focused
    // node and the deeper nodes after it.
    auto *combo = frame->cbModuleReportInfo;
    ASSERT_GT(combo->count(), 0);
    // With the first module, btn1Click reports the current person. UnitReportList is checked on
    // U1, which lists itself, O1, U2 and U3 in that order.
    combo->setCurrentIndex(0);
    frame->btn1Click();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().startsWith(QStringLiteral("person U1 P1 "))) << reports.first().toStdString();
    EXPECT_EQ(frame->UnitReportList(node("U1")), (QStringList{S("U1"), S("O1"), S("U2"), S("U3")}));
    EXPECT_EQ(frame->UnitReportList(node("U2")), (QStringList{S("U2"), S("U3")}));
    // An empty list has no basic report; no module: "未定义其它报表".
    frame->UnitTreeChangeNode(node("U3"));
    rec.clear();
    frame->RzBitBtn1Click();
    EXPECT_EQ(rec.lastText(), QStringLiteral("人员列表为空"));
    combo->clear();
    frame->btn1Click();
    EXPECT_EQ(rec.lastText(), QStringLiteral("未定义其它报表"));
}

TEST_F(EditorFixture, ImportOpensTheWizardForAUnitOrAnOrganisation)
{
    enter();
    QStringList opened;
    // The wizard receives the unit and the organisation. For O1 the unit is its parent U1, and for
    // plain units the organisation part is empty.
    frame->OpenImportPersons = [&](const QString &U, const QString &O) { opened << U + S("|") + O; };
    tree->SetFocusedNode(node("U1"));
    frame->buttonImportPersonClick();
    tree->SetFocusedNode(node("O1"));
    frame->buttonImportPersonClick();
    tree->SetFocusedNode(node("U3"));
    frame->buttonImportPersonClick();
    EXPECT_EQ(opened, (QStringList{S("U1|"), S("U1|O1"), S("U3|")}));
    // The import went to the wizard callback, not to ShowNotProvided.
    EXPECT_FALSE(reports.contains(S("later 从Excel中导入信息")));
}

TEST_F(EditorFixture, AnImportIntoTheUnitOnScreenShowsItsPersonsAtOnce)
{
    enter();
    tree->SetFocusedNode(node("U1"));
    const int before = frame->PersonList()->topLevelCount();
    ASSERT_GT(before, 0);
    int imports = 0;
    frame->OpenImportPersons = [&](const QString &U, const QString &) {
        ++imports;
        db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101) VALUES "
                               "('N%1','%2','NP%1',%1,0,0,'新人%1')")
                    .arg(imports)
                    .arg(U));
    };
    frame->buttonImportPersonClick();
    ASSERT_EQ(frame->PersonList()->topLevelCount(), before + 1);
    QStringList names;
    for (int r = 0; r < frame->PersonList()->topLevelCount(); ++r)
        for (int c = 0; c < frame->PersonList()->columnCount(); ++c)
            names << frame->PersonList()->topLevelNode(r)->text(c);
    EXPECT_TRUE(names.contains(S("新人1"))) << names.join(u',').toStdString();
    // Into an organisation of the unit on screen: the unit's list again.
    tree->SetFocusedNode(node("O1"));
    tree->SetFocusedNode(node("U1"));
    frame->buttonImportPersonClick();
    EXPECT_EQ(frame->PersonList()->topLevelCount(), before + 2);
}

// After an import into the unit on screen the highlighted row is the current
// person everywhere: the detail form, the grid pages and "修改" show that
// person, not the one chosen before the import.
TEST_F(EditorFixture, AfterAnImportTheListItsRowTheFormTheGridAndModifyShowOnePerson)
{
    enter();
    tree->SetFocusedNode(node("U1"));
    // The second person chosen before the import.
    frame->PersonListTreeView->setCurrentIndex(frame->PersonList()->indexOf(frame->PersonList()->topLevelNode(1)));
    ASSERT_EQ(frame->CurInfo.personID, S("P2"));
    // The new person gets sort 0, so it lists first, and it has its own grid row NG1.
    frame->OpenImportPersons = [&](const QString &, const QString &) {
        db.exec(S("INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101) VALUES "
                  "('N1','U1','NP1',0,0,0,'新人')"));
        db.exec(S("INSERT INTO c01 (ID, parentID, personID, sort, flag, C0107) VALUES ('NG1','U1','NP1',1,0,'新校')"));
    };
    SysVar.SqlRecorder.clear();
    frame->buttonImportPersonClick();
    ASSERT_EQ(column(frame->PersonList(), 22).value(0), S("新人"));
    EXPECT_EQ(frame->PersonListTreeView->currentIndex().row(), 0);
    EXPECT_EQ(frame->CurInfo.personID, S("NP1"));
    EXPECT_EQ(column(frame->Grid(persontest::GridPage), -100), QStringList{S("NG1")})
        << SysVar.SqlRecorder.filter(S("c01")).join(u'\n').toStdString();
    // The form tab may be the scroll area itself or contain one, so both are tried.
    auto *form = qobject_cast<QScrollArea *>(frame->pcPerson->widget(persontest::FormPage));
    if (!form)
        form = frame->pcPerson->widget(persontest::FormPage)->findChild<QScrollArea *>();
    ASSERT_NE(form, nullptr);
    auto *shownName = qobject_cast<QLineEdit *>(TPersonPageControls::ControlByTag(form, persontest::NameTag));
    ASSERT_NE(shownName, nullptr);
    EXPECT_EQ(shownName->text(), S("新人"));
    // "修改" on the basic page opens the highlighted person.
    QString opened;
    // A replaced dialog runner reads the name shown in the modify dialog's editors.
    frame->RunRecordDialog = [&](TFormPersonModify &D) {
        auto *name = qobject_cast<QLineEdit *>(TPersonPageControls::ControlByTag(D.sbPerson, persontest::NameTag));
        opened = name ? name->text() : S("<no name field>");
    };
    frame->pcPerson->setCurrentIndex(persontest::FormPage);
    frame->btnPageModifyClick();
    EXPECT_EQ(opened, S("新人"));
}

TEST_F(EditorFixture, FiftySwitchesDoubleNoHookAndRebuildTabs)
{
    // Fifty enter and leave rounds must leave exactly one focused-node hook on the tree, and still
    // three tabs.
    for (int i = 0; i < 50; ++i) {
        enter();
        frame->LeaveFrame();
    }
    enter();
    EXPECT_EQ(tree->HookCount(TMainTreeView::Event::FocusedNodeChanged), 1);
    EXPECT_EQ(frame->pcPerson->count(), 3);
    // Pages cleared while the frame is left are rebuilt on the next enter, and the list is loaded
    // again.
    manager.ClearPages();
    frame->LeaveFrame();
    enter();
    EXPECT_EQ(frame->pcPerson->count(), 3);
    EXPECT_EQ(frame->PersonList()->topLevelCount(), 2);
    // A choice in the tree reaches the frame through its hook.
    tree->RaiseFocusedNodeChanged(nullptr, node("U9"));
    EXPECT_EQ(frame->CurInfo.parentID, QStringLiteral("U9"));
}

TEST_F(EditorFixture, FocusedGridRowGoesIntoDictionaryAndDateEditors)
{
    // The grid page also shows the dictionary-coded C0101 and the date C0106;
    // its searcher has a condition on each.
    gridShowsSexAndDate();
    TCurQryInfo info;
    info.QueryName = QStringLiteral("性别日期");
    // The first condition is coded through dictionary XB, the second is a date. The bar builds a
    // dictionary edit and a date edit for them, named by field.
    info.Conditions = {{QString(), S("c01"), S("C0101"), S("XB"), QString(), S("varchar"), S("等于"), S("并且"),
                        QString(), S("0")},
                       {QString(), S("c01"), S("C0106"), QString(), QString(), S("datetime"), S("等于"), S("并且"),
                        QString(), S("0")}};
    info.Results = {{QString(), S("c01"), S("C0107"), QString(), S("varchar"), QString(), S("0"), S("0")}};
    ASSERT_TRUE(dc->SaveSearcher(info));
    dc->SetPageQuery(QStringLiteral("0000000006"), info.QueryID);
    enter();
    QScrollArea *bar = frame->SearchBar(persontest::GridPage);
    ASSERT_NE(bar, nullptr);
    auto *dic = bar->widget()->findChild<TConditionDicEdit *>(QStringLiteral("C0101"));
    auto *date = bar->widget()->findChild<TConditionDateEdit *>(QStringLiteral("C0106"));
    ASSERT_NE(dic, nullptr);
    ASSERT_NE(date, nullptr);
    // After the fill: the first row's code in the hint, its text shown, the date as a date.
    EXPECT_EQ(dic->toolTip(), QStringLiteral("1"));
    EXPECT_EQ(dic->text(), QStringLiteral("男"));
    EXPECT_EQ(date->date(), QDate(2020, 3, 4));
    // Another focused row replaces them; a row without the values empties them.
    QTreeView *view = frame->GridView(persontest::GridPage);
    const TreeListModel *grid = frame->Grid(persontest::GridPage);
    // G2 gives code '2' and 1999-12-31. G3 holds neither value, so all three editors are emptied.
    view->setCurrentIndex(grid->indexOf(grid->topLevelNode(1)));
    EXPECT_EQ(dic->toolTip(), QStringLiteral("2"));
    EXPECT_EQ(dic->text(), QStringLiteral("女"));
    EXPECT_EQ(date->date(), QDate(1999, 12, 31));
    view->setCurrentIndex(grid->indexOf(grid->topLevelNode(2)));
    EXPECT_TRUE(dic->toolTip().isEmpty());
    EXPECT_TRUE(dic->text().isEmpty());
    EXPECT_TRUE(date->text().isEmpty());
    // "新增" takes the editors' values: the code, not the text.
    view->setCurrentIndex(grid->indexOf(grid->topLevelNode(0)));
    frame->pcPerson->setCurrentIndex(persontest::GridPage);
    reports.clear();
    frame->btnPageAddClick();
    EXPECT_EQ(reports, QStringList{QStringLiteral("dialog 增加信息")}) << rec.lastText().toStdString();
    ASSERT_EQ(frame->PageQueries.at(persontest::GridPage).Wheres.size(), 2);
    EXPECT_EQ(frame->PageQueries.at(persontest::GridPage).Wheres.at(0).value, QStringLiteral("1"));
    EXPECT_EQ(frame->PageQueries.at(persontest::GridPage).Wheres.at(1).value, QStringLiteral("2020-03-04"));
}

TEST_F(EditorFixture, SearchBarOfThePersonList)
{
    // A searcher on a01.A0101 bound to the basic page 0000000001. Its bar sits above the person
    // list, and the grid page, which has no searcher here, has none.
    TCurQryInfo info;
    info.QueryName = QStringLiteral("姓名搜索");
    info.Conditions = {{QString(), S("a01"), S("A0101"), QString(), QString(), S("varchar"), S("等于"), S("并且"),
                        QString(), S("0")}};
    info.Results = {{QString(), S("a01"), S("A0101"), QString(), S("varchar"), QString(), S("0"), S("0")}};
    ASSERT_TRUE(dc->SaveSearcher(info));
    dc->SetPageQuery(QStringLiteral("0000000001"), info.QueryID);
    enter();
    // The bar sits above the person list; grid pages without a searcher have none.
    ASSERT_NE(frame->ListSearchBox, nullptr);
    EXPECT_EQ(frame->SearchBar(persontest::GridPage), nullptr);
    auto *edit = frame->ListSearchBox->widget()->findChild<QLineEdit *>(QStringLiteral("A0101"));
    auto *show = frame->ListSearchBox->widget()->findChild<TcxRzBitBtn *>();
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), QStringLiteral("显示"));
    // The list bar's button has no ResultList of its own.
    EXPECT_EQ(show->ResultList, nullptr);
    ASSERT_EQ(frame->PersonList()->topLevelCount(), 2);
    // "显示" keeps the unit's persons that match (never another unit's).
    edit->setText(QStringLiteral("李四"));
    show->click();
    ASSERT_EQ(frame->PersonList()->topLevelCount(), 1) << rec.lastText().toStdString();
    const TreeListNode *n = frame->PersonList()->topLevelNode(0);
    QStringList texts;
    for (int c = 0; c < frame->PersonList()->columns().size(); ++c)
        texts << n->text(c);
    EXPECT_TRUE(texts.contains(QStringLiteral("李四"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(frame->ListQuery.Wheres.at(0).value, QStringLiteral("李四"));
    edit->setText(QStringLiteral("王五"));
    show->click();
    EXPECT_EQ(frame->PersonList()->topLevelCount(), 0);
    // A searcher without name: its message, the list as it was.
    edit->setText(QStringLiteral("张三"));
    frame->ListQuery.Name.clear();
    rec.clear();
    show->click();
    EXPECT_EQ(rec.lastText(), QStringLiteral("搜索条件为空!\r\n请在[系统管理]=>[搜索器配置]配置搜索条件!"));
    EXPECT_EQ(frame->PersonList()->topLevelCount(), 0);
}

TEST_F(EditorFixture, UnitReportListsTheFocusedNodeAndTheDeeperOnesAfterIt)
{
    enter();
    auto *model = qobject_cast<QStandardItemModel *>(frame->cbModuleReportInfo->model());
    ASSERT_NE(model, nullptr);
    // The combo is refilled with two modules. The unit module has Extra1 "2" and the person module
    // has Extra1 "1".
    frame->cbModuleReportInfo->clear();
    TIdName unitModule;
    unitModule.Name = QStringLiteral("单位汇总");
    unitModule.Id = QStringLiteral("M2");
    unitModule.Extra1 = QStringLiteral("2");
    frame->cbModuleReportInfo->addItem(unitModule.Name, QVariant::fromValue(unitModule));
    TIdName personModule = unitModule;
    personModule.Id = QStringLiteral("M1");
    personModule.Extra1 = QStringLiteral("1");
    frame->cbModuleReportInfo->addItem(personModule.Name, QVariant::fromValue(personModule));
    struct Case
    {
        const char *focused;
        QString shown;
    };
    // U1 holds O1 and U2, U2 holds U3; U9 follows at the top level.
    const std::vector<Case> cases = {
        {"U1", S("unit U1|O1|U2|U3 M2 2")},
        {"U2", S("unit U2|U3 M2 2")},
        {"U3", S("unit U3 M2 2")},
        {"U9", S("unit U9 M2 2")},
    };
    frame->cbModuleReportInfo->setCurrentIndex(0);
    for (const Case &c : cases) {
        ASSERT_NE(node(c.focused), nullptr) << c.focused;
        tree->SetFocusedNode(node(c.focused));
        reports.clear();
        frame->btn1Click();
        EXPECT_EQ(reports, QStringList{c.shown}) << c.focused;
    }
    // No focused node: "请选择树节点"; a person module reports the current person with its kind.
    tree->SetFocusedNode(nullptr);
    reports.clear();
    frame->btn1Click();
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(rec.lastText(), QStringLiteral("请选择树节点"));
    frame->cbModuleReportInfo->setCurrentIndex(1);
    frame->btn1Click();
    EXPECT_EQ(reports, QStringList{QStringLiteral("person %1 %2 M1 1").arg(frame->CurInfo.parentID,
                                                                            frame->CurInfo.personID)});
}

} // namespace

// ---- the rows the operator sees ------------------------------------------------------------

namespace {

// A searcher on the basic page's a01.A0101: its bar sits above the person list.
void nameSearcherOnTheList(EditorFixture &F)
{
    TCurQryInfo info;
    info.QueryName = QStringLiteral("姓名搜索");
    info.Conditions = {{QString(), S("a01"), S("A0101"), QString(), QString(), S("varchar"), S("等于"), S("并且"),
                        QString(), S("0")}};
    info.Results = {{QString(), S("a01"), S("A0101"), QString(), S("varchar"), QString(), S("0"), S("0")}};
    ASSERT_TRUE(F.dc->SaveSearcher(info));
    F.dc->SetPageQuery(QStringLiteral("0000000001"), info.QueryID);
}

} // namespace

TEST_F(EditorFixture, EveryActionAfterAListSearchTakesThePersonFound)
{
    nameSearcherOnTheList(*this);
    enum class Action { Current, Delete, Transfer, Reports };
    struct Case
    {
        const char *name;
        // Two cases per action, with two or three persons in U1, so the person found is not always
        // the last row.
        int persons; // in U1: 张三, 李四 and, with three, 赵六 after them
        Action action;
    };
    const Case cases[] = {
        {"two: current", 2, Action::Current},   {"three: current", 3, Action::Current},
        {"two: delete", 2, Action::Delete},     {"three: delete", 3, Action::Delete},
        {"two: transfer", 2, Action::Transfer}, {"three: transfer", 3, Action::Transfer},
        {"two: reports", 2, Action::Reports},   {"three: reports", 3, Action::Reports},
    };
    // Both snapshots join every a01 and c01 row of all persons except P2 into one string ordered
    // by ID. Comparing the strings before and after shows that no other row changed.
    const QString others = S("select group_concat(concat_ws('|', ID, parentID, coalesce(unitID,''), personID, sort, "
                             "flag, flag1, A0101, coalesce(A0103,'')) order by ID) from a01 where personID<>'P2'");
    const QString otherRows = S("select group_concat(concat_ws('|', ID, coalesce(unitID,''), personID) order by ID) "
                                "from c01 where personID<>'P2'");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restores the same start: P2 with row R2 and grid row G9 back in U1, every
        // unitID empty, and P4 only for the three-person cases.
        db.exec(S("DELETE FROM a01 WHERE personID='P4'"));
        db.exec(S("DELETE FROM a01 WHERE personID='P2'"));
        db.exec(S("DELETE FROM c01 WHERE personID<>'P1'"));
        db.exec(S("UPDATE a01 SET unitID=NULL"));
        db.exec(S("INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101, A0102, A0103) VALUES "
                  "('R2','U1','P2',2,0,0,'李四','2','1899-12-30')"));
        db.exec(S("INSERT INTO c01 (ID, parentID, personID, sort, flag, C0107) VALUES ('G9','U1','P2',1,0,'李四的')"));
        if (c.persons == 3)
            db.exec(S("INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101) VALUES "
                      "('R4','U1','P4',3,0,0,'赵六')"));
        // The frame is entered again, so every case starts from a fresh load.
        enter();
        ASSERT_EQ(frame->PersonList()->topLevelCount(), c.persons);
        const QString othersBefore = text(others);
        const QString otherRowsBefore = text(otherRows);

        auto *edit = frame->ListSearchBox->widget()->findChild<QLineEdit *>(S("A0101"));
        ASSERT_NE(edit, nullptr);
        edit->setText(S("李四"));
        frame->ListSearchBox->widget()->findChild<TcxRzBitBtn *>()->click();
        ASSERT_EQ(frame->PersonList()->topLevelCount(), 1);
        // Shown as the unit's own load shows it: the zero date empty, the key hidden.
        EXPECT_EQ(column(frame->PersonList(), 22), QStringList{S("李四")});
        EXPECT_EQ(column(frame->PersonList(), 24), QStringList{QString()});
        EXPECT_EQ(column(frame->PersonList(), -100), QStringList{S("R2")});
        // The found row is checked so the delete and print actions take it.
        frame->PersonList()->setValue(frame->PersonList()->topLevelNode(0), 0, S("1"));
        rec.clear();
        reports.clear();

        switch (c.action) {
        case Action::Current: {
            // The person found is the current one, and its pages are shown.
            EXPECT_EQ(frame->CurInfo.personID, S("P2"));
            EXPECT_EQ(persontest::PersonFixture::cell(table(persontest::BasicPage, "a01"), 0, S("A0101")), S("李四"));
            EXPECT_EQ(column(frame->Grid(persontest::GridPage), -100), QStringList{S("G9")});
            // Clicking the row keeps it so.
            frame->PersonListTreeView->setCurrentIndex(
                frame->PersonList()->indexOf(frame->PersonList()->topLevelNode(0)));
            EXPECT_EQ(frame->CurInfo.personID, S("P2"));
            break;
        }
        case Action::Delete:
            rec.answers = {true};
            frame->btnDelteListClick();
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM a01 WHERE personID='P2'")), 0);
            EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01 WHERE personID='P2'")), 0);
            // The list agrees with the database again.
            EXPECT_EQ(frame->PersonList()->topLevelCount(), c.persons - 1);
            EXPECT_FALSE(column(frame->PersonList(), 22).contains(S("李四")));
            break;
        case Action::Transfer: {
            frame->RunTransferDialog = [this](TFormChangeUnit &D) {
                EXPECT_EQ(D.PersonIDs, QStringList{S("P2")});
                D.FormShow();
                const QList<TreeListNode *> o1 = D.Tree()->findNodes(3, S("O1"));
                ASSERT_EQ(o1.size(), 1);
                D.SetFocusedNode(o1.first());
                rec.answers = {true};
                D.buttonCancelClick();
            };
            frame->RzBitBtn3Click();
            EXPECT_EQ(text(S("SELECT unitID FROM a01 WHERE personID='P2'")), S("O1"));
            break;
        }
        case Action::Reports: {
            frame->RzBitBtn1Click();
            frame->PersonListTreeViewDblClick();
            ASSERT_GT(frame->cbModuleReportInfo->count(), 0);
            frame->cbModuleReportInfo->setCurrentIndex(0);
            frame->btn1Click();
            // Three reports: two info reports and one module report, all for P2.
            ASSERT_EQ(reports.size(), 3);
            EXPECT_EQ(reports.at(0), S("info U1 P2"));
            EXPECT_EQ(reports.at(1), S("info U1 P2"));
            EXPECT_TRUE(reports.at(2).startsWith(S("person U1 P2 "))) << reports.at(2).toStdString();
            QStringList units, persons;
            // PrintChecked collects the checked persons, which must be P2 in U1 only.
            frame->PrintChecked = [&](const TreeListModel *L, const QComboBox *) {
                CollectCheckedPersons(L, units, persons, false);
            };
            frame->RzBitBtn2Click();
            EXPECT_EQ(persons, QStringList{S("P2")});
            EXPECT_EQ(units, QStringList{S("U1")});
            break;
        }
        }
        // Nobody else was touched.
        EXPECT_EQ(text(others), othersBefore);
        EXPECT_EQ(text(otherRows), otherRowsBefore);
    }
}

// A grid filtered by its search: "修改" opens and saves the row shown, the
// other rows stay byte for byte, and the grid shows the stored rows again
// with the edited one focused; "删除" takes the row shown as well.
TEST_F(EditorFixture, GridSearchThenModifyAndDeleteTakeTheRowShown)
{
    // Each row gets a distinct school and C0102 value, so the row that was edited or deleted can
    // be told apart.
    db.exec(S("UPDATE c01 SET C0107='一中', C0102=1 WHERE ID='G1'"));
    db.exec(S("UPDATE c01 SET C0107='二中', C0102=2 WHERE ID='G2'"));
    db.exec(S("UPDATE c01 SET C0107='三中', C0102=3 WHERE ID='G3'"));
    searcherOnGrid();
    enter();
    // Concatenates every column of one c01 row, with the picture bytes in hex. Equal strings
    // before and after mean the row is unchanged.
    const QString rowG = S("select concat_ws('|', ID, parentID, personID, sort, flag, flag1, coalesce(cDate,''), "
                           "C0107, coalesce(C0102,''), coalesce(C0103,''), coalesce(hex(C0105),'')) from c01 where ID='%1'");
    const QString g1 = text(rowG.arg(S("G1")));
    const QString g3 = text(rowG.arg(S("G3")));
    frame->pcPerson->setCurrentIndex(persontest::GridPage);
    auto *edit = frame->SearchBar(persontest::GridPage)->widget()->findChild<QLineEdit *>(S("C0107"));
    edit->setText(S("二中"));
    frame->SearchButton(persontest::GridPage)->click();
    ASSERT_EQ(column(frame->Grid(persontest::GridPage), -100), QStringList{S("G2")});
    EXPECT_TRUE(frame->btnPageModify->isEnabled());

    int shown = 0;
    frame->RunRecordDialog = [&](TFormPersonModify &D) {
        ++shown;
        auto *school = qobject_cast<QLineEdit *>(TPersonPageControls::ControlByTag(D.sbPerson, persontest::SchoolTag));
        auto *years = qobject_cast<QLineEdit *>(TPersonPageControls::ControlByTag(D.sbPerson, persontest::GridYearsTag));
        ASSERT_TRUE(school && years);
        EXPECT_EQ(school->text(), S("二中"));
        EXPECT_EQ(years->text(), S("2"));
        years->setText(S("9"));
        D.btnOKClick();
    };
    frame->btnPageModifyClick();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(text(S("select concat(C0107,'|',C0102) from c01 where ID='G2'")), S("二中|9"));
    EXPECT_EQ(text(rowG.arg(S("G1"))), g1);
    EXPECT_EQ(text(rowG.arg(S("G3"))), g3);
    // The grid agrees with the database, the edited row focused.
    const TreeListModel *grid = frame->Grid(persontest::GridPage);
    EXPECT_EQ(column(grid, -100), (QStringList{S("G1"), S("G2"), S("G3")}));
    EXPECT_EQ(column(grid, 202), (QStringList{S("1"), S("9"), S("3")}));
    EXPECT_EQ(frame->GridView(persontest::GridPage)->currentIndex().row(), 1);

    // Filtered to the third row, "删除" deletes that row only.
    edit->setText(S("三中"));
    frame->SearchButton(persontest::GridPage)->click();
    ASSERT_EQ(column(frame->Grid(persontest::GridPage), -100), QStringList{S("G3")});
    rec.answers = {true};
    frame->btnPageDeleteClick();
    EXPECT_EQ(rec.lastText(), S("删除成功"));
    EXPECT_EQ(count(S("SELECT COUNT(*) FROM c01 WHERE ID='G3'")), 0);
    EXPECT_EQ(text(rowG.arg(S("G1"))), g1);
    EXPECT_EQ(column(frame->Grid(persontest::GridPage), -100), (QStringList{S("G1"), S("G2")}));

    // A search that finds nothing leaves nothing to modify or delete.
    edit->setText(S("无此校"));
    frame->SearchButton(persontest::GridPage)->click();
    EXPECT_EQ(frame->Grid(persontest::GridPage)->topLevelCount(), 0);
    EXPECT_FALSE(frame->btnPageModify->isEnabled());
    EXPECT_FALSE(frame->btnPageDelete->isEnabled());
}

TEST_F(EditorFixture, CopyIntoTheSearchBarAfterAGridSearchTakesTheRowShown)
{
    gridShowsSexAndDate();
    db.exec(S("UPDATE c01 SET C0107='一中' WHERE ID='G1'"));
    db.exec(S("UPDATE c01 SET C0107='二中' WHERE ID='G2'"));
    TCurQryInfo info;
    info.QueryName = QStringLiteral("学校性别日期");
    info.Conditions = {{QString(), S("c01"), S("C0107"), QString(), QString(), S("varchar"), S("等于"), S("并且"),
                        QString(), S("0")},
                       {QString(), S("c01"), S("C0101"), S("XB"), QString(), S("varchar"), S("等于"), S("并且"),
                        QString(), S("0")},
                       {QString(), S("c01"), S("C0106"), QString(), QString(), S("datetime"), S("等于"), S("并且"),
                        QString(), S("0")}};
    info.Results = {{QString(), S("c01"), S("C0107"), QString(), S("varchar"), QString(), S("0"), S("0")}};
    ASSERT_TRUE(dc->SaveSearcher(info));
    dc->SetPageQuery(QStringLiteral("0000000006"), info.QueryID);
    enter();
    QWidget *content = frame->SearchBar(persontest::GridPage)->widget();
    auto *school = content->findChild<QLineEdit *>(S("C0107"));
    auto *dic = content->findChild<TConditionDicEdit *>(S("C0101"));
    auto *date = content->findChild<TConditionDateEdit *>(S("C0106"));
    ASSERT_TRUE(school && dic && date);
    EXPECT_EQ(date->date(), QDate(2020, 3, 4)); // the first row after the load
    school->setText(S("二中"));
    // Every editor is emptied before the search. Afterwards they hold G2's values, which shows
    // they were filled from the row shown and not from the first loaded row.
    dic->setToolTip(QString());
    dic->clear();
    date->clear();
    frame->SearchButton(persontest::GridPage)->click();
    ASSERT_EQ(column(frame->Grid(persontest::GridPage), -100), QStringList{S("G2")});
    // The bar holds the shown row's values, not the first loaded row's.
    EXPECT_EQ(school->text(), S("二中"));
    EXPECT_EQ(dic->toolTip(), S("2"));
    EXPECT_EQ(dic->text(), S("女"));
    EXPECT_EQ(date->date(), QDate(1999, 12, 31));
    // "新增" then takes them into the new record's searched fields.
    frame->pcPerson->setCurrentIndex(persontest::GridPage);
    reports.clear();
    frame->btnPageAddClick();
    EXPECT_EQ(reports, QStringList{S("dialog 增加信息")});
    // The third condition's value, the date, reaches the Wheres as yyyy-MM-dd.
    EXPECT_EQ(frame->PageQueries.at(persontest::GridPage).Wheres.at(2).value, S("1999-12-31"));

    // A typed date condition reads as its day; one that is no date stops the search.
    date->Edit->setText(S("1999/12/31"));
    frame->SearchButton(persontest::GridPage)->click();
    EXPECT_EQ(column(frame->Grid(persontest::GridPage), -100), QStringList{S("G2")});
    date->Edit->setText(S("1999/13/31"));
    rec.clear();
    frame->SearchButton(persontest::GridPage)->click();
    EXPECT_EQ(rec.lastText(), S("\"日期\"不是有效日期，请按yyyy-MM-dd输入!"));
    EXPECT_EQ(column(frame->Grid(persontest::GridPage), -100), QStringList{S("G2")});
}

// Both bars show every condition and the button inside their visible area,
// with nothing to scroll, at the widths the frame gets from a 1024 x 768
// window up.
TEST_F(EditorFixture, SearchBarsShowTheirWholeRowButtonIncluded)
{
    nameSearcherOnTheList(*this);
    searcherOnGrid();
    enter();
    // Three widths are tried; the first is 831.
    for (const int width : {1024 - 183 - 10, 1280, 1920}) {
        SCOPED_TRACE(width);
        frame->resize(width, 700);
        // The frame is shown and events processed, so layouts run and geometries become real.
        frame->show();
        QApplication::processEvents();
        for (QScrollArea *bar : {frame->ListSearchBox, frame->SearchBar(persontest::GridPage)}) {
            ASSERT_NE(bar, nullptr);
            // The grid tab is made current so the grid's bar is laid out and visible as well.
            frame->pcPerson->setCurrentIndex(persontest::GridPage);
            QApplication::processEvents();
            auto *button = bar->widget()->findChild<TcxRzBitBtn *>();
            ASSERT_NE(button, nullptr);
            // Positions are mapped into the bar's viewport. The checks are that the button and
            // every direct child lie inside the content, the content lies inside the viewport, and
            // no scroll bar appears.
            const QRect visible = bar->viewport()->rect();
            const QRect at(button->mapTo(bar->viewport(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(visible.contains(at)) << at.x() << "," << at.y() << " in " << visible.width() << "x"
                                              << visible.height();
            // Inside the bar's content (what lies outside it is never drawn)
            // and the content inside what the bar shows.
            EXPECT_TRUE(bar->widget()->rect().contains(button->geometry()));
            EXPECT_TRUE(visible.contains(QRect(bar->widget()->mapTo(bar->viewport(), QPoint(0, 0)),
                                               bar->widget()->size())));
            for (QWidget *w : bar->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                EXPECT_TRUE(bar->widget()->rect().contains(w->geometry())) << w->objectName().toStdString();
                const QRect r(w->mapTo(bar->viewport(), QPoint(0, 0)), w->size());
                EXPECT_TRUE(visible.contains(r)) << w->objectName().toStdString();
            }
            EXPECT_FALSE(bar->verticalScrollBar()->isVisible());
            EXPECT_FALSE(bar->horizontalScrollBar()->isVisible());
        }
    }
}

TEST_F(EditorFixture, ASaveOfAPageAnotherClerkChangedIsRefusedAndThePageIsReadAgain)
{
    enter();
    ASSERT_EQ(frame->CurInfo.personID, QStringLiteral("P1"));
    EXPECT_EQ(column(frame->PersonList(), 22).value(0), S("张三"));
    // Another clerk renames the person while this one has the page open.
    db.exec(S("UPDATE a01 SET A0101='张三丰' WHERE ID='R1'"));
    frame->RunRecordDialog = [](TFormPersonModify &D) {
        auto *phone = qobject_cast<QLineEdit *>(TPersonPageControls::ControlByTag(D.sbPerson, 19));
        ASSERT_TRUE(phone);
        phone->setText(QStringLiteral("010-5555"));
        D.btnOKClick();
    };
    rec.clear();
    frame->pcPerson->setCurrentIndex(persontest::BasicPage);
    frame->btnPageModify->click();
    // (The fixture's stored photo cannot be read: the dialog says so as well.)
    const auto said = [this](const QString &Text) {
        return std::any_of(rec.messages.begin(), rec.messages.end(), [&](const auto &M) { return M.text == Text; });
    };
    // The save is refused with RecordChangedText, and no "保存成功" is shown.
    EXPECT_TRUE(said(TBaseDataCenter::RecordChangedText()));
    EXPECT_FALSE(said(S("保存成功")));
    // Nothing of this save is stored, the other clerk's change is kept, and
    // the page shows what is stored now.
    EXPECT_EQ(db.scalar(S("select concat(A0101, '|', coalesce(A0109, '')) from a01 where ID='R1'")).toString(),
              S("张三丰|"));
    EXPECT_EQ(column(frame->PersonList(), 22).value(0), S("张三丰"));
    // Read again, the same change saves.
    rec.clear();
    // Once the page has been read again, the same edit saves, and the row keeps the new name
    // together with the phone.
    frame->btnPageModify->click();
    EXPECT_TRUE(said(S("保存成功")));
    EXPECT_FALSE(said(TBaseDataCenter::RecordChangedText()));
    EXPECT_EQ(db.scalar(S("select concat(A0101, '|', A0109) from a01 where ID='R1'")).toString(), S("张三丰|010-5555"));
}
