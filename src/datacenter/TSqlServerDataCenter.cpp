/*
 * The SQL Server dialect of the data centre. Connect takes the configured connection text, opens
 * it through the base class and records the outcome in the shared settings record. The other
 * methods build statements: names go in square brackets and values are bound through placeholders.
 * The structure statements check the column before building any text. The repair statements for
 * the table-structure file always throw, so an import goes through only when it needs no repair.
 */
#include "TSqlServerDataCenter.h"

#include "EDatabaseError.h"
#include "TConnectionText.h"
#include "TSysVar.h"

TSqlServerDataCenter::TSqlServerDataCenter() = default;

void TSqlServerDataCenter::PrepareConnection(QSqlDatabase &Db, const TConnectionText &Text)
{
    // The connection text goes to ODBC as a full connection string; the login may take at most 10
    // seconds and the connection 30.
    Db.setDatabaseName(Text.OdbcConnectionString());
    Db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10;SQL_ATTR_CONNECTION_TIMEOUT=30"));
}

void TSqlServerDataCenter::Connect(QString &ErrorText)
{
    ErrorText.clear();
    // Taken from the settings record at each connect.
    FConnectionString = SysVar.ConnectionString;
    QString error, code;
    // On success the shared flag is set and ErrorText stays empty; on failure the flag is cleared
    // and the driver's text follows a fixed message.
    if (OpenConnection(&error, &code)) {
        SysVar.DataBaseConnected = true;
        return;
    }
    SysVar.DataBaseConnected = false;
    ErrorText = QString::fromUtf8("数据库连接错误，请确认数据库正确安装并打开服务1, 详细：") + error;
}

QString TSqlServerDataCenter::QuoteName(const QString &Name) const
{
    // Wraps the name as it stands, e.g. a01 becomes [a01].
    return u'[' + Name + u']';
}

TSqlStatement TSqlServerDataCenter::TableExistsStatement(const QString &TableName) const
{
    // object_id resolves the bound name, and the property test leaves out views and system
    // objects, so a returned row means a user table.
    return {QStringLiteral("select * from sysobjects where id = object_id(?) and OBJECTPROPERTY(id, N'IsUserTable') = 1"),
            {TableName}};
}

TSqlStatement TSqlServerDataCenter::FieldExistsStatement(const QString &TableName, const QString &FieldName) const
{
    // A row means some object of that name has a column of that name.
    return {QStringLiteral("select 1 from sysobjects where name = ? and id in (select id from syscolumns where name = ?)"),
            {TableName, FieldName}};
}

TSqlStatement TSqlServerDataCenter::ColumnRoomsStatement(const QStringList &Tables) const
{
    // One placeholder per table name, bound in list order, so the marks and the bound names must
    // match one for one.
    return {QStringLiteral("select TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
                           "CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, DATA_TYPE from "
                           "INFORMATION_SCHEMA.COLUMNS where TABLE_CATALOG = DB_NAME() and TABLE_NAME in (")
                + DataCenterSql::ParameterMarks(Tables.size()) + u')',
            QVariantList(Tables.cbegin(), Tables.cend())};
}

QString TSqlServerDataCenter::TransactionOpenSql() const
{
    // @@TRANCOUNT is the connection's count of open nested transactions, 0 when none is open.
    return QStringLiteral("select @@TRANCOUNT");
}

// ---- Table structure ----
namespace {

// varchar and decimal carry EffectiveLength in parentheses, e.g. decimal(20,2); the long-text and
// binary kinds become their max forms; any other kind passes through unchanged.
QString sqlServerColumnType(const TFieldColumn &Column)
{
    const QString kind = Column.Kind();
    if (kind == QLatin1String("varchar") || kind == QLatin1String("decimal"))
        return kind + u'(' + Column.EffectiveLength() + u')';
    if (kind == QLatin1String("int"))
        return QStringLiteral("int"); // SQL Server's int has no width
    if (kind == QLatin1String("mediumtext"))
        return QStringLiteral("varchar(max)");
    if (kind == QLatin1String("blob"))
        return QStringLiteral("varbinary(max)");
    return kind; // datetime
}

QString sqlServerDefault(const TFieldColumn &Column)
{
    // Decimal columns default to 0, every other kind to NULL.
    return Column.Kind() == QLatin1String("decimal") ? QStringLiteral(" DEFAULT 0") : QStringLiteral(" DEFAULT NULL");
}

} // namespace

