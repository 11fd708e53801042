#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TBaseDataCenter;

// The storage engines of the program's tables (MySQL). Every table is InnoDB,
// so that a transaction really rolls back; only the folder backup and restore
// turn them into MyISAM for a while, because a folder copy of InnoDB tables
// cannot be put back. Anything that finds a table in another engine changes
// it back, and work that relies on rollback refuses to start until then.
class TTableEngines
{
public:
    // The tables of the program's own schema (db/schema.sql); the information
    // tables of the designer are registered in xstable.
    static const QStringList &ProgramTables();
    // ProgramTables and every table the connected database's xstable registers,
    // in lower case (the server keeps names so).
    static QStringList RegisteredTables(TBaseDataCenter &Dc);
    // Whether a database of this program may hold a table of that name
    // wherever it was made: a table of its own schema, or one named as the
    // metadata designer names the tables it makes. Name is compared as the
    // server spells table names (lower case).
    static bool IsProgramTableName(const QString &Name);
    // The tables under which a restore lets the server read the archive's own
    // xstable for a moment: this prefix and a name of the run's own; a repair
    // drops what an interrupted one left.
    static QString ArchiveRegistrationPrefix() { return QStringLiteral("qv_restore_xstable"); }
    static QString NewArchiveRegistrationTable();
    // Drops every such table of the connected database.
    static void DropArchiveRegistrationTables(TBaseDataCenter &Dc);

    // The base tables of the connected database whose engine is not Engine
    // (compared without regard to case), in name order.
    static QStringList TablesNotIn(TBaseDataCenter &Dc, const QString &Engine);
    // Changes each of Tables to Engine, one statement each; AfterEach is called
    // with the count done so far. Throws on the first failure. Each statement
    // ends on the server within the connection's read time limit; a server
    // that waits for disk space is stopped after DiskWaitLimitSeconds, and the
    // error names what it waited for (the wait is logged while it lasts).
    static void Change(TBaseDataCenter &Dc, const QStringList &Tables, const QString &Engine,
                       const std::function<void(int Done)> &AfterEach = {});
    static int DiskWaitLimitSeconds;

    // Whether the disk of DatabaseFolder holds the MyISAM copy of the
    // largest table that is not MyISAM yet, with room to spare; otherwise
    // Error names the free and the needed space.
    static bool RoomForMyIsam(TBaseDataCenter &Dc, const QString &DatabaseFolder, QString *Error);
    // The one way a folder backup, a restore and its put-back leave the
    // running server: the room checked first (nothing changes without it),
    // every table to MyISAM (AfterEach as in Change), the service stopped.
    // False with Error (what failed, nothing stopped) otherwise.
    static bool ToMyIsamAndStop(TBaseDataCenter &Dc, const QString &DatabaseFolder, const QString &ServiceName,
                                int StopTimeoutMs, const std::function<void(int Done)> &AfterEach, QString *Error);
    // Changes every table that is not InnoDB back to it; returns those changed.
    static QStringList ChangeBackToInnoDb(TBaseDataCenter &Dc);

    // Drops every view, trigger, routine and event of the connected database:
    // nothing a restored database holds may run statements of its own (with
    // whatever rights its definer names). Returns how many were dropped.
    static int DropStoredCode(TBaseDataCenter &Dc);

    // Empty when every table is InnoDB; otherwise the message a receive or an
    // import shows when it refuses to start. Dc must be MySQL (other dialects:
    // always empty).
    static QString InnoDbRefusal(TBaseDataCenter &Dc);
    // For a receive or an import, before it starts: true when every table is
    // InnoDB; otherwise the refusal is shown (message routine, error) and
    // the work must not start.
    static bool ReadyForRollback(TBaseDataCenter &Dc);

    // The log line of a change back (for an empty list only when EvenNone).
    static void LogChangedBack(const QStringList &Tables, const QString &Why, bool EvenNone = false);
};
