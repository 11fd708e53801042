/*
 * Runs the dictionary maintenance dialog: a tree of dictionaries (top-level rows) and their items,
 * with a two-page editor beside it. Clicking or moving to a row shows it on the page for its kind,
 * with editing switched off. Expanding a row reads its children from the data centre only once.
 * The two add buttons store the focused row in m_pending, set the mode and open the matching page
 * for input. The page's save button checks required fields and duplicate IDs, adds a row to the
 * model and inserts it through the data centre. When that insert fails, the row is removed again.
 */
#include "TformDicSet.h"

#include "MessageRoutine.h"
#include "Pinyin.h"
#include "TBaseDataCenter.h"
#include "TDicListModel.h"
#include "TSysVar.h"
#include "TreeListNode.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace {

// A database error of a read: shown, the dialog stays as it is.
template <typename F>
void guarded(F &&Read)
{
    try {
        Read();
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
}

bool isDictionaryRow(const TreeListNode *Node)
{
    // Level 0 is a dictionary and any deeper row is an item; null counts as neither.
    return Node && Node->level() == 0;
}

QLineEdit *makeEdit(const QString &Name, QWidget *Parent)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    return edit;
}

} // namespace

TformDicSet::TformDicSet(QWidget *parent) : QDialog(parent), m_model(new TDicListModel(this))
{
    setObjectName(QStringLiteral("formDicSet"));
    setWindowTitle(QStringLiteral("字典项管理"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1)); // 15856113
    setPalette(pal);

    tvDicSet = new QTreeView(this);
    tvDicSet->setObjectName(QStringLiteral("tvDicSet"));
    tvDicSet->setModel(m_model);
    // No editing in the tree itself; all input goes through the pages on the right.
    tvDicSet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvDicSet->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_model->applyTo(tvDicSet);
    // The only visible column is not the first: the branches go with it.
    tvDicSet->setTreePosition(TDicListModel::ColText);
    tvDicSet->setMinimumWidth(260);

    buttonAddSameLevel = new QPushButton(QStringLiteral("增加同级字典项目"), this);
    buttonAddSameLevel->setObjectName(QStringLiteral("buttonAddSameLevel"));
    buttonAddNextLevel = new QPushButton(QStringLiteral("增加下级字典项目"), this);
    buttonAddNextLevel->setObjectName(QStringLiteral("buttonAddNextLevel"));

    // The two pages of the notebook: no tabs, the row's kind picks the page.
    nbDicInfo = new QStackedWidget(this);
    nbDicInfo->setObjectName(QStringLiteral("nbDicInfo"));

    nbDic = new QWidget(nbDicInfo);
    nbDic->setObjectName(QStringLiteral("nbDic"));
    panDic = new QWidget(nbDic);
    panDic->setObjectName(QStringLiteral("panDic"));
    edit1 = makeEdit(QStringLiteral("edit1"), panDic);
    edit11 = makeEdit(QStringLiteral("edit11"), panDic);
    auto *dicForm = new QFormLayout(panDic);
    dicForm->addRow(QStringLiteral("字典项名称"), edit1);
    dicForm->addRow(QStringLiteral("字典项ID"), edit11);
    button1 = new QPushButton(QStringLiteral("保存"), nbDic);
    button1->setObjectName(QStringLiteral("button1"));
    auto *dicPage = new QVBoxLayout(nbDic);
    dicPage->addWidget(panDic);
    dicPage->addWidget(button1, 0, Qt::AlignRight);
    dicPage->addStretch(1);

    nbDicItem = new QWidget(nbDicInfo);
    nbDicItem->setObjectName(QStringLiteral("nbDicItem"));
    panDicItem = new QWidget(nbDicItem);
    panDicItem->setObjectName(QStringLiteral("panDicItem"));
    edit2 = makeEdit(QStringLiteral("edit2"), panDicItem);
    edit22 = makeEdit(QStringLiteral("edit22"), panDicItem);
    labParent = new QLabel(panDicItem);
    labParent->setObjectName(QStringLiteral("labParent"));
    QFont bold = labParent->font();
    bold.setBold(true);
    labParent->setFont(bold);
    labParent->setStyleSheet(QStringLiteral("color: blue;"));
    edit222 = makeEdit(QStringLiteral("edit222"), panDicItem);
    auto *itemForm = new QFormLayout(panDicItem);
    itemForm->addRow(QStringLiteral("字典项名称"), edit2);
    itemForm->addRow(QStringLiteral("字典项ID"), edit22);
    itemForm->addRow(QStringLiteral("上级字典项:"), labParent);
    auto *spellLabel = new QLabel(QStringLiteral("字典项简写"), panDicItem);
    itemForm->addRow(spellLabel, edit222);
    // The spell-code row is hidden but is still filled from edit2's initials and saved with the
    // item.
    spellLabel->hide();
    edit222->hide();
    button2 = new QPushButton(QStringLiteral("保存"), nbDicItem);
    button2->setObjectName(QStringLiteral("button2"));
    auto *itemPage = new QVBoxLayout(nbDicItem);
    itemPage->addWidget(panDicItem);
    itemPage->addWidget(button2, 0, Qt::AlignRight);
    itemPage->addStretch(1);

    nbDicInfo->addWidget(nbDic);
    nbDicInfo->addWidget(nbDicItem);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(buttonAddSameLevel);
    buttons->addWidget(buttonAddNextLevel);
    buttons->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addLayout(buttons);
    right->addWidget(nbDicInfo, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(tvDicSet, 1);
    layout->addLayout(right, 1);
    resize(640, 420);

    // Both pages start disabled until an add button enables one of them.
    disableEditing();

    // Expanding triggers the one-time read of a row's children.
    connect(tvDicSet, &QTreeView::expanded, this, [this](const QModelIndex &Index) { ExpandNode(m_model->nodeOf(Index)); });
    connect(tvDicSet, &QTreeView::clicked, this, [this](const QModelIndex &Index) { ClickNode(m_model->nodeOf(Index)); });
    // Keyboard moves and FocusNode's setCurrentIndex also show the row, not only mouse clicks. A
    // click on a new row may run ClickNode twice, which only refills the same fields.
    connect(tvDicSet->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &Current) { ClickNode(m_model->nodeOf(Current)); });
    connect(buttonAddSameLevel, &QPushButton::clicked, this, [this] { addSameLevel(); });
    connect(buttonAddNextLevel, &QPushButton::clicked, this, [this] { addNextLevel(); });
    connect(button1, &QPushButton::clicked, this, [this] { saveDic(); });
    connect(button2, &QPushButton::clicked, this, [this] { saveDicItem(); });
    // Each change of the item name recomputes the upper-case initials in edit222.
    connect(edit2, &QLineEdit::textChanged, this,
            [this](const QString &Text) { edit222->setText(PinyinInitials(Text).toUpper()); });
}

