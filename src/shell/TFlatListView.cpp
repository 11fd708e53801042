/*
 * Wraps a QTreeView so that a TreeListModel reads as a flat, read-only list with one whole row
 * selected at a time. Every change of the selected row becomes one SelectionMoved signal that
 * carries that row's node. SetList must come before the selection calls: until then SelectNode
 * does nothing and SelectedNode returns null.
 */
#include "TFlatListView.h"

#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QHeaderView>
#include <QItemSelectionModel>

TFlatListView::TFlatListView(Style Kind, QWidget *parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(true);
    // Only the report style gets alternating rows and its own palette; a check list keeps the
    // inherited palette.
    if (Kind == Style::Report) {
        setAlternatingRowColors(true);
        QPalette p = palette();
        p.setColor(QPalette::Base, QColor(0xF1, 0xF1, 0xF1));          // 15856113
        p.setColor(QPalette::AlternateBase, QColor(0xDF, 0xEB, 0xFF)); // 16772063
        setPalette(p);
    }
}

void TFlatListView::SetList(TreeListModel *Model)
{
    m_model = Model;
    setModel(Model);
    Model->applyTo(this);
    // A refill resets the model; the columns come back with it.
    connect(Model, &QAbstractItemModel::modelReset, this, [this] {
        // A reset can drop the selection, so the node selected afterwards (often null) is
        // announced again here.
        m_model->applyTo(this);
        emit SelectionMoved(SelectedNode());
    });
    // The view creates its selection model in setModel, so this connection has to come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit SelectionMoved(SelectedNode()); });
}

TreeListNode *TFlatListView::SelectedNode() const
{
    if (!m_model || !selectionModel())
        return nullptr;
    // Under single selection at most one row is selected, and the column-0 index of the first
    // selected row maps back to its node.
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->nodeOf(rows.first());
}

void TFlatListView::SelectNode(TreeListNode *Node)
{
    if (!m_model)
        return;
    if (!Node) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->indexOf(Node);
    // ClearAndSelect with Rows replaces any old selection with the whole row and moves the current
    // index, which fires selectionChanged and so SelectionMoved.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
