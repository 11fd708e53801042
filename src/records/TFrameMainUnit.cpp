/*
 * Maintains the unit tree: a top bar of unit and organisation buttons sits over a stacked area
 * showing either a generated, display-only unit form in a scroll area or read-only organisation
 * code and name. It works on the shared MainTree: EnterFrame fills the tree, hooks its focus
 * change to UnitTreeChangeNode and builds the form, and LeaveFrame unhooks and deletes the form,
 * so the two must pair. Column 1 of a node holds "0" for a unit and another value for an
 * organisation, column 3 its ID and column 0 its name. Add, edit and delete run dialogs or
 * data-centre calls, then update only the affected tree node.
 */
#include "TFrameMainUnit.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TCxCreateControl1.h"
#include "TFormDic.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TformAddEditOrg.h"
#include "TformAddEditUnit.h"
#include "TformInfoList.h"
#include "TformMutImportUnit.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>

namespace {

// Image indexes given to RefreshUnitNode for a newly added unit or organisation node; an edit
// passes -1 instead.
constexpr int kUnitImage = 14;
constexpr int kOrgImage = 15;

// The unit whose information is shown is kept with the shared tree, so that a
// repeated change event for it (the main window raises one after an import)
// rebuilds nothing. It is never shown to the operator.
const char *const kShownUnitProperty = "qvShownUnitID";

// The hourglass while the information is rebuilt, restored on every way out.
class WaitCursor
{
public:
    // Pushes Qt's override cursor; the destructor pops it even when BuildForm or FillFromNode
    // throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QPushButton *button(QWidget *Panel, const char *Name, const char *Text)
{
    // The button goes into the panel's existing layout, so the panel must come from buttonPanel,
    // which creates that layout.
    auto *b = new QPushButton(QString::fromUtf8(Text), Panel);
    b->setObjectName(QString::fromUtf8(Name));
    Panel->layout()->addWidget(b);
    return b;
}

QWidget *buttonPanel(QWidget *Parent, const char *Name)
{
    auto *panel = new QWidget(Parent);
    panel->setObjectName(QString::fromUtf8(Name));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

} // namespace

// Builds all widgets in code; each button forwards to one Click method, and both delete buttons
// share DeleteNodeClick.
TFrameMainUnit::TFrameMainUnit(QWidget *parent) : TFrameBase(parent)
{
    setObjectName(QStringLiteral("TFrameMainUnit"));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("palTop"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    panUnit = buttonPanel(bar, "panUnit");
    btnImportUnit = button(panUnit, "btnImportUnit", "批量导入单位");
    btnAddUnit = button(panUnit, "btnAddUnit", "增加单位");
    btnEditUnit = button(panUnit, "btnEditUnit", "修改单位");
    btnDelUnit = button(panUnit, "btnDelUnit", "删除单位");
    panOrg = buttonPanel(bar, "panOrg");
    btnAddOrg = button(panOrg, "btnAddOrg", "增加机构");
    btnEditOrg = button(panOrg, "btnEditOrg", "修改机构");
    btnDelOrg = button(panOrg, "btnDelOrg", "删除机构");
    // The list panel is part of the design but never shown: the child lists
    // are reached through ListClick only.
    panList = buttonPanel(bar, "panList");
    btnUnitList = button(panList, "btnUnitList", "单位列表");
    // The Tag property matches the number passed to ListClick: 0 for the unit list, 1 for the
    // organisation list.
    btnUnitList->setProperty("Tag", 0);
    btnOrgList = button(panList, "btnOrgList", "机构列表");
    btnOrgList->setProperty("Tag", 1);
    panList->hide();
    barLayout->addWidget(panUnit);
    barLayout->addWidget(panOrg);
    barLayout->addWidget(panList);
    barLayout->addStretch(1);

    rbUnit = new QGroupBox(QStringLiteral("单位信息"), this);
    rbUnit->setObjectName(QStringLiteral("rbUnit"));
    sbMain = new QScrollArea(rbUnit);
    sbMain->setObjectName(QStringLiteral("sbMain"));
    sbMain->setFrameShape(QFrame::NoFrame);
    auto *unitLayout = new QVBoxLayout(rbUnit);
    unitLayout->addWidget(sbMain);

    rbOrg = new QGroupBox(QStringLiteral("机构信息"), this);
    rbOrg->setObjectName(QStringLiteral("rbOrg"));
    editOrgCode = new QLineEdit(rbOrg);
    editOrgCode->setObjectName(QStringLiteral("editOrgCode"));
    editOrgCode->setReadOnly(true);
    editOrgName = new QLineEdit(rbOrg);
    editOrgName->setObjectName(QStringLiteral("editOrgName"));
    editOrgName->setReadOnly(true);
    auto *orgLayout = new QGridLayout(rbOrg);
    orgLayout->addWidget(new QLabel(QStringLiteral("机构代码"), rbOrg), 0, 0);
    orgLayout->addWidget(editOrgCode, 0, 1);
    orgLayout->addWidget(new QLabel(QStringLiteral("机构名称"), rbOrg), 1, 0);
    orgLayout->addWidget(editOrgName, 1, 1);
    orgLayout->setColumnStretch(2, 1);
    orgLayout->setRowStretch(2, 1);
    editOrgCode->setMinimumWidth(240);
    editOrgName->setMinimumWidth(240);

    auto *infoArea = new QWidget(this);
    // Index 0 is the unit box, index 1 the organisation box; ShowUnitPanel switches between them.
    m_info = new QStackedLayout(infoArea);
    m_info->addWidget(rbUnit);
    m_info->addWidget(rbOrg);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(infoArea, 1);

    connect(btnImportUnit, &QPushButton::clicked, this, [this] { ImportUnitsClick(); });
    connect(btnAddUnit, &QPushButton::clicked, this, [this] { AddUnitClick(); });
    connect(btnEditUnit, &QPushButton::clicked, this, [this] { EditUnitClick(); });
    connect(btnDelUnit, &QPushButton::clicked, this, [this] { DeleteNodeClick(); });
    connect(btnAddOrg, &QPushButton::clicked, this, [this] { AddOrgClick(); });
    connect(btnEditOrg, &QPushButton::clicked, this, [this] { EditOrgClick(); });
    connect(btnDelOrg, &QPushButton::clicked, this, [this] { DeleteNodeClick(); });
    connect(btnUnitList, &QPushButton::clicked, this, [this] { ListClick(0); });
    connect(btnOrgList, &QPushButton::clicked, this, [this] { ListClick(1); });

    // ImportUnits holds the import action; ImportUnitsClick does nothing while it is empty.
    ImportUnits = [](const QString &ParentUnitID, int Level) { ShowMutImportUnit(ParentUnitID, Level); };
    ShowUnitPanel(true);
}

TFrameMainUnit::~TFrameMainUnit() = default;

void TFrameMainUnit::EnterFrame()
{
    TFrameBase::EnterFrame();
    // SetQueryActive(true) runs even without a MainTree, and LeaveFrame undoes it.
    SetQueryActive(true);
    if (!MainTree)
        return;
    // Clearing the remembered unit makes the node change at the end rebuild the information even
    // when the same node is focused again.
    setShownUnitID(QString());
    if (SysVar.DataCenter && SysVar.UnitInfo) {
        try {
            // The tree is refilled for the logged-in unit on each entry; a failure is reported and
            // the frame is still built.
            SysVar.DataCenter->FillUnitTree(*MainTree->Tree(), SysVar.UnitInfo->UnitID, SysVar.UnitInfo->ParentID);
        } catch (const std::exception &e) {
            ShowMsg(DataCenterSql::ErrorText(e), 2);
        }
    }
    HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *Node) { UnitTreeChangeNode(Node); });
    ShowUnitPanel(true);

