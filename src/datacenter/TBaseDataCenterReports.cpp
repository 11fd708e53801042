// Report modules in the data centre: loading a module with its display items,
// data sets and groups into the report-module cache, running the statements
// of its data sets, and the designer's lists, saves and deletes.

#include "TBaseDataCenter.h"

#include "DataPacket.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "SheetHelpers.h"
#include "TIdName.h"
#include "TQvGroup.h"
#include "TQvReportField.h"
#include "TQvReportModule.h"
#include "TQvReportPreview.h"
#include "TQvRportData.h"
#include "TreeListModel.h"
#include "TrimText.h"

#include <QDateTime>
#include <QHash>
#include <QSqlField>
#include <QSqlRecord>
#include <QStandardItemModel>

#include <exception>

namespace {

constexpr int ModuleImage = 28;
constexpr int MappingImage = 24;

using DataCenterSql::IntOrNull;

// A stored value as the report records hold it: trimmed text, NULL empty, a
// date-time on midnight (a birth date, the empty date "1899-12-30") as the date
// alone, as the report templates print it.
QString textOf(const QVariant &v)
{
    return TrimText(DataCenterSql::ValueText(v, DataCenterSql::DateForm::DateAtMidnight));
}

QString cell(const QSqlQuery &q, int column)
{
    return textOf(q.value(column));
}

// A cell of a report's data set: a picture (a value of a binary column, or
// any binary value) as hex text, anything else as trimmed text.
QString reportCell(const QVariant &v, bool Binary)
{
    if (Binary || v.typeId() == QMetaType::QByteArray)
        return v.isNull() ? QString() : StreamToHex(v.toByteArray());
    return textOf(v);
}

// Whatever is cached may be stale once a module or display item changed.
void clearReportCache()
{
    if (ReportPreview)
        ReportPreview->ClearModules();
}

// The next module ID after the highest numeric one stored: eight digits with
// leading zeros (a longer number is not cut), "00000001" when none is stored.
// IDs that are no decimal number are passed over.
QString nextModuleID(const QStringList &StoredIDs)
{
    qulonglong highest = 0;
    bool any = false;
    for (const QString &id : StoredIDs) {
        bool ok = false;
        const qulonglong n = TrimText(id).toULongLong(&ok);
        if (ok && (!any || n > highest)) {
            highest = n;
            any = true;
        }
    }
    if (!any)
        return QStringLiteral("00000001");
    return QStringLiteral("%1").arg(highest + 1, 8, 10, QLatin1Char('0'));
}

QStandardItem *comboItem(const QString &Caption, const TIdName &Value)
{
    auto *item = new QStandardItem(Caption);
    item->setData(QVariant::fromValue(Value), Qt::UserRole);
    item->setEditable(false);
    return item;
}

const QString MappingNodeColumns = QStringLiteral(
    "fieldName, ID, moduleID, pageName, tableID, fieldID, dicID, mrow, mcol, type, flag, RecordType, fieldKey");
constexpr int MappingNodeColumnCount = 13;

void addMappingNode(TreeListModel *TreeList, TreeListNode *Parent, const QSqlQuery &q)
{
    QVariantList values;
    values.reserve(MappingNodeColumnCount);
    for (int c = 0; c < MappingNodeColumnCount; ++c)
        values << cell(q, c);
    TreeListNode *node = TreeList->addNode(Parent, values);
    TreeList->setImageIndex(node, MappingImage, MappingImage);
}

} // namespace

// ---- loading into the cache ---------------------------------------------------------

int TBaseDataCenter::LoadReportModule(const QString &ModuleID)
{
    if (!ReportPreview)
        return -1;
    return LoadReportModule(ModuleID, *ReportPreview);
}

