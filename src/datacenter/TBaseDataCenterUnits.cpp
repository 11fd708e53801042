// Units and organisations of org_unit: the unit page's fields, the unit trees
// and lists, code checks, and the save, update and delete helpers.

#include "TBaseDataCenter.h"
#include "UnitCodedWrite.h"

#include "CommonHelpers.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TCreateControl.h"
#include "TNodeData.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QDateTime>
#include <QHash>
#include <QSqlRecord>

#include <utility>
#include <vector>

namespace {

const QString kUnitPage = QStringLiteral("0000000011");
constexpr int kUnitImage = 14;
constexpr int kOrgImage = 15;

// Unit texts show date-times whole, as the unit forms read them back (the
// person pages show a midnight value as the date alone).
using DataCenterSql::ValueText;

// RefreshUnitNode, UnitCodeExists, ExecSqlList and DeleteUnit set their
// statement on FQuery directly, and the tree and list fills read through the
// runner unrecorded: the debug recorder does not list them (it lists what goes
// through ExecSql and OpenSql).
void run(TBaseDataCenter &Dc, const QString &Sql, const QVariantList &Values)
{
    Dc.Runner().RunUnrecorded(Dc.FQuery, {Sql, Values});
}

// The fields of the unit page, which every unit tree and list shows; a page
// without fields is an error of the configuration.
TUnitFieldList unitPageFields(TBaseDataCenter &Dc)
{
    TUnitFieldList fields;
    Dc.LoadUnitListFields(kUnitPage, fields);
    if (fields.isEmpty())
        throw EDatabaseError(QString::fromUtf8("单位信息页 %1 没有配置字段").arg(kUnitPage));
    return fields;
}

bool isOrgUnit(const QString &TableID)
{
    return TableID.compare(QLatin1String("org_unit"), Qt::CaseInsensitive) == 0;
}

// The pieces every unit statement shares: the field items, the joins of the
// other tables and of the dictionaries (bound dictionary IDs), in the order of
// the page.
struct UnitSelect
{
    QStringList fieldItems;   // table.field of every field, in page order
    QStringList dicItems;     // alias.dicItemIllus of every dictionary field
    QList<int> dicFields;     // page positions of the dictionary fields
    QString joins;
    QVariantList joinValues;
};

UnitSelect unitSelect(const TBaseDataCenter &Dc, const TUnitFieldList &Fields)
{
    UnitSelect s;
    const QString unit = Dc.QuoteName(QStringLiteral("org_unit"));
    QStringList tables;
    for (const TUnitFieldInfo &f : Fields) {
        TBaseDataCenter::CheckName(f.tableID);
        TBaseDataCenter::CheckName(f.fieldID);
        s.fieldItems << Dc.QuoteName(f.tableID) + u'.' + Dc.QuoteName(f.fieldID);
        if (!isOrgUnit(f.tableID) && !tables.contains(f.tableID, Qt::CaseInsensitive))
            tables << f.tableID;
    }
    for (const QString &t : std::as_const(tables))
        s.joins += QStringLiteral(" left join %1 on %2.%3=%1.%4 ")
                       .arg(Dc.QuoteName(t), unit, Dc.QuoteName(QStringLiteral("Unit_ID")), Dc.QuoteName(QStringLiteral("UnitID")));
    for (int i = 0; i < Fields.size(); ++i) {
        const TUnitFieldInfo &f = Fields.at(i);
        if (!f.IsDictionaryField())
            continue;
        // The alias is made of the field ID; a very long one gets a numbered alias.
        QString alias = QStringLiteral("xsdicitem") + f.fieldID;
        if (!TBaseDataCenter::IsValidName(alias))
            alias = QStringLiteral("xsdicitem_%1").arg(i);
        const QString a = Dc.QuoteName(alias);
        s.dicFields << i;
        s.dicItems << a + QStringLiteral(".dicItemIllus");
        // The code lives in the field's own table, which need not be org_unit.
        s.joins += QStringLiteral(" left join (select dicItemID, dicItemIllus from xsdicitem where dicID=?) %1 on %2.%3=%1.dicItemID ")
                       .arg(a, Dc.QuoteName(f.tableID), Dc.QuoteName(f.fieldID));
        s.joinValues << f.dicID;
    }
    return s;
}

// A node waiting for its place: the row's texts, image and keys.
struct PendingNode
{
    QVariantList values;
    int image = -1;
    QString unitID;
};

// Builds a tree from rows in any order: a map from Unit_ID to node finds the
// parent; a row whose parent has not come yet waits for it. Rows whose parent
// never comes are left out. Expected (the row count, when known) sizes the map
// once; rows of one parent usually come together, so the last parent found is
// tried before the map.
class UnitTreeBuilder
{
public:
    UnitTreeBuilder(TreeListModel &Model, qsizetype Expected) : m_model(Model)
    {
        if (Expected > 0)
            m_nodes.reserve(Expected);
    }