    // The form is rebuilt on every entry; deleting the previous one first (null on the first
    // entry) keeps only one alive.
    delete m_form;
    m_form = new TCxCreateControl1(this, sbMain, QStringLiteral("showonly"));
    // Dictionary buttons in the form open the chooser for that editor's DicID; other senders are
    // ignored.
    m_form->OnDicButtonClick = [](QWidget *Sender) {
        if (auto *e = qobject_cast<TcxButtonEdit *>(Sender))
            ChooseDicItem(e->DicID(), e, SysVar.DataCenter);
    };
    try {
        WaitCursor wait;
        m_form->BuildForm();
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 2);
    }
    // The focused node's panel and information, as a node change shows them.
    UnitTreeChangeNode(MainTree->FocusedNode());
}

void TFrameMainUnit::LeaveFrame()
{
    if (MainTree)
        MainTree->UnhookOwner(this);
    SetQueryActive(false);
    delete m_form;
    m_form = nullptr;
    TFrameBase::LeaveFrame();
}

QString TFrameMainUnit::ShownUnitID() const
{
    return MainTree ? MainTree->property(kShownUnitProperty).toString() : QString();
}

void TFrameMainUnit::setShownUnitID(const QString &ID)
{
    if (MainTree)
        MainTree->setProperty(kShownUnitProperty, ID);
}

