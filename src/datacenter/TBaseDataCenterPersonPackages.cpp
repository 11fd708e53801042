// What the person files and unit person packages read and delete: the person
// tables and their fields, the physical columns a receive may write, the
// statements of the exported rows and photos, the organisation subtree of a
// unit and its deletion, and the person list of the person-file export.

#include "TBaseDataCenter.h"

#include "EDatabaseError.h"
#include "TExportTable.h"
#include "TOrgSubtreeNode.h"
#include "TPersonRowFilter.h"
#include "TTableColumn.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "TrimText.h"

#include <QSet>
#include <QSqlField>
#include <QSqlRecord>

using DataCenterSql::BindText;
using DataCenterSql::CellText;
using DataCenterSql::TrimmedCell;

// Collects every table of type 1 or 2 that is not protected, with its field IDs in the order
// xstableitem returns them, and builds FieldList by joining those IDs with commas; for example,
// fields A and B give "A,B". A table with no rows in xstableitem is still returned, with an empty
// FieldIDs and FieldList.
QList<TExportTable> TBaseDataCenter::ExportPersonTables()
{
    QList<TExportTable> tables;
    // Keys are lower-cased so that the table IDs in xstableitem match regardless of case; if two
    // IDs differ only in case, the later one takes the index and receives all their fields.
    QHash<QString, int> index; // lower-case table ID -> position
    {
        QSqlQuery q = OpenForwardOnly(
            QStringLiteral("select tableID from xstable where (tableType = '1') or (tableType = '2')"));
        while (q.next()) {
            const QString id = TrimmedCell(q, 0);
            if (IsProtectedTable(id))
                continue;
            CheckName(id);
            index.insert(id.toLower(), int(tables.size()));
            tables.append({id, {}, {}});
        }
    }
    // With no tables there is nothing to match, so the field query is skipped.
    if (tables.isEmpty())
        return tables;
    QSqlQuery q = OpenForwardOnly(QStringLiteral(
        "select tableID, fieldID from xstableitem where tableID in "
        "(select tableID from xstable where (tableType = '1') or (tableType = '2'))"));
    while (q.next()) {
        // Field rows of tables that were skipped as protected find no index entry and are dropped.
        const auto it = index.constFind(TrimmedCell(q, 0).toLower());
        if (it == index.constEnd())
            continue;
        const QString field = TrimmedCell(q, 1);
        CheckName(field);
        tables[*it].FieldIDs << field;
    }
    for (TExportTable &t : tables)
        t.FieldList = t.FieldIDs.join(u',');
    return tables;
}

// Filtering is done here, not in SQL: a table is kept when its trimmed type is in TableTypes, its
// ID is a valid name and it is not protected. The result maps the lower-case ID to the ID as
// stored, so IDs that differ only in case keep the last one read.
QHash<QString, QString> TBaseDataCenter::InformationTableIDs(const QStringList &TableTypes)
{
    QHash<QString, QString> out;
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select tableID, tableType from xstable"));
    while (q.next()) {
        const QString id = TrimmedCell(q, 0);
        if (TableTypes.contains(TrimmedCell(q, 1)) && IsValidName(id) && !IsProtectedTable(id))
            out.insert(id.toLower(), id);
    }
    return out;
}

// Reads only the column metadata of TableID, through a query that selects no rows; TQueryCloser
// closes the probe when the method returns.
QList<TTableColumn> TBaseDataCenter::TableColumns(const QString &TableID)
{
    QSqlQuery probe(FConnection);
    TQueryCloser closer(probe);
    OpenSqlOn(EmptySelectSql(TableID), probe);
    const QSqlRecord record = probe.record();
    QList<TTableColumn> out;
    for (int c = 0; c < record.count(); ++c) {
        const QSqlField f = record.field(c);
        if (!IsValidName(f.name()))
            continue;
        const bool binary = f.metaType().id() == QMetaType::QByteArray;
        // A column whose name is not valid is left out. The third value is the declared length
        // only for a byte-array column with a positive length; it is 0 for every other column.
        out.append({f.name(), f.metaType().id() == QMetaType::QString, binary && f.length() > 0 ? f.length() : 0});
    }
    return out;
}

// Takes the first type-4 entry of page "0000000001", ordered by sort and then ID. TableID and
// FieldID are written only when such a row exists; on false they keep their old values.
bool TBaseDataCenter::PersonPictureField(QString &TableID, QString &FieldID)
{
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select tableID, fieldID from xslistnation where pagecode = ? "
                                                 "and type = '4' order by sort, ID"),
                                  {QStringLiteral("0000000001")});
    if (!q.next())
        return false;
    TableID = TrimmedCell(q, 0);
    FieldID = TrimmedCell(q, 1);
    CheckName(TableID);
    CheckName(FieldID);
    return true;
}

