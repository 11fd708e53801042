/*
 * Keeps a DicItem and a pending-children flag as item data roles, and reports children for pending
 * nodes so a view shows an expander before the lazy read.
 */
#include "TDicTreeModel.h"

TDicTreeModel::TDicTreeModel(QObject *parent)
    : QStandardItemModel(parent)
{
}

bool TDicTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (QStandardItemModel::hasChildren(parent))
        return true;
    if (!parent.isValid())
        return false;
    // The marks are on the row's column-0 item, so an index in any column is mapped back to it.
    return hasPendingChildren(itemFromIndex(parent.sibling(parent.row(), 0)));
}

QStandardItem *TDicTreeModel::makeDicNode(const QString &Text, const DicItem &Item)
{
    auto *node = new QStandardItem(Text);
    node->setEditable(false);
    setDicItem(node, Item);
    return node;
}

DicItem TDicTreeModel::dicItem(const QStandardItem *Node)
{
    if (!Node)
        return {};
    return Node->data(DicItemRole).value<DicItem>();
}

void TDicTreeModel::setDicItem(QStandardItem *Node, const DicItem &Item)
{
    Node->setData(QVariant::fromValue(Item), DicItemRole);
}

bool TDicTreeModel::hasPendingChildren(const QStandardItem *Node)
{
    return Node && Node->data(PendingChildrenRole).toBool();
}

void TDicTreeModel::setPendingChildren(QStandardItem *Node, bool Pending)
{
    // Clearing removes the role instead of storing false, so the node carries no data for it.
    if (Pending)
        Node->setData(true, PendingChildrenRole);
    else
        Node->setData(QVariant(), PendingChildrenRole);
}
