// Two clerks on one database (TwoClerksSupport.h). Each case runs 20 times.

#include "TwoClerksSupport.h"

#include "CommonHelpers.h"
#include "TBaseDataCenter.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <future>

using namespace persontest;
using namespace twoclerks;

namespace {

QString unitInsert()
{
    return QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, Flag_Order, "
                          "cDate, flag, flag1, hasChild) VALUES (?, 'TOP', ?, ?, ?, 2, 1, NOW(), 0, 0, 0)");
}

} // namespace

TEST(TwoClerks, AddingOneCodeAtOnceLetsExactlyOneThroughAndTellsTheOther)
{
    ClerksFixture f;
    const QString insert = QStringLiteral("INSERT INTO org_unit");
    for (int round = 0; round < Rounds; ++round) {
        const QString code = QStringLiteral("C%1").arg(round);
        // A unit on one side, an organisation on the other: codes are one set.
        TBaseDataCenter::TCodedWrite writtenA{}, writtenB{};
        const auto add = [&](const char *Kind, TBaseDataCenter::TCodedWrite &Written) {
            return [&, Kind](TBaseDataCenter &Dc) {
                Written = Dc.WriteWithFreeUnitCode(code, QString(), [&] {
                    return Dc.ExecSaveSql(unitInsert(), QVariantList{NewGuidText(), QString::fromLatin1(Kind), code, code});
                });
                return Written == TBaseDataCenter::TCodedWrite::Written;
            };
        };
        const auto [a, b] = together(insert, add("0", writtenA), insert, add("1", writtenB));
        EXPECT_NE(a.done, b.done) << round;
        const auto loser = a.done ? writtenB : writtenA;
        EXPECT_EQ(loser, TBaseDataCenter::TCodedWrite::CodeTaken) << round;
        EXPECT_TRUE(a.messages.isEmpty() && b.messages.isEmpty()) << round << qPrintable(a.messages.join(u'|'))
                                                                   << qPrintable(b.messages.join(u'|'));
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from org_unit where unit_code='%1'").arg(code)), 1) << round;
    }

    // A change of another unit's code to one in use is refused alike, and a
    // unit keeps its own code.
    f.rec.clear();
    f.addUnit(QStringLiteral("OTHER"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    const QString rename = QStringLiteral("UPDATE org_unit SET unit_code=? WHERE Unit_ID='OTHER'");
    EXPECT_EQ(f.dc->WriteWithFreeUnitCode(QStringLiteral("C3"), QStringLiteral("OTHER"),
                                          [&] { return f.dc->ExecSaveSql(rename, {QStringLiteral("C3")}); }),
              TBaseDataCenter::TCodedWrite::CodeTaken);
    EXPECT_EQ(f.dc->WriteWithFreeUnitCode(QStringLiteral("OTHER"), QStringLiteral("OTHER"),
                                          [&] { return f.dc->ExecSaveSql(rename, {QStringLiteral("OTHER")}); }),
              TBaseDataCenter::TCodedWrite::Written);
    // A write that fails keeps nothing of the step.
    EXPECT_EQ(f.dc->WriteWithFreeUnitCode(QStringLiteral("NEW"), QString(),
                                          [&] {
                                              f.dc->ExecSaveSql(unitInsert(), {QStringLiteral("N1"), QStringLiteral("0"),
                                                                               QStringLiteral("NEW"), QStringLiteral("NEW")});
                                              return false;
                                          }),
              TBaseDataCenter::TCodedWrite::Failed);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from org_unit where unit_code='NEW'")), 0);
}

TEST(TwoClerks, APersonSavedIntoAUnitDeletedMeanwhileIsRefusedAndLeavesNoOrphan)
{
    ClerksFixture f;
    TQueryConfig noSearch;
    const auto save = [&](const QString &Unit, const QString &Org = QString()) {
        return [&, Unit, Org](TBaseDataCenter &Dc) {
            const QList<TFieldValue> values{{TFieldEditor::LineEdit, 11, QStringLiteral("王五")}};
            return Dc.SavePersonPage(editors(values), TCurInfo{Org, Unit, QString()}, BasicPage, false, -1, noSearch);
        };
    };

    // The window was opened before the other clerk deleted the unit.
    f.addUnit(QStringLiteral("GONE"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    ASSERT_TRUE(f.dc->DeleteUnitNode(QStringLiteral("GONE"), QStringLiteral("0"), QStringLiteral("TOP"),
                                     QStringLiteral("GONE")));
    f.rec.clear();
    EXPECT_FALSE(save(QStringLiteral("GONE"))(*f.dc));
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("该单位已被其他操作员删除，不能保存!"));
    // An organisation deleted meanwhile, its unit still there.
    f.addUnit(QStringLiteral("KEPT"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    EXPECT_FALSE(save(QStringLiteral("KEPT"), QStringLiteral("NOORG"))(*f.dc));
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("该机构已被其他操作员删除，不能保存!"));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01")), 0);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xspictures")), 0);

    // Both at once: the save either comes first (and the delete takes the new
    // person with the unit) or finds the unit gone; never a person of no unit.
    int refused = 0;
    for (int round = 0; round < Rounds; ++round) {
        const QString unit = QStringLiteral("U%1").arg(round);
        f.addUnit(unit, QStringLiteral("TOP"), QStringLiteral("0"), 2);
        const Step remove = [&](TBaseDataCenter &Dc) {
            return Dc.DeleteUnitNode(unit, QStringLiteral("0"), QStringLiteral("TOP"), unit);
        };
        const auto [a, b] = together(QStringLiteral("insert into `a01`"), save(unit), QStringLiteral("COMMIT"), remove);
        EXPECT_TRUE(b.done) << round << qPrintable(b.messages.join(u'|'));
        if (!a.done) {
            ++refused;
            EXPECT_EQ(a.messages, QStringList{QStringLiteral("该单位已被其他操作员删除，不能保存!")}) << round;
        }
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from org_unit where Unit_ID='%1'").arg(unit)), 0) << round;
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where parentID='%1'").arg(unit)), 0) << round;
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from xspictures where parentID='%1'").arg(unit)), 0) << round;
    }
    RecordProperty("refused", refused);
}

TEST(TwoClerks, TwoSavesOfOnePersonsPageKeepTheFirstAndRefuseTheSecond)
{
    ClerksFixture f;
    f.addUnit(QStringLiteral("U1"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    f.db.exec(QString::fromUtf8("INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101, A0104) VALUES "
                                "('R1','U1','P1',1,1,1,'张三','01')"));
    TQueryConfig noSearch;
    const TCurInfo person{QString(), QStringLiteral("U1"), QStringLiteral("P1")};
    // Each clerk's dialog holds the whole page: his change and the other field as loaded.
    const auto save = [&](const QString &Name, const QString &Nation) {
        return [&, Name, Nation](TBaseDataCenter &Dc) {
            const QList<TFieldValue> values{{TFieldEditor::LineEdit, 11, Name}, {TFieldEditor::DicButton, 14, Nation}};
            return Dc.SavePersonPage(editors(values), person, BasicPage, true, 0, noSearch);
        };
    };
    const QString row = QStringLiteral("select concat(A0101, '|', A0104) from a01 where ID='R1'");
    const QString update = QStringLiteral("update `a01`");
    for (int round = 0; round < Rounds; ++round) {
        f.db.exec(QString::fromUtf8("UPDATE a01 SET A0101='张三', A0104='01' WHERE ID='R1'"));
        // Both clerks read the page before either saves.
        f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1"));
        const QString name = QStringLiteral("李四%1").arg(round);
        const auto [a, b] = together(update, save(name, QStringLiteral("01")), update,
                                     save(QString::fromUtf8("张三"), QStringLiteral("02")));
        ASSERT_NE(a.done, b.done) << round;
        const ClerkResult &refused = a.done ? b : a;
        EXPECT_EQ(refused.messages, QStringList{TBaseDataCenter::RecordChangedText()}) << round;
        EXPECT_TRUE((a.done ? a : b).messages.isEmpty()) << round;
        // The first save is kept whole; the second wrote nothing.
        EXPECT_EQ(f.db.scalar(row).toString(), a.done ? name + QStringLiteral("|01") : QString::fromUtf8("张三|02"))
            << round;
    }

    // One after the other: the second clerk's page, read before the first
    // saved, is refused; read again, it saves.
    f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1"));
    f.db.exec(QString::fromUtf8("UPDATE a01 SET A0101='赵六' WHERE ID='R1'"));
    f.rec.clear();
    EXPECT_FALSE(save(QString::fromUtf8("张三"), QStringLiteral("03"))(*f.dc));
    EXPECT_EQ(f.rec.lastText(), TBaseDataCenter::RecordChangedText());
    EXPECT_EQ(f.db.scalar(row).toString().section(u'|', 0, 0), QString::fromUtf8("赵六"));
    f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("P1"));
    EXPECT_TRUE(save(QString::fromUtf8("赵六"), QStringLiteral("03"))(*f.dc));
    EXPECT_EQ(f.db.scalar(row).toString(), QString::fromUtf8("赵六|03"));
    // A row deleted since it was read is not brought back.
    f.db.exec(QStringLiteral("DELETE FROM a01 WHERE ID='R1'"));
    f.rec.clear();
    EXPECT_FALSE(save(QString::fromUtf8("赵六"), QStringLiteral("04"))(*f.dc));
    EXPECT_EQ(f.rec.lastText(), TBaseDataCenter::PersonGoneText());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01")), 0);
}

namespace {

// A person of unit Unit: the base row and, with Grid, one row of c01.
void addPerson(const ClerksFixture &F, const QString &Unit, const QString &Person, bool Grid)
{
    F.db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101) VALUES "
                             "('%1','%2','%1',1,0,0,'%1')")
                  .arg(Person, Unit));
    if (Grid)
        F.db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, sort, flag, flag1) VALUES "
                                 "('c%1','%2','%1',1,0,0)")
                      .arg(Person, Unit));
}

