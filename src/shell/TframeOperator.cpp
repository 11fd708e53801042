/*
 * Lists the operators of the unit focused in the main tree and lets them be added, changed and
 * deleted through the add/edit form and the data centre. Entering the frame refills the unit tree
 * and hooks its focus changes to nodeChanged. nodeChanged keeps the current Unit_ID in m_unitID
 * and refills the list only when the unit differs. Every refill and every list selection change
 * ends in selectionMoved, which sets the edit and delete buttons. The actions check the selection
 * again through changeableNode, and data-centre exceptions are shown as kind-1 messages instead of
 * propagating.
 */
#include "TframeOperator.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TFlatListView.h"
#include "TFrameHost.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TformAddEditOperator.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Columns of the operator list: the name, then the data centre's sub-items.
enum Column { ColName, ColUnitName, ColRoleName, ColPassword, ColMemo, ColFunAcl, ColManagersID, ColUnitID, ColRoleID };

// Column of the unit tree that holds a row's Unit_ID.
constexpr int TreeUnitIDColumn = 3;

// True for a row whose name column reads "admin" in any case, e.g. "Admin" or "ADMIN"; a null row
// is not admin.
bool isAdmin(const TreeListNode *Node)
{
    return Node && Node->text(ColName).toLower() == QLatin1String("admin");
}

// The object name lets the button be found by name; the Qt parent takes ownership of it.
QPushButton *makeButton(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    return b;
}

} // namespace

// The model is a child of the frame, so it lives as long as the frame. Its columns are added in
// the order the Column enum indexes them, visible ones first.
TframeOperator::TframeOperator(QWidget *parent) : TFrameBase(parent), m_list(new TreeListModel(this))
{
    setObjectName(QStringLiteral("frameOperator"));
    m_list->addColumn(QStringLiteral("用户名"), 200);
    m_list->addColumn(QStringLiteral("单位名称"), 200);
    m_list->addColumn(QStringLiteral("角色"), 298);
    for (const char *hidden : {"Managers_Pwd", "Managers_Memo", "Fun_Acl", "Managers_ID", "Unit_ID", "Operator_ID"})
        m_list->addColumn(QString::fromLatin1(hidden), 100, false);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("panTop"));
    buttonAppend = makeButton(QStringLiteral("buttonAppend"), QStringLiteral("添加用户"), top);
    buttonEdit = makeButton(QStringLiteral("buttonEdit"), QStringLiteral("修改用户"), top);
    buttonDelete = makeButton(QStringLiteral("buttonDelete"), QStringLiteral("删除用户"), top);
    buttonResetPwd = makeButton(QStringLiteral("buttonResetPwd"), QStringLiteral("重置密码"), top);
    // Edit and delete start disabled until selectionMoved reports a row that may be changed; the
    // reset button also starts hidden.
    buttonEdit->setEnabled(false);
    buttonDelete->setEnabled(false);
    buttonResetPwd->setEnabled(false);
    buttonResetPwd->hide();
    auto *buttons = new QHBoxLayout(top);
    buttons->addWidget(buttonAppend);
    buttons->addWidget(buttonEdit);
    buttons->addWidget(buttonDelete);
    buttons->addWidget(buttonResetPwd);
    buttons->addStretch(1);

    pcOperator = new QTabWidget(this);
    pcOperator->setObjectName(QStringLiteral("pcOperator"));
    listviewOperator = new TFlatListView(TFlatListView::Style::Report, pcOperator);
    listviewOperator->setObjectName(QStringLiteral("listviewOperator"));
    listviewOperator->SetList(m_list);
    pcOperator->addTab(listviewOperator, QStringLiteral("操作员列表"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(pcOperator, 1);

    // Selection moves in the list view drive the button states, and each button calls its private
    // action.
    connect(listviewOperator, &TFlatListView::SelectionMoved, this, [this](TreeListNode *Node) { selectionMoved(Node); });
    connect(buttonAppend, &QPushButton::clicked, this, [this] { append(); });
    connect(buttonEdit, &QPushButton::clicked, this, [this] { edit(); });
    connect(buttonDelete, &QPushButton::clicked, this, [this] { remove(); });
    connect(buttonResetPwd, &QPushButton::clicked, this, [this] { resetPassword(); });
}

void TframeOperator::EnterFrame()
{
    TFrameBase::EnterFrame();
    SetQueryActive(true);
    // Cleared before the fill so that the first nodeChanged below never takes its same-unit
    // shortcut and always refills the list.
    m_unitID.clear();
    if (!MainTree)
        return;
    TreeListModel *tree = MainTree->Tree();
    if (SysVar.DataCenter && SysVar.UnitInfo) {
        try {
            // The check column is switched off before the fill, so the unit tree shows no check
            // boxes in this frame.
            if (tree->checkColumn())
                tree->setCheckColumn(false);
            SysVar.DataCenter->FillUnitTree(*tree, SysVar.UnitInfo->UnitID, SysVar.UnitInfo->ParentID);
        } catch (const std::exception &e) {
            ShowMsg(QString::fromUtf8(e.what()), 1);
        }
    }
    if (Host())
        Host()->FitLastColumn();
    // From here on, each focus change in the main tree reaches nodeChanged with the newly focused
    // row.
    HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *New) { nodeChanged(New); });
    if (MainTree->FocusedNode())
        nodeChanged(MainTree->FocusedNode()); // a fill focuses the tree's first row
    else
        m_list->clear();
}

