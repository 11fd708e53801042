// Dictionaries in the data centre: the picker trees with lazily read
// children, item lists and texts, and the maintenance list with its inserts.

#include "TBaseDataCenter.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TDicListModel.h"
#include "TDicTreeModel.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QSqlQuery>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {

// Items sort by rootFlag and then by code, in every picker and list below.
const QString ItemOrder = QStringLiteral(" order by rootFlag, dicItemID");

const QString SaveErrorText = QStringLiteral("保存数据出错! 详细:\r\n");

// One item row as the picker needs it.
struct PickerRow
{
    QString code;
    QString text;
    QString hasChild;
    QString spell;
};

// Columns are read by position, in the order code, text, has-child, spell; every select that feeds
// it lists them that way.
QList<PickerRow> readPickerRows(QSqlQuery &q)
{
    QList<PickerRow> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return rows;
}

QList<QStandardItem *> pickerNodes(const QList<PickerRow> &rows, const QString &dicID, const QString &dicName)
{
    QList<QStandardItem *> nodes;
    nodes.reserve(rows.size());
    for (const PickerRow &r : rows) {
        DicItem d;
        d.DicID = dicID;
        d.DicName = dicName;
        d.ItemCode = r.code;
        d.ItemName = r.text;
        d.ItemSpell = r.spell;
        d.IsItem = 1;
        d.IsRoot = 0;
        // Only the exact text "1" marks children, the value MarkDicHasChild and
        // MarkDicItemHasChild write.
        d.HasChild = r.hasChild == u'1' ? 1 : 0;
        QStandardItem *node = TDicTreeModel::makeDicNode(r.text, d);
        // Nodes with children are marked as pending, so their children are read by ExpandDicNode
        // only when the node is opened.
        TDicTreeModel::setPendingChildren(node, d.HasChild == 1);
        nodes << node;
    }
    return nodes;
}

QStandardItem *makeRoot(const QString &text, const QString &dicID)
{
    DicItem d;
    d.DicID = dicID;
    d.DicName = text;
    d.IsItem = 0;
    d.IsRoot = 1;
    // A root always claims children and carries no item code.
    d.HasChild = 1;
    return TDicTreeModel::makeDicNode(text, d);
}

QList<QVariantList> readItemListRows(QSqlQuery &q)
{
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList v;
        // The seven text columns of ItemListColumns are followed by "0", the same eighth column
        // that FillDicList gives its rows.
        for (int c = 0; c < 7; ++c)
            v << q.value(c).toString();
        v << QStringLiteral("0");
        rows << v;
    }
    return rows;
}

void addListRows(TreeListModel *TreeList, TreeListNode *Parent, const QList<QVariantList> &rows)
{
    for (const QVariantList &r : rows)
        TreeList->addNode(Parent, r);
}

const QString ItemListColumns =
    QStringLiteral("select dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, dicItemSpell from xsdicitem");

bool sameKey(const QString &a, const QString &b)
{
    // Both keys are normalized by the text cache, so the parent test in InsertDicItem matches the
    // cache's rule for keys.
    return TDicTextCache::normalizedKey(a) == TDicTextCache::normalizedKey(b);
}

} // namespace

// ---- picker trees -------------------------------------------------------------

QStandardItem *TBaseDataCenter::FillDicItemTree(const QString &DicID, QStandardItemModel *TreeView)
{
    if (!TreeView)
        return nullptr;
    // Top-level items are those whose parentID is the dictionary's own ID, so DicID is bound
    // twice.
    OpenSql(QStringLiteral("select dicItemID, dicItemIllus, hasChild, dicItemSpell from xsdicitem"
                           " where dicID = ? and parentID = ?") + ItemOrder,
            {DicID, DicID});
    const QList<PickerRow> rows = readPickerRows(FQuery);
    // A dictionary without items adds nothing to the model and gives nullptr.
    if (rows.isEmpty())
        return nullptr;
    OpenSql(QStringLiteral("select dicDescription from xsdic where dicID = ?"), {DicID});
    const QString description = FQuery.next() ? FQuery.value(0).toString() : QString();

    // The root gets its children before it joins the model: one insertion.
    QStandardItem *root = makeRoot(description, DicID);
    root->appendRows(pickerNodes(rows, DicID, description));
    TreeView->appendRow(root);
    return root;
}

QStandardItem *TBaseDataCenter::FillDicChooserTree(const QString &PseudoDicID, QStandardItemModel *TreeView)
{
    if (!TreeView)
        return nullptr;
    OpenSql(QStringLiteral("select dicID, dicDescription from xsdic order by dicDescription"));
    const QString title = QStringLiteral("数据字典选择");
    QList<QStandardItem *> nodes;
    while (FQuery.next()) {
        DicItem d;
        // Each dictionary becomes an item of the pseudo dictionary, with its ID as the item code,
        // so picking one yields a dictionary ID.
        d.DicID = PseudoDicID;
        d.DicName = title;
        d.ItemCode = FQuery.value(0).toString();
        d.ItemName = FQuery.value(1).toString();
        d.IsItem = 1;
        nodes << TDicTreeModel::makeDicNode(d.ItemName, d);
    }
    if (nodes.isEmpty())
        return nullptr;
    QStandardItem *root = makeRoot(title, PseudoDicID);
    root->appendRows(nodes);
    TreeView->appendRow(root);
    return root;
}

