#pragma once

#include "DicItem.h"

#include <QList>
#include <QStandardItemModel>
#include <QStringList>

// The model behind the dictionary trees that the data centre fills: the
// pickers' trees (one column, a DicItem on every node) and the maintenance
// list (eight columns per row: dicID, dicItemID, text, type, parentID,
// hasChild, dicItemSpell, children-loaded mark).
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

    // Columns of a maintenance-list row.
    enum ListColumn {
        ColDicID = 0,
        ColItemID,
        ColText,
        ColType,
        ColParentID,
        ColHasChild,
        ColSpell,
        ColLoaded,
        ListColumnCount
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

    // Maintenance-list rows. Node is the row's first-column item.
    static QList<QStandardItem *> makeListRow(const QStringList &Values);
    static QStringList listRowValues(const QStandardItem *Node);
    static QString listValue(const QStandardItem *Node, int Column);
    static void setListValue(QStandardItem *Node, int Column, const QString &Value);
};
