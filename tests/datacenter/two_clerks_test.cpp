// Two clerks on one database. Each clerk has a data centre of its own, on a
// thread and connection of its own; both start their step at one barrier,
// and at its write each waits a moment for the other to get there too, so
// that without the locks both would pass their checks every time. Each case
// runs 20 times.

#include "PersonsTestSupport.h"

#include "CommonHelpers.h"
#include "TBaseDataCenter.h"

#include <QMutex>

#include <barrier>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace persontest;

namespace {

constexpr int Rounds = 20;
constexpr auto Meanwhile = std::chrono::milliseconds(150);

// The messages of every thread, apart (the message routine is one for the
// whole program; the clerks call it from their threads).
class ThreadMessages : public TMessageSink
{
public:
    ThreadMessages() : m_previous(SetMessageSink(this)) {}
    ~ThreadMessages() override { SetMessageSink(m_previous); }

    bool ShowMessage(const QString &Text, int, const QString &) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts[std::this_thread::get_id()] << Text;
        return false;
    }
    QStringList take(std::thread::id Thread)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts.take(Thread);
    }

private:
    TMessageSink *m_previous;
    std::mutex m_mutex;
    QHash<std::thread::id, QStringList> m_texts;
};

// Where both clerks' writes meet: the first to arrive waits for the second,
// at most Meanwhile (a lock keeps the second away; the first then goes on).
class Meeting
{
public:
    void arrive()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait_for(lock, Meanwhile, [this] { return m_arrived >= 2; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
};

// One clerk's step: its own data centre on this schema, connected on the
// clerk's thread; Step runs after the barrier; Writes names the statements at
// which the clerk meets the other one.
struct ClerkResult
{
    bool done = false;
    QStringList messages;
};

using Step = std::function<bool(TBaseDataCenter &Dc)>;

ClerkResult runClerk(ThreadMessages &Messages, std::barrier<> &Start, Meeting &Meet, const QString &Writes,
                     const Step &Do)
{
    ClerkResult result;
    {
        TMySQLDataCenter dc;
        QString error;
        dc.Connect(error);
        if (!error.isEmpty()) {
            Start.arrive_and_wait();
            result.messages << error;
            return result;
        }
        dc.Runner().BeforeStatement = [&](const QString &Sql) {
            if (Sql.trimmed().startsWith(Writes, Qt::CaseInsensitive))
                Meet.arrive();
        };
        Start.arrive_and_wait();
        result.done = Do(dc);
    }
    result.messages = Messages.take(std::this_thread::get_id());
    return result;
}

// Both clerks at once; their results in the order given.
std::pair<ClerkResult, ClerkResult> together(const QString &WritesA, const Step &A, const QString &WritesB,
                                             const Step &B)
{
    ThreadMessages messages;
    std::barrier<> start(2);
    Meeting meet;
    ClerkResult a, b;
    std::thread first([&] { a = runClerk(messages, start, meet, WritesA, A); });
    std::thread second([&] { b = runClerk(messages, start, meet, WritesB, B); });
    first.join();
    second.join();
    return {a, b};
}

// The fixture's schema with the top unit, the settings of a run without the
// statement recorder (the clerks' threads would share it).
struct ClerksFixture : PersonFixture
{
    ClerksFixture()
    {
        SysVar.VersionType = QStringLiteral("1");
        addUnit(QStringLiteral("TOP"), QStringLiteral("-1"), QStringLiteral("0"), 1);
    }
    void addUnit(const QString &ID, const QString &Parent, const QString &Kind, int Level) const
    {
        db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, "
                               "Flag_Order, cDate, flag) VALUES ('%1','%2','%3','%1','%1',%4,1,NOW(),0)")
                    .arg(ID, Parent, Kind)
                    .arg(Level));
    }
    int count(const QString &Sql) const { return db.scalar(Sql).toInt(); }
};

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