namespace {

// " and ..." of Filter with its bound values; PersonIDs is one piece.
QString filterSql(const TPersonRowFilter &Filter, const QStringList &PersonIDs, QVariantList &Values)
{
    // Clauses are appended in a fixed order (parent, unit, persons), and Values grows in the same
    // order so each ? meets its value; for example, ParentID U1, OrgID O2 and persons a,b give "
    // and parentID = ? and UnitID = ? and (personID = ? or personID = ?)" with U1,O2,a,b.
    QString sql;
    if (!Filter.ParentID.isEmpty()) {
        sql += QStringLiteral(" and parentID = ?");
        Values << BindText(Filter.ParentID);
    }
    // OwnPersonsOnly wins over OrgID: it matches rows with no unit (0, null or empty), and OrgID
    // is then ignored.
    if (Filter.OwnPersonsOnly) {
        sql += QStringLiteral(" and (UnitID = '0' or UnitID is null or UnitID = '')");
    } else if (!Filter.OrgID.isEmpty()) {
        sql += QStringLiteral(" and UnitID = ?");
        Values << BindText(Filter.OrgID);
    }
    // An empty piece adds no person clause, so the statement is not limited to particular persons.
    if (!PersonIDs.isEmpty()) {
        QStringList ors;
        for (const QString &p : PersonIDs) {
            ors << QStringLiteral("personID = ?");
            Values << BindText(p);
        }
        sql += QStringLiteral(" and (") + ors.join(QStringLiteral(" or ")) + u')';
    }
    return sql;
}

// With no person IDs, or when the first ID is empty, a single empty piece is returned, which
// yields one statement with no person condition. Otherwise the IDs are split by KeyPieces;
// filterSql binds at most two values besides the person IDs.
QList<QStringList> personPieces(const TPersonRowFilter &Filter, int MaxParameters)
{
    if (Filter.PersonIDs.isEmpty() || Filter.PersonIDs.first().isEmpty())
        return {QStringList()};
    return DataCenterSql::KeyPieces(Filter.PersonIDs, MaxParameters, 2);
}

} // namespace

QList<TSqlStatement> TBaseDataCenter::PersonRowsStatements(const TExportTable &Table,
                                                           const TPersonRowFilter &Filter) const
{
    CheckName(Table.TableID);
    QStringList fields;
    for (const QString &f : Table.FieldIDs) {
        CheckName(f);
        fields << QuoteName(f);
    }
    QList<TSqlStatement> out;
    // With no fields the select would have no column list, so no statement is produced.
    if (fields.isEmpty())
        return out;
    for (const QStringList &piece : personPieces(Filter, MaxParameters())) {
        TSqlStatement s;
        // "where 1=1" lets each filter clause begin with " and". Each piece gives its own
        // statement with its own bound values.
        s.Sql = QStringLiteral("select ") + fields.join(u',') + QStringLiteral(" from ") + QuoteName(Table.TableID)
                + QStringLiteral(" where 1=1") + filterSql(Filter, piece, s.Values);
        out << s;
    }
    return out;
}

QList<TSqlStatement> TBaseDataCenter::PersonPicturesStatements(const QString &TableID, const QString &FieldID,
                                                               const TPersonRowFilter &Filter) const
{
    CheckName(TableID);
    CheckName(FieldID);
    QList<TSqlStatement> out;
    for (const QStringList &piece : personPieces(Filter, MaxParameters())) {
        TSqlStatement s;
        // personID is always the first column, so the reader can match each photo to its person.
        s.Sql = QStringLiteral("select personID, ") + QuoteName(FieldID) + QStringLiteral(" from ")
                + QuoteName(TableID) + QStringLiteral(" where 1 = 1") + filterSql(Filter, piece, s.Values);
        out << s;
    }
    return out;
}

