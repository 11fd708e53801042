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
    if (Pending)
        Node->setData(true, PendingChildrenRole);
    else
        Node->setData(QVariant(), PendingChildrenRole);
}

QList<QStandardItem *> TDicTreeModel::makeListRow(const QStringList &Values)
{
    QList<QStandardItem *> row;
    row.reserve(ListColumnCount);
    for (int c = 0; c < ListColumnCount; ++c) {
        auto *item = new QStandardItem(c < Values.size() ? Values.at(c) : QString());
        item->setEditable(false);
        row << item;
    }
    return row;
}

namespace {

const QStandardItem *rowParent(const QStandardItem *Node)
{
    if (Node->parent())
        return Node->parent();
    return Node->model() ? Node->model()->invisibleRootItem() : nullptr;
}

} // namespace

QString TDicTreeModel::listValue(const QStandardItem *Node, int Column)
{
    if (!Node)
        return {};
    if (Column == Node->column())
        return Node->text();
    const QStandardItem *parent = rowParent(Node);
    const QStandardItem *cell = parent ? parent->child(Node->row(), Column) : nullptr;
    return cell ? cell->text() : QString();
}

QStringList TDicTreeModel::listRowValues(const QStandardItem *Node)
{
    QStringList values;
    for (int c = 0; c < ListColumnCount; ++c)
        values << listValue(Node, c);
    return values;
}

void TDicTreeModel::setListValue(QStandardItem *Node, int Column, const QString &Value)
{
    if (Column == Node->column()) {
        Node->setText(Value);
        return;
    }
    QStandardItem *parent = Node->parent() ? Node->parent()
                                           : (Node->model() ? Node->model()->invisibleRootItem() : nullptr);
    if (!parent)
        return;
    QStandardItem *cell = parent->child(Node->row(), Column);
    if (!cell) {
        cell = new QStandardItem;
        cell->setEditable(false);
        parent->setChild(Node->row(), Column, cell);
    }
    cell->setText(Value);
}
