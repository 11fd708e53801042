#pragma once

#include "TSqlStatement.h"

#include <QList>
#include <QString>

class TBaseDataCenter;

// The SQL Server backup and restore: the server itself writes and reads the
// backup file on its own disks. The database is the configured DBFolder, a
// checked name in brackets; the file's path is a bound value.
class TSqlServerBackup
{
public:
    // EDatabaseError when Database is no usable name.
    static TSqlStatement BackupStatement(const QString &Database, const QString &File);
    static TSqlStatement OfflineStatement(const QString &Database);
    static TSqlStatement RestoreStatement(const QString &Database, const QString &File);
    static TSqlStatement OnlineStatement(const QString &Database);

    // Runs the backup on the data centre's connection; false with the
    // server's message in ErrorText.
    static bool Backup(TBaseDataCenter &Dc, const QString &Database, const QString &File, QString &ErrorText);
    // Takes the database offline, restores it and brings it online again,
    // also when the restore failed; then the data centre connects again.
    static bool Restore(TBaseDataCenter &Dc, const QString &Database, const QString &File, QString &ErrorText);
};
