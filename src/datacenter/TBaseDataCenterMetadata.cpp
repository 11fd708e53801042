// Metadata operations of the data centre: the information tables, their
// fields, the data-entry pages and their items, and the person-page
// configuration built from them.

#include "TBaseDataCenter.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TMetadataNumbering.h"
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TrimText.h"

#include <QDateTime>
#include <QHash>
#include <QSqlRecord>
#include <QStandardItemModel>

#include <exception>
#include <iterator>
#include <memory>

namespace {

// Each node made by addImaged takes one of these indexes as both its normal and its selected
// image: tables, fields and pages each get their own.
constexpr int TableImage = 25;
constexpr int FieldImage = 24;
constexpr int PageImage = 28;

using DataCenterSql::IntOrNull;
using DataCenterSql::IntOrZero;

// The designer lists hold trimmed texts, date-times whole.
using DataCenterSql::TrimmedCell;

// Reads count cells from column from onward, each through TrimmedCell, so node column c holds
// result column from+c. For example, rowTexts(q, 0, 4) gives a table node the tableName, tableID,
// useable and tableType of its row.
QVariantList rowTexts(const QSqlQuery &q, int from, int count)
{
    QVariantList out;
    // Reserving count slots means the appends below never regrow the list.
    out.reserve(count);
    for (int c = from; c < from + count; ++c)
        out << TrimmedCell(q, c);
    return out;
}

// Taken anew at each call, so each save stamps cDate with the moment its statement is built.
QVariant now()
{
    return QDateTime::currentDateTime();
}

// Refuses a table or field ID that cannot be used as a name in a statement:
// the metadata designer creates physical tables and columns of these names.
void checkMetaName(const QString &What, const QString &Name)
{
    // Both the kind of ID in What and the refused Name go into the EDatabaseError text, so the
    // designer sees which value was refused.
    if (!TBaseDataCenter::IsValidName(Name))
        throw EDatabaseError(QStringLiteral("%1 \"%2\" 无效：只能由字母、数字和下划线组成，以字母或下划线开头，最长 64 个字符")
                                 .arg(What, Name));
}

// The standard columns every information table starts with.
struct StandardColumn
{
    const char *fieldID;
    const char *name;
    const char *type;
    const char *length;
};
// SaveField writes these as eight xstableitem rows, each with flag '1', the first time a table
// gets a field. The tree fills skip flag '1' rows, so these rows never show as designer fields.
constexpr StandardColumn StandardColumns[] = {
    {"ID", "自编码", "varchar", "36"},     {"parentID", "单位代码", "varchar", "36"},
    {"personID", "人员代码", "varchar", "36"}, {"unitID", "部门代码", "varchar", "36"},
    {"sort", "排序", "int", "20"},          {"flag", "标识", "int", "2"},
    {"flag1", "标识", "int", "2"},          {"cDate", "日期", "datetime", "10"},
};

// Columns of a field node, in node order (the first is the caption again).
const QString FieldColumns = QStringLiteral(
    "i.name, i.tableID, i.fieldID, i.name, i.type, i.length, i.description, i.dicID, i.useable, i.saveRequired, "
    "i.sort, i.tableGroup, i.ExportDisp, i.cDate, i.defaultValue, i.checkType, i.formula, i.TransFieldKey, "
    "i.TransMuti");
// This must equal the number of expressions in FieldColumns. rowTexts reads exactly this many
// cells for each field node, from column 0, which is the caption.
constexpr int FieldColumnCount = 19;

QString fieldOrder()
{
    // Usable fields come first, then save-required ones (both sorted descending), and then the
    // rest by fieldID.
    return QStringLiteral(" order by i.useable desc, i.saveRequired desc, i.fieldID");
}

// The usage lines of the in-use checks: table and text after "此表"/"此字段".
struct UsageCheck
{
    const char *table;
    const char *where;
};
// reportUsage reads its result columns in this array's order: column i is the probe of
// UsageChecks[i].table and is reported with UsageChecks[i].where.
constexpr UsageCheck UsageChecks[] = {
    {"xslistnation", "已经在\"子集指标项\"中使用"},
    {"xsmodulemapping", "已经在\"报表配置\"中使用"},
    {"xsQueryFields", "已经在\"搜索器检索显示字段\"中使用"},
    {"xsQueryWhere", "已经在\"搜索器检索字段条件\"中使用"},
    {"xscomplexresult", "已经在\"复合查询显示字段\"中使用"},
    {"xscomplexquery", "已经在\"复合查询字段条件\"中使用"},
};

} // namespace

