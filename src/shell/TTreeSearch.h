#pragma once

#include <QString>

class TreeListModel;
class TreeListNode;

// The search of the main window's tree: the first node, in depth-first order
// (child, then next sibling, then the next sibling of an ancestor), whose
// text in the search column contains the search text (case-sensitive).
class TTreeSearch
{
public:
    // The search button: the first top-level node when it matches, otherwise
    // the first match after it. Null when nothing matches or the tree is empty.
    static TreeListNode *Find(const TreeListModel &Tree, int Column, const QString &Text);
    // F3: the first match after From (from the first node when From is null).
    static TreeListNode *FindNext(const TreeListModel &Tree, const TreeListNode *From, int Column, const QString &Text);

private:
    static TreeListNode *firstMatch(TreeListNode *Start, int Column, const QString &Text);
};
