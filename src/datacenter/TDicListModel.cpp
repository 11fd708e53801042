/*
 * Builds the eight-column dictionary list and makes rows whose children are not read yet report
 * children, so a view draws an expander before anything is loaded.
 */
#include "TDicListModel.h"

#include "TreeListNode.h"

TDicListModel::TDicListModel(QObject *parent)
    : TreeListModel(parent)
{
    // Only the text shows; the other values ride along for the operations.
    addColumn(QStringLiteral("dicID"), 80, false);
    addColumn(QStringLiteral("dicItemID"), 80, false);
    addColumn(QStringLiteral("字典项名称"), 240, true);
    addColumn(QStringLiteral("type"), 40, false);
    addColumn(QStringLiteral("parentID"), 80, false);
    addColumn(QStringLiteral("hasChild"), 40, false);
    addColumn(QStringLiteral("dicItemSpell"), 80, false);
    addColumn(QStringLiteral("loaded"), 40, false);
}

// Pending only while the row has no child rows, so once children are inserted the base model
// answers, whatever the loaded mark still says.
bool TDicListModel::childrenPending(const TreeListNode *Node)
{
    return Node && Node->childCount() == 0 && Node->text(ColHasChild) == QLatin1String("1")
           && Node->text(ColLoaded) == QLatin1String("0");
}

bool TDicListModel::hasChildren(const QModelIndex &parent) const
{
    if (TreeListModel::hasChildren(parent))
        return true;
    return parent.isValid() && childrenPending(nodeOf(parent));
}

QStringList TDicListModel::rowTexts(const TreeListNode *Node)
{
    QStringList texts;
    // A null node gives eight empty texts, so callers can index every column.
    for (int c = 0; c < ColumnCount; ++c)
        texts << (Node ? Node->text(c) : QString());
    return texts;
}