bool TformDicSet::ShowDicSet()
{
    TformDicSet form;
    form.Prepare();
    form.exec();
    // Returns true whatever happened in the dialog.
    return true;
}

void TformDicSet::Prepare()
{
    if (!SysVar.DataCenter)
        return;
    guarded([this] { SysVar.DataCenter->FillDicList(m_model); });
    // The first dictionary is focused so that its page shows at once.
    if (m_model->topLevelCount() > 0)
        FocusNode(m_model->topLevelNode(0));
}

void TformDicSet::ExpandNode(TreeListNode *Node)
{
    // Only rows marked as having children and not yet loaded are read; every other row, and any
    // repeated expansion, returns here.
    if (!Node || !SysVar.DataCenter || Node->text(TDicListModel::ColHasChild) != QLatin1String("1")
        || Node->text(TDicListModel::ColLoaded) != QLatin1String("0"))
        return;
    // A successful fill sets the children-loaded mark, so they are read once.
    guarded([this, Node] {
        // A dictionary's first level of items and an item's children come from different reads.
        if (isDictionaryRow(Node))
            SysVar.DataCenter->FillDicRootItems(m_model, Node);
        else
            SysVar.DataCenter->FillDicChildItems(m_model, Node);
    });
}

void TformDicSet::ClickNode(TreeListNode *Node)
{
    // Editing is switched off first, so a click leaves any started addition with its save button
    // disabled.
    disableEditing();
    if (!Node)
        return;
    if (isDictionaryRow(Node)) {
        nbDicInfo->setCurrentWidget(nbDic);
        // A dictionary has no parent, so the parent label is reset.
        labParent->setText(QStringLiteral("无"));
        edit11->setText(Node->text(TDicListModel::ColDicID));
        edit1->setText(Node->text(TDicListModel::ColText));
    } else {
        nbDicInfo->setCurrentWidget(nbDicItem);
        // An item shows its parent's name.
        labParent->setText(Node->parent() ? Node->parent()->text(TDicListModel::ColText) : QString());
        // edit2 first: its change sets the spell code, which the row's own
        // stored code then replaces.
        edit2->setText(Node->text(TDicListModel::ColText));
        edit222->setText(Node->text(TDicListModel::ColSpell));
        edit22->setText(Node->text(TDicListModel::ColItemID));
    }
}

