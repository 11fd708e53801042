// Two clerks, one row (TwoClerksSupport.h): an edit of a row another clerk
// is deleting, an insert under a parent another clerk is deleting, or two
// deletes of one row (the second is told the row is gone). In
// every round the delete is at its commit when the other clerk's action
// begins, so that without the check that action would find its row gone and
// still report it saved; with the check it is refused, says why, and writes
// nothing. Each case runs 20 times.

#include "TwoClerksSupport.h"

#include "EDatabaseError.h"
#include "TFieldColumn.h"
#include "TOperatorClass.h"
#include "TreeListModel.h"

using namespace twoclerks;

namespace {

// A designer save as its dialog runs it: a refusal shows its text.
bool designerSave(const std::function<void()> &Save)
{
    try {
        Save();
        return true;
    } catch (const ERowGone &e) {
        ShowMsg(e.Message, 2);
        return false;
    }
}

// The unit dialogs' step, and the message they show for UnitGone.
Step unitWrite(const QString &Code, const QString &ExceptUnitID, const QString &StayingUnitID,
               const std::function<bool(TBaseDataCenter &Dc)> &Write)
{
    return [=](TBaseDataCenter &Dc) {
        const auto written = Dc.WriteWithFreeUnitCode(Code, ExceptUnitID, [&] { return Write(Dc); }, {}, StayingUnitID);
        if (written == TBaseDataCenter::TCodedWrite::UnitGone)
            ShowMsg(QStringLiteral("gone"), 2);
        return written == TBaseDataCenter::TCodedWrite::Written;
    };
}

// A new unit (Kind "0") or organisation under Parent, its parent marked.
Step addUnder(const QString &Parent, const QString &Kind, const QString &Code)
{
    return unitWrite(Code, QString(), Parent, [=](TBaseDataCenter &Dc) {
        return Dc.ExecSaveSql(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, "
                                             "FLevel, Flag_Order, cDate, flag, flag1, hasChild) "
                                             "VALUES (?, ?, ?, ?, ?, 3, 1, NOW(), 0, 0, 0)"),
                              {NewGuidText(), Parent, Kind, Code, Code})
               && Dc.ExecSaveSql(QStringLiteral("update org_unit set hasChild=? where Unit_ID=?"), {1, Parent});
    });
}

Step deleteUnit(const QString &UnitID, const QString &Kind)
{
    return [=](TBaseDataCenter &Dc) { return Dc.DeleteUnitNode(UnitID, Kind, QStringLiteral("TOP"), UnitID); };
}

// Every case's rows are keyed by the round's number K (900 + the round):
// unit "UK", role "RK", operator "MK", table "tK", page "0000000K", module
// "00000K", display item K.
QString keyed(const char *Text, int Round)
{
    return QString::fromUtf8(Text).arg(900 + Round);
}

using Action = std::function<bool(TBaseDataCenter &Dc, const QString &Key)>;

struct RowCase
{
    const char *name;
    // The rows of the round (%1 the key).
    std::vector<const char *> setUp;
    // What the one clerk and the other do (Key: the key of the round).
    Action write, remove;
    // What the refused clerk is shown.
    QString refusal;
    // A count that must be 0 after the round (%1 the key): nothing written.
    const char *leftOver;
    // When the write comes first: what the delete then shows (empty: it is
    // done), and the count then.
    QString refusedDelete = {};
    int kept = 0;
};

const char *const kUnit = "INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, Flag_Order, "
                          "cDate, flag) VALUES ('U%1','TOP','0','U%1','U%1',2,1,NOW(),0)";
const char *const kOrg = "INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, Flag_Order, "
                         "cDate, flag) VALUES ('U%1','TOP','1','U%1','U%1',2,1,NOW(),0)";
const char *const kPage = "INSERT INTO xspagenation (pageCode, pageName, type, pageLevel, sort, flag1) "
                          "VALUES ('0000000%1','p','1','1',9,'3')";
const char *const kModule = "INSERT INTO xsmodulerpt (moduleID, moduleName, type, flag, useable, sort) "
                            "VALUES ('00000%1','m','0','0','1',1)";
const char *const kUnitLeft = "select count(*) from org_unit where Unit_ID='U%1'";
const char *const kChildrenLeft = "select count(*) from org_unit where Parent_ID='U%1'";
const char *const kItemsLeft = "select count(*) from xsmodulemapping where moduleID='00000%1'";