    void addTop(PendingNode &&Node) { place(nullptr, std::move(Node)); }

    void addChild(const QString &ParentID, PendingNode &&Node)
    {
        TreeListNode *parent = m_lastParent && ParentID == m_lastParentID ? m_lastParent : m_nodes.value(ParentID);
        if (!parent) {
            m_waiting[ParentID].push_back(std::move(Node));
            return;
        }
        m_lastParentID = ParentID;
        m_lastParent = parent;
        place(parent, std::move(Node));
    }

private:
    // The node of Pending below Parent; null when its key came before (the
    // node is shown, but children stay with the first node of that key).
    TreeListNode *add(TreeListNode *Parent, const PendingNode &Pending)
    {
        TreeListNode *node = m_model.addNode(Parent, Pending.values);
        if (Pending.image >= 0)
            m_model.setImageIndex(node, Pending.image, Pending.image);
        TreeListNode *&known = m_nodes[Pending.unitID];
        if (known)
            return nullptr;
        known = node;
        return node;
    }

    // Adds First and then every row that was waiting for it or for one of
    // the nodes so added (each parent takes its rows in the order they came).
    void place(TreeListNode *Parent, PendingNode &&First)
    {
        TreeListNode *node = add(Parent, First);
        if (!node || m_waiting.isEmpty())
            return;
        std::vector<std::pair<TreeListNode *, QString>> work{{node, First.unitID}};
        while (!work.empty()) {
            auto [parent, unitID] = std::move(work.back());
            work.pop_back();
            auto it = m_waiting.find(unitID);
            if (it == m_waiting.end())
                continue;
            std::vector<PendingNode> children = std::move(it.value());
            m_waiting.erase(it);
            for (const PendingNode &c : children)
                if (TreeListNode *child = add(parent, c))
                    work.emplace_back(child, c.unitID);
        }
    }

