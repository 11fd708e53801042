/*
 * Moves a MySQL-family database's tables between storage engines. Before a backup or restore it
 * checks disk room, converts every table that is not MyISAM to MyISAM and stops the database
 * service; ChangeBackToInnoDb converts them back. Change runs one ALTER per table on the caller's
 * connection. Meanwhile a DiskWaitWatch thread polls that connection's state from a second
 * connection and kills a statement that waits too long for disk space, so the error can name the
 * wait. Further helpers list the program's tables, name and drop archive-registration tables, drop
 * views, triggers, events and routines, and refuse an operation while any table is not InnoDB.
 */
#include "TTableEngines.h"

#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TMetadataNumbering.h"
#include "TMySQLDataCenter.h"

#include "ServiceController.h"

#include <QRandomGenerator>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/statvfs.h>

// Seconds a disk-space wait may last before its statement is killed; read when each Change starts.
int TTableEngines::DiskWaitLimitSeconds = 20;

namespace {

// Watches, from a connection of its own, the server's state of one
// connection while it runs an engine change. A MyISAM write that finds the
// disk full makes the server wait for someone to free space, for as long as
// that takes: the wait is logged, and after the limit the statement is
// stopped (the server ends its wait within a minute then), so that the run
// fails and puts everything back instead of hanging without a word.
class DiskWaitWatch
{
public:
    // m_thread is the last member, so the mutex, the flag and the text exist before the thread can
    // touch them; the thread starts at once.
    DiskWaitWatch(const QString &ConnectionText, qint64 ConnectionId, int LimitSeconds)
        : m_thread([this, ConnectionText, ConnectionId, LimitSeconds] { watch(ConnectionText, ConnectionId, LimitSeconds); })
    {
    }
    // Sets the flag under the mutex, wakes the thread and joins it, so a poll under way finishes
    // before the object goes.
    ~DiskWaitWatch()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // The server's words for the wait, when the statement was stopped for it.
    QString stoppedFor()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stoppedFor;
    }

private:
    void watch(const QString &ConnectionText, qint64 Id, int LimitSeconds)
    {
        QString error;
        // A connection of its own, since the watched one is busy in its statement; when it cannot
        // be opened the thread ends and nothing is watched.
        std::unique_ptr<TMySQLDataCenter> dc = TMySQLDataCenter::OpenForLongStatements(ConnectionText, 30, &error);
        if (!dc)
            return;
        std::chrono::steady_clock::time_point since{};
        bool waiting = false, stopped = false;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Polls once a second until the destructor sets m_stop. The mutex is held for the wait and
        // for m_stoppedFor, never during a query.
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
            lock.unlock();
            QString state;
            // A failed poll leaves state empty, which counts as not waiting.
            try {
                QSqlQuery q = dc->OpenForwardOnly(
                    QStringLiteral("select state from information_schema.PROCESSLIST where id = ?"), {Id});
                if (q.next())
                    state = q.value(0).toString();
            } catch (const std::exception &) {
            }
            // The first poll that shows the wait starts the clock and logs once; e.g. with a limit
            // of 20, the kill goes out at the first poll at least 20 s later.
            if (state.contains(QLatin1String("free space"), Qt::CaseInsensitive)) {
                if (!waiting) {
                    waiting = true;
                    since = std::chrono::steady_clock::now();
                    qWarning("an engine change waits: the database server says \"%s\"", qUtf8Printable(state));
                }
                // The kill is sent at most once; if it fails, stopped stays false and the next
                // poll tries again.
                if (!stopped && std::chrono::steady_clock::now() - since >= std::chrono::seconds(LimitSeconds)) {
                    try {
                        dc->ExecSql(QStringLiteral("kill query %1").arg(Id));
                        stopped = true;
                        qWarning("an engine change was stopped after %d s of \"%s\"", LimitSeconds,
                                 qUtf8Printable(state));
                    } catch (const std::exception &) {
                    }
                    // Written under the mutex, since stoppedFor reads it from the calling thread.
                    lock.lock();
                    if (stopped)
                        m_stoppedFor = state;
                    // The lock is already held again here, as the loop condition needs.
                    continue;
                }
            } else {
                // The wait has ended, so a later wait starts its clock afresh.
                waiting = false;
            }
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    QString m_stoppedFor;
    std::thread m_thread;
};

constexpr qint64 MiB = 1024 * 1024;

} // namespace