int TBaseDataCenter::LoadReportModule(const QString &ModuleID, TQvReportPreview &Cache)
{
    Cache.CurrentModule = nullptr;
    for (int i = 0; i < Cache.Modules.size(); ++i) {
        if (Cache.Modules.at(i)->moduleID == ModuleID) {
            Cache.CurrentModule = Cache.Modules.at(i);
            return i;
        }
    }

    if (OpenSql(QStringLiteral("select ID, moduleID, moduleName, context, mtext, mdate, type, flag "
                               "from xsmodulerpt where moduleID = ? order by ID"),
                {ModuleID})
        <= 0)
        return -1;
    struct ModuleRow
    {
        QString texts[8];
    };
    QList<ModuleRow> rows;
    while (FQuery.next()) {
        ModuleRow r;
        for (int c = 0; c < 8; ++c)
            r.texts[c] = cell(FQuery, c);
        rows << r;
    }
    FQuery.finish();

    // Every row of the module ID has the same display items and groups: read
    // them once.
    QList<TQvReportField> fields;
    OpenSqlOn(QStringLiteral("select a.ID, a.moduleID, a.pageName, a.fieldKey, a.tableID, a.fieldID, a.fieldName, "
                             "a.fieldText, a.dicID, a.mrow, a.mcol, a.type, a.flag, a.cDate, a.RecordType, b.OtherType "
                             "from xsmodulemapping a left join xstableitem b "
                             "on a.tableID = b.tableID and a.FieldID = b.FieldID "
                             "where a.moduleID = ? order by a.flag, a.pageName, a.ID"),
              FQuery2, {ModuleID});
    while (FQuery2.next()) {
        TQvReportField f;
        QString *const targets[] = {&f.ID,      &f.moduleID, &f.pageName, &f.fieldKey,  &f.tableID, &f.fieldID,
                                  &f.fieldName, &f.fieldText, &f.dicID,  &f.mrow,      &f.mcol,    &f.type,
                                  &f.flag,    &f.cDate,    &f.RecordType, &f.OtherType};
        for (int c = 0; c < 16; ++c)
            *targets[c] = cell(FQuery2, c);
        fields << f;
    }
    FQuery2.finish();

    QList<TQvGroup> groups;
    OpenSqlOn(QStringLiteral("select ID, moduleID, ParentGroupNo, ParentField, ParentFieldName, GroupNo, GroupField, "
                             "GroupFieldName, mdate, flag from xsmodulegroup where moduleID = ? order by sort"),
              FQuery2, {ModuleID});
    while (FQuery2.next()) {
        TQvGroup g;
        QString *const targets[] = {&g.ID,      &g.moduleID,   &g.ParentGroupNo,  &g.ParentField, &g.ParentFieldName,
                                  &g.GroupNo, &g.GroupField, &g.GroupFieldName, &g.mdate,       &g.flag};
        for (int c = 0; c < 10; ++c)
            *targets[c] = cell(FQuery2, c);
        groups << g;
    }
    FQuery2.finish();

    for (const ModuleRow &r : rows) {
        auto *m = new TQvReportModule;
        Cache.Modules.append(m);
        m->ID = r.texts[0];
        m->moduleID = r.texts[1];
        m->moduleName = r.texts[2];
        m->context = r.texts[3];
        m->mtext = r.texts[4];
        m->mdate = r.texts[5];
        m->type = r.texts[6];
        m->flag = r.texts[7];
        QString lastFlag;
        for (const TQvReportField &f : fields) {
            m->Fields.append(new TQvReportField(f));
            if (f.flag != lastFlag) {
                auto *d = new TQvRportData;
                d->flag = f.flag;
                d->RecordType = f.RecordType;
                m->Data.append(d);
                lastFlag = f.flag;
            }
        }
        for (const TQvGroup &g : groups)
            m->Groups.append(new TQvGroup(g));
    }

    if (Cache.Modules.isEmpty())
        return -1;
    Cache.CurrentModule = Cache.Modules.last();
    return int(Cache.Modules.size() - 1);
}

bool TBaseDataCenter::FillReportData()
{
    if (!ReportPreview)
        return false;
    return FillReportData(*ReportPreview);
}

