// Two clerks, one row (TwoClerksSupport.h): an edit of a row another clerk
// is deleting, or an insert under a parent another clerk is deleting. In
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

QString pageCode(int Round)
{
    return QStringLiteral("%1").arg(900 + Round, 10, 10, QLatin1Char('0'));
}

QString moduleID(int Round)
{
    return QStringLiteral("%1").arg(900 + Round, 8, 10, QLatin1Char('0'));
}

struct RowCase
{
    const char *name;
    // The rows of the round.
    std::function<void(ClerksFixture &F, int Round)> setUp;
    std::function<Step(int Round)> write;
    std::function<Step(int Round)> remove;
    // What the refused clerk is shown.
    QString refusal;
    // Rows that must not exist after the round (nothing written).
    std::function<QString(int Round)> leftOver;
};

QString unitRow(int Round)
{
    return QStringLiteral("U%1").arg(Round);
}

const QList<RowCase> &rowCases()
{
    static const QList<RowCase> cases{
        {"unit edit",
         [](ClerksFixture &F, int R) { F.addUnit(unitRow(R), QStringLiteral("TOP"), QStringLiteral("0"), 2); },
         [](int R) {
             return unitWrite(unitRow(R), unitRow(R), unitRow(R), [=](TBaseDataCenter &Dc) {
                 return Dc.ExecSqlList(QList<TSqlStatement>{
                     {QStringLiteral("Update `org_unit` Set `unit_name` = ?, flag=0, flag1=0 where Unit_ID = ?"),
                      {QStringLiteral("renamed"), unitRow(R)},
                      false}});
             });
         },
         [](int R) { return deleteUnit(unitRow(R), QStringLiteral("0")); }, QStringLiteral("gone"),
         [](int R) { return QStringLiteral("select count(*) from org_unit where Unit_ID='%1'").arg(unitRow(R)); }},
        {"organisation edit",
         [](ClerksFixture &F, int R) { F.addUnit(unitRow(R), QStringLiteral("TOP"), QStringLiteral("1"), 2); },
         [](int R) {
             return unitWrite(unitRow(R), unitRow(R), unitRow(R), [=](TBaseDataCenter &Dc) {
                 return Dc.ExecSaveSqlInTrans(
                     QStringLiteral("UPDATE org_unit SET unit_name=?, unit_code=?, flag = 0 where UNIT_ID = ?"),
                     {QStringLiteral("renamed"), unitRow(R), unitRow(R)});
             });
         },
         [](int R) { return deleteUnit(unitRow(R), QStringLiteral("1")); }, QStringLiteral("gone"),
         [](int R) { return QStringLiteral("select count(*) from org_unit where Unit_ID='%1'").arg(unitRow(R)); }},
        {"unit delete",
         [](ClerksFixture &F, int R) { F.addUnit(unitRow(R), QStringLiteral("TOP"), QStringLiteral("0"), 2); },
         [](int R) { return deleteUnit(unitRow(R), QStringLiteral("0")); },
         [](int R) { return deleteUnit(unitRow(R), QStringLiteral("0")); }, TBaseDataCenter::UnitGoneText(),
         [](int R) { return QStringLiteral("select count(*) from org_unit where Unit_ID='%1'").arg(unitRow(R)); }},
        {"unit under a deleted unit",
         [](ClerksFixture &F, int R) { F.addUnit(unitRow(R), QStringLiteral("TOP"), QStringLiteral("0"), 2); },
         [](int R) { return addUnder(unitRow(R), QStringLiteral("0"), QStringLiteral("N%1").arg(R)); },
         [](int R) { return deleteUnit(unitRow(R), QStringLiteral("0")); }, QStringLiteral("gone"),
         [](int R) { return QStringLiteral("select count(*) from org_unit where Parent_ID='%1'").arg(unitRow(R)); }},
        {"organisation under a deleted unit",
         [](ClerksFixture &F, int R) { F.addUnit(unitRow(R), QStringLiteral("TOP"), QStringLiteral("0"), 2); },
         [](int R) { return addUnder(unitRow(R), QStringLiteral("1"), QStringLiteral("N%1").arg(R)); },
         [](int R) { return deleteUnit(unitRow(R), QStringLiteral("0")); }, QStringLiteral("gone"),
         [](int R) { return QStringLiteral("select count(*) from org_unit where Parent_ID='%1'").arg(unitRow(R)); }},
        {"role edit",
         [](ClerksFixture &F, int R) {
             F.db.exec(QStringLiteral("INSERT INTO operator_role (Role_ID, Role_Name) VALUES ('R%1','role%1')").arg(R));
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 return Dc.UpdateRole(QStringLiteral("R%1").arg(R), QStringLiteral("renamed"), QString(), QString());
             };
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 QString error;
                 return Dc.DeleteRole(QStringLiteral("R%1").arg(R), error);
             };
         },
         TBaseDataCenter::RecordDeletedText(),
         [](int R) { return QStringLiteral("select count(*) from operator_role where Role_ID='R%1'").arg(R); }},
        {"operator edit",
         [](ClerksFixture &F, int R) {
             F.db.exec(QStringLiteral("INSERT INTO managers (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, "
                                      "Managers_Pwd) VALUES ('M%1','TOP','clerk%1','clerk%1','x')")
                           .arg(R));
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 TOperatorClass op;
                 op.ManagersID = QStringLiteral("NEW%1").arg(R);
                 op.UnitID = QStringLiteral("TOP");
                 op.UserName = QStringLiteral("clerk%1").arg(R);
                 op.PassWord = QStringLiteral("secret");
                 QString error;
                 const bool saved = Dc.ReplaceOperator(QStringLiteral("M%1").arg(R), op, error);
                 if (!saved)
                     ShowMsg(error, 1);
                 return saved;
             };
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 QString error;
                 return Dc.DeleteOperator(QStringLiteral("M%1").arg(R), error);
             };
         },
         TBaseDataCenter::RecordDeletedText(),
         [](int R) { return QStringLiteral("select count(*) from managers where Managers_LoginName='clerk%1'").arg(R); }},
        {"table edit",
         [](ClerksFixture &F, int R) {
             F.db.exec(QStringLiteral("INSERT INTO xstable (tableID, tableName, tableType, useable) "
                                      "VALUES ('t%1','t','2','1')")
                           .arg(R));
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 QString error;
                 return designerSave([&] {
                     Dc.SaveTable(QStringLiteral("t%1").arg(R), QStringLiteral("renamed"), QStringLiteral("2"),
                                  QStringLiteral("1"), true, error);
                 });
             };
         },
         [](int R) { return [=](TBaseDataCenter &Dc) { return Dc.DeleteTable(QStringLiteral("t%1").arg(R)); }; },
         TBaseDataCenter::RecordDeletedText(),
         [](int R) { return QStringLiteral("select count(*) from xstable where tableID='t%1'").arg(R); }},
        {"page edit",
         [](ClerksFixture &F, int R) {
             F.db.exec(QStringLiteral("INSERT INTO xspagenation (pageCode, pageName, type, pageLevel, sort, flag1) "
                                      "VALUES ('%1','p','1','1',9,'3')")
                           .arg(pageCode(R)));
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 QString error;
                 return designerSave([&] {
                     Dc.SavePage(pageCode(R), QStringLiteral("renamed"), QStringLiteral("1"), QStringLiteral("1"),
                                 QStringLiteral("9"), QStringLiteral("3"), true, error);
                 });
             };
         },
         [](int R) { return [=](TBaseDataCenter &Dc) { return Dc.DeletePage(pageCode(R)); }; },
         TBaseDataCenter::RecordDeletedText(),
         [](int R) { return QStringLiteral("select count(*) from xspagenation where pageCode='%1'").arg(pageCode(R)); }},
        {"page items under a deleted page",
         [](ClerksFixture &F, int R) {
             F.db.exec(QStringLiteral("INSERT INTO xspagenation (pageCode, pageName, type, pageLevel, sort, flag1) "
                                      "VALUES ('%1','p','1','1',9,'3')")
                           .arg(pageCode(R)));
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 TreeListModel items;
                 items.addNode(nullptr, {QStringLiteral("姓名"), pageCode(R), QStringLiteral("a01"),
                                         QStringLiteral("A0101"), QStringLiteral("2"), QStringLiteral("1")});
                 return Dc.SavePageFields(&items);
             };
         },
         [](int R) { return [=](TBaseDataCenter &Dc) { return Dc.DeletePage(pageCode(R)); }; },
         TBaseDataCenter::PageGoneText(),
         [](int R) { return QStringLiteral("select count(*) from xslistnation where pagecode='%1'").arg(pageCode(R)); }},
        {"report module edit",
         [](ClerksFixture &F, int R) {
             F.db.exec(QStringLiteral("INSERT INTO xsmodulerpt (moduleID, moduleName, type, flag, useable, sort) "
                                      "VALUES ('%1','m','0','0','1',1)")
                           .arg(moduleID(R)));
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 QString error;
                 return designerSave([&] {
                     Dc.SaveModule(moduleID(R), QStringLiteral("renamed"), QString(), QStringLiteral("0"),
                                   QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"), QString(), true, error);
                 });
             };
         },
         [](int R) { return [=](TBaseDataCenter &Dc) { return Dc.DeleteModule(moduleID(R)); }; },
         TBaseDataCenter::RecordDeletedText(),
         [](int R) { return QStringLiteral("select count(*) from xsmodulerpt where moduleID='%1'").arg(moduleID(R)); }},
        {"display item under a deleted module",
         [](ClerksFixture &F, int R) {
             F.db.exec(QStringLiteral("INSERT INTO xsmodulerpt (moduleID, moduleName, type, flag, useable, sort) "
                                      "VALUES ('%1','m','0','0','1',1)")
                           .arg(moduleID(R)));
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 QString error;
                 return designerSave([&] {
                     Dc.SaveMapping(QString(), QString(), moduleID(R), QStringLiteral("Sheet1"), QStringLiteral("a01"),
                                    QStringLiteral("A0101"), QStringLiteral("姓名"), QString(), QStringLiteral("2"),
                                    QStringLiteral("3"), QStringLiteral("varchar"), QStringLiteral("1"),
                                    QStringLiteral("0"), false, error);
                 });
             };
         },
         [](int R) { return [=](TBaseDataCenter &Dc) { return Dc.DeleteModule(moduleID(R)); }; },
         TBaseDataCenter::ModuleGoneText(),
         [](int R) {
             return QStringLiteral("select count(*) from xsmodulemapping where moduleID='%1'").arg(moduleID(R));
         }},
        {"display item edit",
         [](ClerksFixture &F, int R) {
             F.db.exec(QStringLiteral("INSERT INTO xsmodulerpt (moduleID, moduleName, type, flag, useable, sort) "
                                      "VALUES ('%1','m','0','0','1',1)")
                           .arg(moduleID(R)));
             F.db.exec(QStringLiteral("INSERT INTO xsmodulemapping (ID, moduleID, pageName, tableID, fieldID) "
                                      "VALUES (%1,'%2','Sheet1','a01','A0101')")
                           .arg(900 + R)
                           .arg(moduleID(R)));
         },
         [](int R) {
             return [=](TBaseDataCenter &Dc) {
                 QString error;
                 return designerSave([&] {
                     Dc.SaveMapping(QString::number(900 + R), QString(), moduleID(R), QStringLiteral("Sheet1"),
                                    QStringLiteral("a01"), QStringLiteral("A0102"), QStringLiteral("性别"), QString(),
                                    QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("varchar"),
                                    QStringLiteral("1"), QStringLiteral("0"), true, error);
                 });
             };
         },
         [](int R) { return [=](TBaseDataCenter &Dc) { return Dc.DeleteMapping(QString::number(900 + R)); }; },
         TBaseDataCenter::RecordDeletedText(),
         [](int R) { return QStringLiteral("select count(*) from xsmodulemapping where ID=%1").arg(900 + R); }},
    };
    return cases;
}

// The delete as one transaction, at its commit when the other clerk begins.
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

} // namespace

TEST(TwoClerksRows, AWriteWhoseRowOrParentIsDeletedMeanwhileIsRefusedAndWritesNothing)
{
    for (const RowCase &c : rowCases()) {
        SCOPED_TRACE(c.name);
        ClerksFixture f;
        for (int round = 0; round < Rounds; ++round) {
            c.setUp(f, round);
            // The writer meets at its first statement, the delete at its commit.
            const auto [writer, remover] =
                together(QString(), c.write(round), QStringLiteral("COMMIT"), committing(c.remove(round)));
            EXPECT_TRUE(remover.done) << round << qPrintable(remover.messages.join(u'|'));
            EXPECT_FALSE(writer.done) << round;
            EXPECT_EQ(writer.messages, QStringList{c.refusal}) << round;
            EXPECT_EQ(f.count(c.leftOver(round)), 0) << round;
        }
    }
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