Action deleteUnitOf(const char *Kind)
{
    return [=](TBaseDataCenter &Dc, const QString &K) {
        return deleteUnit(u'U' + K, QString::fromLatin1(Kind))(Dc);
    };
}

Action addUnderUnit(const char *Kind)
{
    return [=](TBaseDataCenter &Dc, const QString &K) {
        return addUnder(u'U' + K, QString::fromLatin1(Kind), u'N' + K)(Dc);
    };
}

// A display item of module "00000K": a new one (Item empty) or item Item.
Action saveItem(bool IsEdit)
{
    return [=](TBaseDataCenter &Dc, const QString &K) {
        QString error;
        return designerSave([&] {
            Dc.SaveMapping(IsEdit ? K : QString(), QString(), QStringLiteral("00000") + K, QStringLiteral("Sheet1"),
                           QStringLiteral("a01"), QStringLiteral("A0102"), QStringLiteral("性别"), QString(),
                           QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("varchar"), QStringLiteral("1"),
                           QStringLiteral("0"), IsEdit, error);
        });
    };
}

Action deleteModule()
{
    return [](TBaseDataCenter &Dc, const QString &K) { return Dc.DeleteModule(QStringLiteral("00000") + K); };
}

Action deletePage()
{
    return [](TBaseDataCenter &Dc, const QString &K) { return Dc.DeletePage(QStringLiteral("0000000") + K); };
}

// The operator and role frames' deletes: a refusal shows its text.
Action deleteOperator()
{
    return [](TBaseDataCenter &Dc, const QString &K) {
        QString error;
        const bool deleted = Dc.DeleteOperator(u'M' + K, error);
        if (!deleted)
            ShowMsg(error, 2);
        return deleted;
    };
}

Action deleteRole()
{
    return [](TBaseDataCenter &Dc, const QString &K) {
        QString error;
        const bool deleted = Dc.DeleteRole(u'R' + K, error);
        if (!deleted)
            ShowMsg(error, 2);
        return deleted;
    };
}

// Two clerks deleting one row: the one whose delete commits first is told it
// is done, the other that the row is gone, and nothing is left.
RowCase twoDeletes(const char *Name, const char *SetUp, const Action &Delete, const char *What, const char *LeftOver)
{
    const QString gone = TBaseDataCenter::AlreadyDeletedText(QString::fromUtf8(What));
    return {Name, {SetUp}, Delete, Delete, gone, LeftOver, gone};
}

const char *const kOperator = "INSERT INTO managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, "
                              "Managers_Pwd) VALUES ('M%1','TOP','clerk%1','clerk%1','x')";
const char *const kTable = "INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('t%1','t','2','1')";