    TreeListModel &m_model;
    QHash<QString, TreeListNode *> m_nodes;
    QHash<QString, std::vector<PendingNode>> m_waiting;
    QString m_lastParentID;
    TreeListNode *m_lastParent = nullptr;
};

int imageOf(const QString &SysType)
{
    if (SysType == QLatin1String("0"))
        return kUnitImage;
    if (SysType == QLatin1String("1"))
        return kOrgImage;
    return -1;
}

int columnByCaption(const TreeListModel &Model, const QString &Caption)
{
    const auto &columns = Model.columns();
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).caption.compare(Caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// ---- the unit page's fields --------------------------------------------------------

void TBaseDataCenter::LoadUnitListFields(const QString &PageCode, TUnitFieldList &List)
{
    List.clear();
    TQueryCloser closer(FQuery);
    run(*this,
        QStringLiteral(" select a.tableID,a.fieldID,a.textName, a.sort,b.dicID,b.checkType from xslistnation a "
                       " left join xstableitem b on a.tableID=b.tableID and a.fieldId=b.fieldID "
                       " where pagecode=? order by a.sort "),
        {PageCode});
    while (FQuery.next()) {
        TUnitFieldInfo f;
        f.tableID = ValueText(FQuery.value(0));
        f.fieldID = ValueText(FQuery.value(1));
        f.textName = ValueText(FQuery.value(2));
        f.dicID = ValueText(FQuery.value(4));
        f.checkType = ValueText(FQuery.value(5));
        List.append(f);
    }
}

void TBaseDataCenter::LoadUnitFieldDefs()
{
    if (!UnitFieldDefs.isEmpty())
        return;
    TQueryCloser closer(FQuery);
    run(*this,
        QStringLiteral(
            " select a.tableID,a.fieldID,a.textName,a.sort,b.saveRequired,b.dicID,b.checkType,b.type from xslistnation a "
            " left join xstableitem b on a.tableID=b.tableID and a.fieldId=b.fieldID "
            " where pagecode=? order by a.sort asc "),
        {kUnitPage});
    QList<TCreateControl> defs;
    while (FQuery.next()) {
        TCreateControl c;
        c.tableID = ValueText(FQuery.value(0));
        c.fieldID = ValueText(FQuery.value(1));
        c.textName = ValueText(FQuery.value(2));
        c.saveRequired = ValueText(FQuery.value(4));
        c.dicID = ValueText(FQuery.value(5));
        c.CheckType = ValueText(FQuery.value(6));
        c.fieldType = ValueText(FQuery.value(7));
        defs.append(c);
    }
    UnitFieldDefs = defs;
}

// ---- unit trees and lists -------------------------------------------------------------

TSqlStatement TBaseDataCenter::UnitTreeStatement(const TUnitFieldList &Fields, const QString &UnitID,
                                                 const QString &ParentUnitID) const
{
    const UnitSelect s = unitSelect(*this, Fields);
    QStringList items{QStringLiteral("org_unit.unit_id"), QStringLiteral("org_unit.parent_ID"),
                      QStringLiteral("org_unit.sysType"), QStringLiteral("org_unit.Remote_Unit_ID")};
    items << s.fieldItems;
    for (int j = 0; j < s.dicItems.size(); ++j) {
        const QString name = QStringLiteral("cx") + Fields.at(s.dicFields.at(j)).fieldID;
        items << s.dicItems.at(j) + u' ' + (IsValidName(name) ? QuoteName(name) : QString());
    }
    TSqlStatement st;
    st.Sql = QStringLiteral(" select ") + items.join(u',') + QStringLiteral(" from org_unit ") + s.joins;
    st.Values = s.joinValues;
    if (ParentUnitID != QLatin1String("-1")) {
        st.Sql += QStringLiteral(" where unit_id=? or parent_id=? ");
        st.Values << UnitID << UnitID;
    }
    st.Sql += QStringLiteral(" order by org_unit.FLevel, org_unit.Flag_Order, org_unit.cDate ");
    return st;
}

void TBaseDataCenter::FillUnitTree(TreeListModel &TreeList, const QString &UnitID, const QString &ParentUnitID)
{
    const TUnitFieldList fields = unitPageFields(*this);
    const TSqlStatement st = UnitTreeStatement(fields, UnitID, ParentUnitID);
    const bool debug = SysVar.IsDebugMode();
    const bool wholeTree = ParentUnitID == QLatin1String("-1");

    QList<int> dicFields;
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).IsDictionaryField())
            dicFields << i;
    // The old nodes are dropped while the server works on the statement.
    TreeListModel::FillGuard guard(TreeList);
    const auto clearTree = [&] {
        TreeList.setHeaderVisible(debug);
        TreeList.clear();
        TreeList.clearColumns();
        // Positions 0 to 4 are read by every window that shows a unit tree.
        TreeList.addColumn(fields.at(0).fieldID, 180, true, false);
        for (const char *key : {"sysType", "Parent_ID", "Unit_ID", "Remote_Unit_ID"})
            TreeList.addColumn(QString::fromLatin1(key), 100, debug, true);
        for (int i = 1; i < fields.size(); ++i)
            TreeList.addColumn(fields.at(i).fieldID, 100, debug, true);
        for (int i : std::as_const(dicFields))
            TreeList.addColumn(QStringLiteral("cx") + fields.at(i).fieldID, 100, debug, true);
    };

    // Result positions: 0 unit_id, 1 parent_ID, 2 sysType, 3 Remote_Unit_ID, then
    // the fields and the dictionary texts.
    const int fieldBase = 4;
    const int dicBase = fieldBase + int(fields.size());
    const int columnCount = 5 + int(fields.size() - 1) + int(dicFields.size());
    QList<int> source(columnCount);
    source[0] = fieldBase;
    source[1] = 2;
    source[2] = 1;
    source[3] = 0;
    source[4] = 3;
    for (int i = 1; i < fields.size(); ++i)
        source[4 + i] = fieldBase + i;
    for (int j = 0; j < dicFields.size(); ++j)
        source[4 + int(fields.size()) + j] = dicBase + j;

