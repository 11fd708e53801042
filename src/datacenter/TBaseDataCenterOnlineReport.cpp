// The metadata the online report window lays its condition pages out from.

#include "TBaseDataCenter.h"

#include "TOnlineReportField.h"
#include "TOnlineReportTable.h"

#include <QSqlRecord>

using DataCenterSql::TrimmedCell;

// Lists the rows of xstable whose tableType is 1, 2 or 4, leaving out any whose trimmed ID
// IsProtectedTable accepts; with no order by, rows come in the database's own order.
QList<TOnlineReportTable> TBaseDataCenter::OnlineReportTables()
{
    QSqlQuery q = OpenForwardOnly(QStringLiteral(
        " select tableID, tableName, tableType from xstable where (tableType = 1) or (tableType = 2) or (tableType = 4) "));
    QList<TOnlineReportTable> out;
    while (q.next())
        if (!IsProtectedTable(TrimmedCell(q, 0)))
            out.append({TrimmedCell(q, 0), TrimmedCell(q, 1), TrimmedCell(q, 2)});
    return out;
}

// Only usable fields of TableID with flag other than 1 or null and TransFieldKey 1 are returned,
// in sort order.
QList<TOnlineReportField> TBaseDataCenter::OnlineReportConditionFields(const QString &TableID)
{
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral(" select fieldID, name, dicID, TransMuti from xstableitem where tableID = ? and useable = '1' "
                       "and ((flag <> 1) or (flag is null)) and TransFieldKey = 1 order by sort "),
        {DataCenterSql::BindText(TableID)});
    QList<TOnlineReportField> out;
    while (q.next())
        out.append({TrimmedCell(q, 0), TrimmedCell(q, 1), TrimmedCell(q, 2), TrimmedCell(q, 3) == QLatin1String("1")});
    return out;
}