// The fixed lower-case names of the program's own tables, built once.
const QStringList &TTableEngines::ProgramTables()
{
    static const QStringList tables = {
        QStringLiteral("xstable"),         QStringLiteral("xstableitem"),     QStringLiteral("xspagenation"),
        QStringLiteral("xspageperiod"),    QStringLiteral("xslistnation"),    QStringLiteral("org_unit"),
        QStringLiteral("a01"),             QStringLiteral("xspictures"),      QStringLiteral("managers"),
        QStringLiteral("operator_role"),   QStringLiteral("operators"),       QStringLiteral("dic_area"),
        QStringLiteral("unit_type"),       QStringLiteral("unit_dep"),        QStringLiteral("sysfunction"),
        QStringLiteral("xsdic"),           QStringLiteral("xsdicitem"),       QStringLiteral("xscomplex"),
        QStringLiteral("xscomplexquery"),  QStringLiteral("xscomplexresult"), QStringLiteral("xsquery"),
        QStringLiteral("xsquerywhere"),    QStringLiteral("xsqueryfields"),   QStringLiteral("xspagesheetconfig"),
        QStringLiteral("xsmodulerpt"),     QStringLiteral("xsmodulemapping"), QStringLiteral("xsmodulegroup"),
        QStringLiteral("t_sysorder"),
    };
    return tables;
}

QStringList TTableEngines::RegisteredTables(TBaseDataCenter &Dc)
{
    // A set, so a registered table that is also a program table appears once.
    QSet<QString> names(ProgramTables().cbegin(), ProgramTables().cend());
    // A database without xstable yields the program tables alone, sorted.
    if (Dc.TableExists(QStringLiteral("xstable"))) {
        QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select tableID from xstable"));
        while (q.next()) {
            // Registered IDs are trimmed and lowered, and empty ones are skipped.
            const QString id = q.value(0).toString().trimmed().toLower();
            if (!id.isEmpty())
                names.insert(id);
        }
    }
    QStringList result(names.cbegin(), names.cend());
    result.sort();
    return result;
}

bool TTableEngines::IsProgramTableName(const QString &Name)
{
    // Only lower-case names match, e.g. A01 does not, though a01 may.
    return Name == Name.toLower() && (ProgramTables().contains(Name) || TMetadataNumbering::IsDesignerTableID(Name));
}

QStringList TTableEngines::TablesNotIn(TBaseDataCenter &Dc, const QString &Engine)
{
    QStringList tables;
    // Base tables of the current schema only; the engine comparison ignores case, and a NULL
    // engine counts as different.
    QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select table_name, engine from information_schema.TABLES"
                                                    " where table_schema = database() and table_type = 'BASE TABLE'"
                                                    " order by table_name"));
    while (q.next())
        if (q.value(1).toString().compare(Engine, Qt::CaseInsensitive) != 0)
            tables << q.value(0).toString();
    return tables;
}

void TTableEngines::Change(TBaseDataCenter &Dc, const QStringList &Tables, const QString &Engine,
                           const std::function<void(int Done)> &AfterEach)
{
    // An empty list changes nothing, not even the session settings, and AfterEach is not called.
    if (Tables.isEmpty())
        return;
    // The engine is spliced into each ALTER, so it is checked first.
    TBaseDataCenter::CheckName(Engine);
    // Wide person tables are only accepted by InnoDB with its strict checks off.
    Dc.ExecSql(QStringLiteral("set session innodb_strict_mode=0"));
    // The server ends a statement the client no longer waits for.
    if (Dc.FReadTimeoutSeconds > 0)
        Dc.ExecSql(QStringLiteral("set session max_statement_time=%1").arg(Dc.FReadTimeoutSeconds));
    // The server's ID for this connection, which the watch looks up in the process list.
    qint64 id = 0;
    {
        QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select connection_id()"));
        if (q.next())
            id = q.value(0).toLongLong();
    }
    // The watch lives for the whole loop; its destructor stops the thread on every exit, normal or
    // thrown.
    DiskWaitWatch watch(Dc.FConnectionString, id, DiskWaitLimitSeconds);
    int done = 0;
    // Tables change one by one; a failure ends the run with the earlier tables already changed.
    for (const QString &table : Tables) {
        TBaseDataCenter::CheckName(table);
        const QString sql = QStringLiteral("alter table %1 engine=%2").arg(Dc.QuoteName(table), Engine);
        try {
            Dc.ExecSql(sql);
        } catch (const EDatabaseError &e) {
            // Empty means the watch killed nothing, so the error passes on unchanged; otherwise it
            // is rethrown with the wait, the limit, the table and the engine before the server's
            // message.
            const QString waited = watch.stoppedFor();
            if (waited.isEmpty())
                throw;
            throw EDatabaseError(QString::fromUtf8("数据库服务器等待磁盘空间（%1）超过 %2 秒，数据表 %3 没有改为 %4 表: ")
                                         .arg(waited)
                                         .arg(DiskWaitLimitSeconds)
                                         .arg(table, Engine)
                                     + e.Message,
                                 e.Statement, e.NativeCode);
        }
        // AfterEach gets the count done so far, e.g. 1, 2, 3 for three tables.
        if (AfterEach)
            AfterEach(++done);
    }
}