// Returns the units below UnitID, not UnitID itself, depth first in the order of FLevel,
// Flag_Order and cDate, with direct children at depth 1. For example, root R with children A and
// B, where A has child C, gives A(1), C(2), B(1).
QList<TOrgSubtreeNode> TBaseDataCenter::OrganisationSubtree(const QString &UnitID)
{
    // Children in tree order, keyed by their parent.
    QHash<QString, QStringList> children;
    Runner().ReadRows({QStringLiteral("select Unit_ID, Parent_ID from org_unit where sysType = '1' "
                                      "order by FLevel, Flag_Order, cDate"),
                       {}},
                      [&](const TSqlRow &R) { children[R.Text(1)].append(R.Text(0)); });
    QList<TOrgSubtreeNode> out;
    // The root counts as seen, so a cycle that leads back to it is not followed.
    QSet<QString> seen{UnitID};
    // Depth first without recursion: a stack of (node, depth), children pushed
    // in reverse so that they come off in tree order.
    QList<TOrgSubtreeNode> stack;
    const auto push = [&](const QString &Parent, int Depth) {
        const QStringList kids = children.value(Parent);
        for (qsizetype i = kids.size() - 1; i >= 0; --i)
            stack.append({kids.at(i), Parent, Depth});
    };
    push(UnitID, 1);
    while (!stack.isEmpty()) {
        const TOrgSubtreeNode n = stack.takeLast();
        // A unit reached a second time is skipped, so it appears only once, at its first visit.
        if (seen.contains(n.UnitID))
            continue; // a damaged tree with a cycle
        seen.insert(n.UnitID);
        out.append(n);
        push(n.UnitID, n.Depth + 1);
    }
    return out;
}

// Reads the org_unit rows of UnitIDs in pieces. The column names are taken from the first query
// only, and Rows is keyed by each row's Unit_ID text.
void TBaseDataCenter::ReadOrgUnitRows(const QStringList &UnitIDs, QStringList &Columns,
                                      QHash<QString, QStringList> &Rows)
{
    Columns.clear();
    Rows.clear();
    for (const QStringList &piece : DataCenterSql::KeyPieces(UnitIDs, MaxParameters(), 0)) {
        QVariantList values;
        for (const QString &id : piece)
            values << BindText(id);
        QSqlQuery q = OpenForwardOnly(QStringLiteral("select * from org_unit where Unit_ID in (")
                                          + DataCenterSql::ParameterMarks(piece.size()) + u')',
                                      values);
        const QSqlRecord record = q.record();
        // The key column is looked up again for every piece, since each piece runs its own query.
        int key = -1;
        if (Columns.isEmpty())
            for (int c = 0; c < record.count(); ++c)
                Columns << record.fieldName(c);
        for (int c = 0; c < record.count(); ++c)
            if (record.fieldName(c).compare(QLatin1String("Unit_ID"), Qt::CaseInsensitive) == 0)
                key = c;
        while (q.next()) {
            QStringList row;
            row.reserve(record.count());
            for (int c = 0; c < record.count(); ++c)
                row << CellText(q, c);
            // Without a Unit_ID column every row goes under the empty key, and each new row
            // replaces the one before it.
            Rows.insert(key >= 0 ? row.at(key) : QString(), row);
        }
    }
}

// Person-table deletes come first and match parentID against the root UnitID. org_unit rows are
// then deleted only for the units in Orgs, which OrganisationSubtree returns without the root
// itself.
QList<TSqlStatement> TBaseDataCenter::DeleteUnitTreeStatements(const QString &UnitID,
                                                               const QList<TOrgSubtreeNode> &Orgs,
                                                               const QStringList &PersonTables) const
{
    QList<TSqlStatement> out;
    // Every row of the unit's persons, those of its organisations included,
    // in every person table and the photo table: rows of the other tables
    // would otherwise stay behind without their person.
    for (const QString &t : PersonTables) {
        CheckName(t);
        out.append({QStringLiteral("delete from ") + QuoteName(t) + QStringLiteral(" where parentID = ?"),
                    {BindText(UnitID)}});
    }
    QStringList ids;
    for (const TOrgSubtreeNode &o : Orgs)
        ids << o.UnitID;
    // The unit IDs are split so that no statement binds more than MaxParameters values.
    for (const QStringList &piece : DataCenterSql::KeyPieces(ids, MaxParameters(), 0)) {
        TSqlStatement s;
        s.Sql = QStringLiteral("delete from org_unit where Unit_ID in (") + DataCenterSql::ParameterMarks(piece.size())
                + u')';
        for (const QString &id : piece)
            s.Values << BindText(id);
        out << s;
    }
    return out;
}

bool TBaseDataCenter::DeleteUnitTreeData(const TreeListNode *Node)
{
    if (!Node)
        return false;
    // The unit ID is read from column 3 of the node.
    return DeleteUnitTreeData(Node->text(3));
}

