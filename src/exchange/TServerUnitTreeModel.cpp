/*
 * Fills the online report's server unit tree from select replies and shows expanders for children
 * not yet fetched. AddUnits maps reply columns to tree columns by name and sets each node's data
 * flag from hasChildS. ChildrenPending reads that flag, which is cleared once a node's children
 * are added, and hasChildren uses it to draw the expander early; data hides the password column.
 */
#include "TServerUnitTreeModel.h"

#include "DataPacket.h"
#include "TrimText.h"

#include <optional>

namespace {

// Column names of the server's unit rows, by tree column (column 6 is unused).
const char *const ColumnNames[TServerUnitTreeModel::ColumnCount] = {
    "unit_name", "Unit_Type_ID", "unit_code", "unit_ID", "Parent_ID", "Flag_define", nullptr, "SysType", "FUserID",
    "FPassWord"};

} // namespace

TServerUnitTreeModel::TServerUnitTreeModel(QObject *parent) : TreeListModel(parent)
{
    for (int c = 0; c < ColumnCount; ++c)
        addColumn(ColumnNames[c] && c != ColPassword ? QString::fromLatin1(ColumnNames[c]) : QString(), c == 0 ? 200 : 100,
                  c == ColUnitName);
    setHeaderVisible(false);
}

void TServerUnitTreeModel::AddUnits(const DataPacket &Units, TreeListNode *Parent)
{
    int index[ColumnCount];
    for (int c = 0; c < ColumnCount; ++c)
        index[c] = ColumnNames[c] ? Units.fieldIndex(QString::fromLatin1(ColumnNames[c])) : -1;
    const int hasChild = Units.fieldIndex(QStringLiteral("hasChildS"));
    // A new top level is one reset; children are announced one by one, so
    // that the view keeps what it has expanded.
    std::optional<FillGuard> fill;
    if (!Parent) {
        fill.emplace(*this);
        clear();
    } else {
        // Cleared before the children are added, so an expand that brings no rows drops the
        // expander for good.
        Parent->data = false;
    }
    for (const QVariantList &row : Units.rows) {
        auto text = [&](int i) {
            return i >= 0 && i < row.size() ? TrimText(DataPacket::valueText(row.at(i), Units.fields.at(i).type))
                                            : QString();
        };
        QVariantList values;
        for (int c = 0; c < ColumnCount; ++c)
            values << text(index[c]);
        TreeListNode *node = addNode(Parent, values);
        setImageIndex(node, ServerUnitImage, ServerUnitImage);
        // Only the trimmed text "1" marks pending children; a reply without hasChildS gives false.
        node->data = text(hasChild) == QLatin1String("1");
    }
}

bool TServerUnitTreeModel::ChildrenPending(const TreeListNode *Node)
{
    return Node && !Node->hasChildren() && Node->data.toBool();
}

bool TServerUnitTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (TreeListModel::hasChildren(parent))
        return true;
    return parent.isValid() && ChildrenPending(nodeOf(parent));
}

QVariant TServerUnitTreeModel::data(const QModelIndex &index, int role) const
{
    if (index.column() == ColPassword)
        return QVariant();
    return TreeListModel::data(index, role);
}