bool TTableEngines::RoomForMyIsam(TBaseDataCenter &Dc, const QString &DatabaseFolder, QString *Error)
{
    // Only the largest table still to change matters, since the tables change one at a time.
    QSqlQuery q = Dc.OpenForwardOnly(
        QStringLiteral("select table_name, coalesce(data_length, 0) + coalesce(index_length, 0) from information_schema.TABLES"
                       " where table_schema = database() and table_type = 'BASE TABLE' and engine <> 'MyISAM'"
                       " order by 2 desc limit 1"));
    // No row means every table is MyISAM already.
    if (!q.next())
        return true; // nothing to change
    const QString table = q.value(0).toString();
    // Data plus index bytes; e.g. 400 MiB needs 400 + 100 + 64 = 564 MiB free.
    const qint64 size = q.value(1).toLongLong();
    // The copy of one table at a time, a quarter more for the engines'
    // differences, and room for everything else the server and the run
    // write meanwhile (an unpack keeps 16 MB free of its own).
    const qint64 needed = size + size / 4 + 64 * MiB;
    struct statvfs disk {};
    // The file system holding the database folder; if it cannot be read, the run is refused with
    // the system's error text.
    if (::statvfs(QFile::encodeName(DatabaseFolder).constData(), &disk) != 0) {
        *Error = DatabaseFolder + QStringLiteral(": ") + qt_error_string(errno);
        return false;
    }
    // Blocks free to an unprivileged user times the fragment size.
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    if (free >= needed)
        return true;
    *Error = QString::fromUtf8("数据库所在的磁盘空间不足，备份或恢复没有开始：磁盘上（%1）只有 %2 MB 可用，"
                               "把最大的数据表 %3 改为 MyISAM 表需要 %4 MB。请先腾出磁盘空间。")
                 .arg(QDir::toNativeSeparators(DatabaseFolder))
                 .arg(double(free) / MiB, 0, 'f', 1)
                 .arg(table)
                 .arg(double(needed) / MiB, 0, 'f', 1);
    return false;
}

bool TTableEngines::ToMyIsamAndStop(TBaseDataCenter &Dc, const QString &DatabaseFolder, const QString &ServiceName,
                                    int StopTimeoutMs, const std::function<void(int Done)> &AfterEach, QString *Error)
{
    // Any exception from the room check or the changes becomes Error and false; the service stop
    // is tried only after every table is MyISAM.
    try {
        if (!RoomForMyIsam(Dc, DatabaseFolder, Error))
            return false;
        Change(Dc, TablesNotIn(Dc, QStringLiteral("MyISAM")), QStringLiteral("MyISAM"), AfterEach);
    } catch (const std::exception &e) {
        *Error = QString::fromUtf8("修改数据表的存储引擎出错: ") + DataCenterSql::ErrorText(e);
        return false;
    }
    QString error;
    // A failed stop returns false with the tables left as MyISAM.
    if (!ServiceController::Stop(ServiceName, StopTimeoutMs, &error)) {
        *Error = QString::fromUtf8("数据库服务没有停止: ") + error;
        return false;
    }
    return true;
}

QString TTableEngines::NewArchiveRegistrationTable()
{
    // The low 48 bits of a random number in hexadecimal, without leading zeros.
    return ArchiveRegistrationPrefix() + u'_'
           + QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 16);
}