void TFrameMainUnit::UnitTreeChangeNode(TreeListNode *Node)
{
    if (!Node || !MainTree)
        return;
    // The tree is disabled while the information is rebuilt so the focus cannot move mid-rebuild;
    // it is re-enabled after a caught std::exception too.
    MainTree->setEnabled(false);
    try {
        // Only a different unit ID rebuilds: a repeated change event for the unit already shown
        // falls through.
        if (Node->text(3) != ShownUnitID()) {
            setShownUnitID(Node->text(3));
            ShowUnitPanel(Node->text(1) == QLatin1String("0"));
            RefreshInfo();
        }
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 2);
    }
    MainTree->setEnabled(true);
}

void TFrameMainUnit::ShowUnitPanel(bool Visible)
{
    // The organisation add button is never hidden, so it is offered on both kinds of node;
    // organisation edit and delete show only on organisation nodes.
    panUnit->setVisible(Visible);
    btnEditOrg->setVisible(!Visible);
    btnDelOrg->setVisible(!Visible);
    m_info->setCurrentWidget(Visible ? static_cast<QWidget *>(rbUnit) : static_cast<QWidget *>(rbOrg));
}

QString TFrameMainUnit::nodeColumn(const TreeListNode *Node, const char *Caption) const
{
    // Columns are found by caption; without a tree, a node or such a column the text is empty.
    const int c = MainTree ? MainTree->Tree()->columnIndex(QString::fromUtf8(Caption)) : -1;
    return c >= 0 && Node ? Node->text(c) : QString();
}

void TFrameMainUnit::showOrgFields(const TreeListNode *Node)
{
    editOrgName->setText(nodeColumn(Node, "unit_name"));
    editOrgCode->setText(nodeColumn(Node, "unit_code"));
}

void TFrameMainUnit::RefreshInfo()
{
    TreeListNode *node = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!node)
        return;
    WaitCursor wait;
    // Units fill the generated form from the node, nodes marked "1" show organisation code and
    // name, and any other kind shows nothing new.
    if (node->text(1) == QLatin1String("0")) {
        if (m_form)
            m_form->FillFromNode(*MainTree->Tree(), node);
    } else if (node->text(1) == QLatin1String("1")) {
        showOrgFields(node);
    }
}

void TFrameMainUnit::ImportUnitsClick()
{
    TreeListNode *node = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!node || !ImportUnits)
        return;
    // The import goes under the focused node, one level deeper.
    ImportUnits(node->text(3), node->level() + 1);
}

// The add of a unit or an organisation below the focused node: the dialog
// (which writes the row and the parent's child mark), then the new node in
// the tree.
void TFrameMainUnit::addChildNode(NodeDialog Show, int Image)
{
    TreeListNode *node = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!node || !SysVar.DataCenter)
        return;
    QString result;
    // Mode 0 is the add. An empty result ends it, "gone" drops the vanished parent node, and any
    // other text is taken as the new node's ID.
    Show(0, *MainTree->Tree(), node, result);
    if (result.isEmpty())
        return;
    if (result == QLatin1String("gone")) {
        dropVanishedNode(node);
        return;
    }
    // The dialog marked the parent in the add's own transaction.
    try {
        SysVar.DataCenter->RefreshUnitNode(*MainTree->Tree(), node, result, QStringLiteral("add"), Image);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 2);
    }
}

