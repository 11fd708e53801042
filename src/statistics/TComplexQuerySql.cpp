/*
 * Turns a complex query's condition rows and display rows into SQL text by running one builder
 * twice, with two Form objects. A literal Form inlines quoted values and bare names for storage. A
 * binding Form quotes names for the dialect, appends each value to a list and writes "?". Both
 * passes walk the same inputs in the same order, so the placeholders line up with the collected
 * values: dictionary IDs first, then condition values in where order. ReadStoredColumns reads the
 * saved display columns that decide grouping and aggregate functions in the builder.
 */
#include "TComplexQuerySql.h"

#include "DataCenterSql.h"
#include "TBaseDataCenter.h"
#include "TrimText.h"

#include <QSqlQuery>

namespace {

// Writes the pieces of one form of the statement: the stored form puts names
// as they are and values as quoted literals; the running form quotes names
// for the dialect and binds values.
class Form
{
public:
    Form(const TBaseDataCenter &dc, bool literal, QVariantList *values) : m_dc(dc), m_literal(literal), m_values(values)
    {
    }

    QString name(const QString &n) const
    {
        // Every name goes through CheckName in both forms, so a bad ID throws before any text is
        // produced.
        TBaseDataCenter::CheckName(n);
        return m_literal ? n : m_dc.QuoteName(n);
    }
    QString column(const QString &table, const QString &field) const { return name(table) + u'.' + name(field); }
    QString value(const QString &v) const
    {
        if (m_literal)
            return u'\'' + QString(v).replace(u'\'', QStringLiteral("''")) + u'\'';
        m_values->append(v);
        return QStringLiteral("?");
    }
    // A LIKE pattern holding the value: its own "%" and "_" keep their meaning.
    QString pattern(const QString &v) const
    {
        if (m_literal)
            return QStringLiteral("'%") + QString(v).replace(u'\'', QStringLiteral("''")) + QStringLiteral("%'");
        // The bound pattern wraps the value on both sides, so "ab" is bound as "%ab%".
        m_values->append(QString(u'%' + v + u'%'));
        return QStringLiteral("?");
    }

private:
    const TBaseDataCenter &m_dc;
    bool m_literal;
    QVariantList *m_values;
};

struct Built
{
    QString sql;
    QString group;
};

QString operatorText(const Form &f, const QString &sign, const QString &v)
{
    // Each comparison closes the parenthesis that build opens before the column. "包括" puts a
    // single value inside IN (...), so it matches only that whole value.
    if (sign == QStringLiteral("等于"))
        return u'=' + f.value(v) + u')';
    if (sign == QStringLiteral("大于"))
        return u'>' + f.value(v) + u')';
    if (sign == QStringLiteral("大于等于"))
        return QStringLiteral(">=") + f.value(v) + u')';
    if (sign == QStringLiteral("小于"))
        return u'<' + f.value(v) + u')';
    if (sign == QStringLiteral("小于等于"))
        return QStringLiteral("<=") + f.value(v) + u')';
    if (sign == QStringLiteral("包括"))
        return QStringLiteral(" in (") + f.value(v) + QStringLiteral("))");
    // Any other sign, "匹配" included, falls through to LIKE.
    return QStringLiteral(" like ") + f.pattern(v) + u')';
}

Built build(const Form &f, const QList<TComplexQuerySql::Condition> &conditions,
            const QList<TComplexQuerySql::Column> &columns, const QList<TComplexQuerySql::StoredColumn> &stored,
            bool sqlServer, bool searcher)
{
    // 1. The tables in row order, "a01" in front.
    QStringList tables;
    // Each table is kept once, case-insensitively, so "A01" and "a01" count as one. Putting a01 in
    // front makes it the base table that every join and column hangs off, even when it is first
    // named late.
    auto addTable = [&tables](const QString &t) {
        if (tables.contains(t, Qt::CaseInsensitive))
            return;
        if (t.toLower() == QStringLiteral("a01"))
            tables.prepend(t);
        else
            tables.append(t);
    };
    for (const auto &c : conditions)
        addTable(c.tableID);
    for (const auto &c : columns)
        addTable(c.tableID);
    // Both callers return early on empty lists, so tables is never empty here.
    const QString base = tables.first();
    const QString b = f.name(base);

    // 2. The inner columns, once each.
    QStringList innerSeen;
    QStringList inner;
    auto addInner = [&](const QString &t, const QString &fld) {
        // The key is lower-cased, so the same table and field written in two cases is selected
        // once in the derived table.
        const QString key = t.toLower() + u'.' + fld.toLower();
        if (innerSeen.contains(key))
            return;
        innerSeen << key;
        inner << f.column(t, fld) + u' ';
    };
    for (const auto &c : columns)
        addInner(c.tableID, c.fieldID);
    for (const auto &c : conditions)
        addInner(c.tableID, c.fieldID);

    // 3. The display columns, their group columns and the dictionary joins
    // (one join per dictionary alias, so that a field shown twice still runs).
    QStringList display, groupColumns;
    QList<bool> isDictionary;
    QString dicJoins;
    QStringList joined;
    for (const auto &c : columns) {
        // A searcher shows the stored code of every field, and the item text
        // of a dictionary field right behind it.
        if (searcher) {
            // In searcher mode every column first shows its raw stored code under the base alias;
            // a dictionary column then adds its item text right after.
            display << b + u'.' + f.name(c.fieldID);
            groupColumns << display.last();
            isDictionary << false;
        }
        if (!c.dicID.isEmpty()) {
            // The alias comes from the field ID, so two display columns on one field share one
            // alias and one join; joined records the aliases already joined.
            const QString alias = f.name(QStringLiteral("xsdicitem") + c.fieldID);
            display << alias + QStringLiteral(".dicItemIllus ") + f.name(c.fieldID + QStringLiteral("_DIC"));
            groupColumns << alias + QStringLiteral(".dicItemIllus");
            isDictionary << true;
            if (!joined.contains(alias, Qt::CaseInsensitive)) {
                joined << alias;
                // Dictionary IDs are bound here, before any where value, so their "?" also come
                // first in the text. The join compares the base alias's field, which in the
                // derived form is the derived table's column.
                dicJoins += QStringLiteral(" left join (select dicItemID, dicItemIllus from xsdicitem where dicID=")
                            + f.value(c.dicID) + QStringLiteral(") ") + alias + QStringLiteral(" on ") + b + u'.'
                            + f.name(c.fieldID) + u'=' + alias + QStringLiteral(".dicItemID ");
            }
        } else if (!searcher) {
            display << b + u'.' + f.name(c.fieldID);
            groupColumns << display.last();
            isDictionary << false;
        }
    }

    // 4. The where text. Its values are bound after those of the dictionary
    // joins, in the order the text names them.
    QString where;
    for (qsizetype i = 0; i < conditions.size(); ++i) {
        const auto &c = conditions.at(i);
        // Only "并且" gives AND; any other relation text gives OR, and the first row's relation is
        // never read.
        if (i > 0)
            where += c.relation == QStringLiteral("并且") ? QStringLiteral(" and ") : QStringLiteral(" or ");
        where += u'(' + b + u'.' + f.name(c.fieldID) + operatorText(f, c.querySign, c.value);
    }
    if (!where.isEmpty())
        where = QStringLiteral(" where ") + where;

    // 5. Group columns and functions from the columns as last saved.
    QStringList groupFields;
    for (const auto &s : stored)
        if (s.FIsGroup == QStringLiteral("1"))
            groupFields << f.name(s.fieldID);
    Built out;
    // On SQL Server the GROUP BY goes on to list every display column's group expression and the
    // base keys ParentID and PersonID; other dialects group by the stored group fields alone.
    if (!groupFields.isEmpty()) {
        const QString groupText = QStringLiteral(" group by ") + groupFields.join(u',');
        for (const auto &s : stored) {
            if (s.FCalculate.isEmpty())
                continue;
            const QString function = TBaseDataCenter::AggregateFunction(s.FCalculate);
            const QString target = b + u'.' + f.name(s.fieldID);
            // An aggregate replaces only a plain display column equal to base.field, ignoring
            // case. Dictionary text columns are never wrapped, and the function takes the bare
            // field name, for example sum(F1) in place of a01.F1.
            for (qsizetype i = 0; i < display.size(); ++i)
                if (!isDictionary.at(i) && display.at(i).compare(target, Qt::CaseInsensitive) == 0)
                    display[i] = function + u'(' + f.name(s.fieldID) + u')';
        }
        // 6. SQL Server groups by every column it selects.
        out.group = sqlServer ? groupText + u',' + groupColumns.join(u',') + u',' + b + u'.'
                                    + f.name(QStringLiteral("ParentID")) + u',' + b + u'.'
                                    + f.name(QStringLiteral("PersonID"))
                              : groupText;
    }

    // 7. The statement; a searcher's without the unit and person keys.
    const QString keys = searcher ? QString()
                                  : u',' + f.name(QStringLiteral("ParentID")) + QStringLiteral(", ")
                                        + f.name(QStringLiteral("PersonID"));
    // The derived form qualifies the keys with the base alias, because several joined tables carry
    // ParentID and PersonID; the flat select uses them unqualified.
    const QString baseKeys = searcher ? QString()
                                      : u',' + b + u'.' + f.name(QStringLiteral("ParentID")) + QStringLiteral(", ")
                                            + b + u'.' + f.name(QStringLiteral("PersonID"));
    // With one table the select reads it directly. With more, each other table is left-joined to
    // the base on both ParentID and PersonID inside a derived table that is given the base's own
    // name, so outer expressions written as base.field still resolve. The dictionary joins and the
    // where text then apply to that derived table.
    if (tables.size() == 1) {
        out.sql = QStringLiteral(" select ") + display.join(u',') + keys + QStringLiteral(" from ") + b + dicJoins
                  + where;
    } else {
        QString joins;
        for (qsizetype i = 1; i < tables.size(); ++i) {
            const QString x = f.name(tables.at(i));
            joins += QStringLiteral(" left join ") + x + QStringLiteral(" on ") + b + u'.'
                     + f.name(QStringLiteral("parentID")) + u'=' + x + u'.' + f.name(QStringLiteral("parentID"))
                     + QStringLiteral(" and ") + b + u'.' + f.name(QStringLiteral("PersonID")) + u'=' + x + u'.'
                     + f.name(QStringLiteral("PersonID"));
        }
        const QString derived = QStringLiteral("(select ") + inner.join(u',') + baseKeys + QStringLiteral(" from ") + b
                                + joins + QStringLiteral(" ) ") + b;
        out.sql = QStringLiteral(" select ") + display.join(u',') + baseKeys + QStringLiteral(" from ") + derived
                  + dicJoins + where;
    }
    return out;
}

} // namespace

