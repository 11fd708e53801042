/*
 * Node operations that pass creation and change notices to the owning TTreeListModel. Deleting a
 * node deletes its whole subtree, because each node deletes its children.
 */
#include "TTreeListNode.h"

#include "TTreeListModel.h"

TTreeListNode::~TTreeListNode()
{
    qDeleteAll(m_children);
}

int TTreeListNode::Index() const
{
    return m_parent ? int(m_parent->m_children.indexOf(const_cast<TTreeListNode *>(this))) : 0;
}

int TTreeListNode::Level() const
{
    // Starts at -1 because the hidden root is counted as a parent. A top-level node therefore gets
    // 0 and its children get 1.
    int level = -1;
    for (const TTreeListNode *p = m_parent; p; p = p->m_parent)
        ++level;
    return level;
}

void TTreeListNode::SetValue(int Column, const QString &Text)
{
    if (Column < 0)
        return;
    while (m_values.size() <= Column)
        m_values.append(QString());
    m_values[Column] = Text;
    m_model->NodeChanged(this, Column);
}

TTreeListNode *TTreeListNode::AddChild(const QStringList &Values, int Image)
{
    return m_model->AddChild(this, Values, Image);
}