int TBaseDataCenter::ExpandDicNode(QStandardItem *Node)
{
    if (!Node)
        return 0;
    const DicItem parent = TDicTreeModel::dicItem(Node);
    // The node's item code is the parent code, so only the node's direct children are read.
    OpenSql(QStringLiteral("select dicItemID, dicItemIllus, hasChild, dicItemSpell from xsdicitem"
                           " where dicID = ? and parentID = ?") + ItemOrder,
            {parent.DicID, parent.ItemCode});
    const QList<PickerRow> rows = readPickerRows(FQuery);
    Node->appendRows(pickerNodes(rows, parent.DicID, parent.DicName));
    // The pending mark is cleared even when no child was found, and the number of children is
    // returned.
    TDicTreeModel::setPendingChildren(Node, false);
    return int(rows.size());
}

// ---- lists and texts ------------------------------------------------------------

void TBaseDataCenter::GetDicItemList(const QString &DicID, QStringList *Items, QString *Description)
{
    if (!Items)
        return;
    Items->clear();
    // The joined text is built by the server; an item without a text joins
    // to NULL and is left out.
    OpenSql(QStringLiteral("select a.dicDescription, concat(b.dicItemID, '|', b.dicItemIllus)"
                           " from xsdic a inner join xsdicitem b on a.dicID = b.dicID"
                           " where b.dicID = ? order by b.rootFlag, b.dicItemID"),
            {DicID});
    QString description;
    bool first = true;
    // The description comes from the first row; with no rows it stays empty, and *Description is
    // set to that empty text.
    while (FQuery.next()) {
        if (first) {
            description = FQuery.value(0).toString();
            first = false;
        }
        const QString joined = FQuery.value(1).toString();
        if (!joined.isEmpty())
            Items->append(joined);
    }
    if (Description)
        *Description = description;
}

QString TBaseDataCenter::GetDicDescription(const QString &DicID)
{
    OpenSql(QStringLiteral("select dicDescription from xsdic where dicID = ?"), {DicID});
    // The description is trimmed, unlike the untrimmed one that FillDicItemTree reads.
    return FQuery.next() ? FQuery.value(0).toString().trimmed() : QString();
}

QString TBaseDataCenter::ReadDicItemText(const QString &DicID, const QString &ItemID)
{
    // A query of its own, so that a caller reading FQuery (a list whose
    // columns it turns into texts) keeps its rows.
    QSqlQuery q =
        OpenForwardOnly(QStringLiteral("select dicItemID, dicItemIllus from xsdicitem where dicID = ?"), {DicID});
    // Each call reads the whole dictionary into the cache and then looks the item up there; an
    // unknown item gives an empty string.
    QHash<QString, QString> items;
    while (q.next())
        items.insert(q.value(0).toString(), q.value(1).toString());
    FDicTextCache.store(DicID, items);
    return FDicTextCache.lookup(DicID, ItemID).value_or(QString());
}

bool TBaseDataCenter::GetDicItems(const QString &DicID, QStringList &Codes, QStringList &Texts)
{
    Codes.clear();
    Texts.clear();
    // FQuery3 is used, so FQuery and the rows a caller reads from it stay as they were; the result
    // is always true.
    OpenSqlOn(QStringLiteral("select dicItemID, dicItemIllus from xsdicitem where dicID = ?") + ItemOrder,
              FQuery3, {DicID});
    while (FQuery3.next()) {
        Codes << FQuery3.value(0).toString();
        Texts << FQuery3.value(1).toString();
    }
    return true;
}

void TBaseDataCenter::ClearDicTextCache()
{
    FDicTextCache.clear();
}

// ---- maintenance list -------------------------------------------------------------

void TBaseDataCenter::FillDicList(TreeListModel *TreeList)
{
    if (!TreeList)
        return;
    OpenSql(QStringLiteral("select dicID, dicDescription, dicType, hasChild from xsdic order by dicID"));
    QList<QVariantList> rows;
    while (FQuery.next()) {
        // Dictionary rows take the same eight columns as item rows, with item ID, type and parent
        // left empty and "0" last.
        rows << QVariantList{FQuery.value(0).toString(), QString(), FQuery.value(1).toString(),
                             FQuery.value(2).toString(), QString(), FQuery.value(3).toString(),
                             QString(), QStringLiteral("0")};
    }
    // The whole list is new: one reset for all rows.
    TreeListModel::FillGuard fill(*TreeList);
    // Rows are read before the model is cleared, all under one fill guard.
    TreeList->clear();
    addListRows(TreeList, nullptr, rows);
}