TComplexQuerySql TComplexQuerySql::Build(const TBaseDataCenter &DataCenter, const QList<Condition> &Conditions,
                                         const QList<Column> &Columns, const QList<StoredColumn> &Stored,
                                         bool SqlServer)
{
    TComplexQuerySql out;
    if (Conditions.isEmpty() || Columns.isEmpty())
        return out;
    // The stored pass gets no value list, since a literal Form never appends.
    const Built stored = build(Form(DataCenter, true, nullptr), Conditions, Columns, Stored, SqlServer, false);
    QVariantList values;
    // The running pass fills values in the order its "?" appear, so Run can be bound as it stands.
    const Built run = build(Form(DataCenter, false, &values), Conditions, Columns, Stored, SqlServer, false);
    out.StoredText = stored.sql;
    out.StoredGroupText = stored.group;
    out.Run = {run.sql, values};
    out.GroupText = run.group;
    return out;
}

TComplexQuerySql TComplexQuerySql::BuildSearcher(const TBaseDataCenter &DataCenter, const QList<Condition> &Conditions,
                                                 const QList<Column> &Columns)
{
    TComplexQuerySql out;
    if (Conditions.isEmpty() || Columns.isEmpty())
        return out;
    // A searcher build passes no stored columns, so no GROUP BY is made and both group texts stay
    // empty.
    out.StoredText = build(Form(DataCenter, true, nullptr), Conditions, Columns, {}, false, true).sql;
    QVariantList values;
    out.Run = {build(Form(DataCenter, false, &values), Conditions, Columns, {}, false, true).sql, values};
    return out;
}

QList<TComplexQuerySql::StoredColumn> TComplexQuerySql::ReadStoredColumns(TBaseDataCenter &DataCenter,
                                                                          const QString &QueryID)
{
    QList<StoredColumn> out;
    if (QueryID.isEmpty())
        return out;
    // The data centre's shared public query is reused; finish releases its result so the next user
    // of FPublicQuery starts fresh.
    QSqlQuery &q = DataCenter.FPublicQuery;
    DataCenter.OpenSqlOn(QStringLiteral("select fieldID, FCalculate, FIsGroup from xscomplexresult where queryID = ? "
                                        "order by ID"),
                         q, {QueryID});
    // Each of the three values is trimmed; rows arrive in ID order, the order in which they were
    // saved.
    while (q.next())
        out << StoredColumn{TrimText(q.value(0).toString()), TrimText(q.value(1).toString()),
                            TrimText(q.value(2).toString())};
    q.finish();
    return out;
}