bool TBaseDataCenter::FillReportData(TQvReportPreview &Cache)
{
    TQvReportModule *m = Cache.CurrentModule;
    if (!m)
        return false;
    for (TQvRportData *d : m->Data) {
        d->Rows.clear();
        const QString sql = d->Sql.trimmed();
        if (sql.isEmpty())
            continue;
        // Read once, front to back: no count and no cached copy of the rows.
        FQuery.setForwardOnly(true);
        try {
            ExecSqlOn(sql, FQuery, QString(), d->Values);
        } catch (...) {
            FQuery.setForwardOnly(false);
            throw;
        }
        // Pictures are kept as hex text: any binary column (a BLOB) is one,
        // whatever the person-page configuration says of the field.
        const QSqlRecord record = FQuery.record();
        const int count = record.count();
        QList<bool> binary(count);
        for (int c = 0; c < count; ++c)
            binary[c] = record.field(c).metaType().id() == QMetaType::QByteArray;
        if (FQuery.size() > 0)
            d->Rows.reserve(FQuery.size());
        while (FQuery.next()) {
            TArray row;
            row.reserve(count);
            for (int c = 0; c < count; ++c)
                row << reportCell(FQuery.value(c), binary.at(c));
            d->Rows << row;
        }
        FQuery.finish();
        FQuery.setForwardOnly(false);
    }
    return true;
}

bool TBaseDataCenter::FillReportDataEach(TQvReportModule &Module, const std::function<bool(int Fill)> &Prepare,
                                         const std::function<bool(int Fill)> &Filled)
{
    if (!Prepare(0))
        return false;
    // The data sets read: those with a statement, the same for every fill
    // (only the values of the condition differ).
    QList<TQvRportData *> sets;
    for (TQvRportData *d : std::as_const(Module.Data))
        if (!d->Sql.trimmed().isEmpty())
            sets << d;
    if (sets.isEmpty())
        return false;
    const int perFill = int(sets.size());
    int prepared = 0; // the fill whose statements Next takes
    int taken = 0;    // how many of them it took
    const auto next = [&](TSqlStatement &Statement) {
        if (taken == perFill) {
            if (!Prepare(prepared + 1))
                return false;
            ++prepared;
            taken = 0;
        }
        const TQvRportData *d = sets.at(taken++);
        Statement = {d->Sql.trimmed(), d->Values};
        return true;
    };
    // Filled said to stop: nothing more is read.
    struct Stop
    {
    };
    try {
        m_runner.ReadPacketsEach(next, [&](int S, DataPacket &Result) {
            const int set = S % perFill;
            if (set == 0)
                for (TQvRportData *d : std::as_const(Module.Data))
                    d->Rows.clear();
            // As FillReportData reads a row; a binary column's values are
            // bytes in the packet (NULL none, and empty either way).
            TQvRportData *d = sets.at(set);
            d->Rows.reserve(Result.rows.size());
            for (const QVariantList &cells : std::as_const(Result.rows)) {
                TArray row;
                row.reserve(cells.size());
                for (const QVariant &v : cells)
                    row << reportCell(v, false);
                d->Rows << row;
            }
            if (set == perFill - 1 && !Filled(S / perFill))
                throw Stop{};
        });
    } catch (const Stop &) {
    }
    return true;
}

// ---- designer tree ------------------------------------------------------------------

