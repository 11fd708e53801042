/*
 * Wraps a QTreeView around its own TreeListModel and keeps one list of hooks per event, each hook
 * paired with a QPointer to its owner. Clicks, double clicks, focus changes, viewport painting and
 * per-cell painting (through the delegate) each run over a copy of the matching list and skip
 * hooks whose owner is gone. watch connects once per owner to its destroyed signal, so that
 * UnhookOwner runs by itself when a frame dies; UnhookOwner drops the owner's hooks, and any dead
 * ones, and cancels that connection. After every model reset the view reapplies the column
 * settings, opens the top level and focuses the first node.
 */
#include "TMainTreeView.h"

#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Cells go through the tree's cell hooks first; the default painting runs
// when none of them painted the cell.
class HookedDelegate : public QStyledItemDelegate
{
public:
    explicit HookedDelegate(TMainTreeView *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A cell hook that set Done has painted the cell, so the standard painting is skipped;
        // with no hooks, or none done, the cell is painted as usual.
        if (!m_view->DrawCellByHooks(painter, option, index))
            QStyledItemDelegate::paint(painter, option, index);
    }

private:
    TMainTreeView *m_view;
};

} // namespace

TMainTreeView::TMainTreeView(QWidget *parent)
    : QTreeView(parent), m_tree(new TreeListModel(this))
{
    setModel(m_tree);
    setItemDelegate(new HookedDelegate(this));
    setUniformRowHeights(true);
    // The shared tree shows units; a name typed into it would never be saved.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        TreeListNode *node = m_tree->nodeOf(index);
        // Iterating a copy keeps the loop valid if a handler hooks or unhooks and so changes
        // m_click while it runs.
        const auto hooks = m_click;
        // A hook whose owner is already destroyed but not yet removed is skipped.
        for (const auto &h : hooks)
            if (h.owner)
                h.handler(node);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        TreeListNode *node = m_tree->nodeOf(index);
        const auto hooks = m_dblClick;
        for (const auto &h : hooks)
            if (h.owner)
                h.handler(node);
    });
    // The header follows the model's visibility flag, so a fill decides whether captions show.
    connect(m_tree, &TreeListModel::headerVisibilityChanged, this, [this](bool visible) { setHeaderHidden(!visible); });
    // After a fill the view takes the model's column settings, shows the top
    // level opened and focuses the first node, as the tree list did.
    connect(m_tree, &QAbstractItemModel::modelReset, this, [this] {
        m_tree->applyTo(this);
        if (m_tree->topLevelCount() > 0) {
            // Only the top-level nodes are opened, so their children show while deeper levels stay
            // closed.
            expandToDepth(0);
            SetFocusedNode(m_tree->firstNode());
        }
    });
}

TMainTreeView::~TMainTreeView()
{
    // Cancels the destroyed connections that watch made, so no owner's later destruction reaches
    // this view.
    for (const auto &c : std::as_const(m_watched))
        disconnect(c);
}

TreeListNode *TMainTreeView::FocusedNode() const
{
    return m_tree->nodeOf(currentIndex());
}

void TMainTreeView::SetFocusedNode(TreeListNode *Node)
{
    // A null node clears the current index; currentChanged then runs the focus hook with a null
    // new node.
    if (!Node) {
        setCurrentIndex(QModelIndex());
        return;
    }
    // Column 0 stands for the whole row; scrollTo brings the node into view.
    const QModelIndex index = m_tree->indexOf(Node, 0);
    setCurrentIndex(index);
    scrollTo(index);
}

void TMainTreeView::ClearNodes()
{
    m_tree->clear();
}

void TMainTreeView::ClearColumnCaptions()
{
    // The columns are copied before clearColumns empties the model's list.
    const QList<TreeListModel::Column> columns = m_tree->columns();
    bool any = false;
    for (const auto &c : columns)
        any = any || !c.caption.isEmpty();
    // With every caption already empty the model is not rebuilt and the settings are not
    // reapplied.
    if (!any)
        return;
    {
        // The rebuild runs inside the model's fill guard, whose scope ends before applyTo;
        // captions "Name", "Code" at widths 120 and 80 become two empty captions at 120 and 80.
        TreeListModel::FillGuard fill(*m_tree);
        m_tree->clearColumns();
        for (const auto &c : columns)
            m_tree->addColumn(QString(), c.width, c.visible, c.readOnly);
    }
    m_tree->applyTo(this);
}

void TMainTreeView::watch(QObject *Owner)
{
    // A null owner is not watched, and an owner is connected to destroyed only once however many
    // hooks it sets.
    if (!Owner || m_watched.contains(Owner))
        return;
    m_watched.insert(Owner, connect(Owner, &QObject::destroyed, this, [this, Owner] { ownerDestroyed(Owner); }));
}

void TMainTreeView::ownerDestroyed(QObject *Owner)
{
    // dropOwner also removes hooks whose owner reads null, so the dying owner's hooks go either
    // way.
    UnhookOwner(Owner);
}

