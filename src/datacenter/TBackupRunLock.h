#pragma once

#include <QString>

#include <memory>

class TBaseDataCenter;
class TMySQLDataCenter;

// One folder backup, restore or repair of a database at a time.
//
// A run holds, for its whole length, a file lock (flock) on a file beside the
// database's note (TEngineChangeMarker), which every process of this machine
// can test; the file itself stays. While the server is up it also holds a
// named lock on the server (GET_LOCK), which programs on other machines find
// when they connect. A second backup or restore is refused at once, and a
// connect of another process leaves a running one alone and does not open
// the database.
class TBackupRunLock
{
public:
    ~TBackupRunLock();
    TBackupRunLock(const TBackupRunLock &) = delete;
    TBackupRunLock &operator=(const TBackupRunLock &) = delete;

    // Takes the file lock of ConnectionText's database without waiting. Null
    // with Error (RunningText() when a run or repair holds it) otherwise.
    static std::unique_ptr<TBackupRunLock> Take(const QString &ConnectionText, QString *Error);
    // Takes the server-side mark on the running server (again after a
    // restart); false with Error (RunningText() when a run on another
    // machine holds it).
    bool MarkServer(QString *Error);
    // Before the server stops: the mark's connection ends with it.
    void DropServerMark();

    // Whether a run or repair of this process holds the lock of that database.
    static bool HeldHere(const QString &ConnectionText);
    // Whether a run or repair of another process of this machine holds it
    // (never this process's own).
    static bool HeldElsewhere(const QString &ConnectionText);
    // Whether the server-side mark of Dc's database is held by a connection
    // that is not this process's (a run on another machine). Dc is open;
    // throws on a failed statement.
    static bool MarkedOnServer(TBaseDataCenter &Dc, const QString &ConnectionText);

    // What a refused connect, backup or restore says.
    static QString RunningText();
    // The lock file of a note, and the server-side lock's name.
    static QString LockFileFor(const QString &ConnectionText);
    static QString MarkName(const QString &ConnectionText);

private:
    TBackupRunLock() = default;

    QString m_file;
    QString m_connection;
    int m_fd = -1;
    std::unique_ptr<TMySQLDataCenter> m_mark;
};
