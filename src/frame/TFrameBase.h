#pragma once

#include "TFrameControls.h"
#include "TMainTreeView.h"

#include <QFrame>

class TFrameHost;

// The base of every content frame of the main window. The window drives a
// frame through four operations:
//   CanLeave     asked before a switch in the menu layouts and before closing
//   DoCollect    the two collect actions
//   EnterFrame   after the shared controls were handed over (AttachControls):
//                resets the shared controls; an override calls it first, then
//                fills the tree and hooks the tree events it needs
//   LeaveFrame   after the frame was hidden: empties the tree and removes the
//                frame's tree hooks (and its check column)
// A frame hooks the shared tree through HookTree*; those hooks, and only
// those, are removed when the frame is left, so a hidden frame never reacts
// to the tree another frame fills.
class TFrameBase : public QFrame
{
    Q_OBJECT

public:
    explicit TFrameBase(QWidget *parent = nullptr);
    ~TFrameBase() override;

    virtual bool CanLeave();
    virtual void DoCollect();
    virtual void EnterFrame();
    virtual void LeaveFrame();

    // Hands over the shared controls; called by the window before every EnterFrame.
    void AttachControls(const TFrameControls &Controls);
    const TFrameControls &Controls() const { return m_controls; }

    void SetQueryActive(bool Value);
    void SetTypePickerVisible(bool Value);
    void SetQueryPanelExpanded(bool Value);

    // Binds the Enter-to-next-control behaviour to an edit: Enter moves the
    // focus to the next focusable control of this frame after the edit (of
    // the edit's own window when it does not sit on the frame), and never
    // reaches the edit as a character. Ctrl+Enter is left to the edit.
    void BindEditKeyPress(QWidget *Edit);
    // The behaviour itself: true when Key was Enter and the focus moved on.
    bool EditKeyPress(QWidget *Sender, int Key);

    // The height the search panel gets when it is not expanded.
    static constexpr int CollapsedQueryPanelHeight = 31;

    bool CheckColumnAdded = false;
    bool QueryActive = false;
    bool TypePickerVisible = false;
    bool QueryPanelExpanded = false;
    TMainTreeView *MainTree = nullptr;
    QList<QIcon> TreeImages;
    QLineEdit *TypeEdit = nullptr;
    QLineEdit *PeriodEdit = nullptr;
    QToolButton *PeriodButton = nullptr;
    QWidget *QueryPanel = nullptr;
    QWidget *HeadPanel = nullptr;
    QWidget *LeftPanel = nullptr;
    QWidget *SearchPanel = nullptr;

protected:
    TFrameHost *Host() const { return m_controls.Host; }

    void HookTreeClick(TMainTreeView::NodeHandler Handler);
    void HookTreeDblClick(TMainTreeView::NodeHandler Handler);
    void HookTreeFocusedNodeChanged(TMainTreeView::FocusHandler Handler);
    void HookTreeCustomDraw(TMainTreeView::DrawHandler Handler);
    void HookTreeCustomDrawCell(TMainTreeView::DrawCellHandler Handler);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFrameControls m_controls;
};