// A node another clerk deleted leaves the tree (the top node stays).
void TFrameMainUnit::dropVanishedNode(TreeListNode *Node)
{
    // A null node and the top node are kept.
    if (!Node || !Node->parent())
        return;
    MainTree->Tree()->removeNode(Node);
    // Removing the node moves the focus, and the shown information follows the newly focused node.
    UnitTreeChangeNode(MainTree->FocusedNode());
}

// The modify of the focused node; gives the node when the dialog saved it.
TreeListNode *TFrameMainUnit::editFocusedNode(NodeDialog Show)
{
    TreeListNode *node = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!node || !SysVar.DataCenter)
        return nullptr;
    QString result;
    // Mode 1 is the modify; only "ok" refreshes the node, and after "gone" the node has been
    // removed, so nullptr is returned.
    Show(1, *MainTree->Tree(), node, result);
    if (result == QLatin1String("gone"))
        dropVanishedNode(node);
    if (result != QLatin1String("ok"))
        return nullptr;
    try {
        // The edited node is refreshed under its own ID from column 3, with -1 where an add passes
        // an image.
        SysVar.DataCenter->RefreshUnitNode(*MainTree->Tree(), node, node->text(3), QStringLiteral("edit"), -1);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 2);
    }
    return node;
}

void TFrameMainUnit::AddUnitClick()
{
    addChildNode(&TformAddEditUnit::ShowAddEditUnit, kUnitImage);
}

void TFrameMainUnit::EditUnitClick()
{
    TreeListNode *node = editFocusedNode(&TformAddEditUnit::ShowAddEditUnit);
    // The unit form is refilled here because the shown unit ID is unchanged and UnitTreeChangeNode
    // would rebuild nothing.
    if (node && m_form)
        m_form->FillFromNode(*MainTree->Tree(), node);
}

void TFrameMainUnit::AddOrgClick()
{
    addChildNode(&TformAddEditOrg::ShowAddEditOrg, kOrgImage);
}

void TFrameMainUnit::EditOrgClick()
{
    if (TreeListNode *node = editFocusedNode(&TformAddEditOrg::ShowAddEditOrg))
        showOrgFields(node);
}

void TFrameMainUnit::DeleteNodeClick()
{
    TreeListNode *node = MainTree ? MainTree->FocusedNode() : nullptr;
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!node || !dc)
        return;
    // The top node (no parent) is never deleted.
    if (!node->parent()) {
        ShowMsg(QStringLiteral("不允许删除!"), 2);
        return;
    }
    const QString unitID = node->text(3);
    try {
        // The tree of one unit lists only its direct children: a node without
        // children there may still have a subtree of its own.
        if (node->hasChildren() || dc->UnitHasChildRows(unitID)) {
            ShowMsg(QStringLiteral("该结点下存在子节点,不允许删除!"), 2);
            return;
        }
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 2);
        return;
    }
    const QString kind = node->text(1);
    const QString question = kind != QLatin1String("0") ? QStringLiteral("确认要删除机构\"%1\"吗?")
                                                         : QStringLiteral("确认要删除单位\"%1\"吗?");
    // ShowMsg with 3 asks for confirmation; the delete goes on only when it returns true.
    if (!ShowMsg(question.arg(node->text(0)), 3))
        return;
    bool gone = false;
    // DeleteUnitNode gets the ID, kind, parent ID and name; when it returns false it sets gone if
    // the row had already vanished.
    if (!dc->DeleteUnitNode(unitID, kind, node->parent()->text(3), node->text(0), &gone)) {
        // Deleted by another clerk meanwhile (said so): the tree drops it too.
        if (gone)
            dropVanishedNode(node);
        return;
    }
    // Only after a successful delete does the node leave the tree; the information then moves to
    // the new focus.
    MainTree->Tree()->removeNode(node);
    UnitTreeChangeNode(MainTree->FocusedNode());
    ShowMsg(QStringLiteral("删除完成!"), 2);
}

void TFrameMainUnit::ListClick(int Tag)
{
    TreeListNode *node = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!node)
        return;
    // The child list opens for the focused node with its name, the kind word for unit or
    // organisation, its ID and the list tag as text.
    TformInfoList::ShowInfoList(node->text(0),
                                node->text(1) != QLatin1String("0") ? QStringLiteral("机构") : QStringLiteral("单位"),
                                node->text(3), QString::number(Tag));
}