const QList<RowCase> &rowCases()
{
    static const QList<RowCase> cases{
        {"unit edit", {kUnit},
         [](TBaseDataCenter &Dc, const QString &K) {
             return unitWrite(u'U' + K, u'U' + K, u'U' + K, [=](TBaseDataCenter &D) {
                 return D.ExecSqlList(QList<TSqlStatement>{
                     {QStringLiteral("Update `org_unit` Set `unit_name` = ?, flag=0, flag1=0 where Unit_ID = ?"),
                      {QStringLiteral("renamed"), u'U' + K},
                      false}});
             })(Dc);
         },
         deleteUnitOf("0"), QStringLiteral("gone"), kUnitLeft},
        {"organisation edit", {kOrg},
         [](TBaseDataCenter &Dc, const QString &K) {
             return unitWrite(u'U' + K, u'U' + K, u'U' + K, [=](TBaseDataCenter &D) {
                 return D.ExecSaveSqlInTrans(
                     QStringLiteral("UPDATE org_unit SET unit_name=?, unit_code=?, flag = 0 where UNIT_ID = ?"),
                     {QStringLiteral("renamed"), u'U' + K, u'U' + K});
             })(Dc);
         },
         deleteUnitOf("1"), QStringLiteral("gone"), kUnitLeft},
        {"unit delete", {kUnit}, deleteUnitOf("0"), deleteUnitOf("0"), TBaseDataCenter::UnitGoneText(), kUnitLeft,
         TBaseDataCenter::UnitGoneText()},
        {"unit under a deleted unit", {kUnit}, addUnderUnit("0"), deleteUnitOf("0"), QStringLiteral("gone"),
         kChildrenLeft, QStringLiteral("该结点下存在子节点,不允许删除!"), 1},
        {"organisation under a deleted unit", {kUnit}, addUnderUnit("1"), deleteUnitOf("0"), QStringLiteral("gone"),
         kChildrenLeft, QStringLiteral("该结点下存在子节点,不允许删除!"), 1},
        {"role edit", {"INSERT INTO operator_role (Role_ID, Role_Name) VALUES ('R%1','role%1')"},
         [](TBaseDataCenter &Dc, const QString &K) {
             return Dc.UpdateRole(u'R' + K, QStringLiteral("renamed"), QString(), QString());
         },
         deleteRole(), TBaseDataCenter::RecordDeletedText(), "select count(*) from operator_role where Role_ID='R%1'"},
        {"operator edit", {kOperator},
         [](TBaseDataCenter &Dc, const QString &K) {
             TOperatorClass op;
             op.ManagersID = QStringLiteral("NEW") + K;
             op.UnitID = QStringLiteral("TOP");
             op.UserName = QStringLiteral("clerk") + K;
             op.PassWord = QStringLiteral("secret");
             QString error;
             const bool saved = Dc.ReplaceOperator(u'M' + K, op, error);
             if (!saved)
                 ShowMsg(error, 1);
             return saved;
         },
         deleteOperator(),
         // Written first, the operator keeps its key: the delete waits for the
         // edit and then deletes the edited operator.
         TBaseDataCenter::RecordDeletedText(), "select count(*) from managers where Managers_LoginName='clerk%1'"},
        {"table edit", {kTable},
         [](TBaseDataCenter &Dc, const QString &K) {
             QString error;
             return designerSave([&] {
                 Dc.SaveTable(u't' + K, QStringLiteral("renamed"), QStringLiteral("2"), QStringLiteral("1"), true,
                              error);
             });
         },
         [](TBaseDataCenter &Dc, const QString &K) { return Dc.DeleteTable(u't' + K); },
         TBaseDataCenter::RecordDeletedText(), "select count(*) from xstable where tableID='t%1'"},
        {"page edit", {kPage},
         [](TBaseDataCenter &Dc, const QString &K) {
             QString error;
             return designerSave([&] {
                 Dc.SavePage(QStringLiteral("0000000") + K, QStringLiteral("renamed"), QStringLiteral("1"),
                             QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("3"), true, error);
             });
         },
         deletePage(), TBaseDataCenter::RecordDeletedText(),
         "select count(*) from xspagenation where pageCode='0000000%1'"},
        {"page items under a deleted page", {kPage},
         [](TBaseDataCenter &Dc, const QString &K) {
             TreeListModel items;
             items.addNode(nullptr, {QStringLiteral("姓名"), QStringLiteral("0000000") + K, QStringLiteral("a01"),
                                     QStringLiteral("A0101"), QStringLiteral("2"), QStringLiteral("1")});
             return Dc.SavePageFields(&items);
         },
         deletePage(), TBaseDataCenter::PageGoneText(), "select count(*) from xslistnation where pagecode='0000000%1'"},
        {"report module edit", {kModule},
         [](TBaseDataCenter &Dc, const QString &K) {
             QString error;
             return designerSave([&] {
                 Dc.SaveModule(QStringLiteral("00000") + K, QStringLiteral("renamed"), QString(), QStringLiteral("0"),
                               QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"), QString(), true, error);
             });
         },
         deleteModule(), TBaseDataCenter::RecordDeletedText(),
         "select count(*) from xsmodulerpt where moduleID='00000%1'"},
        {"display item under a deleted module", {kModule}, saveItem(false), deleteModule(),
         TBaseDataCenter::ModuleGoneText(), kItemsLeft},
        {"display item edit",
         {kModule, "INSERT INTO xsmodulemapping (ID, moduleID, pageName, tableID, fieldID) "
                   "VALUES (%1,'00000%1','Sheet1','a01','A0101')"},
         saveItem(true), [](TBaseDataCenter &Dc, const QString &K) { return Dc.DeleteMapping(K); },
         TBaseDataCenter::RecordDeletedText(), kItemsLeft},
        twoDeletes("operator delete", kOperator, deleteOperator(), "操作员",
                   "select count(*) from managers where Managers_ID='M%1'"),
        twoDeletes("role delete", "INSERT INTO operator_role (Role_ID, Role_Name) VALUES ('R%1','role%1')", deleteRole(),
                   "角色", "select count(*) from operator_role where Role_ID='R%1'"),
        twoDeletes("report module delete", kModule, deleteModule(), "报表模块",
                   "select count(*) from xsmodulerpt where moduleID='00000%1'"),
        twoDeletes("table delete", kTable, [](TBaseDataCenter &Dc, const QString &K) { return Dc.DeleteTable(u't' + K); },
                   "表", "select count(*) from xstable where tableID='t%1'"),
        twoDeletes("field delete",
                   "INSERT INTO xstableitem (tableID, fieldID, name, type, length) VALUES ('t%1','F%1','f','varchar','9')",
                   [](TBaseDataCenter &Dc, const QString &K) { return Dc.DeleteField(u't' + K, u'F' + K); }, "字段",
                   "select count(*) from xstableitem where tableID='t%1'"),
        twoDeletes("page delete", kPage, deletePage(), "页面",
                   "select count(*) from xspagenation where pageCode='0000000%1'"),
        twoDeletes("display item delete",
                   "INSERT INTO xsmodulemapping (ID, moduleID, pageName, tableID, fieldID) "
                   "VALUES (%1,'00000%1','Sheet1','a01','A0101')",
                   [](TBaseDataCenter &Dc, const QString &K) { return Dc.DeleteMapping(K); }, "显示项",
                   "select count(*) from xsmodulemapping where ID=%1"),
    };
    return cases;
}

// An action as one transaction, at its commit when the other clerk begins.
Step committing(const Step &Remove)
{
    return [=](TBaseDataCenter &Dc) {
        auto t = Dc.Transaction();
        if (!Remove(Dc))
            return false;
        t.Commit();
        return true;
    };
}

// Every case, Rounds times, on a schema of its own: the round's rows made,
// Run with the two clerks' steps, then the case's count of rows checked
// against what Run returns.
void eachRound(const std::function<int(const RowCase &C, int Round, const Step &Write, const Step &Remove)> &Run)
{
    for (const RowCase &c : rowCases()) {
        SCOPED_TRACE(c.name);
        ClerksFixture f;
        for (int round = 0; round < Rounds; ++round) {
            for (const char *sql : c.setUp)
                f.db.exec(keyed(sql, round));
            const QString key = QString::number(900 + round);
            const int left = Run(c, round, [&](TBaseDataCenter &Dc) { return c.write(Dc, key); },
                                 [&](TBaseDataCenter &Dc) { return c.remove(Dc, key); });
            EXPECT_EQ(f.count(keyed(c.leftOver, round)), left) << round;
        }
    }
}

} // namespace

