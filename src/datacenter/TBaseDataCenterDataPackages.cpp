// What the unit data packages read, collect and delete: the person tables,
// the units of a subtree, the persons of units, the first person, the INSERTs
// of a data set, the mapping of received units onto earlier ones, the period
// filter and its choices, and the session key tables the set-based
// statements join.

#include "TBaseDataCenter.h"

#include "CommonHelpers.h"
#include "DataPacket.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TrimText.h"
#include "TColumnCheck.h"

#include <QSet>
#include <QStandardItemModel>

using DataCenterSql::BindText;
using DataCenterSql::TrimmedCell;

void TBaseDataCenter::GetPersonTableIDs(QStringList &List)
{
    // The list is replaced, not added to; tables of type '1' or '2' are kept unless they are
    // protected.
    List.clear();
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select tableID from xstable where (tableType = '2') or (tableType = '1')"));
    while (q.next())
        if (const QString id = TrimmedCell(q, 0); !IsProtectedTable(id))
            List << id;
}

void TBaseDataCenter::CollectUnitIDs(const QString &UnitID, QStringList &List, bool WithChildren, bool IncludeSelf)
{
    // Units are appended to List, which is not cleared first.
    if (IncludeSelf)
        List << UnitID;
    if (!WithChildren)
        return;
    // One full read of org_unit, so the walk below needs no further query.
    QHash<QString, QStringList> children; // Parent_ID -> Unit_IDs, in the order read
    Runner().ReadRows({QStringLiteral("select Unit_ID, Parent_ID from org_unit"), {}}, [&](const TSqlRow &R) {
        children[R.Text(1)] << R.Text(0);
    });
    // Depth first, each child followed by the units below it; a unit is taken
    // once, so a damaged tree with a cycle ends.
    QSet<QString> seen{UnitID};
    // The stack keeps pointers into the children lists; they hold because the hash is not changed
    // after the read.
    QList<QPair<const QStringList *, qsizetype>> stack;
    if (const auto it = children.constFind(UnitID); it != children.constEnd())
        stack.append({&*it, 0});
    // With A over B and C, and B over D, the walk lists B, D, then C.
    while (!stack.isEmpty()) {
        auto &[list, next] = stack.last();
        if (next >= list->size()) {
            stack.removeLast();
            continue;
        }
        const QString child = list->at(next++);
        if (seen.contains(child))
            continue;
        seen.insert(child);
        List << child;
        if (const auto it = children.constFind(child); it != children.constEnd())
            stack.append({&*it, 0});
    }
}

void TBaseDataCenter::CollectPersonIDs(QStringList &PersonIDs, const QStringList &UnitIDs, bool IncrementalOnly)
{
    PersonIDs.clear();
    if (UnitIDs.isEmpty())
        return;
    // The unit IDs go into a key table and are joined, so the query needs no parameter per unit.
    const QString units = FillKeyTable(QStringLiteral("qv_collect_units"), UnitIDs);
    QString sql = QStringLiteral("select a.personID from a01 a inner join %1 u on a.parentID = u.ID").arg(units);
    // In incremental mode, persons whose flag1 is 1 are left out; a null flag1 is kept.
    if (IncrementalOnly)
        sql += QStringLiteral(" where (a.flag1 is null or a.flag1 <> 1)");
    Runner().ReadRows({sql, {}}, [&](const TSqlRow &R) { PersonIDs << R.Text(0); });
    DropKeyTable(QStringLiteral("qv_collect_units"));
}

void TBaseDataCenter::GetFirstPersonID(QString &PersonID)
{
    PersonID.clear();
    // The person of the row with the smallest ID; with no rows PersonID stays empty.
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select personID from a01 where ID = (select min(ID) from a01)"));
    if (q.next())
        PersonID = DataCenterSql::CellText(q, 0);
}

