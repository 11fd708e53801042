/*
 * An item model over a tree of TreeListNode hung from a hidden root that owns every node through
 * its children. An index carries its node as the internal pointer and the node's m_row as its row,
 * and parent() climbs through the node's parent. Columns alone set columnCount, and an index
 * exists only for a column in range, so with no columns no node has an index. While the fill depth
 * is above zero, per-change signals are dropped, because beginFill opens one model reset and the
 * outermost endFill closes it.
 */
#include "TreeListModel.h"

#include <QHeaderView>
#include <QTreeView>

TreeListModel::TreeListModel(QObject *parent) : QAbstractItemModel(parent) {}

TreeListModel::~TreeListModel() = default;

void TreeListModel::changedLayout()
{
    // During a fill the reset opened by beginFill already covers this change.
    if (filling())
        return;
    beginResetModel();
    endResetModel();
}

int TreeListModel::addColumn(const QString &caption, int width, bool visible, bool readOnly)
{
    // The new column always goes last, so its index is the old column count.
    const int column = int(m_columns.size());
    if (!filling())
        beginInsertColumns(QModelIndex(), column, column);
    m_columns.append({caption, width, visible, readOnly, 0});
    if (!filling())
        endInsertColumns();
    return column;
}

void TreeListModel::clearColumns()
{
    if (!filling())
        beginResetModel();
    m_columns.clear();
    if (!filling())
        endResetModel();
}

// Returns the first column whose caption matches, in column order.
int TreeListModel::columnIndex(const QString &caption) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).caption == caption)
            return i;
    return -1;
}

int TreeListModel::columnByTag(int tag) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).tag == tag)
            return i;
    return -1;
}

void TreeListModel::setColumnTag(int column, int tag)
{
    if (column >= 0 && column < m_columns.size())
        m_columns[column].tag = tag;
}

void TreeListModel::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].visible = visible;
    if (!filling())
        emit headerDataChanged(Qt::Horizontal, column, column);
}

// Emits nothing. A width reaches a view only through applyTo.
void TreeListModel::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < m_columns.size())
        m_columns[column].width = width;
}

// Emits nothing. flags() and setData() read the flag at each call, so the change takes effect from
// then on.
void TreeListModel::setColumnReadOnly(int column, bool readOnly)
{
    if (column >= 0 && column < m_columns.size())
        m_columns[column].readOnly = readOnly;
}

void TreeListModel::setHeaderVisible(bool visible)
{
    if (m_headerVisible == visible)
        return;
    m_headerVisible = visible;
    // Header visibility is not model data, so views learn of it through this signal rather than
    // headerDataChanged.
    emit headerVisibilityChanged(visible);
}

void TreeListModel::setCheckColumn(bool on)
{
    if (m_checkColumn == on)
        return;
    m_checkColumn = on;
    // A reset, because the check data and flags of every column-0 cell change at once.
    changedLayout();
}

void TreeListModel::setImages(const QList<QIcon> &images)
{
    m_images = images;
    // Image indices stay on the nodes, and data() resolves them against this list. After a reset,
    // decorations pick up the new list.
    changedLayout();
}

TreeListNode *TreeListModel::addNode(TreeListNode *parent, const QVariantList &values)
{
    TreeListNode *p = parent ? parent : &m_root;
    // The new node goes last, so its row is the parent's child count before the append. This keeps
    // m_row equal to the node's position.
    const int row = p->childCount();
    // Without columns a parent has no index: announce the change as a reset.
    const bool reset = !filling() && parent && columnCount() == 0;
    if (reset)
        beginResetModel();
    else if (!filling())
        beginInsertRows(parent ? indexOf(parent) : QModelIndex(), row, row);
    auto node = std::make_unique<TreeListNode>();
    node->m_parent = p;
    node->m_row = row;
    node->m_values = values;
    TreeListNode *raw = node.get();
    p->m_children.push_back(std::move(node));
    ++m_nodeCount;
    if (reset)
        endResetModel();
    else if (!filling())
        endInsertRows();
    return raw;
}

