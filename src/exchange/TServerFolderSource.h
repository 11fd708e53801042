#pragma once

#include "TSqlStatement.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

class TSqlServerDataCenter;

// Where the backup file browser reads the database server's drives, folders
// and files: the rows of the server's extended procedures, each row its cells
// by position (a null QVariant for NULL). A failed call throws
// (EDatabaseError). Tests give canned rows.
class TServerFolderSource
{
public:
    virtual ~TServerFolderSource() = default;
    // Connects; false with the reason in ErrorText.
    virtual bool Open(QString &ErrorText) = 0;
    // "master..xp_fixeddrives": the drive letter, the free megabytes.
    virtual QList<QVariantList> FixedDrives() = 0;
    // "master..xp_subdirs": one folder name per row.
    virtual QList<QVariantList> SubDirs(const QString &Path) = 0;
    // "master..xp_cmdshell": one line of the command's output per row.
    virtual QList<QVariantList> CommandShell(const QString &Command) = 0;

    // The statements, their argument bound.
    static TSqlStatement FixedDrivesStatement();
    static TSqlStatement SubDirsStatement(const QString &Path);
    static TSqlStatement CommandShellStatement(const QString &Command);
};

// The real source: a connection of its own to the SQL Server of the program's
// connection text (QODBC).
class TOdbcServerFolderSource : public TServerFolderSource
{
public:
    explicit TOdbcServerFolderSource(const QString &ConnectionText);
    ~TOdbcServerFolderSource() override;

    bool Open(QString &ErrorText) override;
    QList<QVariantList> FixedDrives() override;
    QList<QVariantList> SubDirs(const QString &Path) override;
    QList<QVariantList> CommandShell(const QString &Command) override;

private:
    QList<QVariantList> rows(const TSqlStatement &Statement);

    QString m_text;
    std::unique_ptr<TSqlServerDataCenter> m_dc;
};
