#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// One node of a TreeListModel: values by column index, image indices, check
// state and a free data value. Nodes are created and removed through the model.
class TreeListNode
{
public:
    TreeListNode *parent() const; // null for a top-level node
    int row() const { return m_row; }
    int level() const;            // 0 for a top-level node
    int childCount() const { return int(m_children.size()); }
    TreeListNode *child(int i) const;
    TreeListNode *firstChild() const { return child(0); }
    TreeListNode *lastChild() const { return child(childCount() - 1); }
    bool hasChildren() const { return !m_children.empty(); }

    QVariant value(int column) const { return column >= 0 && column < m_values.size() ? m_values.at(column) : QVariant(); }
    QString text(int column) const { return value(column).toString(); }
    const QVariantList &values() const { return m_values; }

    // The chain of parents, nearest first; empty for a top-level node.
    QList<TreeListNode *> parentChain() const;
    // The next node of a depth-first walk (children before siblings), or null.
    TreeListNode *next() const;

    int imageIndex = -1;
    int selectedIndex = -1;
    Qt::CheckState checkState = Qt::Unchecked;
    QVariant data;

private:
    friend class TreeListModel;
    TreeListNode *m_parent = nullptr; // the model's hidden root for top-level nodes
    int m_row = 0;
    QVariantList m_values;
    std::vector<std::unique_ptr<TreeListNode>> m_children;
};