    // The rows are turned into nodes while the server sends them.
    // The row count is not known before the rows have come.
    UnitTreeBuilder builder(TreeList, 0);
    Runner().ReadRows(st, [&](const TSqlRow &Row) {
        PendingNode n;
        n.values.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c)
            n.values.append(Row.Text(source.at(c)));
        n.unitID = n.values.at(3).toString();
        n.image = imageOf(n.values.at(1).toString());
        const QString parentID = n.values.at(2).toString();
        if (wholeTree ? parentID == QLatin1String("-1") : n.unitID == UnitID)
            builder.addTop(std::move(n));
        else
            builder.addChild(parentID, std::move(n));
    }, QString(), false, clearTree);
}

void TBaseDataCenter::RefreshUnitNode(TreeListModel &TreeList, TreeListNode *Node, const QString &UnitID,
                                      const QString &Action, int ImageIndex)
{
    TUnitFieldList fields;
    LoadUnitListFields(kUnitPage, fields);
    const UnitSelect s = unitSelect(*this, fields);
    QStringList items{QStringLiteral("org_unit.Unit_ID"), QStringLiteral("org_unit.Parent_ID"), QStringLiteral("org_unit.sysType")};
    items << s.fieldItems << s.dicItems;
    QStringList names{QStringLiteral("Unit_ID"), QStringLiteral("Parent_ID"), QStringLiteral("sysType")};
    for (const TUnitFieldInfo &f : std::as_const(fields))
        names << f.fieldID;
    for (int i : s.dicFields)
        names << QStringLiteral("cx") + fields.at(i).fieldID;
    const QString sql = QStringLiteral(" select ") + items.join(u',') + QStringLiteral(" from org_unit ") + s.joins
                        + QStringLiteral(" where org_unit.Unit_ID=?") + QStringLiteral(" order by org_unit.Parent_ID,org_unit.Unit_ID ");
    QVariantList values = s.joinValues;
    values << UnitID;

    TQueryCloser closer(FQuery);
    run(*this, sql, values);
    if (!FQuery.next())
        return;
    QStringList row;
    for (int i = 0; i < names.size(); ++i)
        row << ValueText(FQuery.value(i));
    if (FQuery.next())
        return; // more than one row: nothing changes
    if (Action == QLatin1String("add")) {
        QVariantList nodeValues(TreeList.columns().size(), QString());
        for (int i = 0; i < names.size(); ++i) {
            const int c = columnByCaption(TreeList, names.at(i));
            if (c >= 0)
                nodeValues[c] = row.at(i);
        }
        TreeListNode *node = TreeList.addNode(Node, nodeValues);
        TreeList.setImageIndex(node, ImageIndex, ImageIndex);
    } else if (Action == QLatin1String("edit") && Node) {
        for (int i = 2; i < names.size(); ++i) {
            const int c = columnByCaption(TreeList, names.at(i));
            if (c >= 0)
                TreeList.setValue(Node, c, row.at(i));
        }
    }
}

TSqlStatement TBaseDataCenter::UnitListStatement(const TUnitFieldList &Fields, const QString &WhereSql,
                                               const QVariantList &WhereValues, QList<int> *Position) const
{
    const TUnitFieldList &fields = Fields;
    const UnitSelect s = unitSelect(*this, fields);
    // Result columns get positional names; captions are put on them here, so
    // that a caption never becomes statement text.
    QStringList items{QStringLiteral("org_unit.Unit_ID"), QStringLiteral("org_unit.Parent_ID"), QStringLiteral("org_unit.sysType")};
    QList<int> position(fields.size(), -1); // result position of each field's shown value
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).IsDictionaryField())
            continue;
        position[i] = int(items.size());
        items << s.fieldItems.at(i) + QStringLiteral(" f%1").arg(i);
    }
    for (int j = 0; j < s.dicFields.size(); ++j) {
        const int i = s.dicFields.at(j);
        position[i] = int(items.size());
        items << s.dicItems.at(j) + QStringLiteral(" f%1").arg(i);
    }
    TSqlStatement st;
    st.Sql = QStringLiteral(" select ") + items.join(u',') + QStringLiteral(" from org_unit ") + s.joins + u' ' + WhereSql
             + QStringLiteral(" order by org_unit.Parent_ID,org_unit.Unit_ID ");
    st.Values = s.joinValues;
    st.Values << WhereValues;
    if (Position)
        *Position = position;
    return st;
}