void TframeOperator::LeaveFrame()
{
    TFrameBase::LeaveFrame();
}

TreeListNode *TframeOperator::SelectedNode() const
{
    return listviewOperator->SelectedNode();
}

// Refills only when the focused unit changes. For example, focusing another row of unit "12" while
// m_unitID is "12" does nothing. A row whose Unit_ID is empty refills every time, since the
// shortcut needs a non-empty m_unitID.
void TframeOperator::nodeChanged(TreeListNode *Node)
{
    if (!Node)
        return;
    const QString unitID = Node->text(TreeUnitIDColumn);
    if (unitID == m_unitID && !m_unitID.isEmpty())
        return;
    m_unitID = unitID;
    fillList();
}

void TframeOperator::fillList()
{
    if (!SysVar.DataCenter)
        return;
    try {
        SysVar.DataCenter->FillOperatorList(m_unitID, *m_list);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
    // This runs even when the fill threw, so the buttons always match whatever selection the list
    // now has, null included.
    selectionMoved(SelectedNode());
}

void TframeOperator::selectionMoved(TreeListNode *Node)
{
    // Only a selected non-admin row may be edited or deleted; the reset button is not touched
    // here.
    const bool changeable = Node && !isAdmin(Node);
    buttonEdit->setEnabled(changeable);
    buttonDelete->setEnabled(changeable);
}

TreeListNode *TframeOperator::changeableNode() const
{
    TreeListNode *node = SelectedNode();
    return node && !isAdmin(node) ? node : nullptr;
}

void TframeOperator::append()
{
    // A new operator belongs to the unit focused in the main tree; without one nothing happens.
    TreeListNode *unit = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!unit)
        return;
    TOperatorClass op;
    // ManagersID is set to "0" here, where edit passes the row's own key instead.
    op.ManagersID = QStringLiteral("0");
    op.UnitID = unit->text(TreeUnitIDColumn);
    op.UnitName = unit->text(0);
    QString result;
    TformAddEditOperator::ShowAddOperator(op, result);
    // The list is refilled only when the form reports "Save"; any other result leaves it as it
    // was.
    if (result == QLatin1String("Save"))
        fillList();
}

void TframeOperator::edit()
{
    // Takes the selection at the moment of the click, so an admin row that became selected is
    // refused here too.
    TreeListNode *node = changeableNode();
    if (!node)
        return;
    TOperatorClass op;
    op.UserName = node->text(ColName);
    op.UnitName = node->text(ColUnitName);
    op.RoleName = node->text(ColRoleName);
    op.PassWord = node->text(ColPassword); // always empty: no list holds a password
    op.Memo = node->text(ColMemo);
    op.FunAcl = node->text(ColFunAcl);
    op.ManagersID = node->text(ColManagersID);
    op.UnitID = node->text(ColUnitID);
    op.RoleID = node->text(ColRoleID);
    QString result;
    TformAddEditOperator::ShowEditOperator(op, result);
    if (result == QLatin1String("Save"))
        fillList();
}

void TframeOperator::remove()
{
    TreeListNode *node = changeableNode();
    if (!node || !SysVar.DataCenter)
        return;
    // Name and key are read before the question, so the message and the delete refer to the same
    // row.
    const QString name = node->text(ColName);
    const QString key = node->text(ColManagersID);
    if (!ShowMsg(QStringLiteral("确认要删除用户 \"%1\" 吗?").arg(name), 3))
        return;
    // The question is modal: the selection is still the one asked about.
    QString error;
    bool gone = false;
    // On failure, gone tells whether the operator no longer exists. That case is shown as kind 2
    // and the row is still removed; any other failure is kind 1 and keeps the row.
    if (!SysVar.DataCenter->DeleteOperator(key, error, &gone)) {
        ShowMsg(error, gone ? 2 : 1);
        // Another clerk deleted the operator already (said so): the list drops it too.
        if (!gone)
            return;
    }
    m_list->removeNode(node);
    // No other item takes the removed one's place as the selection.
    listviewOperator->SelectNode(nullptr);
    // With nothing selected, this disables edit and delete.
    selectionMoved(SelectedNode());
}

void TframeOperator::resetPassword()
{
    // Unlike edit and delete, this takes the selection as it is, without the admin check.
    TreeListNode *node = SelectedNode();
    if (!node || !SysVar.DataCenter)
        return;
    const QString name = node->text(ColName);
    if (!ShowMsg(QStringLiteral("确认要重置用户 \"%1\" 的密码吗?").arg(name), 3))
        return;
    QString error;
    // Success and failure each get a message: kind 2 naming the operator, or the data centre's
    // error text as kind 1.
    if (SysVar.DataCenter->ResetPassword(node->text(ColManagersID), error))
        ShowMsg(QStringLiteral("用户 \"%1\" 密码重置完成!").arg(name), 2);
    else
        ShowMsg(error, 1);
}
