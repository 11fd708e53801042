/*
 * Exercises the unit-tree, unit-list and unit-maintenance methods of TMySQLDataCenter against a
 * real MySQL schema built by qvtest::TestDb. The fixture connects the data centre through the
 * global SysVar connection string and seeds seven org_unit rows. Its destructor restores SysVar
 * and clears UnitFieldDefs, so each test starts from the same rows and globals. Tests fill a
 * TreeListModel through the data centre and then find nodes by their Unit_ID text in column 3.
 * Many tests also check that dc.FQuery is inactive afterwards. Failures are expected either as a
 * thrown EDatabaseError or as a MessageRecorder entry of kind 2.
 */
#include "DataCenterTestSupport.h"
#include "EDatabaseError.h"
#include "MessageRecorder.h"
#include "TCreateControl.h"
#include "TMySQLDataCenter.h"
#include "TNodeData.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A data centre on a fresh schema with the seed, and a small unit tree:
//   R (unit, top)
//   +- A (unit)        codes of every dictionary field known
//   |  +- A1 (unit)
//   |  +- O1 (organisation)
//   |     +- O2 (organisation inside O1)
//   +- B (unit)        an enterprise-type code that its dictionary lacks
//      +- C (unit)     FLevel 0: the statement returns it before its parent
class UnitsTest : public ::testing::Test
{
protected:
    // The dictionary items and the xslistnation and xstableitem field rows the checks rely on are
    // not inserted by this file, so they must already be in the seeded database.
    UnitsTest() : db(qvtest::TestDb::SchemaAndSeed)
    {
        // Connect reads the connection string from the global SysVar, so it must be set first. A
        // non-empty error makes the constructor throw, and gtest reports that as a failure of the
        // test.
        SysVar.ConnectionString = connectionTextFor(db.schema());
        QString error;
        dc.Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        // The old value is saved so the destructor can restore it. The cases below show that "1"
        // is the normal mode, where FillUnitTree shows only the name column, and "0" is the debug
        // mode.
        m_oldVersion = SysVar.VersionType;
        SysVar.VersionType = QStringLiteral("1");
        // Arguments are id, parent, sysType ("0" for a unit, "1" for an organisation), name, code,
        // FLevel and Flag_Order. R's parent "-1" is the value the tree tests pass as the parent of
        // the root.
        unit("R", "-1", "0", "总公司", "100", 0, 0);
        // dics and remote are pasted into the statement as raw SQL, so each value carries its own
        // quotes. A's four codes all have dictionary items.
        unit("A", "R", "0", "甲分公司", "200", 1, 0, "'110','440100','1','C'", "'RA'");
        // B's first code, '999', has no item in its dictionary; the missing-code case depends on
        // this.
        unit("B", "R", "0", "乙分公司", "300", 1, 1, "'999','110000','2','P'");
        unit("A1", "A", "0", "甲一厂", "210", 2, 0);
        unit("O1", "A", "1", "办公室", "220", 2, 1);
        unit("O2", "O1", "1", "文书科", "221", 3, 0);
        // C has FLevel 0 although its parent B has FLevel 1, so ordering by FLevel puts C's row
        // before B's.
        unit("C", "B", "0", "乙一厂", "310", 0, 5);
    }
    // UnitInfo is reset because a test points it at a TUnitInfo on its own stack. UnitFieldDefs is
    // emptied so that a load in one test does not carry into the next.
    ~UnitsTest() override
    {
        SysVar.VersionType = m_oldVersion;
        SysVar.UnitInfo = nullptr;
        UnitFieldDefs.clear();
    }

    // The INSERT is built by substitution. The five strings fill %1 to %5, level and order fill %6
    // and %7, and dics and remote fill %8 and %9. unit_tel and cDate are the same for every row.
    void unit(const char *id, const char *parent, const char *sysType, const char *name, const char *code, int level,
              int order, const char *dics = "NULL,NULL,NULL,NULL", const char *remote = "NULL")
    {
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, Flag_Order, "
                               "B0175, B0140, B0160, B0170, Remote_Unit_ID, unit_tel, cDate) VALUES "
                               "('%1','%2','%3','%4','%5',%6,%7,%8,%9,'010-1','2026-01-01 00:00:00')")
                    .arg(QString::fromUtf8(id), QString::fromUtf8(parent), QString::fromUtf8(sysType), QString::fromUtf8(name),
                         QString::fromUtf8(code))
                    .arg(level)
                    .arg(order)
                    .arg(QString::fromUtf8(dics), QString::fromUtf8(remote)));
    }

    // Looks the node up by its column 3 text (Unit_ID). It returns null both when the id is absent
    // and when it appears more than once, so a duplicated node reads as missing.
    static TreeListNode *node(const TreeListModel &m, const QString &unitID)
    {
        const QList<TreeListNode *> found = m.findNodes(3, unitID);
        return found.size() == 1 ? found.first() : nullptr;
    }
    // Returns "<missing>" when the node is not found and "<top>" for a top-level node, so a failed
    // EXPECT_EQ shows which case occurred. Otherwise it returns the parent's Unit_ID.
    static QString parentOf(const TreeListModel &m, const char *unitID)
    {
        TreeListNode *n = node(m, QString::fromUtf8(unitID));
        if (!n)
            return QStringLiteral("<missing>");
        return n->parent() ? n->parent()->text(3) : QStringLiteral("<top>");
    }
    // Finds the column by caption, so the check holds wherever the column lands. "<missing>" tells
    // an absent node or caption apart from an empty cell.
    static QString cell(const TreeListModel &m, const char *unitID, const char *caption)
    {
        TreeListNode *n = node(m, QString::fromUtf8(unitID));
        const int c = m.columnIndex(QString::fromUtf8(caption));
        return n && c >= 0 ? n->text(c) : QStringLiteral("<missing>");
    }
    static QStringList captions(const TreeListModel &m)
    {
        QStringList out;
        for (const auto &c : m.columns())
            out << c.caption;
        return out;
    }

    qvtest::TestDb db;
    TMySQLDataCenter dc;
    QString m_oldVersion;
};

