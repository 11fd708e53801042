#pragma once

#include <QTreeView>

class TreeListModel;
class TreeListNode;

// A tree-list model shown as a flat list: no branches, read-only, one whole
// row selected at a time. A report-style list alternates its row colours
// (#F1F1F1 even rows, #DFEBFF odd rows); a check list does not.
class TFlatListView : public QTreeView
{
    Q_OBJECT

public:
    enum class Style { Report, CheckList };

    explicit TFlatListView(Style Kind, QWidget *parent = nullptr);

    // Shows Model with its captions, widths and hidden columns.
    void SetList(TreeListModel *Model);
    TreeListModel *List() const { return m_model; }

    // The selected row's node, or null.
    TreeListNode *SelectedNode() const;
    void SelectNode(TreeListNode *Node);

signals:
    // The selected row changed (Node null: nothing selected).
    void SelectionMoved(TreeListNode *Node);

private:
    TreeListModel *m_model = nullptr;
};