// Rows of the person tables that belong to no unit or to no person.
int orphans(const ClerksFixture &F)
{
    return F.count(QStringLiteral("select (select count(*) from a01 where parentID not in (select Unit_ID from "
                                  "org_unit)) + (select count(*) from c01 where parentID not in (select Unit_ID from "
                                  "org_unit)) + (select count(*) from c01 c where not exists (select 1 from a01 a "
                                  "where a.parentID = c.parentID and a.personID = c.personID))"));
}

// A page of one form over c01 alone, where a person has at most one row:
// loaded, it follows the fixture's three pages.
constexpr int OneRowPage = 3;
void addOneRowPage(ClerksFixture &F)
{
    F.db.exec(QString::fromUtf8("INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) "
                                "VALUES (7, '0000000007', '单行', '1', '1', 7, '3')"));
    F.db.exec(QString::fromUtf8("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, "
                                "sort) VALUES (301,'0000000007','c01','C0107','学校','2','1',0)"));
    F.manager.ClearPages();
    F.dc->LoadPersonPages(F.manager);
    if (F.manager.Pages.size() != 4 || !F.manager.Pages.at(OneRowPage)->FindTable(QStringLiteral("c01")))
        throw std::runtime_error("the one-row page did not load");
}

} // namespace

// Writes under a unit or for a person that another clerk deletes at the same
// moment: the write either comes first (and the delete takes what it wrote
// with the unit or person) or finds its unit or person gone and writes
// nothing; never a row of no unit or of no person.
TEST(TwoClerks, WritesUnderAUnitOrForAPersonDeletedMeanwhileAreRefused)
{
    ClerksFixture f;
    addOneRowPage(f);
    f.addUnit(QStringLiteral("U1"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    TQueryConfig noSearch;
    const QString moveGone = QStringLiteral("目标单位已被其他操作员删除，不能调动!");
    struct Case
    {
        const char *name;
        // Before the round: the unit and person it works on; after: the
        // write's statement that meets the delete, and the two steps.
        std::function<void(int Round, QString &Unit, QString &Person)> prepare;
        QString writeAt;
        std::function<Step(const QString &Unit, const QString &Person)> write;
        std::function<Step(const QString &Unit, const QString &Person)> remove;
        QString refused;
        bool staysWhenRefused; // the person is still there after a refusal
    };
    const auto deleteUnit = [](const QString &Unit, const QString &) -> Step {
        return [Unit](TBaseDataCenter &Dc) {
            return Dc.DeleteUnitNode(Unit, QStringLiteral("0"), QStringLiteral("TOP"), Unit);
        };
    };
    const auto deletePerson = [](const QString &, const QString &Person) -> Step {
        return [Person](TBaseDataCenter &Dc) {
            return Dc.DeletePersons(QStringLiteral("U1"), {Person}, QStringLiteral("0"), true);
        };
    };
    const QList<Case> cases{
        {"a move into a unit deleted meanwhile",
         [&](int Round, QString &Unit, QString &Person) {
             Unit = QStringLiteral("T%1").arg(Round);
             Person = QStringLiteral("M%1").arg(Round);
             f.addUnit(Unit, QStringLiteral("TOP"), QStringLiteral("0"), 2);
             addPerson(f, QStringLiteral("U1"), Person, true);
         },
         QStringLiteral("update"),
         [](const QString &Unit, const QString &Person) -> Step {
             return [Unit, Person](TBaseDataCenter &Dc) {
                 return Dc.MovePersons({Person}, QStringLiteral("U1"), Unit, QString());
             };
         },
         deleteUnit, moveGone, true},
        {"a new grid row of a person deleted meanwhile",
         [&](int Round, QString &Unit, QString &Person) {
             Unit = QStringLiteral("U1");
             Person = QStringLiteral("G%1").arg(Round);
             addPerson(f, Unit, Person, false);
         },
         QStringLiteral("insert into `c01`"),
         [&](const QString &Unit, const QString &Person) -> Step {
             return [&, Unit, Person](TBaseDataCenter &Dc) {
                 return Dc.SavePersonPage(editors({{TFieldEditor::LineEdit, SchoolTag, QStringLiteral("一中")}}),
                                          TCurInfo{QString(), Unit, Person}, GridPage, false, -1, noSearch);
             };
         },
         deletePerson, TBaseDataCenter::PersonGoneText(), false},
        {"the first row of a one-row table of a person deleted meanwhile",
         [&](int Round, QString &Unit, QString &Person) {
             Unit = QStringLiteral("U1");
             Person = QStringLiteral("O%1").arg(Round);
             addPerson(f, Unit, Person, false);
             f.dc->LoadPersonData(Unit, Person);
         },
         QStringLiteral("insert into `c01`"),
         [&](const QString &Unit, const QString &Person) -> Step {
             return [&, Unit, Person](TBaseDataCenter &Dc) {
                 return Dc.SavePersonPage(editors({{TFieldEditor::LineEdit, 301, QStringLiteral("二中")}}),
                                          TCurInfo{QString(), Unit, Person}, OneRowPage, true, 0, noSearch);
             };
         },
         deletePerson, TBaseDataCenter::PersonGoneText(), false},
    };
    for (const Case &c : cases) {
        int refused = 0;
        for (int round = 0; round < Rounds; ++round) {
            QString unit, person;
            c.prepare(round, unit, person);
            const auto [a, b] = together(c.writeAt, c.write(unit, person), QStringLiteral("COMMIT"),
                                         c.remove(unit, person));
            EXPECT_TRUE(b.done) << c.name << round << qPrintable(b.messages.join(u'|'));
            if (a.done) {
                EXPECT_TRUE(a.messages.isEmpty()) << c.name << round << qPrintable(a.messages.join(u'|'));
            } else {
                ++refused;
                EXPECT_EQ(a.messages, QStringList{c.refused}) << c.name << round;
            }
            EXPECT_EQ(orphans(f), 0) << c.name << round;
            EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where personID='%1'").arg(person)),
                      !a.done && c.staysWhenRefused ? 1 : 0)
                << c.name << round;
        }
        RecordProperty(c.name, refused);
    }

    // One after the other: each write finds what it needs gone and says so.
    f.rec.clear();
    EXPECT_FALSE(f.dc->MovePersons({QStringLiteral("NOBODY")}, QStringLiteral("U1"), QStringLiteral("U1"), QString()));
    EXPECT_EQ(f.rec.lastText(),
              QStringLiteral("所选人员中有 1 人已被其他操作员删除或调到其他单位，没有调动，请重新读取后再试!"));
    addPerson(f, QStringLiteral("U1"), QStringLiteral("LAST"), false);
    EXPECT_FALSE(f.dc->MovePersons({QStringLiteral("LAST")}, QStringLiteral("U1"), QStringLiteral("GONE"), QString()));
    EXPECT_EQ(f.rec.lastText(), moveGone);
    EXPECT_FALSE(f.dc->MovePersons({QStringLiteral("LAST")}, QStringLiteral("U1"), QStringLiteral("U1"),
                                   QStringLiteral("GONEORG")));
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("目标机构已被其他操作员删除，不能调动!"));
    // A delete of persons one of whom is gone already deletes nothing.
    EXPECT_FALSE(f.dc->DeletePersons(QStringLiteral("U1"), {QStringLiteral("LAST"), QStringLiteral("NOBODY")},
                                     QStringLiteral("0"), true));
    EXPECT_EQ(f.rec.lastText(),
              QStringLiteral("所选人员中有 1 人已被其他操作员删除或调到其他单位，没有删除，请重新读取后再试!"));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where personID='LAST'")), 1);
}

