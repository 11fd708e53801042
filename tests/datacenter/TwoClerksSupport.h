#pragma once

// Two clerks on one database. Each clerk has a data centre of its own, on a
// thread and connection of its own; both start their step at one barrier,
// and at its write each waits a moment for the other to get there too, so
// that without the locks both would pass their checks every time.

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

namespace twoclerks {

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

inline ClerkResult runClerk(ThreadMessages &Messages, std::barrier<> &Start, Meeting &Meet, const QString &Writes,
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
inline std::pair<ClerkResult, ClerkResult> together(const QString &WritesA, const Step &A, const QString &WritesB,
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
struct ClerksFixture : persontest::PersonFixture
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

} // namespace twoclerks