TEST(TwoClerksRows, AWriteWhoseRowOrParentIsDeletedMeanwhileIsRefusedAndWritesNothing)
{
    eachRound([](const RowCase &C, int Round, const Step &Write, const Step &Remove) {
        // The writer meets at its first statement, the delete at its commit.
        const auto [writer, remover] = together(QString(), Write, QStringLiteral("COMMIT"), committing(Remove));
        EXPECT_TRUE(remover.done) << Round << qPrintable(remover.messages.join(u'|'));
        EXPECT_FALSE(writer.done) << Round;
        EXPECT_EQ(writer.messages, QStringList{C.refusal}) << Round;
        return 0;
    });
}

TEST(TwoClerksRows, AWriteThatComesFirstIsKeptAndTheDeleteWaitsForIt)
{
    eachRound([](const RowCase &C, int Round, const Step &Write, const Step &Remove) {
        // The write is at its commit when the delete begins: no deadlock,
        // and the delete acts on what the write left.
        const auto [writer, remover] = together(QStringLiteral("COMMIT"), committing(Write), QString(), Remove);
        EXPECT_TRUE(writer.done) << Round << qPrintable(writer.messages.join(u'|'));
        EXPECT_TRUE(writer.messages.isEmpty()) << Round << qPrintable(writer.messages.join(u'|'));
        EXPECT_EQ(remover.done, C.refusedDelete.isEmpty()) << Round;
        EXPECT_EQ(remover.messages, C.refusedDelete.isEmpty() ? QStringList() : QStringList{C.refusedDelete})
            << Round;
        return C.kept;
    });
}

