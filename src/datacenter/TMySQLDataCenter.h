#pragma once

#include "TBaseDataCenter.h"
#include "TFieldColumn.h"

#include <memory>

// The MySQL (MariaDB) dialect. Its Connect starts the database service when the
// server cannot be reached and tries once more.
class TMySQLDataCenter : public TBaseDataCenter
{
public:
    TMySQLDataCenter();

    void Connect(QString &ErrorText) override;

    QString QuoteName(const QString &Name) const override;
    TSqlStatement TableExistsStatement(const QString &TableName) const override;
    TSqlStatement FieldExistsStatement(const QString &TableName, const QString &FieldName) const override;
    TSqlStatement ColumnRoomsStatement(const QStringList &Tables) const override;
    QString TransactionOpenSql() const override;
    int MaxRowsPerInsert() const override { return 100000; }
    int MaxParameters() const override { return 60000; }
    QString KeyTableName(const QString &Name) const override { return Name; }
    QStringList CreateKeyTableSql(const QString &Name) const override;
    QString DropKeyTableSql(const QString &Name) const override;

    // The MariaDB client's codes for a server that is not there: no socket (2002)
    // and no answer at the address (2003).
    static bool IsServerUnreachable(const QString &NativeCode);
    // "Server has gone away" (2006: the statement was not sent) and "Lost
    // connection during query" (2013).
    ConnectionLoss LossOf(const QString &NativeCode) const override;
    bool IsLockConflict(const QString &NativeCode) const override;
    bool IsDeadlock(const QString &NativeCode) const override;
    QString LockWaitSql(int Seconds) const override;

    // Time limits of a read and a write on the connection, in seconds, unless
    // the connection text's options give them (MYSQL_OPT_READ_TIMEOUT,
    // MYSQL_OPT_WRITE_TIMEOUT; tests lower them so).
    static constexpr int DefaultReadTimeoutSeconds = 60;
    static constexpr int DefaultWriteTimeoutSeconds = 30;

    // Time limits of the service start and the pause before the second try.
    int ServiceStartTimeoutMs = 120000;
    int RetryDelayMs = 2000;
    // What the last Connect did about the service (empty when it did not start it).
    QString LastServiceReport;

    // Whether Connect repairs what an interrupted folder backup or restore
    // left (TEngineChangeMarker), and refuses while one runs elsewhere
    // (TBackupRunLock): off for the connections that do the repair or the
    // backup's own engine changes. A connect that cannot repair, or finds a
    // run, fails with the reason and leaves the database closed.
    bool RepairOnConnect = true;
    // A connection of its own for statements that run long (engine changes
    // of whole tables), with this read time limit; no repair on connect, the
    // settings and SysVar untouched. Null with Error when it does not open.
    static std::unique_ptr<TMySQLDataCenter> OpenForLongStatements(const QString &ConnectionText,
                                                                   int ReadTimeoutSeconds, QString *Error);

    // ---- Table structure ----
    QList<TSqlStatement> CreateFieldTableStatements(const TFieldColumn &Column) const override;
    TSqlStatement AddColumnStatement(const TFieldColumn &Column) const override;
    TSqlStatement ChangeColumnStatement(const TFieldColumn &Column) const override;
    TSqlStatement DropTableStatement(const QString &TableID) const override;
    TSqlStatement DropColumnStatement(const QString &TableID, const QString &FieldID) const override;
    // ---- Table-structure file ----
    TSqlStatement RepairColumnsStatement(const QString &TableID) const override;
    TSqlStatement RepairCreateTableStatement(const TFieldColumn &Field) const override;
    TSqlStatement RepairAddColumnStatement(const TFieldColumn &Field) const override;
    TSqlStatement RepairChangeColumnStatement(const TFieldColumn &Field) const override;
    // ---- end Table-structure file ----
    // ---- end Table structure ----

    // ---- Persons ----
    TSqlStatement NextSortNumberStatement(const QString &TableID, const QString &ParentID) const override;
    TSqlStatement UnitPersonsLockedStatement(const QString &TableID, const QString &ParentID, int Limit) const override;
    TSqlStatement LockedSelectStatement(const QString &TableName, const QString &Columns, const QString &Where,
                                        const QVariantList &Values, bool Exclusive, const QString &Order,
                                        bool FirstOnly) const override;
    QString NewGuidSql() const override;
    // ---- end Persons ----
    // The SQL mode every connection of the program sets for its session (strict).
    static QString SessionSqlMode();
    // The native code of an open refused because a backup or restore of
    // another program holds the database (TBackupRunLock).
    static constexpr const char *BackupRunningCode = "qv-backup-running";
protected:
    void PrepareConnection(QSqlDatabase &Db, const TConnectionText &Text) override;
    void AfterOpen() override;
    // innodb_strict_mode off, so that a wide person table can be created and
    // only a row that is really too large fails.
    void PrepareStructureSession() override;
};
