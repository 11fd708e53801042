/*
 * Builds the backup and restore statements of a SQL Server database and runs them on a data
 * centre's FQuery, turning each thrown error into message text. Every statement puts the name
 * through CheckName and brackets, while the file path stays a bound value. Restore runs offline,
 * restore and online in that order, then reconnects, collecting the text of every failure.
 */
#include "TSqlServerBackup.h"

#include "DataCenterSql.h"
#include "TBaseDataCenter.h"

#include <QSqlQuery>

namespace {

QString quoted(const QString &Database)
{
    // A name CheckName refuses stops the statement before it is built; the name is written into
    // the text because a database name cannot be a bound parameter.
    TBaseDataCenter::CheckName(Database);
    return u'[' + Database + u']';
}

} // namespace

TSqlStatement TSqlServerBackup::BackupStatement(const QString &Database, const QString &File)
{
    return {QStringLiteral("backup database ") + quoted(Database) + QStringLiteral(" to disk = ?"), {File}};
}

TSqlStatement TSqlServerBackup::OfflineStatement(const QString &Database)
{
    return {QStringLiteral("use master Alter Database ") + quoted(Database)
                + QStringLiteral(" set offline with rollback immediate"),
            {}};
}

TSqlStatement TSqlServerBackup::RestoreStatement(const QString &Database, const QString &File)
{
    return {QStringLiteral("use master restore database ") + quoted(Database) + QStringLiteral(" from disk = ?"), {File}};
}

TSqlStatement TSqlServerBackup::OnlineStatement(const QString &Database)
{
    return {QStringLiteral("use master Alter Database ") + quoted(Database)
                + QStringLiteral(" set OnLine With rollback Immediate"),
            {}};
}

bool TSqlServerBackup::Backup(TBaseDataCenter &Dc, const QString &Database, const QString &File, QString &ErrorText)
{
    ErrorText.clear();
    try {
        Dc.ExecStatement(BackupStatement(Database, File), Dc.FQuery);
    } catch (const std::exception &e) {
        ErrorText = DataCenterSql::ErrorText(e);
        return false;
    }
    return true;
}

bool TSqlServerBackup::Restore(TBaseDataCenter &Dc, const QString &Database, const QString &File, QString &ErrorText)
{
    ErrorText.clear();
    try {
        Dc.ExecStatement(OfflineStatement(Database), Dc.FQuery);
    } catch (const std::exception &e) {
        ErrorText = DataCenterSql::ErrorText(e);
        return false;
    }
    try {
        Dc.ExecStatement(RestoreStatement(Database, File), Dc.FQuery);
    } catch (const std::exception &e) {
        ErrorText = DataCenterSql::ErrorText(e);
    }
    // Online again whatever the restore did: an offline database is out of
    // reach of every user.
    try {
        Dc.ExecStatement(OnlineStatement(Database), Dc.FQuery);
    } catch (const std::exception &e) {
        // Messages are joined with CR LF, so a failed restore and a failed online both reach the
        // caller.
        ErrorText += (ErrorText.isEmpty() ? QString() : QStringLiteral("\r\n")) + DataCenterSql::ErrorText(e);
    }
    QString error;
    // Reconnects even after failures; a connect error joins the same text, and only an empty text
    // counts as success.
    Dc.Connect(error);
    if (!error.isEmpty())
        ErrorText += (ErrorText.isEmpty() ? QString() : QStringLiteral("\r\n")) + error;
    return ErrorText.isEmpty();
}