void TBaseDataCenter::FillDicRootItems(TreeListModel *TreeList, TreeListNode *Node)
{
    if (!TreeList || !Node)
        return;
    // Only the top-level items, those whose parentID is the dictionary's ID, are read.
    OpenSql(ItemListColumns + QStringLiteral(" where dicID = ? and parentID = dicID") + ItemOrder,
            {Node->text(TDicListModel::ColDicID)});
    // Rows are added one by one (an insertion each): a reset would close
    // every node the operator has opened.
    addListRows(TreeList, Node, readItemListRows(FQuery));
    // The node is marked loaded, even when no item was found.
    TreeList->setValue(Node, TDicListModel::ColLoaded, QStringLiteral("1"));
}

void TBaseDataCenter::FillDicChildItems(TreeListModel *TreeList, TreeListNode *Node)
{
    if (!TreeList || !Node)
        return;
    // The children of one item: the parent is the node's item ID within its dictionary.
    OpenSql(ItemListColumns + QStringLiteral(" where dicID = ? and parentID = ?") + ItemOrder,
            {Node->text(TDicListModel::ColDicID), Node->text(TDicListModel::ColItemID)});
    addListRows(TreeList, Node, readItemListRows(FQuery));
    TreeList->setValue(Node, TDicListModel::ColLoaded, QStringLiteral("1"));
}

bool TBaseDataCenter::DicExists(const QString &DicID)
{
    OpenSql(QStringLiteral("select count(*) from xsdic where dicID = ?"), {DicID});
    return FQuery.next() && FQuery.value(0).toInt() > 0;
}

bool TBaseDataCenter::DicItemExists(const QString &DicID, const QString &ItemID)
{
    OpenSql(QStringLiteral("select count(*) from xsdicitem where dicID = ? and dicItemID = ?"), {DicID, ItemID});
    return FQuery.next() && FQuery.value(0).toInt() > 0;
}

bool TBaseDataCenter::InsertDic(const TreeListNode *Node)
{
    if (!Node)
        return false;
    const QStringList v = TDicListModel::rowTexts(Node);
    try {
        ExecSql(QStringLiteral("insert into xsdic (dicID, dicDescription, dicType, hasChild) values (?, ?, ?, ?)"),
                {v.at(TDicListModel::ColDicID), v.at(TDicListModel::ColText), v.at(TDicListModel::ColType),
                 v.at(TDicListModel::ColHasChild)});
    } catch (const EDatabaseError &e) {
        ShowMsg(SaveErrorText + e.Message, 2);
        return false;
    }
    // The text cache is cleared only after the insert succeeds; on an error the message is shown
    // and false returned.
    FDicTextCache.clear();
    return true;
}

bool TBaseDataCenter::InsertDicItem(const TreeListNode *Node)
{
    if (!Node)
        return false;
    const QStringList v = TDicListModel::rowTexts(Node);
    const QString dicID = v.at(TDicListModel::ColDicID);
    const QString parentID = v.at(TDicListModel::ColParentID);
    // The item and its parent's has-children mark go in together: an item
    // whose parent says it has none could never be opened in a picker.
    try {
        TTransactionScope transaction(*this);
        ExecSql(QStringLiteral("insert into xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID,"
                               " hasChild, dicItemSpell) values (?, ?, ?, ?, ?, ?, ?)"),
                {dicID, v.at(TDicListModel::ColItemID), v.at(TDicListModel::ColText), v.at(TDicListModel::ColType),
                 parentID, v.at(TDicListModel::ColHasChild), v.at(TDicListModel::ColSpell)});
        // A parent equal to the dictionary ID makes this a top-level item, so the dictionary row
        // is marked instead of an item row.
        if (sameKey(parentID, dicID))
            MarkDicHasChild(dicID);
        else
            MarkDicItemHasChild(dicID, parentID);
        transaction.Commit();
    } catch (const EDatabaseError &e) {
        // The cache is cleared on both paths, so no text read before the insert is kept.
        FDicTextCache.clear();
        ShowMsg(SaveErrorText + e.Message, 2);
        return false;
    }
    FDicTextCache.clear();
    return true;
}

void TBaseDataCenter::MarkDicHasChild(const QString &DicID)
{
    // '1' is the text that pickerNodes reads as having children.
    ExecSql(QStringLiteral("update xsdic set hasChild = '1' where dicID = ?"), {DicID});
}

void TBaseDataCenter::MarkDicItemHasChild(const QString &DicID, const QString &ItemID)
{
    ExecSql(QStringLiteral("update xsdicitem set hasChild = '1' where dicID = ? and dicItemID = ?"), {DicID, ItemID});
}
