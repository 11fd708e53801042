/*
 * Shows all roles in one list and adds, changes and deletes them through the role form and the
 * data centre. EnterFrame hides the main window's left panel and fills the list, and LeaveFrame
 * shows the panel again, so the two calls must come in pairs. List selection changes set the edit
 * and delete buttons through selectionMoved. deleteRole resets the buttons after removing a row.
 */
#include "TframeRole.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TFlatListView.h"
#include "TSysVar.h"
#include "TformAddEditRole.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Columns of the roles list: the name, then memo, rights text, role key.
enum Column { ColName, ColMemo, ColFunAcl, ColRoleID };

QPushButton *makeButton(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    return b;
}

} // namespace

// The two hidden columns hold the rights text and the role key, at the indexes ColFunAcl and
// ColRoleID that deleteRole reads.
TframeRole::TframeRole(QWidget *parent) : TFrameBase(parent), m_list(new TreeListModel(this))
{
    setObjectName(QStringLiteral("frameRole"));
    m_list->addColumn(QStringLiteral("角色名称"), 250);
    m_list->addColumn(QStringLiteral("备注"), 347);
    m_list->addColumn(QStringLiteral("Fun_Acl"), 100, false);
    m_list->addColumn(QStringLiteral("Role_ID"), 100, false);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("panTop"));
    buttonAddRole = makeButton(QStringLiteral("buttonAddRole"), QStringLiteral("添加角色"), top);
    buttonEditRole = makeButton(QStringLiteral("buttonEditRole"), QStringLiteral("修改角色"), top);
    buttonDelRole = makeButton(QStringLiteral("buttonDelRole"), QStringLiteral("删除角色"), top);
    buttonEditRole->setEnabled(false);
    buttonDelRole->setEnabled(false);
    auto *buttons = new QHBoxLayout(top);
    buttons->addWidget(buttonAddRole);
    buttons->addWidget(buttonEditRole);
    buttons->addWidget(buttonDelRole);
    buttons->addStretch(1);

    pcRole = new QTabWidget(this);
    pcRole->setObjectName(QStringLiteral("pcRole"));
    listviewRole = new TFlatListView(TFlatListView::Style::Report, pcRole);
    listviewRole->setObjectName(QStringLiteral("listviewRole"));
    listviewRole->SetList(m_list);
    pcRole->addTab(listviewRole, QStringLiteral("角色列表"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(pcRole, 1);

    connect(listviewRole, &TFlatListView::SelectionMoved, this, [this](TreeListNode *Node) { selectionMoved(Node); });
    connect(buttonAddRole, &QPushButton::clicked, this, [this] { addRole(); });
    connect(buttonEditRole, &QPushButton::clicked, this, [this] { editRole(); });
    connect(buttonDelRole, &QPushButton::clicked, this, [this] { deleteRole(); });
}

void TframeRole::EnterFrame()
{
    TFrameBase::EnterFrame();
    // The panel is hidden before the fill, so it is gone even when the data centre is missing or
    // the fill throws.
    if (LeftPanel)
        LeftPanel->hide();
    if (!SysVar.DataCenter)
        return;
    try {
        // A read error is shown as kind 1 and leaves the list as the fill left it.
        SysVar.DataCenter->FillRoleList(*m_list);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
}

void TframeRole::LeaveFrame()
{
    TFrameBase::LeaveFrame();
    if (LeftPanel)
        LeftPanel->show();
}

TreeListNode *TframeRole::SelectedNode() const
{
    return listviewRole->SelectedNode();
}

void TframeRole::selectionMoved(TreeListNode *Node)
{
    // Any selected role may be changed or deleted; no name is protected here.
    buttonEditRole->setEnabled(Node != nullptr);
    buttonDelRole->setEnabled(Node != nullptr);
}

void TframeRole::addRole()
{
    // The form receives the list itself and no refill follows here, so any new row comes from the
    // form's own work on the list.
    TformAddEditRole::ShowAddEditRole(TformAddEditRole::AddMode, *m_list, nullptr);
}

void TframeRole::editRole()
{
    // With no selection the click does nothing.
    if (TreeListNode *node = SelectedNode())
        TformAddEditRole::ShowAddEditRole(TformAddEditRole::EditMode, *m_list, node);
}

void TframeRole::deleteRole()
{
    TreeListNode *node = SelectedNode();
    if (!node || !SysVar.DataCenter)
        return;
    if (!ShowMsg(QStringLiteral("确认要删除角色 \"%1\" 吗?").arg(node->text(ColName)), 3))
        return;
    QString error;
    bool gone = false;
    // gone marks a role already deleted elsewhere: its message is kind 2 and the row is still
    // removed. Other failures are kind 1 and keep the row.
    if (!SysVar.DataCenter->DeleteRole(node->text(ColRoleID), error, &gone)) {
        ShowMsg(error, gone ? 2 : 1);
        // Another clerk deleted the role already (said so): the list drops it too.
        if (!gone)
            return;
    }
    m_list->removeNode(node);
    // No other item takes the removed one's place as the selection.
    listviewRole->SelectNode(nullptr);
    // Nothing is selected now, so both buttons are disabled.
    selectionMoved(SelectedNode());
}
