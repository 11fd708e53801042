#pragma once

#include "TBaseDataCenter.h"
#include "TFieldColumn.h"

// The SQL Server dialect, through ODBC. Its Connect is a plain connect: the
// server is never started from here.
class TSqlServerDataCenter : public TBaseDataCenter
{
public:
    TSqlServerDataCenter();

    void Connect(QString &ErrorText) override;

    QString QuoteName(const QString &Name) const override;
    TSqlStatement TableExistsStatement(const QString &TableName) const override;
    TSqlStatement FieldExistsStatement(const QString &TableName, const QString &FieldName) const override;
    TSqlStatement ColumnRoomsStatement(const QStringList &Tables) const override;
    QString TransactionOpenSql() const override;
    // Chosen as the deadlock victim (1205), a lock request timed out (1222).
    bool IsLockConflict(const QString &NativeCode) const override
    {
        return NativeCode == QLatin1String("1205") || NativeCode == QLatin1String("1222");
    }
    bool IsDeadlock(const QString &NativeCode) const override { return NativeCode == QLatin1String("1205"); }
    // SET LOCK_TIMEOUT counts milliseconds.
    QString LockWaitSql(int Seconds) const override
    {
        return QStringLiteral("SET LOCK_TIMEOUT %1").arg(qint64(Seconds) * 1000);
    }
    // SQL Server takes at most 1,000 rows in one VALUES list and 2,100 parameters.
    int MaxRowsPerInsert() const override { return 1000; }
    int MaxParameters() const override { return 2000; }
    QString KeyTableName(const QString &Name) const override { return u'#' + Name; }
    QStringList CreateKeyTableSql(const QString &Name) const override;
    QString DropKeyTableSql(const QString &Name) const override;

    // ---- Table structure ----
    // SQL Server's own forms: no column comments, the indexes as statements
    // of their own, ALTER COLUMN for a change (its default stays).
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
protected:
    void PrepareConnection(QSqlDatabase &Db, const TConnectionText &Text) override;
};
