/*
 * Builds the three extended-procedure statements of the server folder browser and runs them over a
 * data centre connection that belongs to this source. Open must succeed before any query returns
 * rows: before it, or after a failed open, each query gives an empty list. Every query goes
 * through rows, which copies each result row cell by cell.
 */
#include "TServerFolderSource.h"

#include "TSqlServerDataCenter.h"
#include "TSysVar.h"

#include <QSqlQuery>
#include <QSqlRecord>

TSqlStatement TServerFolderSource::FixedDrivesStatement()
{
    return {QStringLiteral("exec master..xp_fixeddrives"), {}};
}

TSqlStatement TServerFolderSource::SubDirsStatement(const QString &Path)
{
    return {QStringLiteral("exec master..xp_subdirs ?"), {Path}};
}

TSqlStatement TServerFolderSource::CommandShellStatement(const QString &Command)
{
    return {QStringLiteral("exec master..xp_cmdshell ?"), {Command}};
}

TOdbcServerFolderSource::TOdbcServerFolderSource(const QString &ConnectionText) : m_text(ConnectionText) {}

TOdbcServerFolderSource::~TOdbcServerFolderSource() = default;

bool TOdbcServerFolderSource::Open(QString &ErrorText)
{
    // The data centre connects with the settings' connection text: the
    // browser's own connection uses the same one for the moment of the open.
    const QString saved = SysVar.ConnectionString;
    const bool connected = SysVar.DataBaseConnected;
    SysVar.ConnectionString = m_text;
    m_dc = std::make_unique<TSqlServerDataCenter>();
    m_dc->Connect(ErrorText);
    SysVar.ConnectionString = saved;
    // Connect may change the connected flag as well as use the connection text, so both are put
    // back and the program's own connection state is as it was, success or not.
    SysVar.DataBaseConnected = connected;
    // A nonempty ErrorText is the only failure sign; the half-made data centre is dropped so that
    // rows sees no connection.
    if (!ErrorText.isEmpty())
        m_dc.reset();
    return m_dc != nullptr;
}

QList<QVariantList> TOdbcServerFolderSource::rows(const TSqlStatement &Statement)
{
    QList<QVariantList> result;
    if (!m_dc)
        return result;
    // Cells are read by position up to the record's column count, so each row keeps the
    // procedure's column order; a forward-only query is walked once.
    QSqlQuery q = m_dc->OpenForwardOnly(Statement.Sql, Statement.Values);
    while (q.next()) {
        QVariantList row;
        const int n = q.record().count();
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        result << row;
    }
    return result;
}

QList<QVariantList> TOdbcServerFolderSource::FixedDrives()
{
    return rows(FixedDrivesStatement());
}

QList<QVariantList> TOdbcServerFolderSource::SubDirs(const QString &Path)
{
    return rows(SubDirsStatement(Path));
}

QList<QVariantList> TOdbcServerFolderSource::CommandShell(const QString &Command)
{
    return rows(CommandShellStatement(Command));
}
