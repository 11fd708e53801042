/*
 * Builds the shared unit-selection dialog and keeps the chosen node, NodeData and the name edit in
 * step with the operator's clicks. A click on the view is mapped to a tree node, which becomes
 * m_chosen and fills NodeData and the read-only name edit. A model reset clears m_chosen first,
 * because each fill rebuilds the nodes. FillTree loads the tree from the data center for the
 * logged-in unit. CheckChoice runs the common checks around a derived dialog's own, and StartLog
 * writes the log heading.
 */
#include "TExchangeUnitDialog.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>

TExchangeUnitDialog::TExchangeUnitDialog(QWidget *parent) : QDialog(parent), m_tree(new TreeListModel(this))
{
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(241, 241, 241));
    setPalette(p);
    setAutoFillBackground(true);

    tvSelectUnit = new QTreeView(this);
    tvSelectUnit->setObjectName(QStringLiteral("tvSelectUnit"));
    tvSelectUnit->setModel(m_tree);
    tvSelectUnit->setSelectionMode(QAbstractItemView::SingleSelection);
    tvSelectUnit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tvSelectUnit, &QTreeView::clicked, this,
            [this](const QModelIndex &Index) { tvSelectUnitClick(m_tree->nodeOf(Index)); });
    // The tree is rebuilt on every fill: a node pointer kept across it would dangle.
    connect(m_tree, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_chosen = nullptr; });

    editUnitName = new QLineEdit(this);
    editUnitName->setObjectName(QStringLiteral("editUnitName"));
    editUnitName->setReadOnly(true);
    reInfo = new QTextEdit(this);
    reInfo->setObjectName(QStringLiteral("reInfo"));
    reInfo->setReadOnly(true);
    buttonSelectFile = new QPushButton(QStringLiteral("..."), this);
    buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
    buttonCancel = new QPushButton(QStringLiteral("确定"), this);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonClose = new QPushButton(QStringLiteral("关闭"), this);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));
    // The "确定" button gets no handler here, so each derived dialog connects its own.
    connect(buttonClose, &QPushButton::clicked, this, &QDialog::reject);
}

TExchangeUnitDialog::~TExchangeUnitDialog() = default;

bool TExchangeUnitDialog::FillTree()
{
    // Without a data center or a logged-in unit there is nothing to show, so this returns false
    // without showing a message.
    if (!SysVar.DataCenter || !SysVar.UnitInfo)
        return false;
    try {
        SysVar.DataCenter->FillUnitTree(*m_tree, SysVar.UnitInfo->UnitID, SysVar.UnitInfo->ParentID);
    } catch (const EDatabaseError &e) {
        ShowMsg(e.Message, 1);
        // The tree is left as the failed fill left it and is not applied to the view.
        return false;
    }
    m_tree->applyTo(tvSelectUnit);
    // Depth 0 expands only the top-level nodes, so their direct children are visible.
    tvSelectUnit->expandToDepth(0);
    return true;
}

void TExchangeUnitDialog::tvSelectUnitClick(TreeListNode *Node)
{
    if (!Node)
        return;
    m_chosen = Node;
    const QString kind = Node->text(1);
    // Column 1 holds the node kind. "1" fills the organisation fields from columns 0 and 3 and
    // asks the data center for the unit above it. "0" sets the unit and clears any organisation.
    // Any other kind leaves NodeData unchanged but still becomes m_chosen.
    if (kind != QLatin1String("1")) {
        if (kind == QLatin1String("0")) {
            NodeData.UnitID = Node->text(3);
            NodeData.UnitName = Node->text(0);
            NodeData.OrgID.clear();
            NodeData.OrgName.clear();
        }
    } else {
        NodeData.OrgID = Node->text(3);
        NodeData.OrgName = Node->text(0);
        if (SysVar.DataCenter)
            SysVar.DataCenter->UnitOfNode(NodeData, Node);
    }
    // For example, unit A with organisation B shows "A|B", and unit A alone shows "A".
    QString text = NodeData.UnitName;
    if (!NodeData.OrgID.isEmpty())
        text += u'|' + NodeData.OrgName;
    editUnitName->setText(text);
}

bool TExchangeUnitDialog::CheckChoice(const QString &Missing, QWidget *FocusOnMissing)
{
    // The edit stays empty until a click on a unit or an organisation fills it, so an empty edit
    // means nothing was picked.
    if (editUnitName->text().isEmpty()) {
        ShowMsg(QStringLiteral("请在左侧树上选择单位或机构!"), 2);
        return false;
    }
    if (!Missing.isEmpty()) {
        ShowMsg(Missing, 2);
        if (FocusOnMissing)
            FocusOnMissing->setFocus();
        return false;
    }
    // An organisation also fills the name edit, so a chosen organisation passes the first check
    // and is rejected only here, after the dialog's own check.
    if (m_chosen && m_chosen->text(1) == QLatin1String("1")) {
        ShowMsg(QStringLiteral("请选择一个单位!"), 2);
        return false;
    }
    return true;
}

void TExchangeUnitDialog::StartLog(const QString &Title, const QString &FileName)
{
    reInfo->clear();
    reInfo->append(Title);
    // The unit line appears only once NodeData holds a unit ID, whether it came from a unit click
    // or was resolved for an organisation.
    if (!NodeData.UnitID.isEmpty())
        reInfo->append(QStringLiteral("单位名称: ") + NodeData.UnitName);
    reInfo->append(QStringLiteral("数据文件: ") + FileName);
    reInfo->append(QString());
}

bool TExchangeUnitDialog::HasExtension(const QString &Path, const QString &Extension)
{
    // For example, "X.DPS" with ".dps" gives true. Pass the dot, because "xdps" also ends in
    // "dps".
    return Path.endsWith(Extension, Qt::CaseInsensitive);
}