void TTableEngines::DropArchiveRegistrationTables(TBaseDataCenter &Dc)
{
    QStringList names;
    {
        // The names are collected first, so that no drop runs while this query is open.
        QSqlQuery q = Dc.OpenForwardOnly(QStringLiteral("select table_name from information_schema.TABLES"
                                                        " where table_schema = database() and table_name like ?"),
                                         {ArchiveRegistrationPrefix() + QStringLiteral("%")});
        while (q.next())
            names << q.value(0).toString();
    }
    // A name that fails the check is left in place.
    for (const QString &name : std::as_const(names))
        if (TBaseDataCenter::IsValidName(name))
            Dc.ExecSql(QStringLiteral("drop table if exists ") + Dc.QuoteName(name));
}

QStringList TTableEngines::ChangeBackToInnoDb(TBaseDataCenter &Dc)
{
    // Returns the tables it changed, for LogChangedBack to report.
    const QStringList tables = TablesNotIn(Dc, QStringLiteral("InnoDB"));
    Change(Dc, tables, QStringLiteral("InnoDB"));
    return tables;
}

int TTableEngines::DropStoredCode(TBaseDataCenter &Dc)
{
    // The names come from the server's own catalogue; any name is quoted
    // (backticks doubled), so that also a strange one is dropped.
    const auto quoted = [](const QString &Name) { return u'`' + QString(Name).replace(u'`', QStringLiteral("``")) + u'`'; };
    QStringList drops;
    const struct
    {
        const char *select;
        const char *drop;
    } kinds[] = {
        {"select table_name, '' from information_schema.VIEWS where table_schema = database()", "drop view if exists %1"},
        {"select trigger_name, '' from information_schema.TRIGGERS where trigger_schema = database()",
         "drop trigger if exists %1"},
        {"select event_name, '' from information_schema.EVENTS where event_schema = database()",
         "drop event if exists %1"},
        {"select routine_name, routine_type from information_schema.ROUTINES where routine_schema = database()",
         "drop %2 if exists %1"},
    };
    // The names of all four kinds are gathered before any drop runs; only routines carry a type,
    // which fills %2 of their drop.
    for (const auto &k : kinds) {
        QSqlQuery q = Dc.OpenForwardOnly(QString::fromLatin1(k.select));
        while (q.next()) {
            const QString type = q.value(1).toString().toLower();
            // Routines whose type is neither procedure nor function are skipped.
            if (!type.isEmpty() && type != QLatin1String("procedure") && type != QLatin1String("function"))
                continue; // packages only exist in the other SQL mode; their routines are listed too
            drops << QString::fromLatin1(k.drop).arg(quoted(q.value(0).toString()), type);
        }
    }
    for (const QString &sql : std::as_const(drops))
        Dc.ExecSql(sql);
    // The number of drops run; a failing drop throws and leaves the rest in place.
    return int(drops.size());
}

QString TTableEngines::InnoDbRefusal(TBaseDataCenter &Dc)
{
    // Other dialects are never refused.
    if (!dynamic_cast<TMySQLDataCenter *>(&Dc))
        return QString();
    const QStringList tables = TablesNotIn(Dc, QStringLiteral("InnoDB"));
    if (tables.isEmpty())
        return QString();
    // A login repairs what an interrupted backup noted; a backup repairs any table.
    return QString::fromUtf8("数据表 %1 不是 InnoDB 表，不能保证出错时全部撤销，操作没有开始。"
                             "请重新登录；仍然如此时请执行一次备份，备份会把所有数据表改回 InnoDB。")
        .arg(tables.join(QStringLiteral(", ")));
}

// An error during the check also refuses, and its text becomes the message shown.
bool TTableEngines::ReadyForRollback(TBaseDataCenter &Dc)
{
    QString refusal;
    try {
        refusal = InnoDbRefusal(Dc);
    } catch (const std::exception &e) {
        refusal = DataCenterSql::ErrorText(e);
    }
    if (refusal.isEmpty())
        return true;
    ShowMsg(refusal, 1);
    return false;
}

void TTableEngines::LogChangedBack(const QStringList &Tables, const QString &Why, bool EvenNone)
{
    // EvenNone logs a zero count too, e.g. "0 tables changed back to InnoDB" after the reason.
    if (Tables.isEmpty() && !EvenNone)
        return;
    qWarning("%s: %lld tables changed back to InnoDB%s%s", qUtf8Printable(Why), qlonglong(Tables.size()),
             Tables.isEmpty() ? "" : ": ", qUtf8Printable(Tables.join(QStringLiteral(", "))));
}
