#include "TMySQLDataCenter.h"

#include "TrimText.h"

#include "EDatabaseError.h"
#include "ServiceController.h"
#include "TBackupRunLock.h"
#include "TConnectionText.h"
#include "TEngineChangeMarker.h"
#include "TSysVar.h"

#include <QSqlError>
#include <QThread>

TMySQLDataCenter::TMySQLDataCenter() = default;

bool TMySQLDataCenter::IsServerUnreachable(const QString &NativeCode)
{
    return NativeCode == QLatin1String("2002") || NativeCode == QLatin1String("2003");
}

TBaseDataCenter::ConnectionLoss TMySQLDataCenter::LossOf(const QString &NativeCode) const
{
    if (NativeCode == QLatin1String("2006"))
        return ConnectionLoss::NotSent;
    if (NativeCode == QLatin1String("2013"))
        return ConnectionLoss::DuringStatement;
    return ConnectionLoss::None;
}

bool TMySQLDataCenter::IsLockConflict(const QString &NativeCode) const
{
    // ER_LOCK_DEADLOCK, ER_LOCK_WAIT_TIMEOUT
    return NativeCode == QLatin1String("1213") || NativeCode == QLatin1String("1205");
}

bool TMySQLDataCenter::IsDeadlock(const QString &NativeCode) const
{
    return NativeCode == QLatin1String("1213");
}

QString TMySQLDataCenter::LockWaitSql(int Seconds) const
{
    return QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(Seconds);
}

void TMySQLDataCenter::PrepareConnection(QSqlDatabase &Db, const TConnectionText &Text)
{
    Db.setHostName(Text.Host.isEmpty() ? QStringLiteral("127.0.0.1") : Text.Host);
    Db.setPort(Text.Port > 0 ? Text.Port : 3306);
    Db.setDatabaseName(Text.Database);
    Db.setUserName(Text.User);
    Db.setPassword(Text.Password);
    QStringList options;
    for (const QString &o : Text.Options.split(u';', Qt::SkipEmptyParts)) {
        // The client library's own reconnect would go on in a new session
        // after a lost connection, outside the transaction that was open: the
        // data centre reconnects itself, only where that is safe.
        if (o.trimmed().startsWith(QLatin1String("MYSQL_OPT_RECONNECT"), Qt::CaseInsensitive))
            continue;
        options << o.trimmed();
    }
    const auto given = [&options](const char *Name) -> QString {
        const QString name = QString::fromLatin1(Name);
        for (const QString &o : std::as_const(options))
            if (o.startsWith(name, Qt::CaseInsensitive) && o.mid(name.size()).trimmed().startsWith(u'='))
                return o.mid(o.indexOf(u'=') + 1).trimmed();
        return QString();
    };
    if (given("MYSQL_OPT_CONNECT_TIMEOUT").isNull())
        options << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
    // A server that stops answering ends a statement after these limits
    // instead of holding the program for as long as it is frozen.
    QString read = given("MYSQL_OPT_READ_TIMEOUT");
    if (read.isNull()) {
        read = QString::number(DefaultReadTimeoutSeconds);
        options << QStringLiteral("MYSQL_OPT_READ_TIMEOUT=") + read;
    }
    if (given("MYSQL_OPT_WRITE_TIMEOUT").isNull())
        options << QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(DefaultWriteTimeoutSeconds);
    FReadTimeoutSeconds = qMax(0, read.toInt());
    // An UPDATE reports the rows it found, not only those it changed: the posting
    // of rows relies on it to see that exactly one row was written.
    if (!options.contains(QStringLiteral("CLIENT_FOUND_ROWS"), Qt::CaseInsensitive))
        options << QStringLiteral("CLIENT_FOUND_ROWS");
    Db.setConnectOptions(options.join(u';'));
}

void TMySQLDataCenter::AfterOpen()
{
    QSqlQuery q(FConnection);
    Runner().RunUnrecorded(q, {QStringLiteral("SET NAMES utf8mb4"), {}});
    // Strict whatever the server is configured with: a value that does not fit
    // its column fails the statement instead of being cut or rounded without a
    // word (the windows refuse such values before they get here).
    Runner().RunUnrecorded(q, {QStringLiteral("SET SESSION sql_mode = '") + SessionSqlMode() + u'\'', {}});
    // A backup or restore of a program on another machine holds its mark on
    // the server: its database is not opened for work until it has ended.
    if (RepairOnConnect && !TBackupRunLock::HeldHere(FConnectionString)
        && TBackupRunLock::MarkedOnServer(*this, FConnectionString))
        throw EDatabaseError(TBackupRunLock::RunningText(), QString(), QString::fromLatin1(BackupRunningCode));
}

QString TMySQLDataCenter::SessionSqlMode()
{
    return QStringLiteral("STRICT_TRANS_TABLES,STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION");
}

