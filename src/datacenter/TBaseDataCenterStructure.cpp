// Table-structure operations of the data centre: running the dialects'
// CREATE/ALTER/DROP statements, and the reads of the field metadata that
// decide which statement a field save needs.

#include "TBaseDataCenter.h"

#include "EDatabaseError.h"
#include "TFieldColumn.h"
#include "TMetadataNumbering.h"
#include "TrimText.h"

using DataCenterSql::TrimmedCell;

void TBaseDataCenter::ExecStructureStatements(const QList<TSqlStatement> &Statements)
{
    if (Statements.isEmpty())
        return;
    // The server commits an open transaction before a structure statement:
    // whatever the caller meant to roll back would stay.
    if (TransactionOpen())
        throw EDatabaseError(QStringLiteral("事务进行中不能修改表结构：表结构语句会提交这个事务"),
                             Statements.first().Sql);
    PrepareStructureSession();
    QSqlQuery q(FConnection);
    for (const TSqlStatement &s : Statements)
        m_runner.RunWithLiterals(q, s);
}

QString TBaseDataCenter::NextFieldID(const QString &TableID, bool *HasStandardColumns)
{
    const QString table = TrimText(TableID);
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select fieldID from xstableitem where tableID=?"), {table});
    QStringList fields;
    bool hasStandard = false;
    while (q.next()) {
        const QString f = TrimmedCell(q, 0);
        fields << f;
        hasStandard = hasStandard || f.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0;
    }
    QString error;
    const QString newID = TMetadataNumbering::NextFieldID(table, fields, error);
    if (newID.isEmpty())
        throw EDatabaseError(error);
    if (HasStandardColumns)
        *HasStandardColumns = hasStandard;
    return newID;
}

bool TBaseDataCenter::StoredFieldColumn(const QString &TableID, const QString &FieldID, TFieldColumn &Column)
{
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select type, length, description from xstableitem where tableID=? and fieldID=?"),
        {TrimText(TableID), TrimText(FieldID)});
    if (!q.next())
        return false;
    Column.TableID = TrimText(TableID);
    Column.FieldID = TrimText(FieldID);
    Column.Type = TrimmedCell(q, 0);
    Column.Length = TrimmedCell(q, 1);
    Column.Description = TrimmedCell(q, 2);
    return true;
}
