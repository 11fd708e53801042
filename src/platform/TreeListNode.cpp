/*
 * Navigation over nodes whose top-level entries hang from the model's hidden root. parent() and
 * level() hide that root. next() walks depth-first by climbing to the nearest ancestor that has a
 * following sibling.
 */
#include "TreeListNode.h"

TreeListNode *TreeListNode::parent() const
{
    return m_parent && m_parent->m_parent ? m_parent : nullptr;
}

int TreeListNode::level() const
{
    int depth = 0;
    for (const TreeListNode *p = parent(); p; p = p->parent())
        ++depth;
    return depth;
}

TreeListNode *TreeListNode::child(int i) const
{
    return i >= 0 && i < childCount() ? m_children[size_t(i)].get() : nullptr;
}

QList<TreeListNode *> TreeListNode::parentChain() const
{
    QList<TreeListNode *> chain;
    for (TreeListNode *p = parent(); p; p = p->parent())
        chain.append(p);
    return chain;
}

TreeListNode *TreeListNode::next() const
{
    if (hasChildren())
        return firstChild();
    // Climbing stops at the root, which has no parent. A node with no later sibling anywhere up
    // its chain ends the walk with null.
    for (const TreeListNode *n = this; n && n->m_parent; n = n->m_parent) {
        if (TreeListNode *sibling = n->m_parent->child(n->m_row + 1))
            return sibling;
    }
    return nullptr;
}