// These are the captions FillUnitTree is expected to produce on the seeded data. Columns 0 to 4
// are the fixed ones read through text(0..4) below. Then come the page's fields, and after them
// one cx column for each dictionary field, in the same order as their code columns.
const QStringList kTreeCaptions{
    QStringLiteral("unit_name"), QStringLiteral("sysType"),  QStringLiteral("Parent_ID"), QStringLiteral("Unit_ID"),
    QStringLiteral("Remote_Unit_ID"), QStringLiteral("unit_code"), QStringLiteral("B0175"), QStringLiteral("B0140"),
    QStringLiteral("B0160"), QStringLiteral("B0170"), QStringLiteral("unit_adress"), QStringLiteral("unit_zip"),
    QStringLiteral("unit_tel"), QStringLiteral("B0130"), QStringLiteral("cxB0175"), QStringLiteral("cxB0140"),
    QStringLiteral("cxB0160"), QStringLiteral("cxB0170")};

// One row of the table-driven tree test. debug selects VersionType, and unitID and parentUnitID go
// to FillUnitTree. setup, which may be null, changes the database before the fill, and its changes
// remain for every later case. check inspects the filled model.
struct TreeCase
{
    const char *name;
    bool debug;
    const char *unitID;
    const char *parentUnitID;
    std::function<void(qvtest::TestDb &)> setup;
    std::function<void(const TreeListModel &)> check;
};

