/*
 * Implements the tree list as a QAbstractItemModel over TTreeListNode objects, which it holds
 * under a hidden root. Each QModelIndex carries its node in its internal pointer; IndexOf and
 * NodeAt convert between the two, and the root is the invalid index. Structural changes send
 * matching insert, remove or reset signals while the update depth is zero; while BeginUpdate has
 * raised it, the single reset pair covers them. NodeChanged is open to TTreeListNode as a friend
 * and turns a node edit into dataChanged.
 */
#include "TTreeListModel.h"

TTreeListModel::TTreeListModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(new TTreeListNode(this, nullptr))
{
}

TTreeListModel::~TTreeListModel()
{
    delete m_root;
}

void TTreeListModel::SetColumns(const QList<TTreeListColumn> &Columns)
{
    // A new set of columns changes the shape of every row, so a full reset is sent instead of
    // column signals.
    beginResetModel();
    m_columns = Columns;
    endResetModel();
}

void TTreeListModel::SetColumnCaptions(const QStringList &Captions)
{
    QList<TTreeListColumn> cols;
    for (const QString &c : Captions)
        cols.append(TTreeListColumn{c});
    SetColumns(cols);
}

TTreeListNode *TTreeListModel::AddChild(TTreeListNode *Parent, const QStringList &Values, int Image)
{
    if (!Parent)
        Parent = m_root;
    // Parent must belong to this model; only debug builds check this.
    Q_ASSERT(Parent->m_model == this);
    auto *node = new TTreeListNode(this, Parent);
    node->m_values = Values;
    node->ImageIndex = Image;
    node->SelectedIndex = Image;
    // The new node goes at the end, so its row is the parent's count before appending: a parent
    // with 3 children inserts at row 3.
    const int row = Parent->Count();
    if (m_updateDepth == 0)
        beginInsertRows(IndexOf(Parent), row, row);
    Parent->m_children.append(node);
    if (m_updateDepth == 0)
        endInsertRows();
    return node;
}

void TTreeListModel::DeleteNode(TTreeListNode *Node)
{
    // Null, the root and nodes of another model are ignored without error.
    if (!Node || Node == m_root || Node->m_model != this)
        return;
    TTreeListNode *parent = Node->m_parent;
    // The row is taken before the node leaves its parent's list.
    const int row = Node->Index();
    if (m_updateDepth == 0)
        beginRemoveRows(IndexOf(parent), row, row);
    // The node leaves the list before it is deleted, so the parent never holds the freed pointer.
    parent->m_children.removeAt(row);
    delete Node;
    if (m_updateDepth == 0)
        endRemoveRows();
}

void TTreeListModel::DeleteChildren(TTreeListNode *Node)
{
    // Null means the root, so the whole tree is emptied with one remove-rows signal on the invalid
    // parent.
    if (!Node)
        Node = m_root;
    // With no children nothing is sent, because a remove range of 0 to -1 is not valid.
    if (Node->m_children.isEmpty())
        return;
    if (m_updateDepth == 0)
        beginRemoveRows(IndexOf(Node), 0, Node->Count() - 1);
    qDeleteAll(Node->m_children);
    Node->m_children.clear();
    if (m_updateDepth == 0)
        endRemoveRows();
}

void TTreeListModel::Clear()
{
    if (m_updateDepth == 0)
        beginResetModel();
    // Clear sends a reset rather than row signals, whatever the tree holds.
    qDeleteAll(m_root->m_children);
    m_root->m_children.clear();
    if (m_updateDepth == 0)
        endResetModel();
}

int TTreeListModel::TotalCount() const
{
    int n = 0;
    // Walks the whole tree, one visit per node.
    ForEachNode([&n](TTreeListNode *) { ++n; });
    return n;
}

void TTreeListModel::BeginUpdate()
{
    // Only the outermost BeginUpdate starts the reset, and nested pairs only count: two
    // BeginUpdate calls and two EndUpdate calls send one reset.
    if (m_updateDepth++ == 0)
        beginResetModel();
}

void TTreeListModel::EndUpdate()
{
    // An EndUpdate with no BeginUpdate still open is ignored, so the depth never drops below zero.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        endResetModel();
}