void TMySQLDataCenter::Connect(QString &ErrorText)
{
    ErrorText.clear();
    LastServiceReport.clear();
    FConnectionString = SysVar.ConnectionString;
    const auto refuse = [&](const QString &Why) {
        CloseConnection();
        SysVar.DataBaseConnected = false;
        ErrorText = Why;
    };
    // A backup, restore or repair of another process of this machine is left
    // alone (its service stop and its files are its own) and the database
    // is not opened until it has ended. What an ended one left is repaired
    // under the run lock, so that no run starts meanwhile; a run of this
    // process reconnecting is its own business.
    std::unique_ptr<TBackupRunLock> hold;
    if (RepairOnConnect && !TBackupRunLock::HeldHere(FConnectionString)) {
        if (TBackupRunLock::HeldElsewhere(FConnectionString))
            return refuse(TBackupRunLock::RunningText());
        if (TEngineChangeMarker::Exists(FConnectionString)) {
            QString error;
            hold = TBackupRunLock::Take(FConnectionString, &error);
            if (!hold)
                return refuse(error);
            if (!TEngineChangeMarker::PutBackFiles(FConnectionString, SysVar.DataBaseServiceName, &error))
                return refuse(error);
        }
    }
    const auto opened = [&] {
        SysVar.DataBaseConnected = true;
        QString report;
        if (hold && !TEngineChangeMarker::Repair(*this, FConnectionString, &report))
            refuse(report);
    };
    QString error, code;
    if (OpenConnection(&error, &code))
        return opened();
    if (code == QLatin1String(BackupRunningCode))
        return refuse(error);
    if (!IsServerUnreachable(code)) {
        SysVar.DataBaseConnected = false;
        ErrorText = QString::fromUtf8("数据库连接错误，请确认数据库正确安装并打开服务1, 详细：") + error;
        return;
    }
    // The server is not there: start its service, give it a moment, try once more.
    QString serviceError;
    if (ServiceController::Start(SysVar.DataBaseServiceName, ServiceStartTimeoutMs, &serviceError))
        LastServiceReport = QStringLiteral("started ") + SysVar.DataBaseServiceName;
    else
        LastServiceReport = serviceError;
    QThread::msleep(ulong(qMax(0, RetryDelayMs)));
    if (OpenConnection(&error, &code))
        return opened();
    if (code == QLatin1String(BackupRunningCode))
        return refuse(error);
    SysVar.DataBaseConnected = false;
    ErrorText = QString::fromUtf8("数据库连接错误，请确认数据库正确安装并打开服务2, 详细：") + error;
    if (!serviceError.isEmpty())
        ErrorText += QStringLiteral(" (") + serviceError + u')';
}

std::unique_ptr<TMySQLDataCenter> TMySQLDataCenter::OpenForLongStatements(const QString &ConnectionText,
                                                                          int ReadTimeoutSeconds, QString *Error)
{
    TConnectionText text;
    if (!TConnectionText::Parse(ConnectionText, &text, Error))
        return nullptr;
    QStringList options;
    for (const QString &o : text.Options.split(u';', Qt::SkipEmptyParts))
        if (!o.trimmed().startsWith(QLatin1String("MYSQL_OPT_READ_TIMEOUT"), Qt::CaseInsensitive))
            options << o;
    options << QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(ReadTimeoutSeconds);
    text.Options = options.join(u';');
    auto dc = std::make_unique<TMySQLDataCenter>();
    dc->RepairOnConnect = false;
    dc->FConnectionString = text.ToText();
    // Long work: it may wait for another operator's long work to end.
    dc->m_lockWaitSeconds = SysVar.LongLockWaitSeconds;
    QString code;
    if (!dc->OpenConnection(Error, &code))
        return nullptr;
    return dc;
}

QString TMySQLDataCenter::QuoteName(const QString &Name) const
{
    return u'`' + Name + u'`';
}

TSqlStatement TMySQLDataCenter::TableExistsStatement(const QString &TableName) const
{
    // The tables of the connected schema, as SHOW TABLES lists them.
    return {QStringLiteral("select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA = DATABASE()"
                           " and TABLE_NAME = LOWER(?)"),
            {TableName}};
}

TSqlStatement TMySQLDataCenter::FieldExistsStatement(const QString &TableName, const QString &FieldName) const
{
    return {QStringLiteral("select COLUMN_NAME from information_schema.COLUMNS where TABLE_SCHEMA = DATABASE()"
                           " and TABLE_NAME = LOWER(?) and COLUMN_NAME = ?"),
            {TableName, FieldName}};
}