// Two clerks making one person's first row of a one-row table at once: one
// row, the other clerk told; and a page save never makes the base row of a
// person it loaded as there (the person was moved out and back meanwhile, so
// the page had no row).
TEST(TwoClerks, OnePersonsOneRowTableGetsOneRowWhateverTwoClerksSave)
{
    ClerksFixture f;
    addOneRowPage(f);
    f.addUnit(QStringLiteral("U1"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    TQueryConfig noSearch;
    const auto save = [&](const QString &Person, const QString &School) -> Step {
        return [&, Person, School](TBaseDataCenter &Dc) {
            return Dc.SavePersonPage(editors({{TFieldEditor::LineEdit, 301, School}}),
                                     TCurInfo{QString(), QStringLiteral("U1"), Person}, OneRowPage, true, 0, noSearch);
        };
    };
    const QString insert = QStringLiteral("insert into `c01`");
    for (int round = 0; round < Rounds; ++round) {
        const QString person = QStringLiteral("P%1").arg(round);
        addPerson(f, QStringLiteral("U1"), person, false);
        // Both clerks read the page (no row yet) before either saves.
        f.dc->LoadPersonData(QStringLiteral("U1"), person);
        const auto [a, b] = together(insert, save(person, QStringLiteral("甲")), insert,
                                     save(person, QStringLiteral("乙")));
        ASSERT_NE(a.done, b.done) << round;
        EXPECT_EQ((a.done ? b : a).messages, QStringList{TBaseDataCenter::RecordChangedText()}) << round;
        EXPECT_EQ(f.column(QStringLiteral("select C0107 from c01 where personID='%1'").arg(person)),
                  QStringList{a.done ? QStringLiteral("甲") : QStringLiteral("乙")})
            << round;
    }

    // The basic page read while the person was elsewhere has no row; saved
    // as an edit after the person came back it makes no second base row.
    addPerson(f, QStringLiteral("U1"), QStringLiteral("BACK"), false);
    f.db.exec(QStringLiteral("UPDATE a01 SET parentID='TOP' WHERE personID='BACK'"));
    f.dc->LoadPersonData(QStringLiteral("U1"), QStringLiteral("BACK"));
    ASSERT_TRUE(f.table(BasicPage, "a01")->Rows.isEmpty());
    f.db.exec(QStringLiteral("UPDATE a01 SET parentID='U1' WHERE personID='BACK'"));
    f.rec.clear();
    const QList<TFieldValue> values{{TFieldEditor::LineEdit, 11, QStringLiteral("回来")}};
    EXPECT_FALSE(f.dc->SavePersonPage(editors(values), TCurInfo{QString(), QStringLiteral("U1"), QStringLiteral("BACK")},
                                      BasicPage, true, 0, noSearch));
    EXPECT_EQ(f.rec.lastText(), TBaseDataCenter::RecordChangedText());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where personID='BACK'")), 1);
    // Gone from the unit (deleted or moved): refused the same way, no row made.
    f.db.exec(QStringLiteral("DELETE FROM a01 WHERE personID='BACK'"));
    EXPECT_FALSE(f.dc->SavePersonPage(editors(values), TCurInfo{QString(), QStringLiteral("U1"), QStringLiteral("BACK")},
                                      BasicPage, true, 0, noSearch));
    EXPECT_EQ(f.rec.lastText(), TBaseDataCenter::PersonGoneText());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where personID='BACK'")), 0);
}

namespace {

// Another session on the fixture's schema, on the thread that makes it: the
// transaction that gets in a clerk's way.
class OtherSession
{
public:
    explicit OtherSession(const QString &Schema) : m_name(QStringLiteral("other%1").arg(quintptr(this)))
    {
        const qvtest::ServerInfo s = qvtest::testServer();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(Schema);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    ~OtherSession() { QSqlDatabase::removeDatabase(m_name); }
    // False with the server's code in Code when the statement failed.
    bool exec(const QString &Sql, QString *Code = nullptr) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        const bool ok = q.exec(Sql);
        if (!ok && Code)
            *Code = q.lastError().nativeErrorCode();
        return ok;
    }

private:
    QString m_name;
};

// An action of the fixture's clerk against a row another session holds
// (SELECT ... FOR UPDATE in an open transaction) until the action ends, its
// session's lock wait one second: whether it was done, how often its
// transaction began, and how long it took.
struct HeldRowRun
{
    bool done = false;
    int begins = 0;
    qint64 ms = 0;
};

HeldRowRun againstHeldRow(ClerksFixture &F, const QString &LockingSelect, const std::function<bool()> &Action)
{
    F.dc->SetLockWait(1);
    std::promise<void> holding, release;
    std::future<void> other = std::async(std::launch::async, [&] {
        OtherSession s(F.db.schema());
        s.exec(QStringLiteral("BEGIN"));
        s.exec(LockingSelect);
        holding.set_value();
        release.get_future().wait_for(std::chrono::seconds(60));
        s.exec(QStringLiteral("ROLLBACK"));
    });
    holding.get_future().wait();
    HeldRowRun run;
    F.dc->Runner().BeforeStatement = [&](const QString &Sql) {
        if (Sql == QLatin1String("begin transaction"))
            ++run.begins;
    };
    F.rec.clear();
    QElapsedTimer waited;
    waited.start();
    run.done = Action();
    run.ms = waited.elapsed();
    F.dc->Runner().BeforeStatement = nullptr;
    release.set_value();
    other.get();
    return run;
}

} // namespace

// A person delete that meets another session's locks. A deadlock (the other
// transaction holds the person's c01 row, has written much more, and then
// asks for the a01 row the delete holds: the server rolls the delete back) is
// run again whole and succeeds once the other is done, with nothing shown. A
// lock that stays longer than the session's lock wait ends the delete at its
// first wait, not tried again, with one Chinese message saying another
// operator's work holds the rows, and nothing deleted; the server's English
// text is never shown.
TEST(TwoClerks, ADeadlockedActionRunsAgainAndAPersistentConflictSaysSoInChinese)
{
    ClerksFixture f;
    f.addUnit(QStringLiteral("U1"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    f.db.exec(QStringLiteral("CREATE TABLE heavy (id int PRIMARY KEY, v int) ENGINE=InnoDB"));
    f.db.exec(QStringLiteral("INSERT INTO heavy SELECT seq, 0 FROM seq_1_to_300"));
    const QString held = QStringLiteral("执行错误：") + TTransactionScope::LockWaitText();
    const auto noLatin = [](const QString &Text) {
        for (QChar c : Text)
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
                return false;
        return true;
    };

    for (int round = 0; round < Rounds; ++round) {
        const QString person = QStringLiteral("D%1").arg(round);
        addPerson(f, QStringLiteral("U1"), person, true);
        std::promise<void> holding, askNow;
        std::future<bool> other = std::async(std::launch::async, [&] {
            OtherSession s(f.db.schema());
            s.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 20"));
            s.exec(QStringLiteral("BEGIN"));
            const bool wrote = s.exec(QStringLiteral("UPDATE heavy SET v = v + 1"))
                               && s.exec(QStringLiteral("UPDATE c01 SET C0107 = 'other' WHERE personID = '%1'").arg(person));
            holding.set_value();
            askNow.get_future().wait_for(std::chrono::seconds(30));
            // Waits for the delete, which waits for this one: a deadlock.
            const bool got = s.exec(QStringLiteral("SELECT ID FROM a01 WHERE personID = '%1' FOR UPDATE").arg(person));
            s.exec(QStringLiteral("ROLLBACK"));
            return wrote && got;
        });
        holding.get_future().wait();
        int begins = 0;
        bool asked = false;
        f.dc->Runner().BeforeStatement = [&](const QString &Sql) {
            if (Sql == QLatin1String("begin transaction"))
                ++begins;
            // The delete's first statement on c01 (its change orders read
            // the rows), the a01 row held already.
            if (!asked && Sql.contains(QLatin1String("`c01`"))) {
                asked = true;
                // Whichever of the two waits first, the other one's wait
                // closes the circle; the server rolls back the lighter.
                askNow.set_value();
            }
        };
        f.rec.clear();
        const bool deleted = f.dc->DeletePersons(QStringLiteral("U1"), {person}, QStringLiteral("0"), true);
        f.dc->Runner().BeforeStatement = nullptr;
        EXPECT_TRUE(other.get()) << round; // the other session was not the one rolled back
        EXPECT_TRUE(deleted) << round << qPrintable(f.rec.lastText());
        EXPECT_TRUE(f.rec.messages.isEmpty()) << round;
        EXPECT_EQ(begins, 2) << round;
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where personID='%1'").arg(person)), 0) << round;
        EXPECT_EQ(f.count(QStringLiteral("select count(*) from c01 where personID='%1'").arg(person)), 0) << round;
    }

    // A lock held past the session's lock wait.
    addPerson(f, QStringLiteral("U1"), QStringLiteral("HELD"), true);
    const HeldRowRun run =
        againstHeldRow(f, QStringLiteral("SELECT ID FROM a01 WHERE personID = 'HELD' FOR UPDATE"), [&] {
            return f.dc->DeletePersons(QStringLiteral("U1"), {QStringLiteral("HELD")}, QStringLiteral("0"), true);
        });
    EXPECT_FALSE(run.done);
    EXPECT_EQ(run.begins, 1);
    EXPECT_LT(run.ms, 1900) << "waited more than one lock wait";
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.lastText(), held);
    EXPECT_TRUE(noLatin(f.rec.lastText())) << qPrintable(f.rec.lastText());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where personID='HELD'")), 1);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from c01 where personID='HELD'")), 1);
    // Free again, the same delete goes through.
    EXPECT_TRUE(f.dc->DeletePersons(QStringLiteral("U1"), {QStringLiteral("HELD")}, QStringLiteral("0"), true));
}

