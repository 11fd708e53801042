#pragma once

#include "DicItem.h"

#include <QStandardItemModel>

// The model behind the pickers' dictionary trees that the data centre fills:
// one column, a DicItem on every node.
//
// Children are read lazily: a node whose children exist in the database but
// are not read yet carries the pending mark, and the model reports children
// for it so that a view draws an expander before anything is loaded.
class TDicTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Role {
        DicItemRole = Qt::UserRole + 1,
        PendingChildrenRole,
    };

    explicit TDicTreeModel(QObject *parent = nullptr);

    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

    // Picker nodes.
    static QStandardItem *makeDicNode(const QString &Text, const DicItem &Item);
    static DicItem dicItem(const QStandardItem *Node);
    static void setDicItem(QStandardItem *Node, const DicItem &Item);

    // Pending children: set by the fills for a node whose hasChild is "1",
    // cleared by the operations that read its children.
    static bool hasPendingChildren(const QStandardItem *Node);
    static void setPendingChildren(QStandardItem *Node, bool Pending);
};
