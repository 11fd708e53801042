#include "TSqlServerDataCenter.h"

#include "TConnectionText.h"
#include "TSysVar.h"

TSqlServerDataCenter::TSqlServerDataCenter() = default;

void TSqlServerDataCenter::PrepareConnection(QSqlDatabase &Db, const TConnectionText &Text)
{
    Db.setDatabaseName(Text.OdbcConnectionString());
    Db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10;SQL_ATTR_CONNECTION_TIMEOUT=30"));
}

void TSqlServerDataCenter::Connect(QString &ErrorText)
{
    ErrorText.clear();
    FConnectionString = SysVar.ConnectionString;
    QString error, code;
    if (OpenConnection(&error, &code)) {
        SysVar.DataBaseConnected = true;
        return;
    }
    SysVar.DataBaseConnected = false;
    ErrorText = QString::fromUtf8("数据库连接错误，请确认数据库正确安装并打开服务1, 详细：") + error;
}

QString TSqlServerDataCenter::QuoteName(const QString &Name) const
{
    return u'[' + Name + u']';
}

TSqlStatement TSqlServerDataCenter::TableExistsStatement(const QString &TableName) const
{
    return {QStringLiteral("select * from sysobjects where id = object_id(?) and OBJECTPROPERTY(id, N'IsUserTable') = 1"),
            {TableName}};
}

TSqlStatement TSqlServerDataCenter::FieldExistsStatement(const QString &TableName, const QString &FieldName) const
{
    return {QStringLiteral("select 1 from sysobjects where name = ? and id in (select id from syscolumns where name = ?)"),
            {TableName, FieldName}};
}

QString TSqlServerDataCenter::TransactionOpenSql() const
{
    return QStringLiteral("select @@TRANCOUNT");
}

// ---- Persons ----
TSqlStatement TSqlServerDataCenter::NextSortNumberStatement(const QString &TableID, const QString &ParentID) const
{
    CheckName(TableID);
    return {QStringLiteral(" select isnull(max([sort]), 0) + 1 as CXMAX from ") + QuoteName(TableID)
                + QStringLiteral(" where ParentID=?"),
            {ParentID}};
}

QString TSqlServerDataCenter::NewGuidSql() const
{
    return QStringLiteral("upper(convert(varchar(36), newid()))");
}
// ---- end Persons ----
