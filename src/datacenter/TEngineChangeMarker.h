#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TBaseDataCenter;

// The note a folder backup or restore keeps in the program's "databak" folder
// while it runs: the work folder, how far the database has got and, for a
// restore, which file is which. It is the run's journal of moves: written
// (and synced) before anything changes and before each step that leaves the
// database in another state, and removed after the last table is InnoDB
// again. The run, and any repair, holds the database's run lock
// (TBackupRunLock) while it reads or writes the note.
//
// A run that is interrupted (the program killed, the server killed, the power
// gone) leaves it behind. The next connect of the program, or the next backup
// or restore, then puts the database back: the old database, or the
// archive's once every file of the archive was in place; every table in
// another engine becomes InnoDB again, the work folder is removed, and one
// log line says which database it ended with. A note whose run is still
// alive (its lock held) is left alone.
//
// A restore keeps its work folder inside the database's folder, so that the
// database's own files only ever move by rename within one file system. The
// note names the old files (moved aside) and the archive's (moved in) before
// the first of them moves, and the one put-back goes by those names, for the
// run that fails and for the repair alike: it first checks that every old
// file can go back (present, readable, its folder and the database folder
// writable) and otherwise removes nothing; then a file of the database folder
// is removed only when the note names it as the archive's and the old file of
// that name is safe aside. Whatever step a put-back is stopped at, it can run
// again.
class TEngineChangeMarker
{
public:
    enum class Phase {
        Work,    // the work folder exists; nothing of the database changed yet
        Engines, // tables are being changed, or may be in another engine
        Aside,   // (restore) the old files are being moved into AsideFolder
        In,      // (restore) every old file is aside, the archive's are moving in
        Swapped, // (restore) the archive's files are in place
        Back,    // (restore) the archive's files are out again, the old ones moving back
    };
    struct State
    {
        Phase Step = Phase::Work;
        QString WorkFolder;
        QString DatabaseFolder;
        QString AsideFolder;
        QStringList OldFiles;     // (restore) the database folder's files before it, by name
        QStringList ArchiveFiles; // (restore) the archive's files, by name
    };

    // The note of the database that ConnectionText names.
    explicit TEngineChangeMarker(const QString &ConnectionText);
    TEngineChangeMarker(const TEngineChangeMarker &) = delete;
    TEngineChangeMarker &operator=(const TEngineChangeMarker &) = delete;

    QString FileName() const { return m_file; }
    // Writes the note (synced).
    bool Write(const State &S, QString *Error);
    const State &Current() const { return m_state; }
    bool SetPhase(Phase Step, QString *Error);
    // The run is over and the database whole: the note goes.
    void Finish();

    static QString FileFor(const QString &ConnectionText);
    static bool Exists(const QString &ConnectionText);
    // False when there is no note (or it cannot be read: then it is not one).
    static bool Read(const QString &FileName, State *S);
    // Reads the note of ConnectionText into this object; false when there is none.
    bool Load();

    // (restore, files moved) Whether every old file can go back: each
    // aside or back in the database folder, the ones aside readable, the
    // aside folder and the database folder writable, nothing in the way
    // immutable. Otherwise Error names the folder and what is missing.
    bool CheckOldFiles(QString *Error) const;
    // (restore, from "aside", "in", "swapped" or "back") The old database
    // back: checked first (nothing is stopped or removed unless it can all
    // go back); with the archive's tables possibly known to the running
    // server (TablesMayBeInnoDb: "swapped" with the server up) every table
    // to MyISAM first; the service stopped; the archive's files out of the
    // database folder, the old ones in; the note then says "engines" and the
    // service stays stopped. A second call goes on from where one stopped.
    bool PutBack(const QString &ServiceName, bool TablesMayBeInnoDb, QString *Error);
    // A seam for tests: called at each step of a put-back ("back-out:N" after
    // N of the archive's files were removed, "back-in:N" after N old files
    // were put back) and of a repair ("repair:innodb" before its engine
    // changes; what it throws fails them).
    static std::function<void(const QString &Point)> StepHook;

    // The caller holds the run lock (TBackupRunLock) for both:
    // Before the connection opens: puts back the old files of a restore that
    // was interrupted while it swapped them (ServiceName is stopped first; it
    // is left stopped, the connect starts it). False with Error (the folder
    // and what is missing) when they cannot all go back: then nothing was
    // removed and the database must not be opened.
    static bool PutBackFiles(const QString &ConnectionText, const QString &ServiceName, QString *Error);
    // Once the connection is open: whatever the note's phase, the old
    // database or the archive's whole, every table InnoDB, the work folder
    // and the note removed, one log line saying which. A restored database
    // that cannot become InnoDB throughout is replaced by the old one again
    // (Dc is connected anew) and a message says so. False (the note kept,
    // Report saying why) when that failed: the database must not be opened.
    static bool Repair(TBaseDataCenter &Dc, const QString &ConnectionText, QString *Report = nullptr);
    // The work folder of a note, removed when it is one the run made.
    static void RemoveWorkFolder(const QString &Folder);

private:
    // The moves of PutBack, the service stopped and the check passed.
    bool moveOldFilesBack(QString *Error);

    QString m_connection;
    QString m_file;
    State m_state;
};