// ---- saves --------------------------------------------------------------------------

void TBaseDataCenter::SaveTable(const QString &TableID, const QString &TableName, const QString &TableType,
                                const QString &Useable, bool IsEdit, QString &ErrorText)
{
    // Only cleared here: every failure below is thrown, not written into ErrorText.
    ErrorText.clear();
    if (IsEdit) {
        // On edit, TableType is never written back to the row; tableName, tableType, useable and
        // cDate change in place under the trimmed ID.
        checkMetaName(QStringLiteral("表标识"), TrimText(TableID));
        // Found rows are counted: none means another designer deleted the table.
        if (ExecSql(QStringLiteral("update xstable set tableName=?, tableType=?, useable=?, cDate=? where tableID=?"),
                    {TableName, TableType, Useable, now(), TrimText(TableID)})
            == 0)
            throw ERowGone(RecordDeletedText());
        return;
    }
    // Every table ID is read. typeIDs keeps those whose trimmed tableType equals the trimmed
    // TableType, so NextTableID can number within the type and still avoid any ID already taken.
    OpenSql(QStringLiteral("select tableID, tableType from xstable"));
    QStringList typeIDs, allIDs;
    while (FQuery.next()) {
        const QString id = TrimmedCell(FQuery, 0);
        allIDs << id;
        if (TrimmedCell(FQuery, 1) == TrimText(TableType))
            typeIDs << id;
    }
    QString error;
    const QString newID = TMetadataNumbering::NextTableID(TableType, typeIDs, allIDs, error);
    // An empty ID from NextTableID means none could be made, and the error text it filled becomes
    // the exception.
    if (newID.isEmpty())
        throw EDatabaseError(error);
    ExecSql(QStringLiteral("insert into xstable (tableID, tableName, tableType, useable, cDate) values (?,?,?,?,?)"),
            {newID, TableName, TableType, Useable, now()});
}