// The program's session waits for other operators' locks only as long as the
// setting says; long work waits longer while it runs and the session waits as
// before again afterwards, also when it nests; the engine changes' own
// connection waits as long work does.
TEST(TwoClerks, TheSessionsLockWaitIsTheSettingAndLongWorkSetsItsOwn)
{
    ClerksFixture f;
    const int savedWait = SysVar.LockWaitSeconds, savedLong = SysVar.LongLockWaitSeconds;
    SysVar.LockWaitSeconds = 3;
    SysVar.LongLockWaitSeconds = 77;
    const auto sessionWait = [](TBaseDataCenter &Dc) {
        QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select @@session.innodb_lock_wait_timeout"));
        return q.next() ? q.value(0).toInt() : -1;
    };
    {
        TMySQLDataCenter dc;
        QString error;
        dc.Connect(error);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        EXPECT_EQ(sessionWait(dc), 3);
        {
            TLongLockWait longWork(dc);
            EXPECT_EQ(sessionWait(dc), 77);
            {
                TLongLockWait nested(dc);
                EXPECT_EQ(sessionWait(dc), 77);
            }
            EXPECT_EQ(sessionWait(dc), 77) << "a nested one leaves it to the outermost";
        }
        EXPECT_EQ(sessionWait(dc), 3);
        QString why;
        auto own = TMySQLDataCenter::OpenForLongStatements(dc.FConnectionString, 600, &why);
        ASSERT_TRUE(own) << qPrintable(why);
        EXPECT_EQ(sessionWait(*own), 77);
    }
    SysVar.LockWaitSeconds = savedWait;
    SysVar.LongLockWaitSeconds = savedLong;
}