TSqlStatement TMySQLDataCenter::ColumnRoomsStatement(const QStringList &Tables) const
{
    return {QStringLiteral("select TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
                           "CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, COLUMN_TYPE from "
                           "information_schema.COLUMNS where TABLE_SCHEMA = DATABASE() and TABLE_NAME in (")
                + DataCenterSql::ParameterMarks(Tables.size()) + u')',
            QVariantList(Tables.cbegin(), Tables.cend())};
}

QString TMySQLDataCenter::TransactionOpenSql() const
{
    return QStringLiteral("select @@in_transaction");
}

// ---- Table structure ----
namespace {

QString mysqlColumnType(const TFieldColumn &Column)
{
    const QString kind = Column.Kind();
    if (kind == QLatin1String("varchar") || kind == QLatin1String("int") || kind == QLatin1String("decimal"))
        return kind + u'(' + Column.EffectiveLength() + u')';
    return kind; // datetime, mediumtext, blob
}

// The field's column: type, default (0 for a decimal, else NULL) and, when
// it has a description, its comment as a bound value.
TSqlStatement mysqlFieldColumn(const TMySQLDataCenter &Dc, const TFieldColumn &Column)
{
    Column.CheckForStatement();
    TSqlStatement s;
    s.Sql = Dc.QuoteName(Column.FieldID) + u' ' + mysqlColumnType(Column)
            + (Column.Kind() == QLatin1String("decimal") ? QStringLiteral(" DEFAULT 0") : QStringLiteral(" DEFAULT NULL"));
    const QString description = TrimText(Column.Description);
    if (!description.isEmpty()) {
        s.Sql += QStringLiteral(" COMMENT ?");
        s.Values << description;
    }
    return s;
}

} // namespace

