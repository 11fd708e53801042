#pragma once

#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "TBackupRunLock.h"
#include "TEngineChangeMarker.h"

#include <functional>
#include <memory>

class QTemporaryDir;
class TBaseDataCenter;
class TCompressClass;

// The MySQL folder backup: the database's own files, packed into one ".DBJ"
// pack file while the database service is stopped, and put back from such a
// file. One instance per run (SetMode, SetArchiveFile, Run).
//
// A backup first changes any table it finds in another engine back to InnoDB,
// then every table to MyISAM (a folder copy of InnoDB tables cannot be
// restored: their data lives partly in the server's shared files), stops the
// service, packs the top-level files of the database's folder, starts the
// service, connects the data centre again and changes every table back to
// InnoDB.
//
// A restore checks the archive first: it holds only the files of the
// program's base tables (a table's ".frm", the MyISAM and Aria data and index
// files) and "db.opt", all directly in the database's folder and named as the
// server names them (table names in lower case); a table is the program's
// when its schema has it, the designer's naming rule allows its name, or the
// archive's own xstable registers it (so that a backup restores on a new
// installation). A view, a trigger, any other file, folder or spelling
// refuses it before anything changes. Only then does it change the tables to
// MyISAM, stop the service, move the database folder's files aside, move the
// archive's files in and start the service; every table of the restored
// database becomes InnoDB again and no view, trigger, routine or event is
// left. The old files stay aside until then: a failure before or after the
// swap puts them back and says so.
//
// A note (TEngineChangeMarker) records the work folder, each step and the
// names of the files that move, so that a run interrupted at any point is
// put right by the next connect or the next backup or restore. One run at a
// time: SetArchiveFile takes the database's run lock (TBackupRunLock), which
// the object holds until it goes, and refuses when another run holds it.
//
// A backup's work folder is a private temporary folder beside the archive; a
// restore's is one inside the database's own folder (unpacked archive and old
// files), so that the database's files only move by rename. An archive
// chosen inside the data directory is refused. Every failure ends with the
// service running again (when it can be started), the tables changed to
// MyISAM changed back, and one error box: "备份数据出错! \r\n详细:" or
// "恢复数据出错! \r\n详细:" followed by what went wrong.
class TBakResClass : public QObject
{
public:
    explicit TBakResClass(QObject *Owner = nullptr);
    ~TBakResClass() override;

    // 0 backup, 1 restore; reads the server's data directory.
    void SetMode(quint8 AMode);
    // The ".DBJ" file; makes the work folder beside it.
    void SetArchiveFile(const QString &FileName);
    // Runs the backup or restore; false after any failure, which has been shown.
    bool Run();

    // Fields, as the window and the run use them.
    std::unique_ptr<TCompressClass> Packer;
    QStringList FileList;
    QString SourceFolder; // backup: the database's folder in the data directory; restore: the unpack folder
    QString TargetFolder; // backup: the work folder; restore: the data directory
    quint8 Mode = 0;
    int FileCount = 0;
    QString ArchiveFile;
    QSqlQuery *Query = nullptr;       // the data centre's FPublicQuery, not owned
    QString Engine = QStringLiteral("MyISAM"); // "InnoDB" when the schema had InnoDB tables
    QString ServiceName;

    // The data centre whose connection Query belongs to (SysVar.DataCenter
    // unless set); it is connected again after the service has started.
    TBaseDataCenter *DataCenter = nullptr;
    int StopTimeoutMs = 120000;
    // The engine changes copy whole tables, which takes minutes for large
    // ones: they run on a connection of their own that waits this long for
    // the server's answer (the program's connection gives up after a minute).
    int EngineChangeTimeoutSeconds = 6 * 3600;
    int StartTimeoutMs = 180000;
    // The detail of the last failure (what followed "详细:"), empty after a success.
    QString ErrorText() const { return m_error; }

    // A seam for tests: called at each step that changes the database
    // ("myisam:N" and "innodb:N" after N engine changes, "stopped", "copied",
    // "packed", "registration" while the server reads the archive's xstable,
    // "unpacked", "aside:N" after N old files moved aside, "aside",
    // "in:N" after N restored files, "started").
    std::function<void(const QString &Point)> Checkpoint;
    // A seam for tests: called with the name of each restored file before it
    // is moved into the database folder; what it throws fails the move.
    std::function<void(const QString &FileName)> BeforeMoveIn;

private:
    QString databaseFolderName() const;
    bool prepare();
    void checkpoint(const QString &Point);
    bool setPhase(TEngineChangeMarker::Phase Step);
    // Changes every table of Tables to NewEngine. False with m_error on the first failure.
    bool changeEngines(const QStringList &Tables, const QString &NewEngine);
    // Every table that is not InnoDB becomes InnoDB (a log line names them).
    bool changeEverythingBack(const QString &Why);
    // The same after a failure (m_error kept); the note goes when it worked.
    void changeBackAfterFailure();
    bool tablesToMyIsamAndStop();
    bool startAndConnect();
    void finish();
    bool runBackup();
    bool runRestore();
    bool checkArchiveNames(QString *Problem);
    // Sets FileList to the unpacked files a restore takes, or refuses the archive.
    bool checkArchiveFiles(QString *Problem);
    // The table IDs the unpacked archive's own xstable registers (lower case;
    // empty when it has none or it cannot be read).
    QStringList archiveRegistration();
    bool fail(const QString &Detail);
    bool restoreFailedBeforeSwap(const QString &Problem);
    bool restoreFailedAfterSwap(const QString &Problem, bool Running);
    // The moves of a restore: the old files aside, the archive's in. Empty,
    // or what failed.
    QString swapFiles();
    void dropWork();

    TBaseDataCenter *engineConnection();

    std::unique_ptr<TBackupRunLock> m_hold;
    std::unique_ptr<TEngineChangeMarker> m_marker;
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<TBaseDataCenter> m_engineDc;
    QString m_dataDir;
    QString m_setupError;
    QString m_error;
    QString m_registrationTable; // the run's own copy of the archive's xstable
    bool m_failShown = false;
};
