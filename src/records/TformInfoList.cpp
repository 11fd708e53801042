/*
 * Shows, in a modal dialog, the child units or child organisations under one node, and can export
 * that grid to a workbook. The constructor builds the label, a read-only row-selecting tree view
 * over a TreeListModel, and the two buttons, then fills the model straight away. ShowInfoList
 * builds the dialog and runs it. Database and export errors are caught and shown in a message box
 * and are not passed on.
 */
#include "TformInfoList.h"

#include "ListExport.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TreeListModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

TformInfoList::TformInfoList(const QString &NodeName, const QString &NodeKindWord, const QString &UnitID,
                             const QString &ListKind, QWidget *parent)
    : QDialog(parent), m_unitID(UnitID), m_listKind(ListKind)
{
    setObjectName(QStringLiteral("TformInfoList"));
    // Only ListKind "1" names organisations here; any other value names units.
    const QString kindWord = ListKind == QLatin1String("1") ? QStringLiteral("机构") : QStringLiteral("单位");
    setWindowTitle(kindWord + QStringLiteral("列表"));
    resize(640, 420);

    // PrintClick reuses this text as the workbook's title, so it also names the printed list.
    labList = new QLabel(NodeKindWord + u'"' + NodeName + QStringLiteral("\"下的") + kindWord + QStringLiteral("列表信息"),
                         this);
    labList->setObjectName(QStringLiteral("labList"));
    m_list = new TreeListModel(this);
    tvShowList = new QTreeView(this);
    tvShowList->setObjectName(QStringLiteral("tvShowList"));
    tvShowList->setModel(m_list);
    tvShowList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvShowList->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvShowList->setRootIsDecorated(false);
    tvShowList->setUniformRowHeights(true);
    btnPrint = new QPushButton(QStringLiteral("打印列表"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(labList);
    layout->addWidget(tvShowList, 1);
    layout->addLayout(buttons);

    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    FillList();
}

void TformInfoList::ShowInfoList(const QString &NodeName, const QString &NodeKindWord, const QString &UnitID,
                                 const QString &ListKind)
{
    TformInfoList form(NodeName, NodeKindWord, UnitID, ListKind);
    form.exec();
}

void TformInfoList::FillList()
{
    // Without a data center the grid stays empty and nothing is shown.
    if (!SysVar.DataCenter)
        return;
    // The two marks are bound in order to m_unitID and m_listKind, so sysType has to equal the
    // list kind.
    const QString where = QStringLiteral(" where org_unit.parent_ID=? ") + QStringLiteral(" and org_unit.sysType=?");
    try {
        // Only exactly "0" reads units; every other ListKind reads organisations.
        if (m_listKind == QLatin1String("0"))
            SysVar.DataCenter->FillUnitList(*m_list, where, {m_unitID, m_listKind});
        else
            SysVar.DataCenter->FillOrgList(*m_list, where, {m_unitID, m_listKind});
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    // Runs after an error too, so the view shows whatever the model holds.
    m_list->applyTo(tvShowList);
}

void TformInfoList::PrintClick()
{
    try {
        ExportCheckedListToExcel(*m_list, labList->text());
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
}
