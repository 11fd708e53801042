#include "TTreeSearch.h"

#include "TreeListModel.h"
#include "TreeListNode.h"

TreeListNode *TTreeSearch::firstMatch(TreeListNode *Start, int Column, const QString &Text)
{
    for (TreeListNode *n = Start; n; n = n->next())
        if (n->text(Column).contains(Text))
            return n;
    return nullptr;
}

TreeListNode *TTreeSearch::Find(const TreeListModel &Tree, int Column, const QString &Text)
{
    TreeListNode *first = Tree.firstNode();
    if (!first || Text.isEmpty())
        return nullptr;
    if (first->text(Column).contains(Text))
        return first;
    // From the node after the first one: its first child, or, in a flat
    // list, its next sibling (so the later top-level nodes are searched too).
    return firstMatch(first->next(), Column, Text);
}

TreeListNode *TTreeSearch::FindNext(const TreeListModel &Tree, const TreeListNode *From, int Column, const QString &Text)
{
    if (!Tree.firstNode() || Text.isEmpty())
        return nullptr;
    return firstMatch(From ? From->next() : Tree.firstNode(), Column, Text);
}
