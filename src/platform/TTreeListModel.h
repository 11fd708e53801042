#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>

#include <functional>

#include "TTreeListNode.h"

// A captioned column of a tree list.
struct TTreeListColumn
{
    QString Caption;
    int Width = 100;
    bool Visible = true;
    bool ReadOnly = true;
};

// The tree list that the data centre fills and a QTreeView shows: captioned
// columns, nodes with texts by column index, image indices, an optional
// check column and depth-first traversal. Fills of many nodes run between
// BeginUpdate and EndUpdate, which sends one reset instead of a signal per
// node.
class TTreeListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles { ImageIndexRole = Qt::UserRole + 1, SelectedIndexRole, NodeDataRole };

    explicit TTreeListModel(QObject *parent = nullptr);
    ~TTreeListModel() override;

    // Columns.
    void SetColumns(const QList<TTreeListColumn> &Columns);
    void SetColumnCaptions(const QStringList &Captions);
    const QList<TTreeListColumn> &Columns() const { return m_columns; }
    TTreeListColumn &Column(int Index) { return m_columns[Index]; }
    int CheckColumn() const { return m_checkColumn; }
    void SetCheckColumn(int Column) { m_checkColumn = Column; }  // -1: none

    // Nodes. The hidden root holds the top-level nodes.
    TTreeListNode *Root() const { return m_root; }
    int Count() const { return m_root->Count(); }            // top-level nodes
    TTreeListNode *Item(int Index) const { return m_root->Item(Index); }
    TTreeListNode *AddChild(TTreeListNode *Parent, const QStringList &Values = {}, int Image = -1);
    TTreeListNode *Add(const QStringList &Values = {}, int Image = -1) { return AddChild(m_root, Values, Image); }
    void DeleteNode(TTreeListNode *Node);
    void Clear();          // every node (columns stay)
    void DeleteChildren(TTreeListNode *Node);
    int TotalCount() const; // every node below the root

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updateDepth > 0; }

    // Depth-first, parents before children, in child order.
    void ForEachNode(const std::function<void(TTreeListNode *)> &Visit) const;
    QList<TTreeListNode *> AllNodes() const;

    QModelIndex IndexOf(const TTreeListNode *Node, int Column = 0) const;
    TTreeListNode *NodeAt(const QModelIndex &Index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    friend class TTreeListNode;
    void NodeChanged(TTreeListNode *Node, int Column);

    QList<TTreeListColumn> m_columns;
    TTreeListNode *m_root;
    int m_checkColumn = -1;
    int m_updateDepth = 0;
};