bool TBaseDataCenter::RowsToInsertSql(const QString &TableName, const DataPacket &DataSet,
                                      QList<TSqlStatement> &Statements, bool SkipSent)
{
    try {
        QStringList columns;
        for (const DataPacket::Field &f : DataSet.fields)
            columns << f.name;
        // A data set with no fields gives no statements and counts as done.
        if (columns.isEmpty())
            return true;
        const int flag1 = DataSet.fieldIndex(QStringLiteral("flag1"));
        const int perRow = int(columns.size());
        // Each statement takes as many rows as fit under 1000, the server's row limit, and its
        // parameter limit divided by the columns per row, and never fewer than one. With 10
        // columns, a row limit of 1000 and 2100 parameters, that is 210 rows.
        const int batch = qMax(1, qMin(qMin(1000, MaxRowsPerInsert()), MaxParameters() / perRow));
        const QString full = InsertRowsSql(TableName, columns, batch); // checks every name
        const TColumnCheck check(*this, TableName, columns);
        TSqlStatement s;
        int rows = 0;
        const auto close = [&] {
            if (rows == 0)
                return;
            // The full-size SQL is built once; only the last, shorter batch gets SQL of its own.
            s.Sql = rows == batch ? full : InsertRowsSql(TableName, columns, rows);
            Statements << s;
            s = TSqlStatement();
            rows = 0;
        };
        for (const QVariantList &row : DataSet.rows) {
            // In SkipSent mode, rows whose flag1 reads "1" after trimming are left out, only when
            // the set has a flag1 field.
            if (SkipSent && flag1 >= 0 && row.value(flag1).toString().trimmed() == QLatin1String("1"))
                continue;
            check.Check(row);
            // Values are taken in field order; a short row binds invalid values for its missing
            // columns.
            for (int c = 0; c < perRow; ++c)
                s.Values << row.value(c);
            if (++rows == batch)
                close();
        }
        close();
        return true;
    } catch (const EValueRefused &) {
        throw; // the caller refuses the whole file with it
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 2);
        return false;
    }
}

QHash<QString, QString> TBaseDataCenter::MapPackageUnits(const QStringList &UnitIDs)
{
    // Only the first local unit with a given LowerLevel is used.
    QHash<QString, QString> local; // LowerLevel -> Unit_ID (the first row met)
    Runner().ReadRows({QStringLiteral("select LowerLevel, Unit_ID from org_unit where LowerLevel is not null "
                                      "and LowerLevel <> ''"),
                       {}},
                      [&](const TSqlRow &R) {
                          const QString lower = R.Text(0);
                          if (!local.contains(lower))
                              local.insert(lower, R.Text(1));
                      });
    QHash<QString, QString> out;
    // A received unit ID that names no local unit gets a new GUID; an ID given twice is mapped
    // once.
    for (const QString &id : UnitIDs) {
        if (out.contains(id))
            continue;
        const auto it = local.constFind(id);
        out.insert(id, it != local.constEnd() ? *it : NewGuidText());
    }
    return out;
}

QString TBaseDataCenter::MapPackageUnit(const QString &UnitID)
{
    // Each call reads the whole org_unit table, so a list is better mapped in one MapPackageUnits
    // call.
    return MapPackageUnits({UnitID}).value(UnitID);
}

void TBaseDataCenter::DeleteMappedUnits(const QStringList &PackageIDs)
{
    if (PackageIDs.isEmpty())
        return;
    const QString keys = FillKeyTable(QStringLiteral("qv_mapped_units"), PackageIDs);
    // Local units whose LowerLevel is one of the received IDs are deleted.
    ExecSql(QStringLiteral("delete o from org_unit o inner join %1 k on o.LowerLevel = k.ID").arg(keys));
    DropKeyTable(QStringLiteral("qv_mapped_units"));
}

void TBaseDataCenter::LoadPagePeriods(TPagePeriodList &List)
{
    List.clear();
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select FTableName, FParam, FRelation from xsPagePeriod"));
    while (q.next()) {
        const QString key = TrimmedCell(q, 0).toLower();
        // Table names are lowercased here and in PeriodCondition, so the lookup does not depend on
        // case.
        TPagePeriod &p = List[key]; // a new entry for a key not yet in the list
        const QString param = TrimmedCell(q, 1).toLower();
        // Params are matched without regard to case; a row with any other param still creates the
        // table's entry, with empty relations.
        if (param == QLatin1String("year"))
            p.YearRelation = TrimmedCell(q, 2);
        else if (param == QLatin1String("detail"))
            p.DetailRelation = TrimmedCell(q, 2);
    }
}