TreeListNode *TformDicSet::FocusedNode() const
{
    return m_model->nodeOf(tvDicSet->currentIndex());
}

void TformDicSet::FocusNode(TreeListNode *Node)
{
    const QModelIndex index = m_model->indexOf(Node, TDicListModel::ColText);
    // setCurrentIndex emits nothing when the index is already current, so ClickNode is called
    // directly to refresh the page.
    if (tvDicSet->currentIndex() == index)
        ClickNode(Node);
    else
        tvDicSet->setCurrentIndex(index);
}

void TformDicSet::disableEditing()
{
    panDic->setEnabled(false);
    button1->setEnabled(false);
    panDicItem->setEnabled(false);
    button2->setEnabled(false);
}

// Shared by both item additions: it opens the item page empty and enabled, with the name box
// focused.
void TformDicSet::startItemAddition()
{
    nbDicInfo->setCurrentWidget(nbDicItem);
    panDicItem->setEnabled(true);
    button2->setEnabled(true);
    edit2->clear();
    edit22->clear();
    edit222->clear();
    edit2->setFocus();
}

void TformDicSet::addSameLevel()
{
    TreeListNode *node = FocusedNode();
    if (!node)
        return;
    // The focused row becomes the anchor that the save reads together with the mode.
    m_mode = AddMode::SameLevel;
    m_pending = node;
    // Beside a dictionary a dictionary is added, and beside an item an item.
    if (isDictionaryRow(node)) {
        nbDicInfo->setCurrentWidget(nbDic);
        panDic->setEnabled(true);
        button1->setEnabled(true);
        edit11->clear();
        edit1->clear();
        edit1->setFocus();
    } else {
        startItemAddition();
    }
}

void TformDicSet::addNextLevel()
{
    TreeListNode *node = FocusedNode();
    if (!node)
        return;
    m_mode = AddMode::NextLevel;
    m_pending = node;
    startItemAddition();
    // Set after startItemAddition so the label shows the new parent, which is the focused row,
    // whether dictionary or item.
    labParent->setText(node->text(TDicListModel::ColText));
}

bool TformDicSet::required(QLineEdit *Edit, const QString &Message)
{
    // Only a truly empty box is refused; spaces count as input.
    if (!Edit->text().isEmpty())
        return true;
    ShowMsg(Message, 2);
    Edit->setFocus();
    return false;
}

void TformDicSet::refuseDuplicate(const QString &ID, QLineEdit *Edit)
{
    ShowMsg(QStringLiteral("字典项ID \"%1\" 已经存在!").arg(ID) + QStringLiteral("\r\n请重新输入!"), 2);
    Edit->setFocus();
}

