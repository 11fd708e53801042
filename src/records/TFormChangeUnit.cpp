/*
 * A dialog that shows the current unit's tree and moves a list of person IDs to the focused node.
 * Every show resets Moved and refills the tree model from the data centre. "确定" asks for
 * confirmation, resolves the node to a unit through the data centre, and moves the persons out of
 * CurInfo.parentID. Only a successful move sets Moved to 1 and accepts; "关闭" rejects with Moved 0.
 */
#include "TFormChangeUnit.h"

#include "DataCenterSql.h"
#include "ImageStrip.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TNodeData.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

TFormChangeUnit::TFormChangeUnit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormChangeUnit"));
    setWindowTitle(QStringLiteral("人员调整"));
    resize(659, 532);

    GroupBox1 = new QGroupBox(QStringLiteral("选择单位"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_tree = new TreeListModel(this);
    // The model gets the shared tree images before the view is attached.
    m_tree->setImages(LoadTreeImages());
    LeftTreeView = new QTreeView(GroupBox1);
    LeftTreeView->setObjectName(QStringLiteral("LeftTreeView"));
    LeftTreeView->setModel(m_tree);
    LeftTreeView->setFrameShape(QFrame::NoFrame);
    LeftTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LeftTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    LeftTreeView->setUniformRowHeights(true);
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(LeftTreeView);

    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("Panel1"));
    strip->setFixedHeight(42);
    buttonCancel = new QPushButton(QStringLiteral("确定"), strip);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonClose = new QPushButton(QStringLiteral("关闭"), strip);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));
    auto *buttons = new QHBoxLayout(strip);
    buttons->addStretch(1);
    buttons->addWidget(buttonCancel);
    buttons->addWidget(buttonClose);

    // No margins or spacing: the group box takes all stretch and the 42-pixel button strip stays
    // at the bottom.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GroupBox1, 1);
    layout->addWidget(strip);

    connect(buttonCancel, &QPushButton::clicked, this, [this] { buttonCancelClick(); });
    connect(buttonClose, &QPushButton::clicked, this, [this] { buttonCloseClick(); });
}

TFormChangeUnit::~TFormChangeUnit() = default;

void TFormChangeUnit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormChangeUnit::FormShow()
{
    // Moved is reset before the data-centre test, so a show without a data centre still reads as
    // no move.
    Moved = 0;
    TBaseDataCenter *dc = SysVar.DataCenter;
    if (!dc)
        return;
    const TUnitInfo none;
    // Without unit info, a default-constructed TUnitInfo supplies the keys passed to the fill.
    const TUnitInfo &unit = SysVar.UnitInfo ? *SysVar.UnitInfo : none;
    try {
        dc->FillUnitTree(*m_tree, unit.UnitID, unit.ParentID);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    m_tree->applyTo(LeftTreeView);
    // Expanding everything makes every node of the tree visible without clicks.
    LeftTreeView->expandAll();
}

TreeListNode *TFormChangeUnit::FocusedNode() const
{
    return m_tree->nodeOf(LeftTreeView->currentIndex());
}

void TFormChangeUnit::SetFocusedNode(TreeListNode *Node)
{
    // A null node clears the current index.
    LeftTreeView->setCurrentIndex(Node ? m_tree->indexOf(Node) : QModelIndex());
}

void TFormChangeUnit::buttonCancelClick()
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    // Nothing happens without a data centre. The type-3 message is used as a question, and only a
    // true answer goes on.
    if (!dc || !ShowMsg(QStringLiteral("确定要修改吗"), 3))
        return;
    const TreeListNode *node = FocusedNode();
    // UnitOfNode says "无单位树" without a node and "单位ID为空，未能取得单位ID"
    // when no unit key is found.
    TNodeData target;
    if (!dc->UnitOfNode(target, node))
        return;
    // The node's columns are read only after UnitOfNode returned true. When column 1 is "0" the
    // organisation ID is empty; otherwise column 3 is passed as the organisation.
    const QString orgID = node->text(1) != QLatin1String("0") ? node->text(3) : QString();
    if (!dc->MovePersons(PersonIDs, CurInfo.parentID, target.UnitID, orgID))
        return; // the data centre has shown the error
    // Moved becomes 1 only after MovePersons reported success; a failure keeps the dialog open
    // with Moved 0.
    Moved = 1;
    ShowMsg(QStringLiteral("修改成功"), 2);
    accept();
}

void TFormChangeUnit::buttonCloseClick()
{
    // Set again here because a close after a failed attempt must still report no move.
    Moved = 0;
    reject();
}