void TTreeListModel::ForEachNode(const std::function<void(TTreeListNode *)> &Visit) const
{
    QList<TTreeListNode *> stack;
    // Children are pushed last-first, so the first child is popped first: a root holding A (with
    // child A1) and then B visits A, A1, B.
    for (qsizetype i = m_root->m_children.size() - 1; i >= 0; --i)
        stack.append(m_root->m_children.at(i));
    while (!stack.isEmpty()) {
        TTreeListNode *n = stack.takeLast();
        Visit(n);
        for (qsizetype i = n->m_children.size() - 1; i >= 0; --i)
            stack.append(n->m_children.at(i));
    }
}

QList<TTreeListNode *> TTreeListModel::AllNodes() const
{
    QList<TTreeListNode *> out;
    ForEachNode([&out](TTreeListNode *n) { out.append(n); });
    return out;
}

QModelIndex TTreeListModel::IndexOf(const TTreeListNode *Node, int Column) const
{
    // The root, and any node without a parent, maps to the invalid index, which Qt treats as the
    // top level.
    if (!Node || Node == m_root || !Node->m_parent)
        return QModelIndex();
    return createIndex(Node->Index(), Column, const_cast<TTreeListNode *>(Node));
}

TTreeListNode *TTreeListModel::NodeAt(const QModelIndex &Index) const
{
    // Indexes of other models are refused, so their internal pointers are never taken for nodes.
    if (!Index.isValid() || Index.model() != this)
        return nullptr;
    return static_cast<TTreeListNode *>(Index.internalPointer());
}

QModelIndex TTreeListModel::index(int row, int column, const QModelIndex &parent) const
{
    const TTreeListNode *p = parent.isValid() ? NodeAt(parent) : m_root;
    if (!p || row < 0 || row >= p->Count() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, p->m_children.at(row));
}

QModelIndex TTreeListModel::parent(const QModelIndex &child) const
{
    const TTreeListNode *n = NodeAt(child);
    // Top-level nodes answer with the invalid parent, matching the root's invalid index.
    if (!n || !n->m_parent || n->m_parent == m_root)
        return QModelIndex();
    return IndexOf(n->m_parent);
}

int TTreeListModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 holds children, so other columns report no rows.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TTreeListNode *p = parent.isValid() ? NodeAt(parent) : m_root;
    return p ? p->Count() : 0;
}

int TTreeListModel::columnCount(const QModelIndex &) const
{
    // At least one column is reported, so nodes show even before any columns are set.
    return qMax(1, int(m_columns.size()));
}

QVariant TTreeListModel::data(const QModelIndex &index, int role) const
{
    const TTreeListNode *n = NodeAt(index);
    if (!n)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->Value(index.column());
    case Qt::CheckStateRole:
        // Check state appears only in the check column; -1, which means none, matches no column.
        if (index.column() == m_checkColumn)
            return int(n->Check);
        return QVariant();
    case ImageIndexRole:
        // The image roles answer only in column 0.
        return index.column() == 0 ? QVariant(n->ImageIndex) : QVariant();
    case SelectedIndexRole:
        return index.column() == 0 ? QVariant(n->SelectedIndex) : QVariant();
    case NodeDataRole:
        return n->Data;
    default:
        return QVariant();
    }
}

bool TTreeListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TTreeListNode *n = NodeAt(index);
    if (!n)
        return false;
    // A check change emits dataChanged for the one cell itself.
    if (role == Qt::CheckStateRole && index.column() == m_checkColumn) {
        n->Check = Qt::CheckState(value.toInt());
        emit dataChanged(index, index, {role});
        return true;
    }
    if (role == Qt::EditRole) {
        const int c = index.column();
        // A column beyond m_columns has no ReadOnly entry, so setData accepts an edit there while
        // flags does not mark it editable.
        if (c < m_columns.size() && m_columns.at(c).ReadOnly)
            return false;
        n->SetValue(c, value.toString());
        return true;
    }
    return false;
}

QVariant TTreeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers of configured columns have text; the fallback single column has no
    // caption.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns.at(section).Caption;
    return QVariant();
}

Qt::ItemFlags TTreeListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int c = index.column();
    if (c < m_columns.size() && !m_columns.at(c).ReadOnly)
        f |= Qt::ItemIsEditable;
    if (c == m_checkColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void TTreeListModel::NodeChanged(TTreeListNode *Node, int Column)
{
    // Nothing is sent during an update, for the root or a node without a parent, or for a column
    // beyond those shown.
    if (m_updateDepth > 0 || !Node->m_parent || Column >= columnCount())
        return;
    const QModelIndex i = IndexOf(Node, Column);
    emit dataChanged(i, i);
}
