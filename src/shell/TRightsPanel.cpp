/*
 * Builds the rights group from three check models that the panel owns: a function tree with a
 * select-all box, a page check list with its own box, and a fixed list of other rights filled at
 * construction. The models are handed to TRightsText, which reads and writes their ticks. Fill
 * loads the first two models from the data centre. Each select-all box ticks or unticks every node
 * of its model.
 */
#include "TRightsPanel.h"

#include "TBaseDataCenter.h"
#include "TFlatListView.h"
#include "TSysVar.h"
#include "TreeListModel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

// m_rights keeps references to the three models, so it is initialised from them only after they
// are created; this depends on the members being declared in that order.
TRightsPanel::TRightsPanel(QWidget *parent)
    : QGroupBox(QStringLiteral("功能模块"), parent), m_functions(new TreeListModel(this)),
      m_pages(new TreeListModel(this)), m_others(new TreeListModel(this)), m_rights(*m_functions, *m_pages, *m_others)
{
    setObjectName(QStringLiteral("gbFunction"));
    m_functions->setHeaderVisible(false);
    m_pages->setHeaderVisible(false);
    m_others->setHeaderVisible(false);

    ctSysFunction = new QTreeView(this);
    ctSysFunction->setObjectName(QStringLiteral("ctSysFunction"));
    ctSysFunction->setModel(m_functions);
    ctSysFunction->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ctSysFunction->setHeaderHidden(true);
    cb0 = new QCheckBox(QStringLiteral("全选"), this);
    cb0->setObjectName(QStringLiteral("cb0"));

    lvSheet = new TFlatListView(TFlatListView::Style::CheckList, this);
    lvSheet->setObjectName(QStringLiteral("lvSheet"));
    lvSheet->SetList(m_pages);
    cb1 = new QCheckBox(QStringLiteral("全选"), this);
    cb1->setObjectName(QStringLiteral("cb1"));

    lvOther = new TFlatListView(TFlatListView::Style::CheckList, this);
    lvOther->setObjectName(QStringLiteral("lvOther"));
    lvOther->SetList(m_others);
    // Only the other rights are filled here: they do not come from the database, so this list is
    // ready even when Fill returns early.
    TRightsText::FillOtherRights(*m_others);

    auto *tree = new QVBoxLayout;
    tree->addWidget(ctSysFunction, 1);
    tree->addWidget(cb0);
    auto *sheets = new QGroupBox(QStringLiteral("指标项功能"), this);
    auto *sheetsLayout = new QVBoxLayout(sheets);
    sheetsLayout->addWidget(lvSheet, 1);
    sheetsLayout->addWidget(cb1);
    auto *others = new QGroupBox(QStringLiteral("其它系统权限"), this);
    auto *othersLayout = new QVBoxLayout(others);
    othersLayout->addWidget(lvOther);
    others->setMaximumHeight(110);
    auto *right = new QVBoxLayout;
    right->addWidget(sheets, 1);
    right->addWidget(others);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(tree, 3);
    layout->addLayout(right, 2);

    connect(cb0, &QCheckBox::toggled, this, [this](bool On) { TRightsText::CheckAll(*m_functions, On); });
    connect(cb1, &QCheckBox::toggled, this, [this](bool On) { TRightsText::CheckAll(*m_pages, On); });
}

void TRightsPanel::Fill()
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    // Without a data centre the function tree and the pages keep whatever they hold, which is
    // nothing right after construction.
    if (!dc)
        return;
    dc->FillFunctionTree(*m_functions);
    m_functions->setHeaderVisible(false);
    dc->FillPersonPageList(*m_pages);
    m_pages->setHeaderVisible(false);
    m_pages->applyTo(lvSheet);
    ctSysFunction->expandAll();
    ctSysFunction->header()->setStretchLastSection(true);
}

void TRightsPanel::SetImages(const QList<QIcon> &Images)
{
    m_functions->setImages(Images);
}
