#include "TFrameBase.h"

#include "TFrameHost.h"
#include "TreeListModel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSplitter>

namespace {

constexpr int EnteredLeftPanelWidth = 200;

void setPanelWidth(QWidget *panel, int width)
{
    if (auto *splitter = qobject_cast<QSplitter *>(panel->parentWidget())) {
        // Inside a splitter the width is the splitter's to give: the panel
        // takes its width and the neighbours share the rest.
        QList<int> sizes = splitter->sizes();
        const int i = splitter->indexOf(panel);
        if (i < 0 || sizes.size() < 2)
            return;
        int total = 0;
        for (int s : std::as_const(sizes))
            total += s;
        const int rest = qMax(0, total - width);
        const int others = int(sizes.size()) - 1;
        for (int k = 0; k < sizes.size(); ++k)
            sizes[k] = k == i ? width : rest / others;
        splitter->setSizes(sizes);
        return;
    }
    panel->resize(width, panel->height());
}

} // namespace

TFrameBase::TFrameBase(QWidget *parent) : QFrame(parent) {}

TFrameBase::~TFrameBase()
{
    if (MainTree)
        MainTree->UnhookOwner(this);
}

bool TFrameBase::CanLeave()
{
    return true;
}

void TFrameBase::DoCollect() {}

void TFrameBase::AttachControls(const TFrameControls &Controls)
{
    m_controls = Controls;
    MainTree = Controls.MainTree;
    TreeImages = Controls.TreeImages;
    TypeEdit = Controls.TypeEdit;
    PeriodEdit = Controls.PeriodEdit;
    PeriodButton = Controls.PeriodButton;
    QueryPanel = Controls.QueryPanel;
    HeadPanel = Controls.HeadPanel;
    LeftPanel = Controls.LeftPanel;
    SearchPanel = Controls.SearchPanel;
}

void TFrameBase::EnterFrame()
{
    CheckColumnAdded = false;
    SetQueryActive(true);
    if (LeftPanel)
        LeftPanel->show();
    if (MainTree) {
        // Whoever hooked these before (a frame that was not left properly
        // included) is unhooked; the focused-node handler is each frame's own.
        MainTree->Unhook(TMainTreeView::Event::Click);
        MainTree->Unhook(TMainTreeView::Event::DblClick);
        MainTree->Unhook(TMainTreeView::Event::CustomDraw);
        MainTree->Unhook(TMainTreeView::Event::CustomDrawCell);
    }
    if (Host())
        Host()->SetSearchColumn(0);
    if (MainTree) {
        MainTree->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Nothing is edited in place: the units are changed in their own forms.
        MainTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        MainTree->ClearNodes();
    }
    if (LeftPanel)
        setPanelWidth(LeftPanel, EnteredLeftPanelWidth);
    if (Host()) {
        Host()->FitLastColumn();
        for (int i = 0; i < Host()->StatusPanelCount(); ++i)
            Host()->SetStatusPanelText(QString(), i, QColor(Qt::red));
    }
    if (MainTree)
        MainTree->ClearColumnCaptions();
    QCoreApplication::processEvents();
}

void TFrameBase::LeaveFrame()
{
    if (!MainTree)
        return;
    MainTree->ClearNodes();
    MainTree->Unhook(TMainTreeView::Event::Click);
    MainTree->Unhook(TMainTreeView::Event::DblClick);
    // The frame's other hooks go too: a hidden frame must not react to the
    // nodes the next frame puts into the shared tree.
    MainTree->UnhookOwner(this);
    if (CheckColumnAdded && MainTree->Tree()->checkColumn()) {
        CheckColumnAdded = false;
        MainTree->Tree()->setCheckColumn(false);
    }
}

void TFrameBase::SetQueryActive(bool Value)
{
    QueryActive = Value;
    if (Value && SearchPanel) {
        if (auto *edit = SearchPanel->findChild<QLineEdit *>())
            edit->clear();
    }
}

void TFrameBase::SetTypePickerVisible(bool Value)
{
    TypePickerVisible = Value;
    if (TypeEdit && TypeEdit->parentWidget())
        TypeEdit->parentWidget()->setVisible(Value);
}

void TFrameBase::SetQueryPanelExpanded(bool Value)
{
    QueryPanelExpanded = Value;
    if (!QueryPanel)
        return;
    const int height = Value && Host() ? Host()->QueryPanelHeight() : CollapsedQueryPanelHeight;
    QueryPanel->setFixedHeight(height);
}

void TFrameBase::BindEditKeyPress(QWidget *Edit)
{
    if (Edit)
        Edit->installEventFilter(this);
}

bool TFrameBase::EditKeyPress(QWidget *Sender, int Key)
{
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return false;
    // Forward through the focus chain of this frame, from the control after
    // Sender, wrapping around; tab stops are not required, focusability is.
    // An edit of a dialog the frame made (the record dialog) moves within
    // that dialog.
    QWidget *scope = this;
    if (Sender && !isAncestorOf(Sender))
        scope = Sender->window();
    QWidget *w = Sender ? Sender->nextInFocusChain() : nullptr;
    while (w && w != Sender) {
        if (w != scope && scope->isAncestorOf(w) && w->isVisibleTo(scope) && w->isEnabled()
            && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
        w = w->nextInFocusChain();
    }
    return true; // Enter is swallowed even when there is nowhere to go
}

bool TFrameBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Enter is no Enter: a memo breaks its line with it.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched->isWidgetType()
            && !(key->modifiers() & Qt::ControlModifier))
            return EditKeyPress(static_cast<QWidget *>(watched), key->key());
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameBase::HookTreeClick(TMainTreeView::NodeHandler Handler)
{
    if (MainTree)
        MainTree->HookClick(this, std::move(Handler));
}

void TFrameBase::HookTreeDblClick(TMainTreeView::NodeHandler Handler)
{
    if (MainTree)
        MainTree->HookDblClick(this, std::move(Handler));
}

void TFrameBase::HookTreeFocusedNodeChanged(TMainTreeView::FocusHandler Handler)
{
    if (MainTree)
        MainTree->HookFocusedNodeChanged(this, std::move(Handler));
}

void TFrameBase::HookTreeCustomDraw(TMainTreeView::DrawHandler Handler)
{
    if (MainTree)
        MainTree->HookCustomDraw(this, std::move(Handler));
}

void TFrameBase::HookTreeCustomDrawCell(TMainTreeView::DrawCellHandler Handler)
{
    if (MainTree)
        MainTree->HookCustomDrawCell(this, std::move(Handler));
}