QList<TSqlStatement> TSqlServerDataCenter::CreateFieldTableStatements(const TFieldColumn &Column) const
{
    // The column is checked before its names are spliced into the text.
    Column.CheckForStatement();
    const QString table = QuoteName(Column.TableID);
    QList<TSqlStatement> out;
    // Every field table gets the same key and bookkeeping columns, with the one field as its last
    // column and ID as primary key.
    out.append({QStringLiteral("CREATE TABLE ") + table
                    + QStringLiteral(" ([ID] varchar(36) NOT NULL, [unitID] varchar(36) NULL, "
                                     "[parentID] varchar(36) NULL, [personID] varchar(36) NULL, "
                                     "[sort] int DEFAULT 0, [flag] int DEFAULT 0, [flag1] int DEFAULT 0, "
                                     "[cDate] datetime NULL, ")
                    + QuoteName(Column.FieldID) + u' ' + sqlServerColumnType(Column) + sqlServerDefault(Column)
                    + QStringLiteral(", PRIMARY KEY ([ID]))"),
                {}});
    // Index names come from the bare table ID, e.g. for a01: ix_a01_parent_person, ix_a01_person
    // and ix_a01_unit.
    const QString bare = Column.TableID;
    out.append({QStringLiteral("CREATE INDEX ") + QuoteName(QStringLiteral("ix_") + bare + QStringLiteral("_parent_person"))
                    + QStringLiteral(" ON ") + table + QStringLiteral(" ([parentID], [personID])"),
                {}});
    out.append({QStringLiteral("CREATE INDEX ") + QuoteName(QStringLiteral("ix_") + bare + QStringLiteral("_person"))
                    + QStringLiteral(" ON ") + table + QStringLiteral(" ([personID])"),
                {}});
    out.append({QStringLiteral("CREATE INDEX ") + QuoteName(QStringLiteral("ix_") + bare + QStringLiteral("_unit"))
                    + QStringLiteral(" ON ") + table + QStringLiteral(" ([unitID])"),
                {}});
    // The table comes first in the list, then the three indexes that need it.
    return out;
}

TSqlStatement TSqlServerDataCenter::AddColumnStatement(const TFieldColumn &Column) const
{
    Column.CheckForStatement();
    return {QStringLiteral("ALTER TABLE ") + QuoteName(Column.TableID) + QStringLiteral(" ADD ")
                + QuoteName(Column.FieldID) + u' ' + sqlServerColumnType(Column) + sqlServerDefault(Column),
            {}};
}

TSqlStatement TSqlServerDataCenter::ChangeColumnStatement(const TFieldColumn &Column) const
{
    Column.CheckForStatement();
    // No DEFAULT clause, since ALTER COLUMN cannot set one; the column is made nullable.
    return {QStringLiteral("ALTER TABLE ") + QuoteName(Column.TableID) + QStringLiteral(" ALTER COLUMN ")
                + QuoteName(Column.FieldID) + u' ' + sqlServerColumnType(Column) + QStringLiteral(" NULL"),
            {}};
}

// ---- Table-structure file ----
// The columns are read in SQL Server's own form ("varchar(50)",
// "decimal(20,2)", "int"); the repair writes no structure statement here:
// building one fails, before anything has run, so that only an import whose
// fields all match the local ones goes through.
TSqlStatement TSqlServerDataCenter::RepairColumnsStatement(const QString &TableID) const
{
    // Only the name is checked; it is bound, not spliced.
    CheckName(TableID);
    // Rebuilds each type in its declared form: a length for character and binary types, precision
    // and scale for decimal and numeric, nothing otherwise; a max column reports -1, giving e.g.
    // varchar(-1).
    return {QStringLiteral("select COLUMN_NAME, DATA_TYPE + case when CHARACTER_MAXIMUM_LENGTH is not null then '(' + "
                           "cast(CHARACTER_MAXIMUM_LENGTH as varchar(12)) + ')' when DATA_TYPE in ('decimal', 'numeric') "
                           "then '(' + cast(NUMERIC_PRECISION as varchar(12)) + ',' + cast(NUMERIC_SCALE as varchar(12)) "
                           "+ ')' else '' end from INFORMATION_SCHEMA.COLUMNS where TABLE_CATALOG = DB_NAME() and "
                           "TABLE_NAME = ? order by ORDINAL_POSITION"),
            {TableID}};
}

namespace {
[[noreturn]] void noRepairStatement(const TFieldColumn &Field)
{
    // Checked first, so an invalid name fails with the check's own error instead of this one.
    Field.CheckForStatement();
    throw EDatabaseError(QStringLiteral("SQL Server 数据库不能自动修改表结构: %1.%2").arg(Field.TableID, Field.FieldID));
}
} // namespace