bool TBaseDataCenter::DeleteUnitTreeData(const QString &UnitID)
{
    // A blank or whitespace-only ID is refused before any query runs.
    if (UnitID.trimmed().isEmpty())
        return false;
    try {
        QStringList tables;
        for (const QString &t : InformationTableIDs({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}))
            tables << t;
        // Sorting gives the delete statements a stable order.
        tables.sort(Qt::CaseInsensitive);
        // All reading queries run here, before the long lock wait and the transaction begin.
        const QList<TSqlStatement> statements = DeleteUnitTreeStatements(UnitID, OrganisationSubtree(UnitID), tables);
        TLongLockWait longWait(*this);
        TTransactionScope transaction(*this);
        for (const TSqlStatement &s : statements)
            ExecSql(s.Sql, s.Values);
        transaction.Commit();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TBaseDataCenter::FillExportPersonList(const QString &UnitID, const QString &OrgID, TreeListModel &List)
{
    // With neither ID given, the list is left untouched.
    if (UnitID.isEmpty() && OrgID.isEmpty())
        return;
    TreeListModel::FillGuard guard(List);
    List.clear();
    List.clearColumns();
    List.setCheckColumn(true);
    List.setHeaderVisible(true);
    QString table;
    QStringList fields;
    QStringList joins;
    QVariantList joinValues;
    QList<bool> dates; // per column: a date, whose empty date shows empty
    {
        // The first basic table where a received structure file left two.
        QSqlQuery q = OpenForwardOnly(QStringLiteral(
            "select tableID,fieldID,name,dicID,type from xstableitem where ExportDisp='1' and tableID = "
            "(select min(tableID) from xstable where tableType='1') order by sort"));
        while (q.next()) {
            if (table.isEmpty())
                table = TrimmedCell(q, 0);
            const QString field = TrimmedCell(q, 1);
            CheckName(field);
            const QString dicID = TrimmedCell(q, 3);
            if (dicID.isEmpty()) {
                fields << QStringLiteral("t.") + QuoteName(field);
            } else {
                // A dictionary field shows its item's name, as the person list does.
                const QString alias = QuoteName(QStringLiteral("d%1").arg(joins.size()));
                fields << alias + QStringLiteral(".dicItemIllus");
                joins << QStringLiteral(" left join (select dicItemID, dicItemIllus from xsdicitem where dicID=?) ")
                             + alias + QStringLiteral(" on t.") + QuoteName(field) + u'=' + alias
                             + QStringLiteral(".dicItemID");
                // The join values are bound in join order, and they precede the value of the where
                // clause, matching the order of the ? marks in the SQL.
                joinValues << BindText(dicID);
            }
            // dates holds one entry per selected field, in the same order as fields, so it can be
            // indexed by cell position.
            dates << (TrimmedCell(q, 4).compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0);
            List.addColumn(TrimmedCell(q, 2), 100);
        }
    }
    if (table.isEmpty())
        return;
    CheckName(table);
    // The person ID is the last selected field and is added as the last column.
    const int personColumn = List.addColumn(QStringLiteral("PersonID"), 100, false);
    fields << QStringLiteral("t.PersonID");
    dates << false;
    TSqlStatement s;
    s.Sql = QStringLiteral("select ") + fields.join(u',') + QStringLiteral(" from ") + QuoteName(table)
            + QStringLiteral(" t") + joins.join(QString());
    s.Values = joinValues;
    // OrgID takes precedence: when it is given, rows are matched by unit, and UnitID is not used.
    if (!OrgID.isEmpty()) {
        s.Sql += QStringLiteral(" where t.UnitID = ?");
        s.Values << BindText(OrgID);
    } else {
        s.Sql += QStringLiteral(" where t.parentID = ?");
        s.Values << BindText(UnitID);
    }
    const int count = int(fields.size());
    Runner().ReadRows(s, [&](const TSqlRow &R) {
        QVariantList values;
        values.reserve(count);
        for (int c = 0; c < count; ++c) {
            const QString v = R.Text(c, DataCenterSql::DateForm::DateAtMidnight);
            // The stored empty date (1899-12-30) shows empty, as in the person list.
            const bool empty = TrimText(v).isEmpty() || (dates.at(c) && v.startsWith(QLatin1String("1899-12-30")));
            // A value that is blank after trimming, or a datetime starting with 1899-12-30, is
            // shown empty. The person-ID column always keeps its text.
            values << (c == personColumn || !empty ? v : QString());
        }
        List.addNode(nullptr, values);
    });
}
