/*
 * The dictionary picker dialog and the helpers that run it against a control. The tree is filled
 * through a data centre. A node whose item is marked as having children (HasChild 1) but not yet
 * read (IsRoot 0) has its children read through a loader callback the first time it is opened by
 * mouse, key or expander. Setting IsRoot to 1 records the read. OK is accepted only on a node
 * without children; Clear gives mrNo and Close gives mrCancel. runPicker turns OK into the node's
 * code in the control's tool tip and its name in its text, and turns mrNo into empty ones.
 */
#include "TFormDic.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TDicTreeModel.h"
#include "TSysVar.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItem>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVariant>

#include <exception>

namespace {

// Colours of the window, as the stored colour values give them (blue, green, red).
const QColor TreeColour(241, 241, 241);      // 15856113
const QColor ButtonColour(236, 233, 216);    // 14215660
const QColor HighlightColour(255, 199, 60);  // 3983359

// Style sheet for the three buttons: the highlight colour draws the border on hover or focus and
// fills the button while it is pressed.
QString buttonStyle()
{
    return QStringLiteral(
               "QPushButton { background-color: %1; border: 1px solid #a0a0a0; border-radius: 2px; padding: 3px 10px; }"
               "QPushButton:hover, QPushButton:focus { border: 1px solid %2; }"
               "QPushButton:pressed { background-color: %2; }")
        .arg(ButtonColour.name(), HighlightColour.name());
}

// Depth of a node: 0 for a top-level item, whose parent() is null, 1 for its children, and so on.
int levelOf(const QStandardItem *Node)
{
    int level = 0;
    for (const QStandardItem *p = Node->parent(); p; p = p->parent())
        ++level;
    return level;
}

} // namespace

TFormDic::TFormDic(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择窗口"));
    setObjectName(QStringLiteral("FormDic"));

    m_model = new TDicTreeModel(this);

    dictree = new QTreeView(this);
    dictree->setObjectName(QStringLiteral("dictree"));
    dictree->setModel(m_model);
    dictree->setHeaderHidden(true);
    dictree->setFrameShape(QFrame::NoFrame);
    dictree->setIndentation(19);
    dictree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dictree->setSelectionMode(QAbstractItemView::SingleSelection);
    dictree->setExpandsOnDoubleClick(true);
    dictree->setUniformRowHeights(true);
    // Key presses arrive at the tree and mouse presses at its viewport, so both are filtered by
    // eventFilter.
    dictree->installEventFilter(this);
    dictree->viewport()->installEventFilter(this);

    auto *strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("stripButtons"));
    strip->setFixedHeight(35);
    strip->setStyleSheet(QStringLiteral(
        "QFrame#stripButtons { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfbfb, stop:1 #d6d6d6); }"));

    btnSelect = new QPushButton(QStringLiteral("确定(&O)"), strip);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    RzBitBtn1 = new QPushButton(QStringLiteral("清除(&C)"), strip);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    btnCancel = new QPushButton(QStringLiteral("关闭(&E)"), strip);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Auto-default is off so that no button becomes the default for Enter; Enter in the tree is
    // handled by dictreeKeyDown.
    for (QPushButton *b : {btnSelect, RzBitBtn1, btnCancel}) {
        b->setStyleSheet(buttonStyle());
        b->setAutoDefault(false);
    }

    auto *buttons = new QHBoxLayout(strip);
    buttons->setContentsMargins(8, 4, 8, 4);
    buttons->addWidget(btnSelect);
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dictree, 1);
    layout->addWidget(strip);
    resize(289, 317);

    connect(btnSelect, &QPushButton::clicked, this, &TFormDic::btnSelectClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFormDic::FlatSpeedButton3Click);
    connect(btnCancel, &QPushButton::clicked, this, &TFormDic::btnCancelClick);
    // A double click also expands the node (expand on double click is on), which triggers the lazy
    // read through the expanded handler.
    connect(dictree, &QTreeView::doubleClicked, this, [this](const QModelIndex &) { dictreeDblClick(); });
    // Opening a node by its expander or by the tree's own keys reads its
    // children too, exactly once.
    connect(dictree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        QStandardItem *node = m_model->itemFromIndex(index);
        if (node && childrenPending(node))
            loadChildren(node);
    });

    FormCreate();
}

TFormDic::~TFormDic() = default;

void TFormDic::FormCreate()
{
    QPalette pal = dictree->palette();
    pal.setColor(QPalette::Base, TreeColour);
    dictree->setPalette(pal);
    // AllowClose starts true; only an OK refused on a node with children sets it false.
    AllowClose = true;
}