void TBaseDataCenter::PeriodCondition(const QString &TableName, const QString &Year, const QString &Details,
                                      TSqlStatement &Condition, const QString &Alias)
{
    // Condition is empty from the start, so an early return or a throw below leaves no condition.
    Condition = TSqlStatement();
    // An alias is checked as a name before it is put in front of the columns; "_" stands in for no
    // alias.
    CheckName(Alias.isEmpty() ? QStringLiteral("_") : Alias);
    const QString prefix = Alias.isEmpty() ? QString() : Alias + u'.';
    const auto it = PagePeriodList.constFind(TableName.toLower());
    if (it == PagePeriodList.constEnd())
        return;
    // A column that is no name refuses the whole export or receive: without
    // its part the condition would take the rows of every period (an export
    // sends them, a receive deletes them).
    const auto checkRelation = [&TableName](const QString &Relation) {
        if (!IsValidName(Relation))
            throw EDatabaseError(QString::fromUtf8("报告期设置中表 %1 的字段\"%2\"不是有效的字段名")
                                     .arg(TableName.left(64), Relation.left(64)));
    };
    TSqlStatement c;
    // The text begins with " and", to be appended after the caller's own where.
    c.Sql = QStringLiteral(" and 1=1 ");
    if (!Year.isEmpty() && !it->YearRelation.isEmpty()) {
        checkRelation(it->YearRelation);
        c.Sql += QStringLiteral(" and ") + prefix + QuoteName(it->YearRelation) + QStringLiteral("=?");
        c.Values << BindText(Year);
    }
    // Empty codes are skipped: Details "a,,b" gives two codes, adding " and (D=? or D=?)" with "a"
    // and "b" bound after the year.
    const QStringList codes = Details.split(u',', Qt::SkipEmptyParts);
    if (!codes.isEmpty() && !it->DetailRelation.isEmpty()) {
        checkRelation(it->DetailRelation);
        QStringList ors;
        for (const QString &code : codes) {
            ors << prefix + QuoteName(it->DetailRelation) + QStringLiteral("=?");
            c.Values << BindText(code);
        }
        c.Sql += QStringLiteral(" and (") + ors.join(QStringLiteral(" or ")) + u')';
    }
    Condition = c;
}

void TBaseDataCenter::FillYearCombo(QStandardItemModel *Combo)
{
    if (!Combo)
        return;
    Combo->clear();
    // The items of one dictionary, by bound ID, in code order, one text per row.
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select dicItemID from xsdicitem where dicID = ? order by dicItemID"),
                                  {QStringLiteral("ND")});
    while (q.next())
        Combo->appendRow(new QStandardItem(TrimmedCell(q, 0)));
}

void TBaseDataCenter::FillPeriodList(QStandardItemModel *ListView)
{
    if (!ListView)
        return;
    ListView->clear();
    ListView->setColumnCount(2);
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select dicItemID, dicItemIllus from xsdicitem where dicID = ? order by dicItemID"),
        {QStringLiteral("GPM")});
    while (q.next())
        ListView->appendRow({new QStandardItem(TrimmedCell(q, 1)), new QStandardItem(TrimmedCell(q, 0))});
}

QString TBaseDataCenter::FillKeyTable(const QString &Name, const QStringList &Keys)
{
    // The key table is created first; with no keys it stays empty.
    for (const QString &sql : CreateKeyTableSql(Name))
        ExecSql(sql);
    const QString table = KeyTableName(Name);
    QSet<QString> seen;
    QStringList unique;
    unique.reserve(Keys.size());
    // Duplicate keys are dropped and the first order is kept, so the join in the caller gives no
    // doubled rows.
    for (const QString &k : Keys)
        if (!seen.contains(k)) {
            seen.insert(k);
            unique << k;
        }
    // One parameter per row, so the whole parameter limit counts, with the same caps as
    // RowsToInsertSql.
    const int batch = qMax(1, qMin(qMin(1000, MaxRowsPerInsert()), MaxParameters()));
    QString full;
    for (qsizetype first = 0; first < unique.size(); first += batch) {
        const qsizetype n = qMin<qsizetype>(batch, unique.size() - first);
        QString sql = QStringLiteral("insert into ") + table + QStringLiteral(" (ID) values ");
        // The full-size statement is built once and reused: 2500 keys in batches of 1000 run 1000,
        // 1000, then a 500-row statement of its own.
        if (n == batch && !full.isEmpty()) {
            sql = full;
        } else {
            QStringList marks(n, QStringLiteral("(?)"));
            sql += marks.join(u',');
            if (n == batch)
                full = sql;
        }
        QVariantList values;
        values.reserve(n);
        for (qsizetype i = first; i < first + n; ++i)
            values << BindText(unique.at(i));
        ExecSql(sql, values);
    }
    return table;
}

void TBaseDataCenter::DropKeyTable(const QString &Name)
{
    ExecSql(DropKeyTableSql(Name));
}