TSqlStatement TSqlServerDataCenter::RepairCreateTableStatement(const TFieldColumn &Field) const
{
    // Never returns, because the helper always throws; the same holds for the add and change
    // repairs below.
    noRepairStatement(Field);
}

TSqlStatement TSqlServerDataCenter::RepairAddColumnStatement(const TFieldColumn &Field) const
{
    noRepairStatement(Field);
}

TSqlStatement TSqlServerDataCenter::RepairChangeColumnStatement(const TFieldColumn &Field) const
{
    noRepairStatement(Field);
}
// ---- end Table-structure file ----

TSqlStatement TSqlServerDataCenter::DropTableStatement(const QString &TableID) const
{
    // OBJECT_ID with type U makes the drop do nothing when no user table of that name exists.
    CheckName(TableID);
    // The checked name holds letters, digits and "_" only: safe as a literal.
    return {QStringLiteral("IF OBJECT_ID(N'") + TableID + QStringLiteral("', N'U') IS NOT NULL DROP TABLE ")
                + QuoteName(TableID),
            {}};
}

TSqlStatement TSqlServerDataCenter::DropColumnStatement(const QString &TableID, const QString &FieldID) const
{
    // Both names are spliced into the text, so both are checked first.
    CheckName(TableID);
    CheckName(FieldID);
    return {QStringLiteral("ALTER TABLE ") + QuoteName(TableID) + QStringLiteral(" DROP COLUMN ") + QuoteName(FieldID),
            {}};
}
// ---- end Table structure ----

// ---- Persons ----
TSqlStatement TSqlServerDataCenter::NextSortNumberStatement(const QString &TableID, const QString &ParentID) const
{
    CheckName(TableID);
    // isnull makes an empty parent start at 1; e.g. sorts 1, 2 and 5 give 6.
    return {QStringLiteral(" select isnull(max([sort]), 0) + 1 as CXMAX from ") + QuoteName(TableID)
                + QStringLiteral(" where ParentID=?"),
            {ParentID}};
}

TSqlStatement TSqlServerDataCenter::UnitPersonsLockedStatement(const QString &TableID, const QString &ParentID,
                                                               int Limit) const
{
    CheckName(TableID);
    // TOP takes the limit as a literal, with a negative limit clamped to 0 so that no rows are
    // read; UPDLOCK with HOLDLOCK keeps the rows read locked until the transaction ends.
    return {QStringLiteral("SELECT DISTINCT TOP (%1) PERSONID FROM ").arg(qMax(0, Limit)) + QuoteName(TableID)
                + QStringLiteral(" WITH (UPDLOCK, HOLDLOCK) WHERE PARENTID=?"),
            {DataCenterSql::BindText(ParentID)}};
}

TSqlStatement TSqlServerDataCenter::LockedSelectStatement(const QString &TableName, const QString &Columns,
                                                          const QString &Where, const QVariantList &Values,
                                                          bool Exclusive, const QString &Order, bool FirstOnly) const
{
    CheckName(TableName);
    // Exclusive takes update locks held to the end of the transaction, otherwise shared locks held
    // as long. Where and Order are spliced as given, and Values must match Where's placeholders;
    // e.g. FirstOnly gives SELECT TOP (1) ... WITH (HOLDLOCK) WHERE ...
    QString sql = QStringLiteral("SELECT ") + (FirstOnly ? QStringLiteral("TOP (1) ") : QString()) + Columns
                  + QStringLiteral(" FROM ") + QuoteName(TableName)
                  + (Exclusive ? QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)") : QStringLiteral(" WITH (HOLDLOCK)"));
    if (!Where.isEmpty())
        sql += QStringLiteral(" WHERE ") + Where;
    if (!Order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + Order;
    return {sql, Values};
}

QString TSqlServerDataCenter::NewGuidSql() const
{
    // The server makes the key: newid as 36 upper-case characters, which fits the varchar(36) ID
    // columns.
    return QStringLiteral("upper(convert(varchar(36), newid()))");
}
// ---- end Persons ----

QStringList TSqlServerDataCenter::CreateKeyTableSql(const QString &Name) const
{
    // The drop of a leftover comes first, so the create does not fail after an interrupted run.
    CheckName(Name);
    return {DropKeyTableSql(Name),
            QStringLiteral("create table %1 (ID nvarchar(64) not null primary key)").arg(KeyTableName(Name))};
}

QString TSqlServerDataCenter::DropKeyTableSql(const QString &Name) const
{
    CheckName(Name);
    // Local temporary tables live in tempdb, so the existence test looks there under the # name.
    return QStringLiteral("if object_id('tempdb..%1') is not null drop table %1").arg(KeyTableName(Name));
}