void TformDicSet::saveDic()
{
    if (!m_pending || !SysVar.DataCenter)
        return;
    // The name is checked before the ID, so the first missing field is the one reported and
    // focused.
    if (!required(edit1, QStringLiteral("请输入字典项名称!")) || !required(edit11, QStringLiteral("请输入字典项ID!")))
        return;
    const QString id = edit11->text();
    bool exists = false;
    try {
        exists = SysVar.DataCenter->DicExists(id);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
        return;
    }
    if (exists) {
        refuseDuplicate(id, edit11);
        return;
    }
    // button1 is enabled only by a same-level addition beside a dictionary, and only that case
    // writes a dictionary.
    if (m_mode != AddMode::SameLevel || !isDictionaryRow(m_pending))
        return;
    // The row is added to the model first so the data centre can write from it; a failed insert
    // takes it out again below.
    TreeListNode *row = m_model->addNode(nullptr, {id, QString(), edit1->text(), QStringLiteral("0"), QString(),
                                                   QStringLiteral("0"), QString(), QStringLiteral("0")});
    if (SysVar.DataCenter->InsertDic(row)) {
        m_pending = nullptr;
        FocusNode(row);
    } else {
        m_model->removeNode(row);
    }
    // Editing ends whether or not the insert succeeded; a failed insert needs the add button
    // again.
    panDic->setEnabled(false);
    button1->setEnabled(false);
}

void TformDicSet::loadChildrenBeforeAdding(TreeListNode *Parent)
{
    // The stored children are read before the new row is added and then marked as loaded. A later
    // expansion therefore does not read them again and add the new row a second time.
    if (Parent->text(TDicListModel::ColLoaded) != QLatin1String("0"))
        return;
    if (Parent->text(TDicListModel::ColHasChild) == QLatin1String("1"))
        ExpandNode(Parent);
    // Set even when nothing was read, so ExpandNode never reads this parent afterwards.
    m_model->setValue(Parent, TDicListModel::ColLoaded, QStringLiteral("1"));
}

void TformDicSet::insertItem(TreeListNode *Parent, const QString &ParentKey)
{
    // The new item belongs to its parent's dictionary; every row carries its dictionary ID.
    const QString dicID = Parent->text(TDicListModel::ColDicID);
    loadChildrenBeforeAdding(Parent);
    TreeListNode *row = m_model->addNode(Parent, {dicID, edit22->text(), edit2->text(), QStringLiteral("0"), ParentKey,
                                                  QStringLiteral("0"), edit222->text(), QStringLiteral("0")});
    // The data centre marks the parent as having children in the insert's
    // own transaction; the row shows it once the insert went in.
    if (SysVar.DataCenter->InsertDicItem(row)) {
        m_model->setValue(Parent, TDicListModel::ColHasChild, QStringLiteral("1"));
        m_pending = nullptr;
        // Expanded so the new row is visible before it is focused; the parent is already marked as
        // loaded, so the expansion reads nothing.
        tvDicSet->expand(m_model->indexOf(Parent));
        FocusNode(row);
    } else {
        m_model->removeNode(row);
    }
}

void TformDicSet::saveDicItem()
{
    if (!SysVar.DataCenter)
        return;
    if (!required(edit2, QStringLiteral("请输入字典项名称!")) || !required(edit22, QStringLiteral("请输入字典项ID!")))
        return;
    if (!m_pending)
        return;
    TreeListNode *pending = m_pending;
    // In same-level mode the new item goes beside the pending item, below its
    // parent; in next-level mode below the pending row itself.
    TreeListNode *parent = m_mode == AddMode::NextLevel ? pending : pending->parent();
    // A same-level addition needs a parent above the pending row, and mode None means no add
    // button was used.
    if (m_mode == AddMode::None || !parent)
        return;
    const QString id = edit22->text();
    bool exists = false;
    try {
        // Duplicates are checked within the pending row's dictionary, which is also the parent's
        // dictionary.
        exists = SysVar.DataCenter->DicItemExists(pending->text(TDicListModel::ColDicID), id);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
        return;
    }
    if (exists) {
        refuseDuplicate(id, edit22);
        return;
    }
    // The parent key: the dictionary's ID below a dictionary row, the parent
    // item's code below an item.
    const QString parentKey = isDictionaryRow(parent) ? parent->text(TDicListModel::ColDicID)
                                                      : parent->text(TDicListModel::ColItemID);
    // For example, below a dictionary with ID D the parent key is D, and below an item with code
    // 01 it is 01.
    insertItem(parent, parentKey);
    // Editing ends even after a failed insert; the add button must be pressed again.
    panDicItem->setEnabled(false);
    button2->setEnabled(false);
}
