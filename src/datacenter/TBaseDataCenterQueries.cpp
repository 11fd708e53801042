// Saved queries of the data centre: complex queries and searchers with their
// condition and result rows, the statement of a searcher and its condition
// text, runs into the workbook and into tree lists, and the binding of a
// searcher to a person page.

#include "TBaseDataCenter.h"

#include "CommonHelpers.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TCurInfo.h"
#include "TCurQryInfo.h"
#include "TQueryConfig.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "TrimText.h"
#include "Workbook.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlRecord>

#include <exception>

namespace {

// Image index given to every node that FillQueryList adds. It is used for both of the node's
// images.
constexpr int QueryImage = 23;

// The tables of one kind of saved query.
struct QueryTables
{
    // These names are joined into statement text through arg() without quoting, so they must stay
    // plain identifiers.
    const char *main;
    const char *conditions;
    const char *results;
    bool hasFlag; // searchers keep the invoice-number mark of a condition
};

// Complex queries have no flag column. loadQuery selects NULL in its place, so condition rows
// still have ten entries.
const QueryTables ComplexTables{"xscomplex", "xscomplexquery", "xscomplexresult", false};
const QueryTables SearcherTables{"xsQuery", "xsQueryWhere", "xsQueryFields", true};

// Turns a table name from QueryTables into a QString so it can be passed to arg().
QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// The runs show a date-time on midnight as the date alone.
QString valueText(const QVariant &v)
{
    return DataCenterSql::ValueText(v, DataCenterSql::DateForm::DateAtMidnight);
}

QString textAt(const QSqlQuery &q, int column)
{
    return valueText(q.value(column));
}

// Returns a null string for an index past the end. A short condition or result row is therefore
// stored with empty trailing columns instead of failing.
QString item(const QStringList &row, int index)
{
    return index < row.size() ? row.at(index) : QString();
}

// The stored description: the lines joined by line breaks.
QString descriptionText(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Accepts CRLF, LF or CR breaks and drops one trailing empty line. For example, "a\r\nb\r\n" gives
// ["a","b"]. Empty text gives no lines rather than one empty line.
QStringList descriptionLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Inserts rows of equal width in as few statements as the dialect allows.
void insertRows(TBaseDataCenter &dc, const QString &table, const QStringList &columns,
                const QList<QVariantList> &rows)
{
    // Number of bound values each row adds. Every row in rows must have exactly this many entries.
    const int perRow = int(columns.size());
    // The chunk size is limited by both the row limit and the parameter limit. With 1000 rows
    // allowed, 2100 parameters and 13 columns it is min(1000, 161) = 161. qMax keeps it at least 1
    // so the loop always advances.
    const int batch = qMax(1, qMin(dc.MaxRowsPerInsert(), dc.MaxParameters() / perRow));
    for (qsizetype first = 0; first < rows.size(); first += batch) {
        // The last chunk takes whatever is left. For example, 400 rows in chunks of 161 are sent
        // as 161, 161 and 78. An empty rows list sends no statement.
        const int count = int(qMin<qsizetype>(batch, rows.size() - first));
        QVariantList values;
        values.reserve(count * perRow);
        for (int r = 0; r < count; ++r)
            values += rows.at(first + r);
        // Values are flattened row after row, giving count rows of perRow values for the statement
        // built for count rows.
        dc.ExecSql(dc.InsertRowsSql(table, columns, count), values);
    }
}

// Writes or updates the main row, then replaces all condition and result rows, inside one
// transaction scope. Info.QueryID is set only after Commit, so a failed save leaves the caller's
// key unchanged.
bool saveQuery(TBaseDataCenter &dc, TCurQryInfo &Info, const QueryTables &t)
{
    const QString mainTable = latin(t.main);
    const QString condTable = latin(t.conditions);
    const QString resultTable = latin(t.results);
    try {
        TTransactionScope tx(dc);
        const QDateTime now = QDateTime::currentDateTime();
        QString q = Info.QueryID;
        bool exists = false;
        // The row is treated as existing only when OpenSql reports more than zero matches. An
        // empty key always leads to an insert.
        if (!q.isEmpty())
            exists = dc.OpenSql(QStringLiteral("select ID from %1 where ID = ?").arg(mainTable), {q}) > 0;
        if (exists) {
            dc.ExecSql(QStringLiteral("update %1 set sName = ?, description = ?, SqlText = ?, sDate = ? where ID = ?")
                           .arg(mainTable),
                       {Info.QueryName, descriptionText(Info.Description), Info.SqlText, now, q});
        } else {
            // A key that names no row is not reused: the query is written as new.
            q = NewGuidText();
            dc.ExecSql(QStringLiteral("insert into %1 (ID, sName, description, SqlText, sDate) values (?,?,?,?,?)")
                           .arg(mainTable),
                       {q, Info.QueryName, descriptionText(Info.Description), Info.SqlText, now});
        }

        // Conditions are replaced, not merged: every old row of this query is deleted before the
        // current list is inserted.
        dc.ExecSql(QStringLiteral("delete from %1 where queryID = ?").arg(condTable), {q});
        QStringList condColumns{QStringLiteral("ID"),         QStringLiteral("queryID"),   QStringLiteral("tableID"),
                                QStringLiteral("fieldID"),    QStringLiteral("dicID"),     QStringLiteral("fieldValue"),
                                QStringLiteral("fieldType"),  QStringLiteral("querySign"), QStringLiteral("relation"),
                                QStringLiteral("fieldText")};
        if (t.hasFlag)
            condColumns << QStringLiteral("flag");
        condColumns << QStringLiteral("sDate") << QStringLiteral("sortID");
        QList<QVariantList> condRows;
        for (int i = 0; i < Info.Conditions.size(); ++i) {
            const QStringList &c = Info.Conditions.at(i);
            QVariantList row{NewGuidText(), q};
            // Entry 0 of a condition row is skipped. Entries 1 to 8 fill tableID through fieldText
            // and entry 9 fills flag, the same order in which loadQuery reads them back.
            for (int k = 1; k <= 8; ++k)
                row << item(c, k);
            if (t.hasFlag)
                row << item(c, 9);
            // sortID is the position in Info.Conditions. loadQuery and BuildSearcherSql order by
            // it, so the saved order survives a round trip.
            row << now << i;
            condRows << row;
        }
        insertRows(dc, condTable, condColumns, condRows);

        // Result rows are replaced the same way as conditions.
        dc.ExecSql(QStringLiteral("delete from %1 where queryID = ?").arg(resultTable), {q});
        const QStringList resultColumns{QStringLiteral("ID"),        QStringLiteral("queryID"),
                                        QStringLiteral("tableID"),   QStringLiteral("fieldID"),
                                        QStringLiteral("dicID"),     QStringLiteral("fieldType"),
                                        QStringLiteral("FCalculate"), QStringLiteral("FGroupID"),
                                        QStringLiteral("FIsGroup"),  QStringLiteral("sDate"),
                                        QStringLiteral("sortID")};
        QList<QVariantList> resultRows;
        for (int i = 0; i < Info.Results.size(); ++i) {
            const QStringList &r = Info.Results.at(i);
            QVariantList row{NewGuidText(), q};
            // Entries 1 to 7 fill tableID through FIsGroup, matching the order of loadQuery's
            // result select. Entry 0 is the queryID slot.
            for (int k = 1; k <= 7; ++k)
                row << item(r, k);
            row << now << i;
            resultRows << row;
        }
        insertRows(dc, resultTable, resultColumns, resultRows);

        tx.Commit();
        Info.QueryID = q;
        return true;
    } catch (const std::exception &e) {
        // Any exception, including one from a failed statement, is shown as a message and reported
        // as false.
        ShowMsg(QStringLiteral("保存失败：") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
}

// Reads the main row, then conditions and results ordered by sortID and then ID. Info is assigned
// only after all three reads, so a missing query leaves it as it was.
bool loadQuery(TBaseDataCenter &dc, TCurQryInfo &Info, const QString &QueryID, const QueryTables &t)
{
    // When several rows match, only the first by sDate is used.
    QSqlQuery q = dc.OpenForwardOnly(
        QStringLiteral("select ID, sName, description, SqlText from %1 where ID = ? order by sDate").arg(latin(t.main)),
        {QueryID});
    if (!q.next()) {
        ShowMsg(QStringLiteral("未找到查询信息"), 2);
        return false;
    }
    const QString name = textAt(q, 1);
    const QStringList description = descriptionLines(textAt(q, 2));
    const QString sqlText = textAt(q, 3);

    TArrayWide2 conditions;
    q = dc.OpenForwardOnly(
        QStringLiteral("select queryID, tableID, fieldID, dicID, fieldValue, fieldType, querySign, relation, "
                       "fieldText, %1 from %2 where queryID = ? order by sortID, ID")
            .arg(t.hasFlag ? QStringLiteral("flag") : QStringLiteral("NULL"), latin(t.conditions)),
        {QueryID});
    while (q.next()) {
        TArray row;
        row.reserve(10);
        // Each condition row holds ten texts: queryID, the eight stored columns, and flag (or NULL
        // for complex queries).
        for (int c = 0; c < 10; ++c)
            row << textAt(q, c);
        conditions << row;
    }

    TArrayWide2 results;
    q = dc.OpenForwardOnly(
        QStringLiteral("select queryID, tableID, fieldID, dicID, fieldType, FCalculate, FGroupID, FIsGroup "
                       "from %1 where queryID = ? order by sortID, ID")
            .arg(latin(t.results)),
        {QueryID});
    while (q.next()) {
        TArray row;
        row.reserve(8);
        // Each result row holds eight texts, starting with queryID, in the same positions that
        // saveQuery writes from.
        for (int c = 0; c < 8; ++c)
            row << textAt(q, c);
        results << row;
    }

    // QueryID is stored exactly as passed, not as read from the row.
    Info.QueryID = QueryID;
    Info.QueryName = name;
    Info.Description = description;
    Info.SqlText = sqlText;
    Info.Conditions = conditions;
    Info.Results = results;
    return true;
}

// QueryID null: every row (the explicit delete-all).
bool deleteQuery(TBaseDataCenter &dc, const QString &QueryID, bool UseTransaction, const QueryTables &t)
{
    // Only a null string means "all". The public delete methods reject an empty key before it can
    // reach here.
    const bool all = QueryID.isNull();
    try {
        Q_UNUSED(UseTransaction) // a write always runs in a transaction (see DataCenterSql.h)
        TTransactionScope tx(dc);
        const QString byQuery = all ? QString() : QStringLiteral(" where queryID = ?");
        const QVariantList values = all ? QVariantList() : QVariantList{QueryID};
        // Child tables are cleared before the main table. Results go first, then conditions, then
        // the main row.
        dc.ExecSql(QStringLiteral("delete from ") + latin(t.results) + byQuery, values);
        dc.ExecSql(QStringLiteral("delete from ") + latin(t.conditions) + byQuery, values);
        dc.ExecSql(QStringLiteral("delete from ") + latin(t.main) + (all ? QString() : QStringLiteral(" where ID = ?")),
                   values);
        tx.Commit();
        return true;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("删除错误") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
}

// Maps a stored comparison word to its operator, padded with spaces so it can sit between a column
// and a "?".
QString operatorSymbol(const QString &sign)
{
    if (sign == QStringLiteral("大于"))
        return QStringLiteral(" > ");
    if (sign == QStringLiteral("大于等于"))
        return QStringLiteral(" >= ");
    if (sign == QStringLiteral("小于"))
        return QStringLiteral(" < ");
    if (sign == QStringLiteral("小于等于"))
        return QStringLiteral(" <= ");
    if (sign == QStringLiteral("包括"))
        return QStringLiteral(" in ");
    // "等于", and every word the searcher configuration never stores.
    return QStringLiteral(" = ");
}

// Pairs beginUpdate with endUpdate. endUpdate also runs when RunQueryToCell leaves by an exception
// from the query.
class UpdateGuard
{
public:
    explicit UpdateGuard(Workbook &w) : m_w(w) { m_w.beginUpdate(); }
    ~UpdateGuard() { m_w.endUpdate(); }
    UpdateGuard(const UpdateGuard &) = delete;
    UpdateGuard &operator=(const UpdateGuard &) = delete;

private:
    Workbook &m_w;
};

} // namespace

// Saves into the complex tables, which have no flag column.
bool TBaseDataCenter::SaveComplexQuery(TCurQryInfo &Info)
{
    return saveQuery(*this, Info, ComplexTables);
}

// Saves into the searcher tables, which also store each condition's flag.
bool TBaseDataCenter::SaveSearcher(TCurQryInfo &Info)
{
    return saveQuery(*this, Info, SearcherTables);
}

bool TBaseDataCenter::LoadComplexQuery(TCurQryInfo &Info, const QString &QueryID)
{
    return loadQuery(*this, Info, QueryID, ComplexTables);
}

bool TBaseDataCenter::LoadSearcher(TCurQryInfo &Info, const QString &QueryID)
{
    return loadQuery(*this, Info, QueryID, SearcherTables);
}

// Both empty and null keys are rejected, so only DeleteAllComplexQueries can clear every row.
bool TBaseDataCenter::DeleteComplexQuery(const QString &QueryID, bool UseTransaction)
{
    if (QueryID.isEmpty())
        return false; // no query chosen: nothing is deleted
    return deleteQuery(*this, QueryID, UseTransaction, ComplexTables);
}

bool TBaseDataCenter::DeleteSearcher(const QString &QueryID, bool UseTransaction)
{
    if (QueryID.isEmpty())
        return false;
    return deleteQuery(*this, QueryID, UseTransaction, SearcherTables);
}

// A null QString makes deleteQuery drop its where clauses and remove every complex query row.
bool TBaseDataCenter::DeleteAllComplexQueries(bool UseTransaction)
{
    return deleteQuery(*this, QString(), UseTransaction, ComplexTables);
}

// Lists each saved query of TableName as a top-level node ordered by sDate. It returns whether any
// row was found. CheckName runs first because the name is placed into the statement text.
bool TBaseDataCenter::FillQueryList(TreeListModel &TreeList, const QString &TableName)
{
    CheckName(TableName);
    QSqlQuery q = OpenForwardOnly(QStringLiteral(" select ID, sName from %1 order by sDate ").arg(TableName));
    TreeListModel::FillGuard fill(TreeList);
    TreeList.clear();
    bool any = false;
    while (q.next()) {
        // The node's first column is the trimmed name and its second is the trimmed ID.
        TreeListNode *node = TreeList.addNode(nullptr, {TrimText(textAt(q, 1)), TrimText(textAt(q, 0))});
        TreeList.setImageIndex(node, QueryImage, QueryImage);
        any = true;
    }
    return any;
}

// Uses the first-column text of each top-level node, in order, as the column captions.
bool TBaseDataCenter::RunQueryToCell(Workbook &Cell, const TreeListModel &Columns, const QString &Statement,
                                     const QString &Tail, const QVariantList &Values)
{
    QStringList captions;
    for (int i = 0; i < Columns.topLevelCount(); ++i)
        captions << Columns.topLevelNode(i)->text(0);
    return RunQueryToCell(Cell, captions, Statement, Tail, Values);
}

// Writes captions into row 1 and the statement's rows from row 2 onward. Each row's last two
// fields are left out. A blank statement is reported and returns false before the sheet is
// touched.
bool TBaseDataCenter::RunQueryToCell(Workbook &Cell, const QStringList &Columns, const QString &Statement,
                                     const QString &Tail, const QVariantList &Values)
{
    if (Statement.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("查询语句为空"), 2);
        return false;
    }
    UpdateGuard update(Cell);
    Cell.ClearArea(1, 1, Cell.GetCols(0), Cell.GetRows(0), 0, 32);
    // The header must fit even when the sheet is narrower than the display list.
    if (Cell.GetCols(0) < Columns.size())
        Cell.SetCols(int(Columns.size()), 0);
    // Columns and rows are 1-based: caption i goes to column i of row 1.
    for (int i = 1; i <= Columns.size(); ++i) {
        Cell.SetCellString(i, 1, 0, Columns.at(i - 1));
        Cell.SetCellAlign(i, 1, 0, 36);
        Cell.SetCellFontStyle(i, 1, 0, 2);
        Cell.SetCellFontSize(i, 1, 0, 12.0);
        Cell.SetColFormat(1, 100, 0, i);
    }

    // The rows are converted while the server sends them.
    QList<QStringList> rows;
    // ReadRows returns the statement's field count. Each row is converted to text with midnight
    // date-times shown as dates. Values are bound to the statement's "?" marks.
    const int fields = Runner().ReadRows({Statement + Tail, Values}, [&](const TSqlRow &Row) {
        const int count = Row.Count();
        QStringList row;
        row.reserve(count);
        for (int c = 0; c < count; ++c)
            row << Row.Text(c, DataCenterSql::DateForm::DateAtMidnight);
        rows << std::move(row);
    });
    const int n = int(rows.size());
    // The sheet is sized with spare room. For example, 10 rows and 5 fields give 16 rows and 8
    // columns, with data in rows 2 to 11.
    Cell.SetRows(n + 6, 0);
    Cell.SetCols(fields + 3, 0);
    // The last two fields (the unit and person keys) are not written.
    const int written = fields - 2;
    // A statement with two or fewer fields writes no data and no grid. For example, 7 fields write
    // 5 columns, and the grid covers the header and data from (1,1) to (written, n+1).
    if (written > 0) {
        for (QStringList &row : rows)
            row.resize(written);
        Cell.SetCellStrings(1, 2, 0, rows);
        Cell.DrawGridLine(1, 1, written, n + 1, 0, 2, -1);
    }
    // Returns true even when no rows came back.
    return true;
}

// Loads a searcher's conditions and display fields into Config, with each field's display name
// taken from xstableitem, and then composes its select statement. An empty QueryID is reported and
// changes nothing.
void TBaseDataCenter::BuildSearcherSql(TQueryConfig &Config)
{
    if (Config.QueryID.isEmpty()) {
        ShowMsg(QStringLiteral("没有查询信息!"), 2);
        return;
    }
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select a.tableID, b.Name, a.fieldID, a.dicID, a.fieldType, a.querySign, a.relation, "
                       "a.flag, c.sName from xsQueryWhere a left join xsQuery c on a.queryID = c.ID "
                       "left join xstableitem b on a.tableID = b.tableID and a.fieldID = b.fieldID "
                       "where c.ID = ? order by a.sortID, a.ID"),
        {Config.QueryID});
    Config.Name.clear();
    bool first = true;
    while (q.next()) {
        // Config.Name comes from the first condition row's query name. A searcher with no
        // conditions leaves it empty.
        if (first)
            Config.Name = TrimText(textAt(q, 8));
        first = false;
        TWhereRecord w;
        w.tableID = TrimText(textAt(q, 0));
        w.name = TrimText(textAt(q, 1));
        w.fieldID = TrimText(textAt(q, 2));
        w.dicID = TrimText(textAt(q, 3));
        w.fieldType = TrimText(textAt(q, 4));
        w.querySign = TrimText(textAt(q, 5));
        w.relation = TrimText(textAt(q, 6));
        w.flag = TrimText(textAt(q, 7));
        Config.Wheres << w;
    }

    // calculates and isGroups are kept parallel to Config.Displays by index for
    // ComposeSearcherSql.
    QStringList calculates, isGroups;
    q = OpenForwardOnly(
        QStringLiteral("select a.tableID, b.Name, a.fieldID, a.dicID, a.fieldType, a.FCalculate, a.FIsGroup "
                       "from xsQueryFields a left join xstableitem b on a.tableID = b.tableID "
                       "and a.fieldID = b.fieldID where a.queryID = ? order by a.sortID, a.ID"),
        {Config.QueryID});
    while (q.next()) {
        TDisplayField d;
        d.tableID = TrimText(textAt(q, 0));
        d.name = TrimText(textAt(q, 1));
        d.fieldID = TrimText(textAt(q, 2));
        d.dicID = TrimText(textAt(q, 3));
        d.fieldType = TrimText(textAt(q, 4));
        Config.Displays << d;
        calculates << TrimText(textAt(q, 5));
        isGroups << TrimText(textAt(q, 6));
    }
    q.finish();
    // SqlServer is true only when SysVar.DataBaseType is 2. It changes only the group-by text.
    ComposeSearcherSql(Config, calculates, isGroups, SysVar.DataBaseType == 2);
}

// Builds the join of every table that the conditions and displays use, the display column list,
// the optional grouping, the select statement and its "%s" template. The unit and person keys of
// the base table are appended to the select list.
void TBaseDataCenter::ComposeSearcherSql(TQueryConfig &Config, const QStringList &Calculates,
                                         const QStringList &IsGroups, bool SqlServer) const
{
    Config.Tables = QStringList();
    Config.SelectSql.clear();
    Config.SelectTemplate.clear();
    Config.SelectValues.clear();
    Config.GroupBy.clear();
    Config.DisplayList.clear();
    // Table names are collected without duplicates, compared case-insensitively, with condition
    // tables first and display tables after.
    auto addTable = [&Config](const QString &table) {
        if (!Config.Tables.contains(table, Qt::CaseInsensitive))
            Config.Tables << table;
    };
    for (const TWhereRecord &w : Config.Wheres)
        addTable(w.tableID);
    for (const TDisplayField &d : Config.Displays)
        addTable(d.tableID);
    if (Config.Tables.isEmpty())
        return; // neither conditions nor display columns: no base table

    QString base;
    // A01 is the base table whenever it appears. For example, [B02, a01, C03] gives base A01
    // joined to B02 and C03. Without A01, the first collected table is the base.
    const qsizetype a01 = Config.Tables.indexOf(QRegularExpression(QStringLiteral("^a01$"),
                                                                   QRegularExpression::CaseInsensitiveOption));
    if (a01 >= 0) {
        base = QStringLiteral("A01");
        Config.Tables.removeAt(a01);
    } else {
        base = Config.Tables.takeFirst();
    }
    CheckName(base);
    const QString qb = QuoteName(base);

    QString joins;
    for (const QString &t : Config.Tables) {
        CheckName(t);
        const QString qt = QuoteName(t);
        // Every other table is left-joined to the base on equal parentID and PersonID.
        joins += QStringLiteral(" left join %1 on %1.%3=%2.%3 and %1.%4=%2.%4 ")
                     .arg(qt, qb, QuoteName(QStringLiteral("parentID")), QuoteName(QStringLiteral("PersonID")));
    }

    // One select item: text is what is selected, group is what the SQL Server group-by repeats,
    // and dictionary marks a looked-up value.
    struct Column
    {
        QString text;
        QString group;
        QString fieldID;
        bool dictionary;
    };
    QList<Column> columns;
    QString dicJoins;
    QStringList joinedAliases;
    for (const TDisplayField &d : Config.Displays) {
        CheckName(d.tableID);
        CheckName(d.fieldID);
        const QString qf = QuoteName(d.fieldID);
        if (!d.dicID.isEmpty()) {
            // The alias is "xsdicitem" followed by the field, for example xsdicitemC0105. The
            // column shows its dicItemIllus under the field's own name.
            const QString alias = QStringLiteral("xsdicitem") + d.fieldID;
            CheckName(alias);
            const QString qa = QuoteName(alias);
            columns << Column{qa + QStringLiteral(".dicItemIllus ") + qf, qa + QStringLiteral(".dicItemIllus"),
                              d.fieldID, true};
            // A field shown twice joins its dictionary once.
            if (!joinedAliases.contains(alias, Qt::CaseInsensitive)) {
                joinedAliases << alias;
                // The dictionary ID is bound, not inlined. SelectValues collects one value per
                // joined alias, in the same order as the "?" marks in dicJoins.
                dicJoins += QStringLiteral(" left join (select dicItemIllus,dicItemID from xsdicitem where dicID=?) "
                                           "%1 on %2.%3=%1.dicItemID ")
                                .arg(qa, QuoteName(d.tableID), qf);
                Config.SelectValues << d.dicID;
            }
        } else {
            columns << Column{qf, qf, d.fieldID, false};
        }
    }
    // DisplayList and groupColumns both end with a comma. DisplayList is built before aggregates
    // are applied, so it keeps the plain column texts.
    QString groupColumns;
    for (const Column &c : columns) {
        Config.DisplayList += c.text + u',';
        groupColumns += c.group + u',';
    }

    // A display field is grouped only when its IsGroups entry is exactly "1". Missing entries
    // count as not grouped.
    QStringList groupFields;
    for (int i = 0; i < Config.Displays.size(); ++i)
        if (i < IsGroups.size() && IsGroups.at(i) == QStringLiteral("1"))
            groupFields << QuoteName(Config.Displays.at(i).fieldID);
    QString groupText;
    if (!groupFields.isEmpty()) {
        groupText = QStringLiteral(" group by  ") + groupFields.join(u',');
        // Aggregates apply only when something is grouped. Each non-empty Calculates entry wraps
        // every non-dictionary column with the same field, compared case-insensitively. An unknown
        // word throws from AggregateFunction and stops the composing.
        for (int i = 0; i < Config.Displays.size() && i < Calculates.size(); ++i) {
            const QString &calc = Calculates.at(i);
            if (calc.isEmpty())
                continue;
            const QString function = AggregateFunction(calc);
            const QString &field = Config.Displays.at(i).fieldID;
            for (Column &c : columns)
                if (!c.dictionary && c.fieldID.compare(field, Qt::CaseInsensitive) == 0)
                    c.text = function + u'(' + QuoteName(c.fieldID) + u')';
        }
        // For SQL Server, the group-by also lists every display column and the base table's
        // ParentID and personID. groupColumns already ends with a comma, which separates it from
        // the keys.
        Config.GroupBy = SqlServer ? groupText + u',' + groupColumns + qb + u'.' + QuoteName(QStringLiteral("ParentID"))
                                         + u',' + qb + u'.' + QuoteName(QStringLiteral("personID"))
                                   : groupText;
    }

    QString list;
    for (const Column &c : columns)
        list += c.text + u',';
    // The unit and person keys are always the last two select items. RunQueryToCell drops exactly
    // these two fields.
    const QString keys = qb + u'.' + QuoteName(QStringLiteral("ParentID")) + u',' + qb + u'.'
                         + QuoteName(QStringLiteral("personID"));
    // "where 1=1" lets SearcherConditionSql's text, which starts with " and (", be appended
    // directly.
    const QString from = QStringLiteral(" from ") + qb + joins + dicJoins + QStringLiteral(" where 1=1 ");
    Config.SelectSql = QStringLiteral(" select ") + list + keys + from;
    // The template has "%s" in place of the column list and shares the same from and join text.
    Config.SelectTemplate = QStringLiteral(" select %s") + from;
}

// Accepts either the labelled form or the bare word, ignoring case and surrounding spaces. For
// example, " sum " gives SUM. Any other word throws EDatabaseError.
QString TBaseDataCenter::AggregateFunction(const QString &Calculate)
{
    // A stored word reaches the statement text: only the two aggregates the
    // query windows offer pass, never another function name (SLEEP, a user's
    // function).
    const QString word = Calculate.trimmed();
    if (word == QStringLiteral("求和(SUM)") || word.compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SUM");
    if (word == QStringLiteral("计数(COUNT)") || word.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("COUNT");
    throw EDatabaseError(QStringLiteral("运算 \"%1\" 无效：只能是求和(SUM)或计数(COUNT)").arg(Calculate));
}

// Turns each condition with a value into a clause with bound values. Every clause after the first
// is preceded by its own relation: " and " for the and-word, " or " for anything else. The result
// is wrapped as " and (...) ".
TSqlStatement TBaseDataCenter::SearcherConditionSql(const TQueryConfig &Config) const
{
    TSqlStatement s;
    QStringList clauses;
    for (const TWhereRecord &w : Config.Wheres) {
        if (w.value.isEmpty())
            continue;
        CheckName(w.tableID);
        const QString qt = QuoteName(w.tableID);
        const QString connector = w.relation == QStringLiteral("并且") ? QStringLiteral(" and ") : QStringLiteral(" or ");
        QString clause;
        if (w.querySign == QStringLiteral("包括")) {
            CheckName(w.fieldID);
            // The value is split on commas with one "?" per item. For example, "a,b" gives "in
            // (?,?)" with values a and b. Items are not trimmed.
            const QStringList items = w.value.split(u',');
            clause = qt + u'.' + QuoteName(w.fieldID) + QStringLiteral(" in (")
                     + QStringList(items.size(), QStringLiteral("?")).join(u',') + QStringLiteral(") ");
            for (const QString &i : items)
                s.Values << i;
        } else if (!w.dicID.isEmpty()
                   || (w.flag == QStringLiteral("0") && w.fieldType.compare(QStringLiteral("varchar"), Qt::CaseInsensitive) != 0)) {
            CheckName(w.fieldID);
            clause = qt + u'.' + QuoteName(w.fieldID) + operatorSymbol(w.querySign) + QStringLiteral("? ");
            s.Values << w.value;
        } else if (w.flag == QStringLiteral("0")) {
            CheckName(w.fieldID);
            // The value's own "%" and "_" keep their meaning in the pattern.
            clause = qt + u'.' + QuoteName(w.fieldID) + QStringLiteral(" like ? ");
            s.Values << QString(u'%' + w.value + u'%');
        } else if (w.flag == QStringLiteral("1")) {
            // The invoice number lies within the range C1201..C1202 of the row.
            const int v = StrToIntOrZero(w.value);
            // Both "?" marks take the same number v, so the clause is C1201 <= v and C1202 >= v.
            clause = QStringLiteral("((%1.%2<=?)and(%1.%3>=?))")
                         .arg(qt, QuoteName(QStringLiteral("C1201")), QuoteName(QStringLiteral("C1202")));
            s.Values << v << v;
        } else {
            // Any other flag drops the condition entirely, including its connector.
            continue;
        }
        clauses << (clauses.isEmpty() ? clause : connector + clause);
    }
    if (!clauses.isEmpty())
        s.Sql = QStringLiteral(" and (") + clauses.join(QString()) + QStringLiteral(") ");
    return s;
}

// Runs the composed select with the conditions added and the group-by last, using display names as
// captions. An empty SelectSql passes a blank statement, which RunQueryToCell reports and returns
// false.
bool TBaseDataCenter::RunSearcherToCell(Workbook &Cell, const TQueryConfig &Config)
{
    const TSqlStatement where = SearcherConditionSql(Config);
    QStringList captions;
    for (const TDisplayField &d : Config.Displays)
        captions << d.name;
    if (Config.SelectSql.isEmpty())
        return RunQueryToCell(Cell, captions, QString(), QString());
    // SelectValues come before the condition values because the dictionary joins' "?" marks sit in
    // the from text, ahead of the conditions.
    return RunQueryToCell(Cell, captions, Config.SelectSql + where.Sql + u' ' + Config.GroupBy, QString(),
                          Config.SelectValues + where.Values);
}

// Rewrites Config.TableSql into a bound statement, adds the searcher's conditions and an order by
// the table's sort and ID, and lists each row as a top-level node.
void TBaseDataCenter::RunSearcherToTreeList(TreeListModel &TreeList, const TQueryConfig &Config,
                                            const TCurInfo &CurInfo, int Mode)
{
    const TSqlStatement where = SearcherConditionSql(Config);
    CheckName(Config.TableID);
    // "%s" marks take the unit and then the person; "?" marks the table's own values.
    QString sql;
    QVariantList values;
    const QVariantList keys{CurInfo.parentID, CurInfo.personID};
    int key = 0, own = 0;
    const QString &t = Config.TableSql;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Marks are bound in the order they appear. For example, "parentID=%s and x=? and
        // personID=%s" binds parentID, TableValues[0], personID. A third "%s" throws.
        if (t.at(i) == u'%' && i + 1 < t.size() && t.at(i + 1) == u's') {
            if (key >= keys.size())
                throw EDatabaseError(QStringLiteral("查询语句的参数多于单位和人员"), t);
            values << keys.at(key++);
            sql += u'?';
            ++i;
        } else if (t.at(i) == u'?') {
            // QList::value returns an invalid QVariant once TableValues runs out, so an extra "?"
            // binds nothing usable instead of failing.
            values << Config.TableValues.value(own++);
            sql += u'?';
        } else {
            sql += t.at(i);
        }
    }
    const QString qt = QuoteName(Config.TableID);
    // The order by uses Config.TableID, so TableSql must select from that table.
    sql += where.Sql + QStringLiteral(" order by ") + qt + u'.' + QuoteName(QStringLiteral("sort")) + u',' + qt + u'.'
           + QuoteName(QStringLiteral("ID"));
    values += where.Values;

    QSqlQuery q = OpenForwardOnly(sql, values);
    TreeListModel::FillGuard fill(TreeList);
    TreeList.clear();
    const int fields = q.record().count();
    while (q.next()) {
        QVariantList row;
        // Mode 1 puts an empty first column and drops the last field, so each row still has fields
        // entries. Every other mode uses the fields as they are.
        if (Mode == 1) {
            row.reserve(fields);
            row << QString();
            for (int c = 0; c < fields - 1; ++c)
                row << valueText(q.value(c));
        } else {
            row.reserve(fields);
            for (int c = 0; c < fields; ++c)
                row << valueText(q.value(c));
        }
        TreeList.addNode(nullptr, row);
    }
}

// Delete and insert run in one transaction, so a page keeps a single binding.
void TBaseDataCenter::SetPageQuery(const QString &PageCode, const QString &QueryID)
{
    TTransactionScope tx(*this);
    ExecSql(QStringLiteral("delete from xspagesheetconfig where PageCode = ?"), {PageCode});
    ExecSql(QStringLiteral("insert into xspagesheetconfig (PageCode, QueryIndex,ID) Values(?,?,?)"),
            {PageCode, QueryID, NewGuidText()});
    tx.Commit();
}

// Removes every page binding to this query. It runs without a transaction scope of its own.
void TBaseDataCenter::ClearQueryPages(const QString &QueryID)
{
    ExecSql(QStringLiteral("delete from xspagesheetconfig where QueryIndex = ?"), {QueryID});
}

// Gives the first bound page code, trimmed, or "-1" when the query is bound to no page.
void TBaseDataCenter::GetQueryPage(const QString &QueryID, QString &PageCode)
{
    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select PageCode from xspagesheetconfig where QueryIndex=?"), {QueryID});
    PageCode = q.next() ? TrimText(textAt(q, 0)) : QStringLiteral("-1");
}

// Gives the bound searcher's ID, or an empty string when the page has no binding row.
void TBaseDataCenter::GetPageQueryID(const QString &PageCode, QString &QueryID)
{
    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select b.ID from xspagesheetconfig a left join xsQuery b on a.QueryIndex=b.ID "
                                       "where a.PageCode=?"),
                        {PageCode});
    QueryID = q.next() ? TrimText(textAt(q, 0)) : QString();
}