void TMainTreeView::HookClick(QObject *Owner, NodeHandler Handler)
{
    watch(Owner);
    // Several click hooks can stand; they run in the order they were hooked.
    m_click.append({Owner, std::move(Handler)});
}

void TMainTreeView::HookDblClick(QObject *Owner, NodeHandler Handler)
{
    watch(Owner);
    m_dblClick.append({Owner, std::move(Handler)});
}

void TMainTreeView::HookFocusedNodeChanged(QObject *Owner, FocusHandler Handler)
{
    watch(Owner);
    // Clearing first leaves one focused-node handler, replacing an earlier one of any owner.
    m_focus.clear();
    m_focus.append({Owner, std::move(Handler)});
}

void TMainTreeView::HookCustomDraw(QObject *Owner, DrawHandler Handler)
{
    watch(Owner);
    m_draw.append({Owner, std::move(Handler)});
    // The viewport is repainted so that the new drawing shows at once.
    viewport()->update();
}

void TMainTreeView::HookCustomDrawCell(QObject *Owner, DrawCellHandler Handler)
{
    watch(Owner);
    m_drawCell.append({Owner, std::move(Handler)});
    viewport()->update();
}

void TMainTreeView::Unhook(Event Kind)
{
    switch (Kind) {
    // Unhook leaves m_watched alone: the owner stays watched until it is destroyed or UnhookOwner
    // is called.
    case Event::Click: m_click.clear(); break;
    case Event::DblClick: m_dblClick.clear(); break;
    case Event::FocusedNodeChanged: m_focus.clear(); break;
    case Event::CustomDraw: m_draw.clear(); viewport()->update(); break;
    case Event::CustomDrawCell: m_drawCell.clear(); viewport()->update(); break;
    }
}

template<typename H>
void TMainTreeView::dropOwner(QList<Hook<H>> &List, const QObject *Owner)
{
    // Null owners are swept too, so one call also clears the hooks of owners already destroyed.
    List.removeIf([Owner](const Hook<H> &h) { return h.owner.isNull() || h.owner.data() == Owner; });
}

void TMainTreeView::UnhookOwner(const QObject *Owner)
{
    dropOwner(m_click, Owner);
    dropOwner(m_dblClick, Owner);
    dropOwner(m_focus, Owner);
    dropOwner(m_draw, Owner);
    dropOwner(m_drawCell, Owner);
    // Forgetting the owner lets a later hook of the same owner watch it again.
    const auto it = m_watched.find(Owner);
    if (it != m_watched.end()) {
        disconnect(it.value());
        m_watched.erase(it);
    }
    // Repainted because draw or cell hooks may have been removed.
    viewport()->update();
}

int TMainTreeView::HookCount(Event Kind) const
{
    switch (Kind) {
    case Event::Click: return int(m_click.size());
    case Event::DblClick: return int(m_dblClick.size());
    case Event::FocusedNodeChanged: return int(m_focus.size());
    case Event::CustomDraw: return int(m_draw.size());
    case Event::CustomDrawCell: return int(m_drawCell.size());
    }
    // Reached only for a value outside the enum.
    return 0;
}

void TMainTreeView::RaiseFocusedNodeChanged(TreeListNode *OldNode, TreeListNode *NewNode)
{
    const auto hooks = m_focus;
    for (const auto &h : hooks)
        if (h.owner)
            h.handler(OldNode, NewNode);
}

bool TMainTreeView::DrawCellByHooks(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index)
{
    // With no cell hooks the default painting runs without looking up the node.
    if (m_drawCell.isEmpty())
        return false;
    TreeListNode *node = m_tree->nodeOf(Index);
    bool done = false;
    const auto hooks = m_drawCell;
    for (const auto &h : hooks) {
        if (!h.owner)
            continue;
        // done is shared across hooks and starts false; the first hook that sets it ends the loop,
        // so later hooks do not paint that cell.
        h.handler(Painter, Option, node, Index.column(), done);
        if (done)
            return true;
    }
    return false;
}

void TMainTreeView::paintEvent(QPaintEvent *event)
{
    if (!m_draw.isEmpty()) {
        // The painter lives only in this block, so it has ended before the tree opens its own
        // painter on the viewport; the rows are then painted over whatever the hooks drew.
        QPainter painter(viewport());
        const auto hooks = m_draw;
        for (const auto &h : hooks)
            if (h.owner)
                h.handler(&painter, viewport()->rect());
    }
    QTreeView::paintEvent(event);
}

void TMainTreeView::keyPressEvent(QKeyEvent *event)
{
    // F3 never reaches QTreeView: it is emitted as KeyPressed and accepted; every other key goes
    // to the base.
    if (event->key() == Qt::Key_F3) {
        emit KeyPressed(event->key(), event->modifiers());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TMainTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    TreeListNode *newNode = m_tree->nodeOf(current);
    TreeListNode *oldNode = m_tree->nodeOf(previous);
    // Moving between cells of one row changes the index but not the node, so, for example, going
    // from row 2 column 0 to row 2 column 1 runs no focus hook.
    if (newNode != oldNode)
        RaiseFocusedNodeChanged(oldNode, newNode);
}