void TBaseDataCenter::FillUnitList(TreeListModel &TreeList, const QString &WhereSql, const QVariantList &WhereValues)
{
    const TUnitFieldList fields = unitPageFields(*this);
    QList<int> position;
    const TSqlStatement st = UnitListStatement(fields, WhereSql, WhereValues, &position);
    const bool flat = !WhereSql.trimmed().isEmpty();

    QList<int> source{position.at(0), 2, 1, 0};
    for (int i = 1; i < fields.size(); ++i)
        source << position.at(i);

    // The old nodes are dropped while the server works on the statement, and
    // the rows are turned into nodes while it sends them.
    TreeListModel::FillGuard guard(TreeList);
    const auto clearList = [&] {
        TreeList.setHeaderVisible(true);
        TreeList.clear();
        TreeList.clearColumns();
        TreeList.addColumn(fields.at(0).textName, 100, true, false);
        for (const char *key : {"sysType", "Parent_ID", "Unit_ID"})
            TreeList.addColumn(QString::fromLatin1(key), 100, false, true);
        for (int i = 1; i < fields.size(); ++i)
            TreeList.addColumn(fields.at(i).textName, 100, true, true);
    };
    UnitTreeBuilder builder(TreeList, 0);
    Runner().ReadRows(st, [&](const TSqlRow &Row) {
        PendingNode n;
        n.values.reserve(source.size());
        for (int c : std::as_const(source))
            n.values.append(Row.Text(c));
        n.unitID = n.values.at(3).toString();
        n.image = imageOf(n.values.at(1).toString());
        const QString parentID = n.values.at(2).toString();
        if (flat || parentID == QLatin1String("-1"))
            builder.addTop(std::move(n));
        else
            builder.addChild(parentID, std::move(n));
    }, QString(), false, clearList);
}

void TBaseDataCenter::FillOrgList(TreeListModel &TreeList, const QString &WhereSql, const QVariantList &WhereValues)
{
    TreeListModel::FillGuard guard(TreeList);
    TreeList.clear();
    TreeList.clearColumns();
    TreeList.addColumn(QString::fromUtf8("机构代码"), 100);
    TreeList.addColumn(QString::fromUtf8("机构名称"), 200);
    TQueryCloser closer(FQuery);
    FQuery.setForwardOnly(true);
    run(*this, QStringLiteral("select unit_name,unit_code from org_unit ") + WhereSql, WhereValues);
    while (FQuery.next()) {
        TreeListNode *node = TreeList.addNode(nullptr, {ValueText(FQuery.value(1)), ValueText(FQuery.value(0))});
        TreeList.setImageIndex(node, kOrgImage, kOrgImage);
    }
}

bool TBaseDataCenter::UnitOfNode(TNodeData &NodeData, const TreeListNode *Node)
{
    if (!Node) {
        ShowMsg(QString::fromUtf8("无单位树"), 2);
        return false;
    }
    const QString noUnit = QString::fromUtf8("单位ID为空，未能取得单位ID");
    if (Node->text(1) != QLatin1String("0")) {
        for (const TreeListNode *p = Node->parent(); p; p = p->parent()) {
            if (p->text(1) == QLatin1String("0")) {
                NodeData.UnitID = p->text(3);
                NodeData.UnitName = p->text(0);
                return true;
            }
        }
        ShowMsg(noUnit, 2);
        return false;
    }
    if (Node->text(3).isEmpty()) {
        ShowMsg(noUnit, 2);
        return false;
    }
    NodeData.UnitID = Node->text(3);
    NodeData.UnitName = Node->text(0);
    return true;
}

// ---- unit codes -------------------------------------------------------------------------

bool TBaseDataCenter::UnitCodeExists(const QString &UnitID, const QString &UnitCode)
{
    TQueryCloser closer(FQuery);
    // Any other row with the code counts, also when the code is already
    // shared by several rows.
    if (UnitID.isEmpty())
        run(*this, QStringLiteral("SELECT 1 FROM org_unit WHERE unit_code = ?"), {UnitCode});
    else
        run(*this, QStringLiteral("SELECT UNIT_ID FROM org_unit WHERE unit_code = ? AND unit_id <> ?"),
            {UnitCode, UnitID});
    return FQuery.next();
}

bool TBaseDataCenter::UnitCodeUsed(const QString &UnitCode)
{
    TQueryCloser closer(FQuery);
    return OpenSql(QStringLiteral("select Unit_ID from org_unit where Unit_Code=?"), {UnitCode}) > 0;
}

