#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TBaseDataCenter;

// The note a folder backup or restore keeps in the program's "databak" folder
// while it runs: the work folder it made beside the archive and how far the
// database has got. It is written (and synced) before anything changes and
// before each step that leaves the database in another state, and removed
// after the last table is InnoDB again.
//
// A run that is interrupted (the program killed, the server killed, the power
// gone) leaves it behind. The next connect of the program, or the next backup
// or restore, then puts the database back: the old database, or the
// archive's once every file of the archive was in place; every table in
// another engine becomes InnoDB again, the work folder is removed, and one
// log line says which database it ended with. A note held by a run of this
// process is left alone (the run's own reconnects must not undo its work).
//
// A restore keeps its work folder inside the database's folder, so that the
// database's own files only ever move by rename within one file system. The
// note names the old files (moved aside) and the archive's (moved in) before
// the first of them moves, and the put-back goes by those names: a file of
// the database folder is removed only when the note names it as the
// archive's and the old file of that name is safe aside. Whatever step a
// put-back is stopped at, it can run again; an aside folder that is missing
// or incomplete changes nothing (the note stays, one message names the
// folder).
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
    // Releases the hold; the file stays unless Finish removed it.
    ~TEngineChangeMarker();
    TEngineChangeMarker(const TEngineChangeMarker &) = delete;
    TEngineChangeMarker &operator=(const TEngineChangeMarker &) = delete;

    QString FileName() const { return m_file; }
    // Writes the note (synced) and holds it for this process.
    bool Write(const State &S, QString *Error);
    const State &Current() const { return m_state; }
    bool SetPhase(Phase Step, QString *Error);
    // The run is over and the database whole: the note goes.
    void Finish();

    static QString FileFor(const QString &ConnectionText);
    // False when there is no note (or it cannot be read: then it is not one).
    static bool Read(const QString &FileName, State *S);
    static bool HeldHere(const QString &FileName);
    // Reads the note of ConnectionText into this object and holds it; false
    // when there is none.
    bool Load();

    // (restore, the server stopped) Whether the old files of a restore not
    // yet swapped are all safe (aside, or back in the database folder), so
    // that PutBackOldFiles can run; otherwise Error names what is missing.
    bool CheckOldFiles(QString *Error) const;
    // (restore, the server stopped) The archive's files out of the database
    // folder, the old ones back; the note then says "engines". Any step may
    // be interrupted: a second call goes on from where the first stopped.
    bool PutBackOldFiles(QString *Error);
    // A seam for tests: called at each step of a put-back ("back-out:N" after
    // N of the archive's files were removed, "back-in:N" after N old files
    // were put back) and of a repair ("repair:innodb" before its engine
    // changes; what it throws fails them).
    static std::function<void(const QString &Point)> StepHook;

    // Before the connection opens: puts back the old files of a restore that
    // was interrupted while it swapped them (ServiceName is stopped first; it
    // is left stopped, the connect starts it).
    static void PutBackFiles(const QString &ConnectionText, const QString &ServiceName);
    // After it opened: every table InnoDB again, the work folder removed, the
    // note removed; a log line says which database it ended with. A restored
    // database that cannot become InnoDB throughout is replaced by the old
    // one again (Dc is connected anew) and a message says so. False (the note
    // kept) when that failed.
    static bool Repair(TBaseDataCenter &Dc, const QString &ConnectionText, QString *Report = nullptr);
    // The work folder of a note, removed when it is one the run made.
    static void RemoveWorkFolder(const QString &Folder);

private:
    // (restore, the archive's files in place and the server running) Puts
    // the old database back and connects Dc again.
    static bool undoSwap(TBaseDataCenter &Dc, const QString &ConnectionText, QString *Error);

    QString m_file;
    State m_state;
    bool m_held = false;
};