bool TBaseDataCenter::FillModuleNodes(TreeListModel *TreeList, TreeListNode *ParentNode)
{
    if (!TreeList)
        return false;
    // The templates are left out: a designer list of many modules would
    // otherwise read every workbook text at once.
    OpenSql(QStringLiteral("select moduleName, moduleID, mtext, type, flag, useable, sort from xsmodulerpt "
                           "order by sort, useable, moduleid"));
    QHash<QString, QList<TreeListNode *>> byModule;
    bool any = false;
    TreeListModel::FillGuard guard(*TreeList);
    while (FQuery.next()) {
        any = true;
        const QString moduleID = cell(FQuery, 1);
        TreeListNode *node = TreeList->addNode(ParentNode, {cell(FQuery, 0), moduleID, QString(), cell(FQuery, 2),
                                                            cell(FQuery, 3), cell(FQuery, 4), cell(FQuery, 5),
                                                            cell(FQuery, 6)});
        TreeList->setImageIndex(node, ModuleImage, ModuleImage);
        node->data = false; // template not read yet
        byModule[moduleID.toLower()].append(node);
    }
    FQuery.finish();
    if (!any)
        return false;

    // The display items of every module with one statement, in the order
    // FillMappingNodes gives each module.
    OpenSqlOn(QStringLiteral("select ") + MappingNodeColumns
                  + QStringLiteral(" from xsmodulemapping order by moduleID, flag, RecordType, pageName, id"),
              FQuery2);
    while (FQuery2.next()) {
        const auto it = byModule.constFind(cell(FQuery2, 2).toLower());
        if (it == byModule.constEnd())
            continue;
        for (TreeListNode *node : *it)
            addMappingNode(TreeList, node, FQuery2);
    }
    FQuery2.finish();
    return true;
}

bool TBaseDataCenter::FillMappingNodes(TreeListModel *TreeList, TreeListNode *ParentNode, const QString &ModuleID)
{
    if (!TreeList)
        return false;
    OpenSqlOn(QStringLiteral("select ") + MappingNodeColumns
                  + QStringLiteral(" from xsmodulemapping where moduleID = ? order by flag, RecordType, pageName, id"),
              FQuery2, {ModuleID});
    bool any = false;
    TreeListModel::FillGuard guard(*TreeList);
    while (FQuery2.next()) {
        any = true;
        addMappingNode(TreeList, ParentNode, FQuery2);
    }
    FQuery2.finish();
    return any;
}

QString TBaseDataCenter::GetModuleContext(const QString &ModuleID)
{
    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select context from xsmodulerpt where moduleID = ? order by ID"), {ModuleID});
    QString context;
    while (q.next())
        context = cell(q, 0); // the last row, as the cache keeps it current
    return context;
}

QString TBaseDataCenter::LoadModuleNodeContext(TreeListModel *TreeList, TreeListNode *ModuleNode)
{
    if (!ModuleNode)
        return QString();
    if (ModuleNode->data.typeId() == QMetaType::Bool && !ModuleNode->data.toBool()) {
        const QString context = GetModuleContext(ModuleNode->text(1));
        if (TreeList)
            TreeList->setValue(ModuleNode, 2, context);
        ModuleNode->data = true;
    }
    return ModuleNode->text(2);
}

// ---- saves and deletes ----------------------------------------------------------------

