#pragma once

// What the package tests (person files, unit person packages, unit data
// packages) share: a log that records its lines, a data centre connected to a
// test schema, and a statement with bound values run on a test schema.

#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TPackageLog.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace packagekit {

class RecordedLog : public TPackageLog
{
public:
    void AppendLine(const QString &Line) override { lines << Line; }
    QString text() const { return lines.join(u'\n'); }
    QStringList lines;
};

inline std::unique_ptr<TMySQLDataCenter> connectTo(const qvtest::TestDb &Db)
{
    const qvtest::ServerInfo s = qvtest::testServer();
    TConnectionText t;
    t.Driver = QStringLiteral("QMYSQL");
    t.Host = s.host;
    t.Port = s.port;
    t.Database = Db.schema();
    t.User = s.user;
    t.Password = s.password;
    SysVar.ConnectionString = t.ToText();
    auto dc = std::make_unique<TMySQLDataCenter>();
    QString error;
    dc->Connect(error);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return dc;
}

inline void execBound(const qvtest::TestDb &Db, const QString &Sql, const QVariantList &Values)
{
    QSqlQuery q(Db.db());
    q.prepare(Sql);
    for (const QVariant &v : Values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error((q.lastError().text() + u' ' + Sql).toStdString());
}

// The first statement of a receive that writes, or locks a row to write:
// where a race with another clerk is forced.
inline bool firstWrite(const QString &Sql)
{
    const QString s = Sql.trimmed();
    for (const char *w : {"update", "delete", "insert"})
        if (s.startsWith(QString::fromLatin1(w), Qt::CaseInsensitive))
            return true;
    return s.contains(QStringLiteral("FOR UPDATE"), Qt::CaseInsensitive)
           || s.contains(QStringLiteral("LOCK IN SHARE MODE"), Qt::CaseInsensitive);
}

// Another clerk: Step runs on a thread and a data centre of its own. Start
// returns once the step has ended or waits for a row lock another session
// holds (the sign is the server's own: its locking read held in the process
// list), so that the test goes on with the clerk either done or held at the
// lock.
class OtherClerk
{
public:
    using Step = std::function<bool(TMySQLDataCenter &Dc)>;
    explicit OtherClerk(const qvtest::TestDb &Db) : m_db(Db) {}
    ~OtherClerk() { Join(); }
    void Start(const Step &Do)
    {
        m_thread = std::thread([this, Do] {
            auto own = connectTo(m_db);
            m_result = Do(*own);
            own.reset();
            m_done = true;
        });
        while (!m_done && !waitsForALock())
            QThread::msleep(2);
    }
    // The step's result once it has ended.
    bool Join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_result;
    }
    bool Done() const { return m_done; }

private:
    // A locking read of another session of this schema that has run for a
    // while: on rows this small only a lock holds it (the sessions of the
    // test's own user are seen without further rights).
    bool waitsForALock() const
    {
        return m_db
                   .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                                          "AND ID <> CONNECTION_ID() AND COMMAND IN ('Query', 'Execute') "
                                          "AND (INFO LIKE '%FOR UPDATE%' OR INFO LIKE '%LOCK IN SHARE MODE%') "
                                          "AND TIME_MS > 200"))
                   .toInt()
               > 0;
    }
    const qvtest::TestDb &m_db;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    bool m_result = false;
};

} // namespace packagekit
