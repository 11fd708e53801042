#pragma once

#include "TreeListModel.h"

#include <QStringList>

class TreeListNode;

// The dictionary maintenance list: one top-level row per dictionary, items
// below, eight values per row. A row whose hasChild is "1" while its
// children-loaded mark is still "0" shows an expander before its children are
// read.
class TDicListModel : public TreeListModel
{
    Q_OBJECT

public:
    enum Column {
        ColDicID = 0,
        ColItemID,
        ColText,     // dicItemIllus, or dicDescription for a dictionary row
        ColType,     // dicItemType or dicType
        ColParentID,
        ColHasChild,
        ColSpell,
        ColLoaded,   // "0" children not read yet, "1" read
        ColumnCount
    };

    // With its eight columns; only the text column "字典项名称" (width 240) is visible.
    explicit TDicListModel(QObject *parent = nullptr);

    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

    static bool childrenPending(const TreeListNode *Node);
    // The eight values of a row as texts (missing ones empty).
    static QStringList rowTexts(const TreeListNode *Node);
};
