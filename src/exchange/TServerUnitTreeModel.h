#pragma once

#include "TreeListModel.h"

#include <QString>

class DataPacket;

// The reporting server's unit tree of the online report: ten columns, the
// first (the unit's name) the only one shown and the header hidden. A node
// whose unit has children on the server shows an expander before they are
// read. The unit's server password (column 9) is kept for the upload but
// never shown by any view, in any mode.
class TServerUnitTreeModel : public TreeListModel
{
    Q_OBJECT

public:
    enum Column {
        ColUnitName = 0,
        ColUnitTypeID = 1,
        ColUnitCode = 2,
        ColUnitID = 3,
        ColParentID = 4,
        ColFlagDefine = 5,
        ColSysType = 7,
        ColUserID = 8,
        ColPassword = 9,
        ColumnCount = 10
    };
    static constexpr int ServerUnitImage = 19;

    explicit TServerUnitTreeModel(QObject *parent = nullptr);

    // Rows of a select reply: with a null Parent the tree is emptied and every
    // row becomes a top-level node, otherwise a child of Parent (whose
    // children then count as read). Values are read by column name, trimmed.
    void AddUnits(const DataPacket &Units, TreeListNode *Parent);
    // Whether Node's children are still to be fetched.
    static bool ChildrenPending(const TreeListNode *Node);

    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