namespace {

// The coded write (see WriteWithFreeUnitCode); StayingHasChildren, when
// given, receives the staying row's child mark as its lock read it.
TBaseDataCenter::TCodedWrite codedWrite(TBaseDataCenter &Dc, const QString &UnitCode, const QString &ExceptUnitID,
                                        const std::function<bool()> &Write, const std::function<void()> &Meanwhile,
                                        const QString &StayingUnitID, bool *StayingHasChildren)
{
    using TCodedWrite = TBaseDataCenter::TCodedWrite;
    TCodedWrite result = TCodedWrite::Failed;
    bool meanwhileRun = false;
    TTransactionScope::Run(Dc, [&](TTransactionScope &t) {
        result = TCodedWrite::Failed;
        {
            TQueryCloser closer(Dc.FQuery);
            const QString key = Dc.QuoteName(QStringLiteral("Unit_ID"));
            // The row edited, or the parent written under, is locked as a
            // unit delete locks it (the delete of a unit locks its parent),
            // so the delete either comes first and is seen here, or waits.
            // It is locked before the turn below: its wait (for the saves
            // into that unit, which hold it while they run) is this write's
            // own, and the turn, which every code write waits for, is held
            // only for the code's check and the write. Its child mark is
            // read with it.
            if (!StayingUnitID.isEmpty()) {
                bool there = false, marked = false;
                Dc.Runner().ReadRows(Dc.LockedSelectStatement(QStringLiteral("org_unit"),
                                                              Dc.QuoteName(QStringLiteral("hasChild")),
                                                              key + QStringLiteral(" = ?"), {StayingUnitID}, true),
                                     [&](const TSqlRow &R) {
                                         there = true;
                                         marked = !R.IsNull(0) && R.Text(0).trimmed() == QLatin1String("1");
                                     });
                if (!there) {
                    result = TCodedWrite::UnitGone;
                    return false;
                }
                if (StayingHasChildren)
                    *StayingHasChildren = marked;
            }
            // Every write of a code waits here for the one before it to end,
            // whatever the parent: codes are unique across the whole table.
            // The turn is the lock of one row taken by its key, a lock of that
            // row alone: a range lock would let the waiting writer and the
            // inserting one deadlock on the range. The row is the top unit
            // (the first by key when there are several), which new rows do not
            // change, so every writer picks the same row.
            const QString firstKey = QStringLiteral("SELECT coalesce((SELECT MIN(") + key
                                     + QStringLiteral(") FROM org_unit WHERE Parent_ID = '-1'), (SELECT MIN(") + key
                                     + QStringLiteral(") FROM org_unit))");
            for (int attempt = 0; attempt < 3; ++attempt) {
                QString first;
                bool found = false;
                const bool overlap = Meanwhile && !meanwhileRun;
                meanwhileRun = meanwhileRun || overlap;
                Dc.Runner().ReadRows(
                    {firstKey, {}},
                    [&](const TSqlRow &R) {
                        if (!R.IsNull(0)) {
                            first = R.Text(0);
                            found = true;
                        }
                    },
                    QString(), false, overlap ? Meanwhile : std::function<void()>());
                if (!found)
                    break; // no row yet (the first run's top unit)
                Dc.Runner().RunUnrecorded(Dc.FQuery, Dc.LockedSelectStatement(QStringLiteral("org_unit"), key,
                                                                              key + QStringLiteral(" = ?"), {first}, true));
                if (Dc.FQuery.next())
                    break; // else deleted meanwhile: the next first row
            }
            // A locking read sees what the one before committed.
            QString where = Dc.QuoteName(QStringLiteral("unit_code")) + QStringLiteral(" = ?");
            QVariantList values{DataCenterSql::BindText(UnitCode)};
            if (!ExceptUnitID.isEmpty()) {
                where += QStringLiteral(" AND ") + key + QStringLiteral(" <> ?");
                values << ExceptUnitID;
            }
            Dc.Runner().RunUnrecorded(Dc.FQuery,
                                      Dc.LockedSelectStatement(QStringLiteral("org_unit"), key, where, values, true));
            if (Dc.FQuery.next()) {
                result = TCodedWrite::CodeTaken;
                return false;
            }
        }
        if (!Write())
            return false;
        t.Commit();
        result = TCodedWrite::Written;
        return true;
    }, [&](const QString &Error) {
        // A staying row locked before the turn can meet a unit delete that
        // holds the turn's row as its parent: that deadlock is run again
        // whole above; any other failure is said here.
        Dc.FQuery.finish();
        result = TCodedWrite::Failed;
        ShowMsg(QString::fromUtf8("保存数据出现错误! 详细:\r\n") + Error, 2);
    });
    return result;
}

} // namespace