// A unit delete whose row another session's long transaction holds (a large
// receive or import) gives up after one lock wait, never tried again, and
// says in Chinese what was not done and that another operator's work holds
// the rows; once the rows are free the same delete goes through.
TEST(TwoClerks, AUnitDeleteThatMeetsHeldRowsWaitsOneLockWaitAndSaysSo)
{
    ClerksFixture f;
    f.addUnit(QStringLiteral("U1"), QStringLiteral("TOP"), QStringLiteral("0"), 2);
    const HeldRowRun run =
        againstHeldRow(f, QStringLiteral("SELECT Unit_ID FROM org_unit WHERE Unit_ID = 'U1' FOR UPDATE"), [&] {
            return f.dc->DeleteUnitNode(QStringLiteral("U1"), QStringLiteral("0"), QStringLiteral("TOP"),
                                        QStringLiteral("U1"));
        });
    EXPECT_FALSE(run.done);
    EXPECT_EQ(run.begins, 1);
    EXPECT_LT(run.ms, 1900) << "waited more than one lock wait";
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("删除数据出现错误! 详细:\r\n") + TTransactionScope::LockWaitText());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from org_unit where Unit_ID='U1'")), 1);
    EXPECT_TRUE(f.dc->DeleteUnitNode(QStringLiteral("U1"), QStringLiteral("0"), QStringLiteral("TOP"),
                                     QStringLiteral("U1")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from org_unit where Unit_ID='U1'")), 0);
}