TEST(TwoClerksRows, AFieldEditWhoseFieldIsDeletedMeanwhileRunsNoTableStatement)
{
    ClerksFixture f;
    f.db.exec(QStringLiteral("CREATE TABLE c77 (ID varchar(36) NOT NULL, PRIMARY KEY (ID)) ENGINE=InnoDB"));
    f.db.exec(QStringLiteral("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c77','t','2','1')"));
    const QString columnType = QStringLiteral(
        "select column_type from information_schema.columns where table_schema=database() and table_name='c77' "
        "and column_name='%1'");
    for (int round = 0; round < Rounds; ++round) {
        const QString field = QStringLiteral("C77%1").arg(round, 2, 10, QLatin1Char('0'));
        f.db.exec(QStringLiteral("ALTER TABLE c77 ADD COLUMN %1 varchar(20)").arg(field));
        f.db.exec(QStringLiteral("INSERT INTO xstableitem (tableID, fieldID, name, type, length) "
                                 "VALUES ('c77','%1','f','varchar','20')")
                      .arg(field));
        // The designer's modify: the metadata, then the column's statement.
        const Step edit = [&](TBaseDataCenter &Dc) {
            return designerSave([&] {
                QString id = field, error;
                Dc.SaveField(QStringLiteral("c77"), id, QStringLiteral("f"), QStringLiteral("varchar"),
                             QStringLiteral("40"), QString(), QString(), QStringLiteral("1"), QStringLiteral("0"),
                             QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                             QString(), true, error);
                TFieldColumn column;
                column.TableID = QStringLiteral("c77");
                column.FieldID = field;
                column.Type = QStringLiteral("varchar");
                column.Length = QStringLiteral("40");
                Dc.ExecStructureStatements({Dc.ChangeColumnStatement(column)});
            });
        };
        const Step remove = [&](TBaseDataCenter &Dc) { return Dc.DeleteField(QStringLiteral("c77"), field); };
        const auto [writer, remover] = together(QString(), edit, QStringLiteral("COMMIT"), committing(remove));
        EXPECT_TRUE(remover.done) << round;
        EXPECT_FALSE(writer.done) << round;
        EXPECT_EQ(writer.messages, QStringList{TBaseDataCenter::RecordDeletedText()}) << round;
        EXPECT_EQ(f.db.scalar(columnType.arg(field)).toString(), QStringLiteral("varchar(20)")) << round;
    }
}

TEST(TwoClerksRows, HasChildStaysSetWhileAnAddAndADeleteUnderOneParentMeet)
{
    ClerksFixture f;
    f.addUnit(QStringLiteral("P"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    for (int round = 0; round < Rounds; ++round) {
        const QString old = QStringLiteral("OLD%1").arg(round);
        f.addUnit(old, QStringLiteral("P"), QStringLiteral("0"), 3);
        f.db.exec(QStringLiteral("UPDATE org_unit SET hasChild=1 WHERE Unit_ID='P'"));
        // The add is at its commit when the delete, its child count made,
        // would clear the mark.
        const Step add = addUnder(QStringLiteral("P"), QStringLiteral("0"), QStringLiteral("NEW%1").arg(round));
        const Step remove = [&](TBaseDataCenter &Dc) { return Dc.DeleteUnitNode(old, QStringLiteral("0"), QStringLiteral("P"), old); };
        const auto [adder, remover] =
            together(QStringLiteral("COMMIT"), add, QStringLiteral("update org_unit set hasChild"), remove);
        EXPECT_TRUE(adder.done) << round << qPrintable(adder.messages.join(u'|'));
        EXPECT_TRUE(remover.done) << round << qPrintable(remover.messages.join(u'|'));
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from org_unit where Parent_ID='P'")), 1) << round;
        EXPECT_EQ(f.count(QStringLiteral("select hasChild from org_unit where Unit_ID='P'")), 1) << round;
        // The next round begins with P's one child the old one.
        f.db.exec(QStringLiteral("DELETE FROM org_unit WHERE Parent_ID='P'"));
    }

    // The last child's delete clears the mark; a unit that got a child
    // meanwhile is not deleted.
    f.addUnit(QStringLiteral("LAST"), QStringLiteral("P"), QStringLiteral("0"), 3);
    ASSERT_TRUE(f.dc->DeleteUnitNode(QStringLiteral("LAST"), QStringLiteral("0"), QStringLiteral("P"), QStringLiteral("LAST")));
    EXPECT_EQ(f.count(QStringLiteral("select hasChild from org_unit where Unit_ID='P'")), 0);
    f.addUnit(QStringLiteral("KID"), QStringLiteral("P"), QStringLiteral("0"), 3);
    f.rec.clear();
    EXPECT_FALSE(f.dc->DeleteUnitNode(QStringLiteral("P"), QStringLiteral("0"), QStringLiteral("TOP"), QStringLiteral("P")));
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("该结点下存在子节点,不允许删除!"));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from org_unit where Unit_ID in ('P','KID')")), 2);
}