TBaseDataCenter::TCodedWrite TBaseDataCenter::WriteWithFreeUnitCode(const QString &UnitCode,
                                                                    const QString &ExceptUnitID,
                                                                    const std::function<bool()> &Write,
                                                                    const std::function<void()> &Meanwhile,
                                                                    const QString &StayingUnitID)
{
    return codedWrite(*this, UnitCode, ExceptUnitID, Write, Meanwhile, StayingUnitID, nullptr);
}

TBaseDataCenter::TCodedWrite WriteUnderUnitWithFreeCode(TBaseDataCenter &Dc, const QString &UnitCode,
                                                        const std::function<bool()> &Write,
                                                        const std::function<void()> &Meanwhile,
                                                        const QString &ParentID, bool &ParentMarked)
{
    return codedWrite(Dc, UnitCode, QString(), Write, Meanwhile, ParentID, &ParentMarked);
}

QStringList TBaseDataCenter::AllUnitCodes()
{
    QStringList codes;
    TQueryCloser closer(FQuery);
    FQuery.setForwardOnly(true);
    run(*this, QStringLiteral("select unit_code from org_unit where unit_code is not null"), {});
    while (FQuery.next())
        codes << FQuery.value(0).toString();
    return codes;
}

// ---- statements with their messages ----------------------------------------------------

namespace {

const char *const kSaveError = "保存数据出现错误! 详细:\r\n";

} // namespace

bool TBaseDataCenter::ExecSaveSql(const QString &Sql, const QVariantList &Values)
{
    try {
        ExecSql(Sql, Values);
        return true;
    } catch (const EDatabaseError &e) {
        ShowMsg(QString::fromUtf8(kSaveError) + e.Message, 2);
        return false;
    }
}

namespace {

// One statement in a transaction; a failure shows Prefix and the error.
bool execInTransaction(TBaseDataCenter &Dc, const QString &Sql, const QVariantList &Values, const QString &Prefix)
{
    try {
        TTransactionScope t(Dc);
        Dc.ExecSql(Sql, Values);
        t.Commit();
        return true;
    } catch (const EDatabaseError &e) {
        ShowMsg(Prefix + e.Message, 2);
        return false;
    }
}

} // namespace

bool TBaseDataCenter::ExecSaveSqlInTrans(const QString &Sql, const QVariantList &Values)
{
    return execInTransaction(*this, Sql, Values, QString::fromUtf8(kSaveError));
}

bool TBaseDataCenter::ExecSqlInTrans(const QString &Sql, const QVariantList &Values)
{
    return execInTransaction(*this, Sql, Values, QString::fromUtf8("出错: "));
}

bool TBaseDataCenter::ExecSqlList(const QList<TSqlStatement> &Statements)
{
    try {
        TTransactionScope t(*this);
        for (const TSqlStatement &st : Statements)
            run(*this, st.Sql, st.Values);
        FQuery.finish();
        t.Commit();
        return true;
    } catch (const EDatabaseError &e) {
        FQuery.finish();
        ShowMsg(QString::fromUtf8("更新数据出现错误! 详细:\r\n") + e.Message, 2);
        return false;
    }
}

bool TBaseDataCenter::ExecSqlList(const QStringList &Statements)
{
    QList<TSqlStatement> list;
    for (const QString &s : Statements)
        list.append({s, {}, false});
    return ExecSqlList(list);
}

bool TBaseDataCenter::DeleteUnit(const QString &UnitID)
{
    return TTransactionScope::Run(*this, [&](TTransactionScope &t) {
        run(*this, QStringLiteral("DELETE FROM org_unit WHERE Unit_ID = ?"), {UnitID});
        t.Commit();
        return true;
    }, [](const QString &Error) { ShowMsg(QString::fromUtf8("删除数据出现错误! 详细:\r\n") + Error, 2); });
}