QList<TSqlStatement> TMySQLDataCenter::CreateFieldTableStatements(const TFieldColumn &Column) const
{
    const TSqlStatement field = mysqlFieldColumn(*this, Column);
    TSqlStatement s;
    s.Sql = QStringLiteral("CREATE TABLE ") + QuoteName(Column.TableID)
            + QStringLiteral(" (`ID` varchar(36) NOT NULL, "
                             "`unitID` varchar(36) DEFAULT NULL COMMENT '部门ID', "
                             "`parentID` varchar(36) DEFAULT NULL COMMENT '单位ID', "
                             "`personID` varchar(36) DEFAULT NULL COMMENT '人员ID', "
                             "`sort` int(10) DEFAULT '0' COMMENT '排序', "
                             "`flag` int(2) DEFAULT '0' COMMENT '标识', "
                             "`flag1` int(2) DEFAULT '0', "
                             "`cDate` datetime DEFAULT NULL COMMENT '日期', ")
            + field.Sql
            + QStringLiteral(", PRIMARY KEY (`ID`), KEY `ix_parent_person` (`parentID`, `personID`), "
                             "KEY `ix_person` (`personID`), KEY `ix_unit` (`unitID`)"
                             ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    s.Values = field.Values;
    return {s};
}

TSqlStatement TMySQLDataCenter::AddColumnStatement(const TFieldColumn &Column) const
{
    TSqlStatement field = mysqlFieldColumn(*this, Column);
    field.Sql = QStringLiteral("ALTER TABLE ") + QuoteName(Column.TableID) + QStringLiteral(" ADD COLUMN ") + field.Sql;
    return field;
}

TSqlStatement TMySQLDataCenter::ChangeColumnStatement(const TFieldColumn &Column) const
{
    TSqlStatement field = mysqlFieldColumn(*this, Column);
    field.Sql = QStringLiteral("ALTER TABLE ") + QuoteName(Column.TableID) + QStringLiteral(" CHANGE ")
                + QuoteName(Column.FieldID) + u' ' + field.Sql;
    return field;
}

TSqlStatement TMySQLDataCenter::DropTableStatement(const QString &TableID) const
{
    CheckName(TableID);
    return {QStringLiteral("DROP TABLE IF EXISTS ") + QuoteName(TableID), {}};
}

TSqlStatement TMySQLDataCenter::DropColumnStatement(const QString &TableID, const QString &FieldID) const
{
    CheckName(TableID);
    CheckName(FieldID);
    return {QStringLiteral("ALTER TABLE ") + QuoteName(TableID) + QStringLiteral(" DROP COLUMN ") + QuoteName(FieldID),
            {}};
}

void TMySQLDataCenter::PrepareStructureSession()
{
    QSqlQuery q(FConnection);
    Runner().RunUnrecorded(q, {QStringLiteral("SET SESSION innodb_strict_mode = 0"), {}});
}
// ---- end Table structure ----

// ---- Table-structure file ----
// The repair's forms: the type and length as the metadata holds them, no
// comment, no default but NULL; a new table holds the field alone (ID as the
// primary key, any other field as a column "pageCode" before the field is
// added). Tables are InnoDB in utf8mb4 like every table of the program.
TSqlStatement TMySQLDataCenter::RepairColumnsStatement(const QString &TableID) const
{
    CheckName(TableID);
    return {QStringLiteral("select COLUMN_NAME, COLUMN_TYPE from information_schema.COLUMNS where TABLE_SCHEMA = "
                           "DATABASE() and TABLE_NAME = LOWER(?) order by ORDINAL_POSITION"),
            {TableID}};
}

namespace {
bool isIdField(const TFieldColumn &Field)
{
    return TrimText(Field.FieldID).compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
}
} // namespace

TSqlStatement TMySQLDataCenter::RepairCreateTableStatement(const TFieldColumn &Field) const
{
    Field.CheckForStatement();
    const QString type = RepairColumnType(Field);
    const QString column = isIdField(Field) ? QStringLiteral("`ID` ") + type + QStringLiteral(" NOT NULL, PRIMARY KEY (`ID`)")
                                            : QStringLiteral("`pageCode` ") + type + QStringLiteral(" DEFAULT NULL");
    return {QStringLiteral("CREATE TABLE ") + QuoteName(Field.TableID) + QStringLiteral(" (") + column
                + QStringLiteral(") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
            {}};
}

TSqlStatement TMySQLDataCenter::RepairAddColumnStatement(const TFieldColumn &Field) const
{
    Field.CheckForStatement();
    const QString type = RepairColumnType(Field);
    const QString head = QStringLiteral("ALTER TABLE ") + QuoteName(Field.TableID) + QStringLiteral(" ADD COLUMN ");
    if (isIdField(Field))
        return {head + QStringLiteral("`ID` ") + type + QStringLiteral(" NOT NULL, ADD PRIMARY KEY (`ID`)"), {}};
    return {head + QuoteName(Field.FieldID) + u' ' + type + QStringLiteral(" DEFAULT NULL"), {}};
}

TSqlStatement TMySQLDataCenter::RepairChangeColumnStatement(const TFieldColumn &Field) const
{
    Field.CheckForStatement();
    const QString type = RepairColumnType(Field);
    const QString name = isIdField(Field) ? QStringLiteral("`ID`") : QuoteName(Field.FieldID);
    return {QStringLiteral("ALTER TABLE ") + QuoteName(Field.TableID) + QStringLiteral(" CHANGE ") + name + u' ' + name
                + u' ' + type + (isIdField(Field) ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL")),
            {}};
}
// ---- end Table-structure file ----

// ---- Persons ----
TSqlStatement TMySQLDataCenter::NextSortNumberStatement(const QString &TableID, const QString &ParentID) const
{
    CheckName(TableID);
    return {QStringLiteral(" select ifnull(MAX(`sort`), 0) + 1 `sort` from ") + QuoteName(TableID)
                + QStringLiteral(" where ParentID=?"),
            {ParentID}};
}

TSqlStatement TMySQLDataCenter::UnitPersonsLockedStatement(const QString &TableID, const QString &ParentID,
                                                           int Limit) const
{
    CheckName(TableID);
    return {QStringLiteral("SELECT DISTINCT PERSONID FROM ") + QuoteName(TableID)
                + QStringLiteral(" WHERE PARENTID=? LIMIT %1 FOR UPDATE").arg(qMax(0, Limit)),
            {DataCenterSql::BindText(ParentID)}};
}

TSqlStatement TMySQLDataCenter::LockedSelectStatement(const QString &TableName, const QString &Columns,
                                                      const QString &Where, const QVariantList &Values, bool Exclusive,
                                                      const QString &Order, bool FirstOnly) const
{
    CheckName(TableName);
    QString sql = QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM ") + QuoteName(TableName);
    if (!Where.isEmpty())
        sql += QStringLiteral(" WHERE ") + Where;
    if (!Order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + Order;
    if (FirstOnly)
        sql += QStringLiteral(" LIMIT 1");
    sql += Exclusive ? QStringLiteral(" FOR UPDATE") : QStringLiteral(" LOCK IN SHARE MODE");
    return {sql, Values};
}

QString TMySQLDataCenter::NewGuidSql() const
{
    return QStringLiteral("upper(uuid())");
}
// ---- end Persons ----

QStringList TMySQLDataCenter::CreateKeyTableSql(const QString &Name) const
{
    CheckName(Name);
    // A session table: no implicit commit, gone with the connection.
    return {DropKeyTableSql(Name),
            QStringLiteral("create temporary table %1 (ID varchar(64) not null, primary key (ID)) "
                           "engine=InnoDB default charset=utf8mb4")
                .arg(QuoteName(Name))};
}

QString TMySQLDataCenter::DropKeyTableSql(const QString &Name) const
{
    CheckName(Name);
    return QStringLiteral("drop temporary table if exists %1").arg(QuoteName(Name));
}