void TBaseDataCenter::SaveModule(const QString &ModuleID, const QString &ModuleName, const QString &MText,
                                 const QString &Type, const QString &Flag, const QString &Useable,
                                 const QString &Sort, const QString &Context, bool IsEdit, QString &ErrorText,
                                 bool KeepContext)
{
    ErrorText.clear();
    const QVariant now = QDateTime::currentDateTime();
    if (IsEdit) {
        // Found rows are counted: none means another designer deleted the module.
        const int found = KeepContext
            ? ExecSql(QStringLiteral("update xsmodulerpt set moduleName = ?, mtext = ?, type = ?, flag = ?, "
                                     "useable = ?, sort = ?, mdate = ? where moduleID = ?"),
                      {ModuleName, MText, Type, Flag, Useable, IntOrNull(Sort), now, ModuleID})
            : ExecSql(QStringLiteral("update xsmodulerpt set moduleName = ?, context = ?, mtext = ?, type = ?, "
                                     "flag = ?, useable = ?, sort = ?, mdate = ? where moduleID = ?"),
                      {ModuleName, Context, MText, Type, Flag, Useable, IntOrNull(Sort), now, ModuleID});
        if (found == 0)
            throw ERowGone(RecordDeletedText());
        clearReportCache();
        return;
    }
    // The next ID is read and taken in one transaction, and moduleID is a
    // unique key: two saves at the same time never share an ID (the later
    // one fails with the server's error instead).
    TTransactionScope transaction(*this);
    QStringList ids;
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select distinct moduleID from xsmodulerpt"));
    while (q.next())
        ids << q.value(0).toString();
    q.finish();
    ExecSql(QStringLiteral("insert into xsmodulerpt (moduleID, moduleName, context, mtext, mdate, type, flag, "
                           "useable, sort) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {nextModuleID(ids), ModuleName, Context, MText, now, Type, Flag, Useable, IntOrNull(Sort)});
    transaction.Commit();
    clearReportCache();
}

QString TBaseDataCenter::ModuleGoneText()
{
    return QStringLiteral("该报表模块已被其他操作员删除，不能保存!");
}

bool TBaseDataCenter::DeleteModule(const QString &ModuleID, bool *Gone)
{
    if (Gone)
        *Gone = false;
    try {
        TTransactionScope t(*this);
        // The module's row first, as an item's save locks it: the two take
        // turns, and of two deletes the second finds it gone.
        LockRowOrRefuse(QStringLiteral("xsmodulerpt"), QStringLiteral("moduleID = ?"), {ModuleID},
                        AlreadyDeletedText(QStringLiteral("报表模块")));
        ExecSql(QStringLiteral("delete from xsmodulemapping where moduleID = ?"), {ModuleID});
        ExecSql(QStringLiteral("delete from xsmodulerpt where moduleID = ?"), {ModuleID});
        t.Commit();
    } catch (const ERowGone &e) {
        if (Gone)
            *Gone = true;
        ShowMsg(e.Message, 2);
        return false;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("删除错误:") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
    clearReportCache();
    return true;
}

void TBaseDataCenter::SaveMapping(const QString &ID, const QString &FieldKey, const QString &ModuleID,
                                  const QString &PageName, const QString &TableID, const QString &FieldID,
                                  const QString &FieldName, const QString &DicID, const QString &MRow,
                                  const QString &MCol, const QString &Type, const QString &Flag,
                                  const QString &RecordType, bool IsEdit, QString &ErrorText)
{
    ErrorText.clear();
    const QVariant now = QDateTime::currentDateTime();
    if (IsEdit && TrimText(ID).isEmpty()) {
        ErrorText = QStringLiteral("ID 不能为空");
        return;
    }
    // The module is locked as its delete locks it, so that an item is never
    // written under a module that is gone; an edited item must be found.
    TTransactionScope transaction(*this);
    LockRowOrRefuse(QStringLiteral("xsmodulerpt"), QStringLiteral("moduleID = ?"), {ModuleID}, ModuleGoneText());
    if (IsEdit) {
        if (ExecSql(QStringLiteral("update xsmodulemapping set moduleID = ?, pageName = ?, fieldKey = ?, tableID = ?, "
                                   "fieldID = ?, fieldName = ?, dicID = ?, mrow = ?, mcol = ?, type = ?, flag = ?, "
                                   "RecordType = ?, cDate = ? where ID = ?"),
                    {ModuleID, PageName, FieldKey, TableID, FieldID, FieldName, DicID, MRow, MCol, Type, Flag,
                     RecordType, now, IntOrNull(ID)})
            == 0)
            throw ERowGone(RecordDeletedText());
    } else {
        ExecSql(QStringLiteral("insert into xsmodulemapping (fieldKey, moduleID, pageName, tableID, fieldID, "
                               "fieldName, dicID, mrow, mcol, type, flag, RecordType, cDate) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {FieldKey, ModuleID, PageName, TableID, FieldID, FieldName, DicID, MRow, MCol, Type, Flag, RecordType,
                 now});
    }
    transaction.Commit();
    clearReportCache();
}

bool TBaseDataCenter::DeleteMapping(const QString &ID, bool *Gone)
{
    if (Gone)
        *Gone = false;
    try {
        TTransactionScope t(*this);
        if (ExecSql(QStringLiteral("delete from xsmodulemapping where ID = ?"), {IntOrNull(ID)}) == 0)
            throw ERowGone(AlreadyDeletedText(QStringLiteral("显示项")));
        t.Commit();
    } catch (const ERowGone &e) {
        if (Gone)
            *Gone = true;
        ShowMsg(e.Message, 2);
        return false;
    } catch (const std::exception &e) {
        ShowMsg(QStringLiteral("删除错误:") + DataCenterSql::ErrorText(e), 2);
        return false;
    }
    clearReportCache();
    return true;
}

// ---- combo fills and names ------------------------------------------------------------

bool TBaseDataCenter::FillTableCombo(QStandardItemModel *Combo, bool WithPrompt)
{
    if (!Combo)
        return false;
    Combo->clear();
    QList<QStandardItem *> items;
    if (WithPrompt) {
        TIdName prompt;
        prompt.Id = QStringLiteral("-1");
        items << comboItem(QStringLiteral("(请选择表)"), prompt);
    }
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select tableName, tableID from xstable where (tableType = '1') or (tableType = '2') "
                       "or (tableType = '3') or (tableType = '4') order by tableType"));
    bool any = false;
    while (q.next()) {
        any = true;
        TIdName v;
        v.Name = cell(q, 0);
        v.Id = cell(q, 1);
        items << comboItem(v.Name, v);
    }
    Combo->invisibleRootItem()->appendRows(items);
    return any;
}

bool TBaseDataCenter::FillFieldCombo(QStandardItemModel *Combo, const QString &TableID, bool WithPrompt)
{
    if (!Combo)
        return false;
    Combo->clear();
    QList<QStandardItem *> items;
    if (WithPrompt) {
        TIdName prompt;
        prompt.Id = QStringLiteral("-2");
        prompt.Extra1 = QStringLiteral("-1");
        items << comboItem(QStringLiteral("(请选择字段)"), prompt);
    }
    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select name, fieldID, tableID, type, dicID from xstableitem "
                                       "where tableID = ? and useable = '1' and (flag <> '1' or flag is null) "
                                       "order by useable desc, saverequired desc, fieldID"),
                        {TableID});
    bool any = false;
    while (q.next()) {
        any = true;
        TIdName v;
        v.Name = cell(q, 0);
        v.Id = cell(q, 1);
        v.Extra1 = cell(q, 2);
        v.Extra2 = cell(q, 3);
        v.Extra3 = cell(q, 4);
        items << comboItem(v.Name, v);
    }
    Combo->invisibleRootItem()->appendRows(items);
    return any;
}

int TBaseDataCenter::FillModuleCombo(QStandardItemModel *Combo)
{
    if (!Combo)
        return 0;
    Combo->clear();
    QSqlQuery q = OpenForwardOnly(
        QStringLiteral("select moduleName, moduleID, type from xsmodulerpt where useable = '1' order by sort"));
    QList<QStandardItem *> items;
    while (q.next()) {
        TIdName v;
        v.Name = cell(q, 0);
        v.Id = cell(q, 1);
        v.Extra1 = cell(q, 2);
        items << comboItem(v.Name, v);
    }
    if (items.isEmpty())
        return 0;
    Combo->invisibleRootItem()->appendRows(items);
    return 1;
}

void TBaseDataCenter::GetTableName(const QString &TableID, QString &TableName)
{
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select tableName from xstable where tableID = ?"), {TableID});
    TableName = q.next() ? cell(q, 0) : QString();
}

void TBaseDataCenter::GetFieldName(const QString &TableID, const QString &FieldID, QString &Name)
{
    QSqlQuery q = OpenForwardOnly(QStringLiteral("select name from xstableitem where tableID = ? and fieldID = ?"),
                                  {TableID, FieldID});
    Name = q.next() ? cell(q, 0) : QString();
}