// A null root, meaning the fill found nothing, leaves the tree without a current node.
void TFormDic::showRoot(QStandardItem *Root)
{
    if (!Root)
        return;
    const QModelIndex index = m_model->indexFromItem(Root);
    dictree->setCurrentIndex(index);
    dictree->expand(index);
    dictree->setFocus();
}

QStandardItem *TFormDic::selectedNode() const
{
    // Single selection, so the first selected index is the chosen node; null when nothing is
    // selected.
    const QModelIndexList selected = dictree->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return nullptr;
    return m_model->itemFromIndex(selected.first());
}

bool TFormDic::nodeHasChildren(QStandardItem *Node) const
{
    // Children read or still to be read. An item marked as having children
    // that turned out to have none is a leaf and can be chosen.
    return Node->rowCount() > 0 || childrenPending(Node);
}

bool TFormDic::childrenPending(QStandardItem *Node) const
{
    const DicItem item = TDicTreeModel::dicItem(Node);
    return item.HasChild == 1 && item.IsRoot == 0;
}

void TFormDic::loadChildren(QStandardItem *Node)
{
    DicItem item = TDicTreeModel::dicItem(Node);
    // Marked first, so that the expansion below does not come back here.
    item.IsRoot = 1;
    TDicTreeModel::setDicItem(Node, item);
    // m_loadCount counts every read attempt, including ones that fail.
    ++m_loadCount;
    // Without a loader the node is simply marked as read and gains no children.
    if (m_loader) {
        try {
            m_loader(Node);
        } catch (const std::exception &e) {
            // Nothing was added; the node may be opened again later.
            item.IsRoot = 0;
            TDicTreeModel::setDicItem(Node, item);
            ShowMsg(QString::fromUtf8(e.what()), 1);
            return;
        }
    }
    // The pending marker is cleared only after a successful read.
    TDicTreeModel::setPendingChildren(Node, false);
    // The expanded handler fires here but finds the node no longer pending, so the children are
    // read only once.
    dictree->expand(m_model->indexFromItem(Node));
}

void TFormDic::dictreeMouseDown(QStandardItem *Node, Qt::MouseButton Button)
{
    // Only left presses count, and top-level nodes are ignored; they are opened by expansion or
    // keys instead.
    if (Button != Qt::LeftButton || !Node || levelOf(Node) == 0)
        return;
    dictree->setCurrentIndex(m_model->indexFromItem(Node));
    if (childrenPending(Node))
        loadChildren(Node);
}

void TFormDic::dictreeDblClick()
{
    QStandardItem *node = selectedNode();
    // A double click on a node with children does not close the dialog; the tree's own expansion
    // opens the node.
    if (node && !nodeHasChildren(node))
        closeWith(mrOk);
}

void TFormDic::btnSelectClick()
{
    // An empty tree ends with mrCancel, since there is nothing to choose.
    if (m_model->rowCount() == 0) {
        closeWith(mrCancel);
        return;
    }
    QStandardItem *node = selectedNode();
    // With nothing selected OK does nothing, and the dialog stays open.
    if (!node)
        return;
    // A node with children, read or pending, cannot be chosen. The message is shown and closing is
    // blocked until a cancel or clear sets AllowClose back.
    if (nodeHasChildren(node)) {
        ShowMsg(QStringLiteral("不能选择！请选择具体子项"), 2);
        AllowClose = false;
        return;
    }
    AllowClose = true;
    closeWith(mrOk);
}

void TFormDic::FlatSpeedButton3Click()
{
    AllowClose = true;
    // On a non-empty tree Clear ends with mrNo, which runPicker turns into empty code and text; on
    // an empty tree it ends with mrCancel.
    closeWith(m_model->rowCount() > 0 ? mrNo : mrCancel);
}

void TFormDic::btnCancelClick()
{
    AllowClose = true;
    closeWith(mrCancel);
}

// Returns true when the key is handled, so that eventFilter swallows it.
bool TFormDic::dictreeKeyDown(int Key)
{
    if (Key == Qt::Key_Escape) {
        btnCancelClick();
        return true;
    }
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (!enter && Key != Qt::Key_Right)
        return false;
    QStandardItem *node = selectedNode();
    if (!node)
        return false;
    // Enter or Right on a top-level node only expands it; a top-level node is never chosen by key.
    if (levelOf(node) == 0) {
        dictree->expand(m_model->indexFromItem(node));
        return true;
    }
    // Enter or Right on a pending node reads its children instead of choosing it.
    if (childrenPending(node)) {
        loadChildren(node);
        return true;
    }
    if (enter) {
        btnSelectClick();
        return true;
    }
    return false; // Right on a node already read: the tree's own behaviour
}

void TFormDic::reject()
{
    // Esc and the window's close button end here: the same as "关闭".
    btnCancelClick();
}

