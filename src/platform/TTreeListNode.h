#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TTreeListModel;

// One node of a tree list: texts by column index, an image index into the
// view's image list, a check state and a user value. A node belongs to one
// model; its children are owned by it.
class TTreeListNode
{
public:
    ~TTreeListNode();
    TTreeListNode(const TTreeListNode &) = delete;
    TTreeListNode &operator=(const TTreeListNode &) = delete;

    TTreeListModel *Model() const { return m_model; }
    TTreeListNode *Parent() const { return m_parent; }  // nullptr for the hidden root
    const QList<TTreeListNode *> &Children() const { return m_children; }
    int Count() const { return int(m_children.size()); }
    TTreeListNode *Item(int Index) const { return m_children.value(Index); }
    int Index() const;  // position among its parent's children
    int Level() const;  // 0 for a top-level node

    // Text of a column; empty beyond the values set.
    QString Value(int Column) const { return m_values.value(Column); }
    void SetValue(int Column, const QString &Text);
    const QStringList &Values() const { return m_values; }

    int ImageIndex = -1;
    int SelectedIndex = -1;
    Qt::CheckState Check = Qt::Unchecked;
    QVariant Data;

    // Appends a child through the model (see TTreeListModel::AddChild).
    TTreeListNode *AddChild(const QStringList &Values = {}, int Image = -1);

private:
    friend class TTreeListModel;
    explicit TTreeListNode(TTreeListModel *model, TTreeListNode *parent) : m_model(model), m_parent(parent) {}

    TTreeListModel *m_model;
    TTreeListNode *m_parent;
    QList<TTreeListNode *> m_children;
    QStringList m_values;
};