TEST_F(UnitsTest, FillUnitTreeCases)
{
    const std::vector<TreeCase> cases = {
        {"whole tree: every row, roots at -1, fixed columns", false, "R", "-1", nullptr,
         [](const TreeListModel &m) {
             // Seven nodes means every org_unit row. R is the only top-level node because its
             // Parent_ID equals the requested "-1".
             EXPECT_EQ(m.nodeCount(), 7);
             ASSERT_EQ(m.topLevelCount(), 1);
             EXPECT_EQ(m.topLevelNode(0)->text(3), QStringLiteral("R"));
             EXPECT_EQ(captions(m), kTreeCaptions);
             EXPECT_EQ(parentOf(m, "A"), QStringLiteral("R"));
             EXPECT_EQ(parentOf(m, "A1"), QStringLiteral("A"));
             EXPECT_EQ(parentOf(m, "O2"), QStringLiteral("O1"));
             // Siblings in Flag_Order.
             EXPECT_EQ(node(m, QStringLiteral("R"))->child(0)->text(3), QStringLiteral("A"));
             EXPECT_EQ(node(m, QStringLiteral("R"))->child(1)->text(3), QStringLiteral("B"));
             TreeListNode *a = node(m, QStringLiteral("A"));
             // Fixed columns 0 to 4 hold the name, sysType, Parent_ID, Unit_ID and Remote_Unit_ID,
             // so A shows "0", "R" and "RA".
             EXPECT_EQ(a->text(0), QString::fromUtf8("甲分公司"));
             EXPECT_EQ(a->text(1), QStringLiteral("0"));
             EXPECT_EQ(a->text(2), QStringLiteral("R"));
             EXPECT_EQ(a->text(4), QStringLiteral("RA"));
             EXPECT_EQ(cell(m, "A", "unit_code"), QStringLiteral("200"));
             EXPECT_EQ(cell(m, "A", "B0175"), QStringLiteral("110"));
             // Each cx column holds the dictionary text for the code in its matching column. A's
             // codes '110', '440100' and 'C' resolve here.
             EXPECT_EQ(cell(m, "A", "cxB0175"), QString::fromUtf8("国有企业"));
             EXPECT_EQ(cell(m, "A", "cxB0140"), QString::fromUtf8("广州市"));
             EXPECT_EQ(cell(m, "A", "cxB0170"), QString::fromUtf8("制造业"));
             EXPECT_EQ(cell(m, "R", "cxB0175"), QString()); // no code: empty, not "NULL"
             // Only the name column gets a width of 180, and every column after it must be
             // read-only.
             EXPECT_EQ(m.columns().at(0).width, 180);
             for (int c = 1; c < m.columns().size(); ++c)
                 EXPECT_TRUE(m.columns().at(c).readOnly) << c;
         }},
        {"one unit: the unit and its direct children only", false, "A", "R", nullptr,
         [](const TreeListModel &m) {
             // Asking for A with parent R yields A as the single top node plus its direct children
             // A1 and O1, three nodes in all. O2 sits one level lower and is left out.
             EXPECT_EQ(m.nodeCount(), 3);
             ASSERT_EQ(m.topLevelCount(), 1);
             EXPECT_EQ(m.topLevelNode(0)->text(3), QStringLiteral("A"));
             EXPECT_EQ(parentOf(m, "A1"), QStringLiteral("A"));
             EXPECT_EQ(parentOf(m, "O1"), QStringLiteral("A"));
             EXPECT_EQ(node(m, QStringLiteral("O2")), nullptr); // a grandchild
             EXPECT_EQ(node(m, QStringLiteral("R")), nullptr);
             EXPECT_EQ(captions(m), kTreeCaptions);
         }},
        {"normal mode: only the name column, no header", false, "R", "-1", nullptr,
         [](const TreeListModel &m) {
             // In normal mode ("1") the header is hidden and every column except the name is
             // invisible.
             EXPECT_FALSE(m.headerVisible());
             EXPECT_TRUE(m.columns().at(0).visible);
             for (int c = 1; c < m.columns().size(); ++c)
                 EXPECT_FALSE(m.columns().at(c).visible) << c;
         }},
        {"debug mode: every column and the header", true, "R", "-1", nullptr,
         [](const TreeListModel &m) {
             // In debug mode ("0") the header shows and so does every column, including the cx
             // columns.
             EXPECT_TRUE(m.headerVisible());
             for (int c = 0; c < m.columns().size(); ++c)
                 EXPECT_TRUE(m.columns().at(c).visible) << c;
         }},
        {"images: 14 for units, 15 for organisations", false, "R", "-1", nullptr,
         [](const TreeListModel &m) {
             // The image follows sysType: rows with "0" get 14 for both the normal and the
             // selected image, and rows with "1" get 15.
             for (const char *u : {"R", "A", "B", "A1", "C"}) {
                 EXPECT_EQ(node(m, QString::fromUtf8(u))->imageIndex, 14) << u;
                 EXPECT_EQ(node(m, QString::fromUtf8(u))->selectedIndex, 14) << u;
             }
             for (const char *o : {"O1", "O2"}) {
                 EXPECT_EQ(node(m, QString::fromUtf8(o))->imageIndex, 15) << o;
                 EXPECT_EQ(node(m, QString::fromUtf8(o))->selectedIndex, 15) << o;
             }
         }},
        {"a code its dictionary lacks: empty text, the code kept", false, "R", "-1", nullptr,
         [](const TreeListModel &m) {
             // B's raw '999' stays in B0175 while its text column is empty. B's other codes, such
             // as '110000', still resolve.
             EXPECT_EQ(cell(m, "B", "B0175"), QStringLiteral("999"));
             EXPECT_EQ(cell(m, "B", "cxB0175"), QString());
             EXPECT_EQ(cell(m, "B", "cxB0140"), QString::fromUtf8("北京市"));
         }},
        {"a dictionary field of another table, checkType \"3\"", false, "R", "-1",
         [](qvtest::TestDb &d) {
             // The setup adds a table linked to units through UnitID. It registers its B0201 as a
             // dictionary field with dicID HY and checkType "3", and adds it to the same
             // pagecode's field list with sort 20. These rows remain for the last case.
             d.exec(QStringLiteral("CREATE TABLE unitext (ID varchar(36) NOT NULL PRIMARY KEY, UnitID varchar(36), "
                                   "B0201 varchar(20)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
             d.exec(QStringLiteral("INSERT INTO unitext VALUES ('x1','A','P'),('x2','B','Z9')"));
             d.exec(QStringLiteral("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, checkType) "
                                   "VALUES ('unitext','B0201','主营行业','varchar','20','HY','3')"));
             d.exec(QStringLiteral("INSERT INTO xslistnation (pagecode, tableID, fieldID, textName, type, sort) "
                                   "VALUES ('0000000011','unitext','B0201','主营行业','3',20)"));
         },
         [](const TreeListModel &m) {
             // All seven rows remain after the extra table is joined. R has no unitext row, so its
             // B0201 cell is empty.
             EXPECT_EQ(m.nodeCount(), 7);
             // The joined field appears at index 14, right after B0130. Its text column is
             // appended after all existing cx columns.
             EXPECT_EQ(captions(m).mid(13, 2), (QStringList{QStringLiteral("B0130"), QStringLiteral("B0201")}));
             EXPECT_EQ(captions(m).last(), QStringLiteral("cxB0201"));
             EXPECT_EQ(cell(m, "A", "B0201"), QStringLiteral("P"));
             // A's 'P' resolves through HY. B's 'Z9' has no item and yields empty text, just like
             // a missing org_unit code.
             EXPECT_EQ(cell(m, "A", "cxB0201"), QString::fromUtf8("教育"));
             EXPECT_EQ(cell(m, "B", "B0201"), QStringLiteral("Z9"));
             EXPECT_EQ(cell(m, "B", "cxB0201"), QString());
             EXPECT_EQ(cell(m, "R", "B0201"), QString());
             // The org_unit fields keep their texts beside the joined table.
             EXPECT_EQ(cell(m, "A", "cxB0175"), QString::fromUtf8("国有企业"));
         }},
        {"a child row returned before its parent", false, "R", "-1", nullptr,
         [](const TreeListModel &m) {
             // C's row arrives before B's, as the query below shows, yet C ends up under B. B has
             // exactly that one child, and no extra top-level node is created.
             EXPECT_EQ(parentOf(m, "C"), QStringLiteral("B"));
             EXPECT_EQ(node(m, QStringLiteral("B"))->childCount(), 1);
             EXPECT_EQ(m.topLevelCount(), 1);
         }},
    };
    // The last case's data really comes in that order.
    {
        // Sorted by FLevel, then Flag_Order, then cDate, C (FLevel 0) comes before B (FLevel 1),
        // so the last case really meets a child before its parent.
        QSqlQuery q(db.db());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT Unit_ID FROM org_unit ORDER BY FLevel, Flag_Order, cDate")));
        QStringList order;
        while (q.next())
            order << q.value(0).toString();
        ASSERT_LT(order.indexOf(QStringLiteral("C")), order.indexOf(QStringLiteral("B")));
    }
    // All cases share one database and run in order, so the extra table from the dictionary case
    // is still present in the child-before-parent case.
    for (const TreeCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup)
            c.setup(db);
        SysVar.VersionType = c.debug ? QStringLiteral("0") : QStringLiteral("1");
        TreeListModel m;
        // The model starts with a stray column and a stray node. FillUnitTree has to drop both:
        // the "old" lookup after the fill checks the node, and the exact caption lists in the
        // checks cover the column.
        m.addColumn(QStringLiteral("left over"));
        m.addNode(nullptr, {QStringLiteral("old")});
        dc.FillUnitTree(m, QString::fromUtf8(c.unitID), QString::fromUtf8(c.parentUnitID));
        EXPECT_TRUE(m.findNodes(0, QStringLiteral("old")).isEmpty());
        c.check(m);
    }
}

TEST_F(UnitsTest, FillUnitTreeErrorsPassToTheCallerAndTheQueryIsClosed)
{
    // The unit_tel field on the page is renamed to a column org_unit does not have, and an
    // xstableitem row is added for that name. The fill must throw EDatabaseError and leave FQuery
    // closed.
    db.exec(QStringLiteral("UPDATE xslistnation SET fieldID='no_such_col' WHERE pagecode='0000000011' AND fieldID='unit_tel'"));
    db.exec(QStringLiteral("INSERT INTO xstableitem (tableID, fieldID, name) VALUES ('org_unit','no_such_col','x')"));
    TreeListModel m;
    EXPECT_THROW(dc.FillUnitTree(m, QStringLiteral("R"), QStringLiteral("-1")), EDatabaseError);
    EXPECT_FALSE(dc.FQuery.isActive());
    // A name that is no identifier never reaches the statement.
    db.exec(QStringLiteral("UPDATE xslistnation SET fieldID='unit_tel; drop table a01' WHERE fieldID='no_such_col'"));
    // The field name now contains a semicolon and a second statement. The fill still throws, and
    // the count below shows that table a01 still exists.
    EXPECT_THROW(dc.FillUnitTree(m, QStringLiteral("R"), QStringLiteral("-1")), EDatabaseError);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() "
                                       "AND TABLE_NAME='a01'")).toInt(), 1);
}