// Nothing closes while AllowClose is false. Cancel, Clear and an accepted OK set it to true before
// calling this.
void TFormDic::closeWith(int Result)
{
    if (!AllowClose)
        return;
    done(Result);
}

// A close request while AllowClose is false is ignored; otherwise the dialog's own close handling
// runs.
void TFormDic::closeEvent(QCloseEvent *Event)
{
    if (!AllowClose) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

bool TFormDic::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == dictree && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (dictreeKeyDown(key->key()))
            return true;
    } else if (Watched == dictree->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(Event);
        const QModelIndex index = dictree->indexAt(mouse->position().toPoint());
        QStandardItem *node = index.isValid() ? m_model->itemFromIndex(index) : nullptr;
        // Only left presses on nodes below the top level are handled; every other press goes
        // straight to the tree.
        if (node && mouse->button() == Qt::LeftButton && levelOf(node) > 0) {
            const bool pending = childrenPending(node);
            dictreeMouseDown(node, mouse->button());
            // The press has opened the node; letting the tree see a press on
            // the expander would close it again.
            if (pending)
                return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- choosers -------------------------------------------------------------

QString DicControlCode(const QWidget *Control)
{
    // The item code lives in the control's tool tip; a null control has none.
    return Control ? Control->toolTip() : QString();
}

// The text is read by kind: a combo box's current text, else the widget's "text" property, else
// "plainText". A widget with neither gives an empty text.
QString DicControlText(const QWidget *Control)
{
    if (!Control)
        return {};
    if (auto *combo = qobject_cast<const QComboBox *>(Control))
        return combo->currentText();
    QVariant text = Control->property("text");
    if (!text.isValid())
        text = Control->property("plainText");
    return text.toString();
}

void SetDicControl(QWidget *Control, const QString &Code, const QString &Text)
{
    if (!Control)
        return;
    // The tool tip receives the code for every kind of control.
    Control->setToolTip(Code);
    if (auto *combo = qobject_cast<QComboBox *>(Control)) {
        // An editable combo shows the text directly. A fixed combo selects the matching entry, or
        // none (index -1) when the text is absent.
        if (combo->isEditable())
            combo->setEditText(Text);
        else
            combo->setCurrentIndex(combo->findText(Text));
        return;
    }
    // Other widgets take the text through whichever of the two properties they have, and nothing
    // otherwise.
    if (Control->property("text").isValid())
        Control->setProperty("text", Text);
    else if (Control->property("plainText").isValid())
        Control->setProperty("plainText", Text);
}

namespace {

// Fills a picker with Fill, shows it and hands the chosen node to Apply.
int runPicker(TBaseDataCenter *DataCenter, const std::function<QStandardItem *(TBaseDataCenter *, TDicTreeModel *)> &Fill,
              QWidget *Control)
{
    // Falls back to the run's data centre; with neither, no picker is shown and the result is
    // mrCancel.
    TBaseDataCenter *dc = DataCenter ? DataCenter : SysVar.DataCenter;
    if (!dc)
        return TFormDic::mrCancel;
    TFormDic form;
    // The loader reads a node's children through the same data centre when the node is first
    // opened.
    form.setNodeLoader([dc](QStandardItem *Node) { dc->ExpandDicNode(Node); });
    // Only database errors from filling are reported and turned into mrCancel; exceptions of other
    // types are not caught here.
    try {
        form.showRoot(Fill(dc, form.model()));
    } catch (const EDatabaseError &e) {
        ShowMsg(e.Message, 1);
        return TFormDic::mrCancel;
    }
    const int result = form.exec();
    if (result == TFormDic::mrOk) {
        // On OK the selected node is the one accepted by OK, Enter or the double click.
        const DicItem chosen = TDicTreeModel::dicItem(form.selectedNode());
        SetDicControl(Control, chosen.ItemCode, chosen.ItemName);
    } else if (result == TFormDic::mrNo) {
        SetDicControl(Control, QString(), QString());
    }
    return result;
}

} // namespace

int ChooseDicItem(const QString &DicID, QWidget *Control, TBaseDataCenter *DataCenter)
{
    // DicID is captured by reference; this is sound because the fill runs within this call.
    return runPicker(DataCenter, [&DicID](TBaseDataCenter *dc, TDicTreeModel *m) { return dc->FillDicItemTree(DicID, m); },
                     Control);
}

int ChooseDictionary(const QString &PseudoDicID, QWidget *ButtonEdit, TBaseDataCenter *DataCenter)
{
    // Same as ChooseDicItem, except the tree is filled by FillDicChooserTree for PseudoDicID.
    return runPicker(DataCenter,
                     [&PseudoDicID](TBaseDataCenter *dc, TDicTreeModel *m) { return dc->FillDicChooserTree(PseudoDicID, m); },
                     ButtonEdit);
}