bool TBaseDataCenter::UnitHasChildRows(const QString &UnitID)
{
    TQueryCloser closer(FQuery);
    run(*this, QStringLiteral("SELECT count(*) FROM org_unit WHERE Parent_ID = ?"), {UnitID});
    return FQuery.next() && FQuery.value(0).toLongLong() > 0;
}

bool TBaseDataCenter::DeleteUnitNode(const QString &UnitID, const QString &UnitKind, const QString &ParentUnitID,
                                     const QString &UnitName, bool *Gone)
{
    if (Gone)
        *Gone = false;
    const QString deleteError = QString::fromUtf8("删除数据出现错误! 详细:\r\n");
    return TTransactionScope::Run(*this, [&](TTransactionScope &t) {
        // The parent's row first, as every add under it locks it: adds and
        // deletes under one parent take turns, so the children counted for
        // its hasChild below are those that stay. Then the unit's own row:
        // one another clerk deleted meanwhile is said to be gone, and one
        // that got a child meanwhile is not deleted.
        const QString key = QuoteName(QStringLiteral("Unit_ID")) + QStringLiteral(" = ?");
        LockRowIfThere(QStringLiteral("org_unit"), key, {ParentUnitID});
        if (!LockRowIfThere(QStringLiteral("org_unit"), key, {UnitID})) {
            ShowMsg(UnitKind == QLatin1String("0") ? UnitGoneText() : OrgGoneText(), 2);
            if (Gone)
                *Gone = true;
            return false;
        }
        if (UnitHasChildRows(UnitID)) {
            ShowMsg(QStringLiteral("该结点下存在子节点,不允许删除!"), 2);
            return false;
        }
        const QString orderError = AddDeleteOrders({UnitID}, QStringLiteral("org_unit"), QStringLiteral("Unit_ID"), true);
        if (!orderError.isEmpty()) {
            ShowMsg(QString::fromUtf8("单位表\"") + UnitName + QString::fromUtf8("\"删除标志更新失败， 详细：") + orderError, 2);
            return false;
        }
        if (!DeleteUnit(UnitID))
            return false;
        // The parent keeps its mark while another child row is left (a tree
        // that shows direct children only may not list them all).
        if (!UnitHasChildRows(ParentUnitID))
            ExecSql(QStringLiteral("update org_unit set hasChild=? where Unit_ID=?"), {0, ParentUnitID});
        if (!DeletePersons(UnitID, {}, UnitKind, true))
            return false;
        t.Commit();
        return true;
    }, [&](const QString &Error) { ShowMsg(deleteError + Error, 2); });
}

QString TBaseDataCenter::UnitGoneText()
{
    return QStringLiteral("该单位已被其他操作员删除!");
}

QString TBaseDataCenter::OrgGoneText()
{
    return QStringLiteral("该机构已被其他操作员删除!");
}

bool TBaseDataCenter::SetUnitHasChild(const QString &UnitID, int HasChild)
{
    try {
        TTransactionScope t(*this);
        ExecSql(QStringLiteral("update org_unit set hasChild=? where Unit_ID=?"), {HasChild, UnitID});
        t.Commit();
        return true;
    } catch (const EDatabaseError &) {
        return false;
    }
}

void TBaseDataCenter::GetParentUnitID(QString &ParentID)
{
    ParentID.clear();
    const QString unitID = SysVar.UnitInfo ? SysVar.UnitInfo->UnitID : QString();
    TQueryCloser closer(FQuery);
    OpenSql(QStringLiteral("select parent_ID from org_unit where unit_id =?"), {unitID});
    if (FQuery.next())
        ParentID = ValueText(FQuery.value(0));
}

void TBaseDataCenter::LoadUnitInfo()
{
}

void TBaseDataCenter::InsertFirstPerson(const QString &UnitID)
{
    QString name;
    {
        TQueryCloser closer(FQuery);
        OpenSql(QStringLiteral("select unit_name from org_unit where Unit_ID=?"), {UnitID});
        if (FQuery.next())
            name = ValueText(FQuery.value(0));
    }
    ExecSql(QStringLiteral("insert into a01 (ID,A0101,PersonID,ParentID,flag,flag1,cDate,sort)  Values(?,?,?,?,?,?,?,?)"),
            {NewGuidText(), name, NewGuidText(), UnitID, 0, 0, QDateTime::currentDateTime(), 0});
}
