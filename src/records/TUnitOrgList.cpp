/*
 * Shows the units and organisations as a read-only tree with an export button. EnterFrame hides
 * the left panel and refills the tree model from SysVar's data centre, and LeaveFrame shows the
 * panel again. The export writes that same model to Excel. Failures in filling or exporting appear
 * as messages and are not passed on.
 */
#include "TUnitOrgList.h"

#include "ListExport.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TreeListModel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

TUnitOrgList::TUnitOrgList(QWidget *parent) : TFrameBase(parent)
{
    setObjectName(QStringLiteral("TUnitOrgList"));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("palTool"));
    btnExport = new QPushButton(QStringLiteral("导出到Excel"), bar);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->addWidget(btnExport);
    barLayout->addStretch(1);

    m_list = new TreeListModel(this);
    tvShowList = new QTreeView(this);
    tvShowList->setObjectName(QStringLiteral("tvShowList"));
    tvShowList->setModel(m_list);
    tvShowList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvShowList->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvShowList->setUniformRowHeights(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(tvShowList, 1);

    connect(btnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
}

TUnitOrgList::~TUnitOrgList() = default;

void TUnitOrgList::EnterFrame()
{
    TFrameBase::EnterFrame();
    if (LeftPanel)
        LeftPanel->hide();
    FillList();
}

void TUnitOrgList::LeaveFrame()
{
    TFrameBase::LeaveFrame();
    if (LeftPanel)
        LeftPanel->show();
}

void TUnitOrgList::FillList()
{
    // The images are set before the data-centre check, so the model gets them even when nothing is
    // filled.
    m_list->setImages(TreeImages);
    if (!SysVar.DataCenter)
        return;
    try {
        SysVar.DataCenter->FillUnitList(*m_list, QString());
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
    // This is reached after a failed fill too, so the view shows whatever the model holds.
    m_list->applyTo(tvShowList);
}

void TUnitOrgList::ExportClick()
{
    try {
        ExportListToExcel(*m_list, QStringLiteral("单位和机构列表"));
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
}