// Edits a field under a transaction, also refreshing the report items that copy its type and
// dicID, or adds one. An added field goes in as the next ID after NextFieldID, together with the
// table's standard rows when it has none yet. FieldID receives the new ID only when the caller
// gave none.
void TBaseDataCenter::SaveField(const QString &TableID, QString &FieldID, const QString &Name, const QString &Type,
                                const QString &Length, const QString &Description, const QString &DicID,
                                const QString &Useable, const QString &SaveRequired, const QString &Sort,
                                const QString &TableGroup, const QString &ExportDisp, const QString &OtherType,
                                const QString &DefaultValue, const QString &CheckType, const QString &Formula,
                                const QString &TransFieldKey, const QString &TransMuti, bool IsEdit,
                                QString &ErrorText)
{
    ErrorText.clear();
    const QString table = TrimText(TableID);
    // The table ID is checked on both paths, before any statement runs.
    checkMetaName(QStringLiteral("表标识"), table);
    if (IsEdit) {
        const QString field = TrimText(FieldID);
        checkMetaName(QStringLiteral("字段标识"), field);
        // tx.Commit is reached only when every statement before it returned without throwing.
        TTransactionScope tx(*this);
        // The field's row is found and locked first: a field another
        // designer deleted is refused here, before its column is touched.
        LockRowOrRefuse(QStringLiteral("xstableitem"), QStringLiteral("tableID=? and fieldID=?"), {table, field},
                        RecordDeletedText());
        ExecSql(QStringLiteral("update xstableitem set name=?, type=?, length=?, description=?, dicID=?, useable=?, "
                               "saveRequired=?, sort=?, tableGroup=?, ExportDisp=?, OtherType=?, defaultValue=?, "
                               "checkType=?, formula=?, TransFieldKey=?, TransMuti=?, cDate=? "
                               "where tableID=? and fieldID=?"),
                {Name, Type, Length, Description, DicID, Useable, SaveRequired, IntOrNull(Sort), TableGroup, ExportDisp,
                 OtherType, DefaultValue, CheckType, Formula, IntOrZero(TransFieldKey), IntOrZero(TransMuti), now(),
                 table, field});
        // Report display items carry the field's kind and dictionary.
        ExecSql(QStringLiteral("update xsmodulemapping set type=?, dicID=? where tableID=? and fieldID=?"),
                {Type, DicID, table, field});
        tx.Commit();
        return;
    }

    bool hasStandard = false;
    // hasStandard comes back false when the table has no standard rows yet, and the standard rows
    // are then written below.
    const QString newID = NextFieldID(table, &hasStandard);
    // A given ID is the one the field's column was made under: another
    // field that took it meanwhile refuses this one.
    const QString given = TrimText(FieldID);
    // Compared without case: a given "F0007" passes against a computed "f0007". A given "F0007"
    // against a computed "F0008" means the number moved on since the column was made, so the save
    // is refused.
    if (!given.isEmpty() && given.compare(newID, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("字段 %1 已被其他操作员新增，请重新保存").arg(given));

    // The standard columns and the field go in together: a table never keeps
    // the one without the other.
    TTransactionScope tx(*this);
    // One multi-row insert writes all eight standard rows: 8 rows × 6 columns = 48 bound values,
    // matching InsertRowsSql's row count from std::size(StandardColumns).
    if (!hasStandard) {
        const QStringList columns{QStringLiteral("tableID"), QStringLiteral("fieldID"), QStringLiteral("name"),
                                  QStringLiteral("type"),    QStringLiteral("length"),  QStringLiteral("flag")};
        QVariantList values;
        for (const StandardColumn &c : StandardColumns)
            values << table << QString::fromUtf8(c.fieldID) << QString::fromUtf8(c.name) << QString::fromUtf8(c.type)
                   << QString::fromUtf8(c.length) << QStringLiteral("1");
        ExecSql(InsertRowsSql(QStringLiteral("xstableitem"), columns, int(std::size(StandardColumns))), values);
    }
    ExecSql(QStringLiteral("insert into xstableitem (tableID, fieldID, name, type, length, description, dicID, "
                           "useable, saveRequired, sort, tableGroup, ExportDisp, OtherType, defaultValue, checkType, "
                           "formula, TransFieldKey, TransMuti, cDate) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {table, newID, Name, Type, Length, Description, DicID, Useable, SaveRequired, IntOrNull(Sort), TableGroup,
             ExportDisp, OtherType, DefaultValue, CheckType, Formula, IntOrZero(TransFieldKey), IntOrZero(TransMuti),
             now()});
    tx.Commit();
    // When the caller gave an ID, it already equals newID apart from case, so it is left as it
    // stands.
    if (TrimText(FieldID).isEmpty())
        FieldID = newID;
}

// Editing changes only pageName, sort and cDate. Type, PageLevel and Flag1 are written only when
// the page is added.
void TBaseDataCenter::SavePage(const QString &PageCode, const QString &PageName, const QString &Type,
                               const QString &PageLevel, const QString &Sort, const QString &Flag1, bool IsEdit,
                               QString &ErrorText)
{
    ErrorText.clear();
    if (IsEdit) {
        if (ExecSql(QStringLiteral("update xspagenation set pageName=?, sort=?, cDate=? where pageCode=?"),
                    {PageName, IntOrNull(Sort), now(), TrimText(PageCode)})
            == 0)
            throw ERowGone(RecordDeletedText());
        return;
    }
    // Every existing code is read, so NextPageCode can pick one that none of them uses.
    OpenSql(QStringLiteral("select pageCode from xspagenation"));
    QStringList codes;
    while (FQuery.next())
        codes << TrimmedCell(FQuery, 0);
    QString error;
    const QString code = TMetadataNumbering::NextPageCode(codes, error);
    if (code.isEmpty())
        throw EDatabaseError(error);
    ExecSql(QStringLiteral("insert into xspagenation (pageCode, pageName, type, pageLevel, sort, pagedate, flag1) "
                           "values (?,?,?,?,?,?,?)"),
            {code, PageName, Type, PageLevel, IntOrNull(Sort), now(), Flag1});
}

// ---- deletes ------------------------------------------------------------------------

namespace {

// The row named by Table and Where is locked first, as the saves lock it; one
// already gone is said to be gone (AlreadyDeletedText(What)), nothing deleted.
bool runDelete(TBaseDataCenter &dc, const QString &Table, const QString &Where, const QVariantList &Key,
               const QString &What, bool *Gone, const QList<std::pair<QString, QVariantList>> &statements)
{
    // Reset first, so the caller sees false after a success or after any failure other than a
    // vanished row.
    if (Gone)
        *Gone = false;
    try {
        TTransactionScope tx(dc);
        // The lock comes before the statements, which then run in list order inside the same
        // transaction.
        dc.LockRowOrRefuse(Table, Where, Key, TBaseDataCenter::AlreadyDeletedText(What));
        for (const auto &[sql, values] : statements)
            dc.ExecSql(sql, values);
        tx.Commit();
        return true;
    } catch (const ERowGone &e) {
        if (Gone)
            *Gone = true;
        ShowMsg(e.Message, 2);
        return false;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("删除错误:") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
}

} // namespace

bool TBaseDataCenter::DeleteTable(const QString &TableID, bool *Gone)
{
    const QString table = TrimText(TableID);
    // The table's field rows are deleted first, then its xstable row, both while that xstable row
    // is locked.
    return runDelete(*this, QStringLiteral("xstable"), QStringLiteral("tableID=?"), {table}, QStringLiteral("表"), Gone,
                     {{QStringLiteral("delete from xstableitem where tableID=?"), {table}},
                      {QStringLiteral("delete from xstable where tableID=?"), {table}}});
}

bool TBaseDataCenter::DeleteField(const QString &TableID, const QString &FieldID, bool *Gone)
{
    const QVariantList key{TrimText(TableID), TrimText(FieldID)};
    return runDelete(*this, QStringLiteral("xstableitem"), QStringLiteral("tableID=? and fieldID=?"), key,
                     QStringLiteral("字段"), Gone,
                     {{QStringLiteral("delete from xstableitem where tableID=? and fieldID=?"), key}});
}

bool TBaseDataCenter::DeletePage(const QString &PageCode, bool *Gone)
{
    const QString code = TrimText(PageCode);
    // The page row goes first, then every xslistnation item of the page, under the lock of the
    // page row.
    return runDelete(*this, QStringLiteral("xspagenation"), QStringLiteral("pageCode=?"), {code}, QStringLiteral("页面"),
                     Gone,
                     {{QStringLiteral("delete from xspagenation where pageCode=?"), {code}},
                      {QStringLiteral("delete from xslistnation where pagecode=?"), {code}}});
}

// ---- in-use checks ------------------------------------------------------------------

namespace {

// One statement answers all six questions.
bool reportUsage(TBaseDataCenter &dc, const QString &Subject, const QVariantList &Key, bool WithField)
{
    QStringList probes;
    QVariantList values;
    for (const UsageCheck &c : UsageChecks) {
        // Each probe has one mark for tableID, plus one for fieldID when WithField is set. Key is
        // appended once per probe, so a field check binds 6 × 2 = 12 values and a table check
        // binds 6.
        probes << QStringLiteral("case when exists (select 1 from %1 where tableID=?%2) then 1 else 0 end")
                      .arg(QString::fromUtf8(c.table), WithField ? QStringLiteral(" and fieldID=?") : QString());
        values << Key;
    }
    dc.OpenSql(QStringLiteral("select ") + probes.join(QStringLiteral(", ")), values);
    QStringList lines;
    // The statement has no FROM, so it yields one row whose column i is 1 when
    // UsageChecks[i].table holds a matching row.
    if (dc.FQuery.next()) {
        for (int i = 0; i < int(std::size(UsageChecks)); ++i)
            if (dc.FQuery.value(i).toInt() != 0)
                lines << Subject + QString::fromUtf8(UsageChecks[i].where);
    }
    if (lines.isEmpty())
        return false;
    // Returns true when any use was found, after showing every use on its own line. False means
    // nothing refers to the subject.
    ShowMsg(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n") + QStringLiteral("不能删除"), 2);
    return true;
}

} // namespace

bool TBaseDataCenter::TableInUse(const QString &TableID)
{
    return reportUsage(*this, QStringLiteral("此表"), {TrimText(TableID)}, false);
}

bool TBaseDataCenter::FieldInUse(const QString &TableID, const QString &FieldID)
{
    return reportUsage(*this, QStringLiteral("此字段"), {TrimText(TableID), TrimText(FieldID)}, true);
}

// ---- tree fills ---------------------------------------------------------------------

namespace {

// The same index goes to imageIndex and selectedIndex, so a node's image does not change when it
// is selected.
TreeListNode *addImaged(TreeListModel *tree, TreeListNode *parent, const QVariantList &values, int image)
{
    TreeListNode *node = tree->addNode(parent, values);
    node->imageIndex = image;
    node->selectedIndex = image;
    return node;
}

} // namespace

// Combo is cleared even when TreeList is null. Each combo item carries its tree node pointer under
// Qt::UserRole and the table ID under UserRole+1. The items are appended only after both reads,
// and the result tells whether any table was found.
bool TBaseDataCenter::FillTableNodes(TreeListModel *TreeList, TreeListNode *ParentNode, QStandardItemModel *Combo)
{
    if (Combo)
        Combo->clear();
    if (!TreeList)
        return false;

    // The tables, then the fields of all of them at once, hung below their
    // table nodes by table ID.
    OpenSql(QStringLiteral("select tableName, tableID, useable, tableType from xstable "
                           "where tableType in ('1','2','3','4')"));
    // The guard spans both reads, so the tables and their fields are added as one fill.
    TreeListModel::FillGuard fill(*TreeList);
    QHash<QString, TreeListNode *> byTable;
    QList<QStandardItem *> comboItems;
    bool any = false;
    while (FQuery.next()) {
        any = true;
        TreeListNode *node = addImaged(TreeList, ParentNode, rowTexts(FQuery, 0, 4), TableImage);
        // Keyed by the lower-cased table ID. A second table whose ID differs only in case replaces
        // the first, and the fields then hang under the later node.
        byTable.insert(node->text(1).toLower(), node);
        if (Combo) {
            auto *item = new QStandardItem(node->text(0));
            item->setData(QVariant::fromValue(static_cast<void *>(node)), Qt::UserRole);
            item->setData(node->text(1), Qt::UserRole + 1);
            comboItems << item;
        }
    }
    // Fields are read on FQuery2 and only when at least one table came back.
    if (any) {
        OpenSqlOn(QStringLiteral("select ") + FieldColumns
                      + QStringLiteral(" from xstableitem i inner join xstable t on t.tableID=i.tableID "
                                       "where t.tableType in ('1','2','3','4') and (i.flag is null or i.flag<>'1')")
                      + fieldOrder(),
                  FQuery2);
        // The order within a table is the statement's.
        while (FQuery2.next()) {
            // A field whose table ID has no node is skipped.
            if (TreeListNode *table = byTable.value(TrimmedCell(FQuery2, 1).toLower()))
                addImaged(TreeList, table, rowTexts(FQuery2, 0, FieldColumnCount), FieldImage);
        }
    }
    if (Combo) {
        for (QStandardItem *item : std::as_const(comboItems))
            Combo->appendRow(item);
    }
    return any;
}

// With Target set, Target is cleared and the fields become its top-level nodes. Otherwise they are
// added under Node in TreeList, which is not cleared. Mode 1 keeps only fields with useable '1'.
// The result tells whether any field was added.
bool TBaseDataCenter::FillFieldNodes(TreeListModel *TreeList, TreeListNode *Node, const QString &TableID,
                                     TreeListModel *Target, int Mode)
{
    TreeListModel *tree = Target ? Target : TreeList;
    if (!tree)
        return false;
    TreeListNode *parent = Target ? nullptr : Node;
    QString sql = QStringLiteral("select ") + FieldColumns
                  + QStringLiteral(" from xstableitem i where i.tableID=? and (i.flag is null or i.flag<>'1')");
    if (Mode == 1)
        sql += QStringLiteral(" and i.useable='1'");
    OpenSqlOn(sql + fieldOrder(), FQuery2, {TrimText(TableID)});
    TreeListModel::FillGuard fill(*tree);
    // Cleared only after the query has opened, inside the fill guard.
    if (Target)
        Target->clear();
    bool any = false;
    while (FQuery2.next()) {
        any = true;
        addImaged(tree, parent, rowTexts(FQuery2, 0, FieldColumnCount), FieldImage);
    }
    return any;
}

bool TBaseDataCenter::FillPageNodes(TreeListModel *TreeList, TreeListNode *ParentNode)
{
    if (!TreeList)
        return false;
    // Node columns 0 to 5 are pageName, pageCode, type, pageLevel, sort and flag1, in that order.
    OpenSql(QStringLiteral("select pageName, pageCode, type, pageLevel, sort, flag1 from xspagenation "
                           "order by sort, pageCode"));
    TreeListModel::FillGuard fill(*TreeList);
    bool any = false;
    while (FQuery.next()) {
        any = true;
        addImaged(TreeList, ParentNode, rowTexts(FQuery, 0, 6), PageImage);
    }
    return any;
}

void TBaseDataCenter::FillPageFields(TreeListModel *TreeList, const QString &PageCode)
{
    if (!TreeList)
        return;
    OpenSql(QStringLiteral("select textName, pagecode, tableID, fieldID, type, saveflag, Calculate, FVisible, "
                           "DependField, DependValue from xslistnation where pagecode=? order by sort, ID"),
            {TrimText(PageCode)});
    TreeListModel::FillGuard fill(*TreeList);
    // The list is rebuilt from scratch with only this page's items, in sort order and then ID
    // order.
    TreeList->clear();
    while (FQuery.next()) {
        const QString calculate = TrimmedCell(FQuery, 6);
        const QString visible = TrimmedCell(FQuery, 7);
        const QString dependField = TrimmedCell(FQuery, 8);
        const QString dependValue = TrimmedCell(FQuery, 9);
        // Columns 6, 11 and 13 start as the stored values; the designer turns
        // them into names.
        TreeList->addNode(nullptr, {TrimmedCell(FQuery, 0), TrimmedCell(FQuery, 1), TrimmedCell(FQuery, 2),
                                    TrimmedCell(FQuery, 3), TrimmedCell(FQuery, 4), TrimmedCell(FQuery, 5), calculate,
                                    calculate, visible, visible == u'1' ? QStringLiteral("是") : QStringLiteral("否"),
                                    dependField, dependField, dependValue, dependValue});
    }
}

void TBaseDataCenter::GetPageTableID(const QString &PageCode, QString &TableID)
{
    OpenSql(QStringLiteral("select tableID from xslistnation where pagecode=? order by sort, ID"),
            {TrimText(PageCode)});
    // This is the table of the page's first item by sort and ID, or empty when the page has no
    // items.
    TableID = FQuery.next() ? TrimmedCell(FQuery, 0) : QString();
}

QString TBaseDataCenter::PageGoneText()
{
    return QStringLiteral("该页面已被其他操作员删除，不能保存!");
}

bool TBaseDataCenter::SavePageFields(const TreeListModel *TreeList, bool *Gone)
{
    if (Gone)
        *Gone = false;
    // With no nodes nothing is deleted or written, and the result is false.
    const int count = TreeList ? TreeList->topLevelCount() : 0;
    if (count == 0)
        return false;
    const QStringList columns{QStringLiteral("textName"), QStringLiteral("pagecode"),    QStringLiteral("tableID"),
                              QStringLiteral("fieldID"),  QStringLiteral("type"),        QStringLiteral("saveflag"),
                              QStringLiteral("Calculate"), QStringLiteral("FVisible"),   QStringLiteral("DependField"),
                              QStringLiteral("DependValue"), QStringLiteral("sort")};
    const int perRow = int(columns.size());
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        const TreeListNode *n = TreeList->topLevelNode(r);
        const QString table = TrimText(n->text(2));
        const QString field = TrimText(n->text(3));
        // Page items name the columns that the person records read and write.
        if (!IsValidName(table) || !IsValidName(field)) {
            ShowMsg(QStringLiteral("保存错误：") + QStringLiteral("第 %1 行的表标识 \"%2\" 或字段标识 \"%3\" 无效，未保存")
                                                   .arg(r + 1)
                                                   .arg(table, field),
                    2);
            return false;
        }
        // The last value, r, becomes the item's sort, so the stored order is the tree's top-level
        // order.
        rows.append({n->text(0), TrimText(n->text(1)), table, field, n->text(4), n->text(5), n->text(7),
                     n->text(8), n->text(10), n->text(12), r});
    }
    // The lock, the delete and the transaction all use the first node's page code.
    const QString pageCode = TrimText(TreeList->topLevelNode(0)->text(1));
    try {
        TTransactionScope tx(*this);
        // The page is locked as its delete locks it: items never outlive their page.
        LockRowOrRefuse(QStringLiteral("xspagenation"), QStringLiteral("pageCode=?"), {pageCode}, PageGoneText());
        ExecSql(QStringLiteral("delete from xslistnation where pagecode=?"), {pageCode});
        // An insert holds at most MaxParameters()/11 rows, and never fewer than one. For example,
        // 2100 parameters under a larger row limit give 190 rows per statement, so 400 items go as
        // 190, 190 and 20.
        const int batch = qMax(1, qMin(MaxRowsPerInsert(), MaxParameters() / perRow));
        for (int first = 0; first < count; first += batch) {
            const int n = qMin(batch, count - first);
            QVariantList values;
            values.reserve(n * perRow);
            for (int r = first; r < first + n; ++r)
                values << rows.at(r);
            ExecSql(InsertRowsSql(QStringLiteral("xslistnation"), columns, n), values);
        }
        tx.Commit();
        return true;
    } catch (const ERowGone &e) {
        if (Gone)
            *Gone = true;
        ShowMsg(e.Message, 2);
        return false;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("保存错误：") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
}

// ---- person-page configuration ------------------------------------------------------

namespace {

TQvPersonPage *readPage(const QSqlQuery &q)
{
    // The page is allocated here, and whoever receives the pointer keeps it. Its fields follow
    // PageColumns' column order.
    auto *page = new TQvPersonPage;
    page->ID = TrimmedCell(q, 0);
    page->pageCode = TrimmedCell(q, 1);
    page->pageName = TrimmedCell(q, 2);
    page->type = TrimmedCell(q, 3);
    page->pageLevel = TrimmedCell(q, 4);
    return page;
}

const QString PageColumns = QStringLiteral("select ID, pageCode, pageName, type, pageLevel from xspagenation ");

} // namespace

int TBaseDataCenter::LoadPersonPages()
{
    // Without a manager nothing is loaded and 0 is returned.
    if (!SysVar.PersionInfoManager)
        return 0;
    return LoadPersonPages(*SysVar.PersionInfoManager);
}

int TBaseDataCenter::LoadPersonPages(TPersionInfoManager &Manager)
{
    // A manager that already holds pages is kept as it is: its count is returned and nothing is
    // read again.
    if (!Manager.Pages.isEmpty())
        return int(Manager.Pages.size());

    // Built aside: the manager changes only when everything was read.
    TPersionInfoManager staged;
    // The flag1 '3' pages are ordered by sort and then ID.
    OpenSql(PageColumns + QStringLiteral("where flag1=? order by sort, ID"), {QStringLiteral("3")});
    while (FQuery.next())
        staged.Pages.append(readPage(FQuery));
    if (staged.Pages.isEmpty()) {
        // Reported when no flag1 '3' page exists; the manager is left untouched and 0 is returned.
        ShowMsg(QStringLiteral("人员Page配置表为空"), 2);
        return 0;
    }
    OpenSql(PageColumns + QStringLiteral("where flag1=? order by sort, ID"), {QStringLiteral("2")});
    // Only the first flag1 '2' page, by sort and ID, is kept as ListPage.
    if (FQuery.next())
        staged.ListPage = readPage(FQuery);

    // Keyed by the trimmed pageCode as spelt, so an item's trimmed pagecode must match it exactly.
    QHash<QString, TQvPersonPage *> byCode;
    for (TQvPersonPage *p : std::as_const(staged.Pages))
        byCode.insert(p->pageCode, p);
    if (staged.ListPage)
        byCode.insert(staged.ListPage->pageCode, staged.ListPage);

    // The items of every loaded page in one statement, in item order per page.
    OpenSql(QStringLiteral("select a.pagecode, a.ID, a.tableID, a.fieldID, a.textName, a.type, a.saveflag, "
                           "b.type as DispType, b.dicID, b.formula, b.saveRequired, b.checkType, b.OtherType, "
                           "b.defaultValue, a.Calculate, a.FVisible, a.DependField, a.DependValue "
                           "from xslistnation a "
                           "inner join xstableitem b on a.tableID=b.tableID and a.fieldID=b.fieldID "
                           "inner join xspagenation p on p.pageCode=a.pagecode "
                           "where p.flag1 in (?,?) order by a.pagecode, a.sort, a.ID"),
            {QStringLiteral("3"), QStringLiteral("2")});
    QStringList refused;
    while (FQuery.next()) {
        TQvPersonPage *page = byCode.value(TrimmedCell(FQuery, 0));
        // Items whose page code has no staged page are skipped.
        if (!page)
            continue;
        // Held by unique_ptr so that a refused field is freed on continue. release hands it to the
        // page only once it is accepted.
        auto f = std::make_unique<TQvPersonField>();
        f->ID = TrimmedCell(FQuery, 1);
        f->tableID = TrimmedCell(FQuery, 2);
        f->fieldID = TrimmedCell(FQuery, 3);
        f->textName = TrimmedCell(FQuery, 4);
        f->type = TrimmedCell(FQuery, 5);
        f->saveflag = TrimmedCell(FQuery, 6);
        f->DispType = TrimmedCell(FQuery, 7);
        f->dicID = TrimmedCell(FQuery, 8);
        f->formula = TrimmedCell(FQuery, 9);
        f->saveRequired = TrimmedCell(FQuery, 10);
        // An empty saveRequired becomes "0".
        if (f->saveRequired.isEmpty())
            f->saveRequired = QStringLiteral("0");
        f->checkType = TrimmedCell(FQuery, 11);
        f->OtherType = TrimmedCell(FQuery, 12);
        f->defaultValue = TrimmedCell(FQuery, 13);
        f->Calculate = TrimmedCell(FQuery, 14);
        f->FVisible = TrimmedCell(FQuery, 15);
        f->DependField = TrimmedCell(FQuery, 16);
        f->DependValue = TrimmedCell(FQuery, 17);
        // The person records put these names into statements.
        if (!IsValidName(f->tableID) || !IsValidName(f->fieldID)) {
            refused << QStringLiteral("页面 %1 的指标项 %2: 表 \"%3\" 字段 \"%4\"")
                           .arg(page->pageName, f->ID, f->tableID, f->fieldID);
            continue;
        }
        // The page gains one table entry for each table ID that FindTable does not yet find, in
        // order of first appearance among its fields.
        if (!page->FindTable(f->tableID)) {
            auto *t = new TQvPersonTable;
            t->tableID = f->tableID;
            page->Tables.append(t);
        }
        page->Fields.append(f.release());
    }

    // Reached only after every read above returned. ClearPages empties the manager before Swap
    // takes the staged pages and ListPage.
    Manager.ClearPages();
    Manager.Swap(staged);
    // Refused items are only reported; the pages load without them and still count.
    if (!refused.isEmpty())
        ShowMsg(QStringLiteral("以下指标项的表名或字段名无效，没有载入：\r\n") + refused.join(QStringLiteral("\r\n")), 1);
    if (!Manager.ListPage)
        ShowMsg(QStringLiteral("人员列表配置表为空"), 2);
    return int(Manager.Pages.size());
}

TQvPersonField *TBaseDataCenter::FindPersonField(const QString &FieldID, int PageIndex)
{
    // Without a manager no field is found and the result is null.
    return SysVar.PersionInfoManager ? SysVar.PersionInfoManager->FindField(FieldID, PageIndex) : nullptr;
}

void TBaseDataCenter::GetPersonFieldDispType(const QString &FieldID, int PageIndex, QString &DispType)
{
    const TQvPersonField *f = FindPersonField(FieldID, PageIndex);
    // The display type is lower-cased; it is empty when the field is not found.
    DispType = f ? f->DispType.toLower() : QString();
}