TEST_F(UnitsTest, UnitOfNodeFindsTheNearestEnclosingUnit)
{
    // The recorder collects the messages raised while it exists. Each failure in this test must
    // add one message of kind 2 with the expected text.
    qvtest::MessageRecorder rec;
    TreeListModel m;
    dc.FillUnitTree(m, QStringLiteral("R"), QStringLiteral("-1"));
    struct Case
    {
        const char *node;
        const char *unitID;
        const char *unitName;
    };
    // O2 and O1 resolve to A, their nearest ancestor with sysType "0", while units resolve to
    // themselves. OrgID is preset so the checks show that UnitOfNode does not touch it.
    for (const Case &c : {Case{"O2", "A", "甲分公司"}, Case{"O1", "A", "甲分公司"}, Case{"A1", "A1", "甲一厂"},
                          Case{"R", "R", "总公司"}}) {
        SCOPED_TRACE(c.node);
        TNodeData d;
        d.OrgID = QStringLiteral("kept");
        ASSERT_TRUE(dc.UnitOfNode(d, node(m, QString::fromUtf8(c.node))));
        EXPECT_EQ(d.UnitID, QString::fromUtf8(c.unitID));
        EXPECT_EQ(d.UnitName, QString::fromUtf8(c.unitName));
        EXPECT_EQ(d.OrgID, QStringLiteral("kept"));
    }
    EXPECT_TRUE(rec.messages.isEmpty());

    TNodeData d;
    // A null node returns false and records exactly one message.
    EXPECT_FALSE(dc.UnitOfNode(d, nullptr));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.lastText(), QString::fromUtf8("无单位树"));
    EXPECT_EQ(rec.messages.last().kind, 2);

    // An organisation without an enclosing unit, and a unit without its key.
    TreeListModel loose;
    // Four columns follow the fixed layout of name, sysType, Parent_ID and Unit_ID, which is
    // enough for UnitOfNode on these two hand-made nodes.
    for (int i = 0; i < 4; ++i)
        loose.addColumn(QString::number(i));
    // org is a top-level organisation with no unit above it. keyless is a unit whose Unit_ID text
    // is empty.
    TreeListNode *org = loose.addNode(nullptr, {QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("X")});
    TreeListNode *keyless = loose.addNode(nullptr, {QStringLiteral("y"), QStringLiteral("0"), QStringLiteral("-1"), QString()});
    EXPECT_FALSE(dc.UnitOfNode(d, org));
    EXPECT_EQ(rec.lastText(), QString::fromUtf8("单位ID为空，未能取得单位ID"));
    // Both failures return false and add one message each, three in all. d.UnitID stays empty.
    EXPECT_FALSE(dc.UnitOfNode(d, keyless));
    EXPECT_EQ(rec.messages.size(), 3);
    EXPECT_TRUE(d.UnitID.isEmpty());
}

