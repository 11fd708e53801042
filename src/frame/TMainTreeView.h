#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTreeView>

#include <functional>

class QPainter;
class QStyleOptionViewItem;
class TreeListModel;
class TreeListNode;

// The main window's shared unit tree: a QTreeView over its own tree-list
// model. Frames do not connect to the view's signals directly: they hook the
// tree's events through this class, which remembers every hook with its owner,
// so that the frame protocol can unhook a frame's handlers (and only those)
// without touching the window's own connections (search, F3, column fitting).
//
// Events:
//   Click / DblClick      a node was clicked / double-clicked
//   FocusedNodeChanged    the focused node changed (old node, new node; either may be null)
//   CustomDraw            before the tree's rows are painted (painter, viewport rectangle)
//   CustomDrawCell        a cell is painted; a handler that painted it sets Done
class TMainTreeView : public QTreeView
{
    Q_OBJECT

public:
    enum class Event { Click, DblClick, FocusedNodeChanged, CustomDraw, CustomDrawCell };

    using NodeHandler = std::function<void(TreeListNode *Node)>;
    using FocusHandler = std::function<void(TreeListNode *OldNode, TreeListNode *NewNode)>;
    using DrawHandler = std::function<void(QPainter *Painter, const QRect &Rect)>;
    using DrawCellHandler = std::function<void(QPainter *Painter, const QStyleOptionViewItem &Option,
                                               TreeListNode *Node, int Column, bool &Done)>;

    explicit TMainTreeView(QWidget *parent = nullptr);
    ~TMainTreeView() override;

    TreeListModel *Tree() const { return m_tree; }

    TreeListNode *FocusedNode() const;
    void SetFocusedNode(TreeListNode *Node);

    // Removes every node (columns stay).
    void ClearNodes();
    // Empties every column caption, keeping widths, visibility and read-only flags.
    void ClearColumnCaptions();

    // Hooks of the frames. Owner is the frame; the hook ends when the owner is
    // destroyed at the latest. A focus hook replaces the earlier focus hook of
    // any owner: the tree has one focused-node handler at a time.
    void HookClick(QObject *Owner, NodeHandler Handler);
    void HookDblClick(QObject *Owner, NodeHandler Handler);
    void HookFocusedNodeChanged(QObject *Owner, FocusHandler Handler);
    void HookCustomDraw(QObject *Owner, DrawHandler Handler);
    void HookCustomDrawCell(QObject *Owner, DrawCellHandler Handler);

    // Removes every hook of the event, whoever set it.
    void Unhook(Event Kind);
    // Removes every hook that Owner set.
    void UnhookOwner(const QObject *Owner);
    int HookCount(Event Kind) const;

    // Runs the focused-node handler as if the focus had moved from OldNode to NewNode.
    void RaiseFocusedNodeChanged(TreeListNode *OldNode, TreeListNode *NewNode);

    // Paints a cell through the cell hooks; true when one of them painted it.
    bool DrawCellByHooks(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index);

signals:
    // The window's own notifications (not hooks): a key press the tree did not use.
    void KeyPressed(int Key, Qt::KeyboardModifiers Modifiers);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    template<typename H>
    struct Hook
    {
        QPointer<QObject> owner;
        H handler;
    };
    template<typename H>
    static void dropOwner(QList<Hook<H>> &List, const QObject *Owner);
    void watch(QObject *Owner);
    void ownerDestroyed(QObject *Owner);

    TreeListModel *m_tree;
    QList<Hook<NodeHandler>> m_click;
    QList<Hook<NodeHandler>> m_dblClick;
    QList<Hook<FocusHandler>> m_focus;
    QList<Hook<DrawHandler>> m_draw;
    QList<Hook<DrawCellHandler>> m_drawCell;
    QHash<const QObject *, QMetaObject::Connection> m_watched;
};