void TreeListModel::removeNode(TreeListNode *node)
{
    // A null node and the hidden root, which has no parent, are ignored.
    if (!node || !node->m_parent)
        return;
    TreeListNode *p = node->m_parent;
    const int row = node->m_row;
    int removed = 0;
    // Counts the node and all its descendants, so that m_nodeCount drops by the whole subtree.
    QList<const TreeListNode *> stack{node};
    while (!stack.isEmpty()) {
        const TreeListNode *n = stack.takeLast();
        ++removed;
        for (const auto &c : n->m_children)
            stack.append(c.get());
    }
    // Mirrors addNode. Without columns the parent has no index to remove rows under, so the change
    // is announced as a reset.
    const bool reset = !filling() && p != &m_root && columnCount() == 0;
    if (reset)
        beginResetModel();
    else if (!filling())
        beginRemoveRows(p == &m_root ? QModelIndex() : indexOf(p), row, row);
    // Erasing the owning pointer destroys the whole subtree.
    p->m_children.erase(p->m_children.begin() + row);
    // Renumbers the following siblings. For example, removing row 1 of four makes the former rows
    // 2 and 3 into rows 1 and 2.
    for (int i = row; i < p->childCount(); ++i)
        p->m_children[size_t(i)]->m_row = i;
    m_nodeCount -= removed;
    if (reset)
        endResetModel();
    else if (!filling())
        endRemoveRows();
}

void TreeListModel::changed(TreeListNode *node, int firstColumn, int lastColumn, const QList<int> &roles)
{
    // The indexes are invalid when the columns are out of range.
    if (!filling())
        emit dataChanged(indexOf(node, firstColumn), indexOf(node, lastColumn), roles);
}

void TreeListModel::setValue(TreeListNode *node, int column, const QVariant &value)
{
    if (!node || column < 0)
        return;
    // Growing the list pads it with invalid QVariants, which data() returns as empty.
    if (node->m_values.size() <= column)
        node->m_values.resize(column + 1);
    node->m_values[column] = value;
    // A value beyond the last column is stored but announced to no view.
    if (column < columnCount())
        changed(node, column, column, {Qt::DisplayRole, Qt::EditRole});
}

void TreeListModel::setCheckState(TreeListNode *node, Qt::CheckState state)
{
    if (!node)
        return;
    node->checkState = state;
    // The notice goes out whether or not the check column is on. data() decides whether the state
    // is shown.
    changed(node, 0, 0, {Qt::CheckStateRole});
}

void TreeListModel::setImageIndex(TreeListNode *node, int imageIndex, int selectedIndex)
{
    if (!node)
        return;
    node->imageIndex = imageIndex;
    node->selectedIndex = selectedIndex;
    changed(node, 0, 0, {Qt::DecorationRole});
}

void TreeListModel::clear()
{
    if (!filling())
        beginResetModel();
    // Clearing the root's owning list destroys every node.
    m_root.m_children.clear();
    m_nodeCount = 0;
    if (!filling())
        endResetModel();
}

void TreeListModel::beginFill()
{
    // Fills nest. Only the outermost beginFill opens a reset.
    if (m_fillDepth++ == 0)
        beginResetModel();
}

void TreeListModel::endFill()
{
    // Calls without a matching beginFill are ignored. Only the call that brings the depth to zero
    // closes the reset.
    if (m_fillDepth > 0 && --m_fillDepth == 0)
        endResetModel();
}

void TreeListModel::forEachNode(const std::function<bool(TreeListNode *)> &visit) const
{
    // Uses next(), so the walk is pre-order across the whole tree: each node comes before its
    // children, and children come before later siblings.
    for (TreeListNode *n = m_root.firstChild(); n; n = n->next())
        if (!visit(n))
            return;
}