// Strips trailing spaces only, then case-folds. For example, "P01  " becomes "p01".
// GetPageQueryIDs keys its result this way, so callers must look up with this function.
QString TBaseDataCenter::PageCodeKey(const QString &PageCode)
{
    qsizetype n = PageCode.size();
    while (n > 0 && PageCode.at(n - 1) == u' ')
        --n;
    return PageCode.left(n).toCaseFolded();
}

QHash<QString, QString> TBaseDataCenter::GetPageQueryIDs(const QStringList &PageCodes)
{
    QHash<QString, QString> found;
    // Each piece of codes is queried with one in-list. MaxParameters is passed to KeyPieces as the
    // parameter limit.
    for (const QStringList &piece : DataCenterSql::KeyPieces(PageCodes, MaxParameters(), 0)) {
        QVariantList values;
        for (const QString &c : piece)
            values << c;
        QSqlQuery q = OpenForwardOnly(QStringLiteral("select a.PageCode, b.ID from xspagesheetconfig a left join xsQuery b"
                                                     " on a.QueryIndex=b.ID where a.PageCode in (")
                                          + DataCenterSql::ParameterMarks(piece.size()) + u')',
                                      values);
        // A page's first row counts, as in GetPageQueryID.
        QSet<QString> seen;
        while (q.next()) {
            // Codes that differ only in case or trailing spaces share a key, so only the first of
            // them is kept.
            const QString key = PageCodeKey(textAt(q, 0));
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const QString id = TrimText(textAt(q, 1));
            // A binding whose query ID comes back empty adds no entry, so the page is simply
            // missing from the hash.
            if (!id.isEmpty())
                found.insert(key, id);
        }
    }
    return found;
}

// Lists each result row's FGroupID in stored order, untrimmed, after clearing List. An unknown
// query gives an empty list.
void TBaseDataCenter::GetQueryGroupIDs(const QString &QueryID, QStringList &List)
{
    List.clear();
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select FGroupID from xsQueryFields where queryid=? order by sortID,id"), {QueryID});
    while (q.next())
        List << textAt(q, 0);
}