TEST_F(UnitsTest, UnitCodeChecks)
{
    // Two more units share the code DUP, so some cases use a code held by more than one row.
    unit("D1", "R", "0", "d1", "DUP", 1, 2);
    unit("D2", "R", "0", "d2", "DUP", 1, 3);
    struct Case
    {
        const char *unitID;
        const char *code;
        bool exists;
    };
    // UnitCodeExists is true when a row other than the given unit holds the code. With an empty
    // id, any row counts. So A's own "200" gives false for A but true for "". The quoted value is
    // compared as plain text: it matches no row, and the result is false.
    for (const Case &c : {Case{"D1", "DUP", true},  // already shared: another row has it
                          Case{"D2", "DUP", true},  Case{"A", "200", false}, // its own unchanged code
                          Case{"A", "300", true},   Case{"", "DUP", true},  Case{"", "200", true},
                          Case{"", "NONE", false},  Case{"A", "NONE", false}, Case{"A", "x' OR '1'='1", false}}) {
        SCOPED_TRACE(std::string(c.unitID) + "/" + c.code);
        EXPECT_EQ(dc.UnitCodeExists(QString::fromUtf8(c.unitID), QString::fromUtf8(c.code)), c.exists);
        // Every check, whatever its result, must leave FQuery closed.
        EXPECT_FALSE(dc.FQuery.isActive());
    }
    // UnitCodeUsed takes no unit id and is true for any code present in org_unit, including a
    // shared one like DUP.
    EXPECT_TRUE(dc.UnitCodeUsed(QStringLiteral("DUP")));
    EXPECT_TRUE(dc.UnitCodeUsed(QStringLiteral("210")));
    EXPECT_FALSE(dc.UnitCodeUsed(QStringLiteral("NONE")));
}

TEST_F(UnitsTest, DebugRecorderSeesWhatGoesThroughExecSqlAndOpenSql)
{
    // In debug mode SqlRecorder collects statements. The first group of calls must add nothing,
    // while the three calls after it must add three entries together.
    SysVar.VersionType = QStringLiteral("0");
    SysVar.SqlRecorder.clear();
    TreeListModel m;
    dc.FillUnitTree(m, QStringLiteral("R"), QStringLiteral("-1"));
    dc.FillUnitList(m, QString());
    dc.RefreshUnitNode(m, nullptr, QStringLiteral("A"), QStringLiteral("add"), 14);
    dc.UnitCodeExists(QStringLiteral("A"), QStringLiteral("200"));
    dc.ExecSqlList(QStringList{QStringLiteral("UPDATE org_unit SET flag=0 WHERE Unit_ID='A'")});
    dc.DeleteUnit(QStringLiteral("nobody"));
    // On failure, the recorded statements are printed one per line to show which call added them.
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty()) << SysVar.SqlRecorder.join(u'\n').toStdString();

    dc.UnitCodeUsed(QStringLiteral("200"));
    dc.SetUnitHasChild(QStringLiteral("A"), 1);
    dc.ExecSaveSql(QStringLiteral("UPDATE org_unit SET flag=0 WHERE Unit_ID=?"), {QStringLiteral("A")});
    EXPECT_EQ(SysVar.SqlRecorder.size(), 3);
    // SqlRecorder lives in the global SysVar, so it is cleared to keep these entries out of later
    // tests.
    SysVar.SqlRecorder.clear();
}