QList<TreeListNode *> TreeListModel::findNodes(int column, const QVariant &value) const
{
    QList<TreeListNode *> found;
    forEachNode([&](TreeListNode *n) {
        // Compares by QVariant equality. A column a node never set gives an invalid QVariant.
        if (n->value(column) == value)
            found.append(n);
        return true;
    });
    return found;
}

QModelIndex TreeListModel::indexOf(const TreeListNode *node, int column) const
{
    // The hidden root and out-of-range columns map to the invalid index, which stands for the root
    // in Qt's models.
    if (!node || node == &m_root || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(node->m_row, column, const_cast<TreeListNode *>(node));
}

TreeListNode *TreeListModel::nodeOf(const QModelIndex &index) const
{
    // Rejects indexes of other models, so their internal pointer is never read as a node.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TreeListNode *>(index.internalPointer());
}

void TreeListModel::applyTo(QTreeView *view) const
{
    // Copies the current settings once. Later changes to widths or visibility need another call.
    view->setHeaderHidden(!m_headerVisible);
    for (int i = 0; i < m_columns.size(); ++i) {
        view->setColumnHidden(i, !m_columns.at(i).visible);
        view->setColumnWidth(i, m_columns.at(i).width);
    }
}

QModelIndex TreeListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= columnCount())
        return QModelIndex();
    const TreeListNode *p = parent.isValid() ? nodeOf(parent) : &m_root;
    // A row out of range makes child() return null, which gives an invalid index.
    TreeListNode *n = p ? p->child(row) : nullptr;
    return n ? createIndex(row, column, n) : QModelIndex();
}

QModelIndex TreeListModel::parent(const QModelIndex &child) const
{
    const TreeListNode *n = nodeOf(child);
    if (!n)
        return QModelIndex();
    // A top-level node's parent() is null, so its parent index is invalid, meaning the root. The
    // parent's index is taken in column 0.
    return indexOf(n->parent(), 0);
}

int TreeListModel::rowCount(const QModelIndex &parent) const
{
    // Only column-0 cells have children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TreeListNode *p = parent.isValid() ? nodeOf(parent) : &m_root;
    return p ? p->childCount() : 0;
}

int TreeListModel::columnCount(const QModelIndex &) const
{
    return int(m_columns.size());
}

bool TreeListModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TreeListModel::data(const QModelIndex &index, int role) const
{
    const TreeListNode *n = nodeOf(index);
    if (!n)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->value(index.column());
    case Qt::CheckStateRole:
        // A check state appears only when the check column is on, and only in column 0.
        if (m_checkColumn && index.column() == 0)
            return int(n->checkState);
        return QVariant();
    case Qt::DecorationRole:
        // An image appears only in column 0, and only when the index lies inside the image list.
        // -1 shows nothing.
        if (index.column() == 0 && n->imageIndex >= 0 && n->imageIndex < m_images.size())
            return m_images.at(n->imageIndex);
        return QVariant();
    default:
        return QVariant();
    }
}

bool TreeListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TreeListNode *n = nodeOf(index);
    if (!n)
        return false;
    // A check change goes through setCheckState, which sends dataChanged for the check role.
    if (role == Qt::CheckStateRole && m_checkColumn && index.column() == 0) {
        setCheckState(n, Qt::CheckState(value.toInt()));
        return true;
    }
    // An edit is accepted only for a column that is not read-only. setValue sends the notice.
    if (role == Qt::EditRole && !m_columns.at(index.column()).readOnly) {
        setValue(n, index.column(), value);
        return true;
    }
    return false;
}

Qt::ItemFlags TreeListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editable unless the column is read-only. Only column 0 is checkable, and only when the check
    // column is on.
    if (!m_columns.at(index.column()).readOnly)
        f |= Qt::ItemIsEditable;
    if (m_checkColumn && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TreeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers have captions. Every other role returns nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns.at(section).caption;
    return QVariant();
}