TEST_F(UnitsTest, ExecHelpersReportFailuresAndLeaveNothing)
{
    qvtest::MessageRecorder rec;
    // good inserts the row Z, and bad names a table that does not exist. zCount reads the table
    // afresh on each call.
    const QString good = QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType) VALUES ('Z','R','0')");
    const QString bad = QStringLiteral("INSERT INTO no_such_table VALUES (1)");
    const auto zCount = [&] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM org_unit WHERE Unit_ID='Z'")).toInt(); };

    // The list: the first statement's row goes again with the second's failure.
    EXPECT_FALSE(dc.ExecSqlList(QStringList{good, bad}));
    // After the failed list, Z is absent, so the first statement did not stay. There is one
    // message of kind 2 that includes the server's error text, and no transaction is left open.
    EXPECT_EQ(zCount(), 0);
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.lastText().startsWith(QString::fromUtf8("更新数据出现错误! 详细:\r\n"))) << rec.lastText().toStdString();
    EXPECT_TRUE(rec.lastText().contains(QStringLiteral("no_such_table")));
    EXPECT_EQ(rec.messages.last().kind, 2);
    EXPECT_FALSE(dc.TransactionOpen());

    struct Case
    {
        const char *name;
        std::function<bool(const QString &)> run;
        const char *prefix;
    };
    // Each single-statement helper is run twice. On failure it must return false, add exactly one
    // message starting with its own prefix, and leave no transaction open. On success it must
    // insert Z and add no message. Z is then deleted so the next helper starts from the same rows.
    const std::vector<Case> cases = {
        {"ExecSaveSql", [&](const QString &s) { return dc.ExecSaveSql(s); }, "保存数据出现错误! 详细:\r\n"},
        {"ExecSaveSqlInTrans", [&](const QString &s) { return dc.ExecSaveSqlInTrans(s); }, "保存数据出现错误! 详细:\r\n"},
        {"ExecSqlInTrans", [&](const QString &s) { return dc.ExecSqlInTrans(s); }, "出错: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rec.clear();
        EXPECT_FALSE(c.run(bad));
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_TRUE(rec.lastText().startsWith(QString::fromUtf8(c.prefix)));
        EXPECT_EQ(rec.messages.last().kind, 2);
        EXPECT_FALSE(dc.TransactionOpen());
        EXPECT_TRUE(c.run(good));
        EXPECT_EQ(zCount(), 1);
        db.exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID='Z'"));
        EXPECT_EQ(rec.messages.size(), 1);
    }

    // Values are bound, and a list with values runs whole.
    rec.clear();
    // Each entry here holds a statement, its bound values and a flag. The apostrophe and backslash
    // in the name reach the column unchanged, and the second statement runs after the first.
    EXPECT_TRUE(dc.ExecSqlList({{QStringLiteral("INSERT INTO org_unit (Unit_ID, unit_name) VALUES (?, ?)"),
                                 {QStringLiteral("Q1"), QStringLiteral("it's \\ fine")}, false},
                                {QStringLiteral("UPDATE org_unit SET hasChild=1 WHERE Unit_ID=?"), {QStringLiteral("A")}, false}}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT unit_name FROM org_unit WHERE Unit_ID='Q1'")).toString(), QStringLiteral("it's \\ fine"));
    EXPECT_TRUE(rec.messages.isEmpty());

    // Inside the caller's transaction the helpers join it: its rollback undoes them.
    ASSERT_TRUE(dc.FConnection.transaction());
    // The list helper, ExecSqlInTrans and DeleteUnit all succeed inside the outer transaction, and
    // TransactionOpen shows that transaction is still open afterwards.
    EXPECT_TRUE(dc.ExecSqlList(QStringList{good}));
    EXPECT_TRUE(dc.ExecSqlInTrans(QStringLiteral("UPDATE org_unit SET unit_name='changed' WHERE Unit_ID='A'")));
    EXPECT_TRUE(dc.DeleteUnit(QStringLiteral("B")));
    EXPECT_TRUE(dc.TransactionOpen());
    ASSERT_TRUE(dc.FConnection.rollback());
    // After the rollback, Z is gone, A has its seeded name back and B is still there, so none of
    // the three helpers committed on its own.
    EXPECT_EQ(zCount(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT unit_name FROM org_unit WHERE Unit_ID='A'")).toString(), QString::fromUtf8("甲分公司"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM org_unit WHERE Unit_ID='B'")).toInt(), 1);
}

TEST_F(UnitsTest, DeleteHasChildParentAndFirstPerson)
{
    qvtest::MessageRecorder rec;
    const auto count = [&] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM org_unit")).toInt(); };
    // Deleting an id that no row has still returns true and removes nothing. The count stays at 7.
    EXPECT_TRUE(dc.DeleteUnit(QStringLiteral("nobody")));
    EXPECT_EQ(count(), 7);
    // A1 has no children; deleting it lowers the count from 7 to 6 and adds no message.
    EXPECT_TRUE(dc.DeleteUnit(QStringLiteral("A1")));
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM org_unit WHERE Unit_ID='A1'")).toInt(), 0);
    EXPECT_TRUE(rec.messages.isEmpty());

    // SetUnitHasChild writes the given value into hasChild, first 1 and then back to 0.
    EXPECT_TRUE(dc.SetUnitHasChild(QStringLiteral("A"), 1));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT hasChild FROM org_unit WHERE Unit_ID='A'")).toInt(), 1);
    EXPECT_TRUE(dc.SetUnitHasChild(QStringLiteral("A"), 0));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT hasChild FROM org_unit WHERE Unit_ID='A'")).toInt(), 0);

    // GetParentUnitID takes the unit id from SysVar.UnitInfo, so the global must point at a live
    // TUnitInfo until the destructor resets it. O2 gives O1, and an unknown id sets the output to
    // empty instead of keeping the previous value.
    TUnitInfo info;
    SysVar.UnitInfo = &info;
    QString parent = QStringLiteral("stale");
    info.UnitID = QStringLiteral("O2");
    dc.GetParentUnitID(parent);
    EXPECT_EQ(parent, QStringLiteral("O1"));
    info.UnitID = QStringLiteral("nobody");
    dc.GetParentUnitID(parent);
    EXPECT_EQ(parent, QString());
    EXPECT_FALSE(dc.FQuery.isActive());

    // LoadUnitInfo reads nothing and changes nothing.
    info.UnitID = QStringLiteral("A");
    info.ParentID = QStringLiteral("R");
    dc.LoadUnitInfo();
    EXPECT_EQ(info.UnitID, QStringLiteral("A"));
    EXPECT_EQ(info.ParentID, QStringLiteral("R"));
    EXPECT_TRUE(info.UnitCode.isEmpty() && info.UnitName.isEmpty() && info.FlagDefine.isEmpty());

    // Allowing two seconds on either side accepts the stored cDate whichever second it was written
    // in.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    // This writes one a01 row: ID and PersonID are distinct 36-character ids, A0101 is the unit's
    // name, ParentID is the unit id, unitID is null, and flag, flag1 and sort are 0, with flag1
    // not null.
    dc.InsertFirstPerson(QStringLiteral("A"));
    QSqlQuery q(db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT ID, A0101, PersonID, ParentID, unitID, flag, flag1, sort, cDate FROM a01")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().size(), 36);
    EXPECT_EQ(q.value(1).toString(), QString::fromUtf8("甲分公司"));
    EXPECT_EQ(q.value(2).toString().size(), 36);
    EXPECT_NE(q.value(0).toString(), q.value(2).toString());
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("A"));
    EXPECT_TRUE(q.value(4).isNull());
    EXPECT_EQ(q.value(5).toInt(), 0);
    EXPECT_EQ(q.value(6).toInt(), 0);
    EXPECT_FALSE(q.value(6).isNull());
    EXPECT_EQ(q.value(7).toInt(), 0);
    EXPECT_GE(q.value(8).toDateTime(), before);
    EXPECT_LE(q.value(8).toDateTime(), QDateTime::currentDateTime().addSecs(2));
    EXPECT_FALSE(q.next());
    // A unit that is not there gives an empty name; a failure reaches the caller.
    dc.InsertFirstPerson(QStringLiteral("nobody"));
    // For an unknown unit the row is still written, with an empty A0101.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT A0101 FROM a01 WHERE ParentID='nobody'")).toString(), QString());
    db.exec(QStringLiteral("DROP TABLE a01"));
    // Once a01 has been dropped, the insert fails and the error reaches the caller as
    // EDatabaseError.
    EXPECT_THROW(dc.InsertFirstPerson(QStringLiteral("A")), EDatabaseError);
}

TEST_F(UnitsTest, RefreshUnitNodeAddsAndEdits)
{
    TreeListModel m;
    dc.FillUnitTree(m, QStringLiteral("R"), QStringLiteral("-1"));
    TreeListNode *a = node(m, QStringLiteral("A"));
    ASSERT_TRUE(a);
    const int children = a->childCount();

    // N is a new child of A with code '120' and a Remote_Unit_ID. It is inserted after the fill,
    // so only RefreshUnitNode can bring it into the model.
    unit("N", "A", "0", "新厂", "230", 2, 9, "'120',NULL,NULL,NULL", "'RN'");
    // "add" appends a child under the given node, filling the fixed and cx columns and using the
    // given index for both images.
    dc.RefreshUnitNode(m, a, QStringLiteral("N"), QStringLiteral("add"), 14);
    ASSERT_EQ(a->childCount(), children + 1);
    TreeListNode *n = a->lastChild();
    EXPECT_EQ(n->text(0), QString::fromUtf8("新厂"));
    EXPECT_EQ(n->text(1), QStringLiteral("0"));
    EXPECT_EQ(n->text(2), QStringLiteral("A"));
    EXPECT_EQ(n->text(3), QStringLiteral("N"));
    EXPECT_EQ(n->text(4), QString()); // Remote_Unit_ID is not read
    EXPECT_EQ(cell(m, "N", "cxB0175"), QString::fromUtf8("集体企业"));
    EXPECT_EQ(n->imageIndex, 14);
    EXPECT_EQ(n->selectedIndex, 14);

    // Nothing for a key no row has.
    const int total = m.nodeCount();
    // An id with no row adds no node.
    dc.RefreshUnitNode(m, a, QStringLiteral("nobody"), QStringLiteral("add"), 14);
    EXPECT_EQ(m.nodeCount(), total);

    // The database now changes A's name, code, parent and sysType. "edit" updates the name,
    // sysType, code and code text in place, but keeps Parent_ID, Unit_ID, Remote_Unit_ID and the
    // image (still 14, not the 99 passed), and leaves FQuery closed.
    db.exec(QStringLiteral("UPDATE org_unit SET unit_name='甲公司', B0175='160', Parent_ID='B', sysType='1' WHERE Unit_ID='A'"));
    dc.RefreshUnitNode(m, a, QStringLiteral("A"), QStringLiteral("edit"), 99);
    EXPECT_EQ(a->text(0), QString::fromUtf8("甲公司"));
    EXPECT_EQ(cell(m, "A", "B0175"), QStringLiteral("160"));
    EXPECT_EQ(cell(m, "A", "cxB0175"), QString::fromUtf8("股份有限公司"));
    EXPECT_EQ(a->text(1), QStringLiteral("1"));
    EXPECT_EQ(a->text(2), QStringLiteral("R")); // Parent_ID and Unit_ID kept
    EXPECT_EQ(a->text(3), QStringLiteral("A"));
    EXPECT_EQ(a->text(4), QStringLiteral("RA"));
    EXPECT_EQ(a->imageIndex, 14);
    EXPECT_FALSE(dc.FQuery.isActive());
}

TEST_F(UnitsTest, FillUnitListAndOrgList)
{
    TreeListModel m;
    // An empty clause lists every row as a tree with the header shown. There are 13 captions taken
    // from the page's text names. Columns 1 to 3 (sysType, Parent_ID, Unit_ID) are hidden and all
    // the others are visible.
    dc.FillUnitList(m, QString());
    EXPECT_TRUE(m.headerVisible());
    const QStringList caps = captions(m);
    ASSERT_EQ(caps.size(), 13);
    EXPECT_EQ(caps.mid(0, 5), (QStringList{QString::fromUtf8("单位名称"), QStringLiteral("sysType"), QStringLiteral("Parent_ID"),
                                           QStringLiteral("Unit_ID"), QString::fromUtf8("单位代码")}));
    for (int c = 0; c < caps.size(); ++c)
        EXPECT_EQ(m.columns().at(c).visible, c < 1 || c > 3) << c;
    EXPECT_EQ(m.nodeCount(), 7);
    EXPECT_EQ(parentOf(m, "C"), QStringLiteral("B"));
    EXPECT_EQ(parentOf(m, "O2"), QStringLiteral("O1"));
    // A dictionary field shows its item's text in its own column.
    EXPECT_EQ(cell(m, "A", "企业类型"), QString::fromUtf8("国有企业"));
    EXPECT_EQ(cell(m, "A", "单位所在地"), QString::fromUtf8("广州市"));
    EXPECT_EQ(cell(m, "A", "电话号码"), QStringLiteral("010-1"));
    EXPECT_EQ(node(m, QStringLiteral("O1"))->imageIndex, 15);

    // The clause and its bound value select the two organisations. Both come back as top-level
    // nodes even though O1 is O2's parent.
    dc.FillUnitList(m, QStringLiteral("where org_unit.sysType=?"), {QStringLiteral("1")});
    EXPECT_EQ(m.nodeCount(), 2);
    EXPECT_EQ(m.topLevelCount(), 2); // a flat list

    TreeListModel orgs;
    // FillOrgList gives just a code column and a name column, widths 100 and 200, with rows in the
    // clause's order: 220 before 221, and both use image 15.
    dc.FillOrgList(orgs, QStringLiteral("where sysType=? order by unit_code"), {QStringLiteral("1")});
    EXPECT_EQ(captions(orgs), (QStringList{QString::fromUtf8("机构代码"), QString::fromUtf8("机构名称")}));
    EXPECT_EQ(orgs.columns().at(0).width, 100);
    EXPECT_EQ(orgs.columns().at(1).width, 200);
    ASSERT_EQ(orgs.topLevelCount(), 2);
    EXPECT_EQ(orgs.topLevelNode(0)->text(0), QStringLiteral("220"));
    EXPECT_EQ(orgs.topLevelNode(0)->text(1), QString::fromUtf8("办公室"));
    EXPECT_EQ(orgs.topLevelNode(1)->imageIndex, 15);
}

TEST_F(UnitsTest, FieldDefinitionsLoadOnce)
{
    // The list starts with one stray entry. LoadUnitListFields replaces its whole content, giving
    // 10 entries for this pagecode and an empty list for an unknown one.
    TUnitFieldList list;
    list.append(TUnitFieldInfo());
    dc.LoadUnitListFields(QStringLiteral("0000000011"), list);
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.at(0).fieldID, QStringLiteral("unit_name"));
    EXPECT_EQ(list.at(2).fieldID, QStringLiteral("B0175"));
    EXPECT_EQ(list.at(2).dicID, QStringLiteral("BD"));
    EXPECT_TRUE(list.at(2).IsDictionaryField());
    EXPECT_FALSE(list.at(1).IsDictionaryField());
    EXPECT_EQ(list.at(1).textName, QString::fromUtf8("单位代码"));
    dc.LoadUnitListFields(QStringLiteral("no page"), list);
    EXPECT_TRUE(list.isEmpty());

    // The global is cleared first so this load starts from nothing. It yields 10 entries with
    // saveRequired, CheckType and dicID read from the seed and Value left empty.
    UnitFieldDefs.clear();
    dc.LoadUnitFieldDefs();
    ASSERT_EQ(UnitFieldDefs.size(), 10);
    EXPECT_EQ(UnitFieldDefs.at(0).fieldID, QStringLiteral("unit_name"));
    EXPECT_EQ(UnitFieldDefs.at(0).saveRequired, QStringLiteral("1"));
    EXPECT_EQ(UnitFieldDefs.at(3).CheckType, QStringLiteral("select"));
    EXPECT_EQ(UnitFieldDefs.at(3).dicID, QStringLiteral("AB"));
    EXPECT_TRUE(UnitFieldDefs.at(3).Value.isEmpty());
    // The second call reads nothing: the page's change shows at the next run.
    db.exec(QStringLiteral("DELETE FROM xslistnation WHERE pagecode='0000000011' AND sort>2"));
    dc.LoadUnitFieldDefs();
    EXPECT_EQ(UnitFieldDefs.size(), 10);
}

} // namespace
