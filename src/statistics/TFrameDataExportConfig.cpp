/*
 * Builds a frame with two cascading pickers (level-"2" person pages, then the current page's
 * listed fields), a multi-select group list whose selected rows can be deleted, and two
 * header-less lists. EnterFrame loads the person pages through the data center when the manager
 * holds none, then fills the page combo and then the field combo. Choices are kept only as IDs in
 * m_pageID and m_fieldID, and currentPage looks the page up again on each call. Choosing a page
 * re-resolves m_pageID and refills the fields; choosing a field re-resolves only m_fieldID.
 */
#include "TFrameDataExportConfig.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TSysVar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Flat, read-only list with whole-row selection; the Qt parent owns it, so no manual delete is
// needed.
QTreeWidget *makeReportList(const QString &Name, QWidget *Parent)
{
    auto *list = new QTreeWidget(Parent);
    list->setObjectName(Name);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

QGroupBox *makeGroup(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    return box;
}

} // namespace

TFrameDataExportConfig::TFrameDataExportConfig(QWidget *parent) : TFrameBase(parent)
{
    setObjectName(QStringLiteral("TFrameDataExportConfig"));

    cbPageInfo = new QComboBox(this);
    cbPageInfo->setObjectName(QStringLiteral("cbPageInfo"));
    cbPageInfo->setMinimumWidth(200);
    cbItem = new QComboBox(this);
    cbItem->setObjectName(QStringLiteral("cbItem"));
    cbItem->setMinimumWidth(200);

    auto *pick = new QHBoxLayout;
    pick->addWidget(new QLabel(QStringLiteral("全部信息表"), this));
    pick->addWidget(cbPageInfo);
    pick->addSpacing(16);
    pick->addWidget(new QLabel(QStringLiteral("指标信息项"), this));
    pick->addWidget(cbItem);
    pick->addStretch(1);

    gbGroup = makeGroup(QStringLiteral("gbGroup"), QStringLiteral("分组"), this);
    lvGroup = makeReportList(QStringLiteral("lvGroup"), gbGroup);
    // Extended selection lets deleteSelectedGroups remove several rows at once.
    lvGroup->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvGroup->setHeaderLabels({QStringLiteral("信息表名称"), QStringLiteral("指标信息项")});
    lvGroup->header()->resizeSection(0, 200);
    lvGroup->header()->resizeSection(1, 364);
    btnAdd = new QPushButton(QStringLiteral("添加"), gbGroup);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("删除"), gbGroup);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    // Stays disabled until itemSelectionChanged reports a non-empty selection.
    btnDelete->setEnabled(false);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    auto *groupLayout = new QHBoxLayout(gbGroup);
    groupLayout->addWidget(lvGroup, 1);
    groupLayout->addLayout(buttons);

    gbQuery = makeGroup(QStringLiteral("gbQuery"), QStringLiteral("统计查询"), this);
    // Nothing fills these two lists yet, so they have no columns to head.
    lvQuery = makeReportList(QStringLiteral("lvQuery"), gbQuery);
    lvQuery->setHeaderHidden(true);
    (new QVBoxLayout(gbQuery))->addWidget(lvQuery);
    gbWhere = makeGroup(QStringLiteral("gbWhere"), QStringLiteral("条件"), this);
    lvWhere = makeReportList(QStringLiteral("lvWhere"), gbWhere);
    lvWhere->setHeaderHidden(true);
    (new QVBoxLayout(gbWhere))->addWidget(lvWhere);

    auto *lists = new QHBoxLayout;
    lists->addWidget(gbQuery, 1);
    lists->addWidget(gbWhere, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pick);
    layout->addWidget(gbGroup, 1);
    layout->addLayout(lists, 1);

    // activated fires only on the operator's choice, not on clear or setCurrentIndex, so the
    // refills in EnterFrame do not re-enter these handlers. If the chosen page no longer resolves,
    // m_pageID is empty and the field refill leaves cbItem empty.
    connect(cbPageInfo, &QComboBox::activated, this, [this] {
        LoadPageCombo(true);
        LoadFieldCombo();
    });
    connect(cbItem, &QComboBox::activated, this, [this] { LoadFieldCombo(true); });
    connect(lvGroup, &QTreeWidget::itemSelectionChanged, this,
            [this] { btnDelete->setEnabled(!lvGroup->selectedItems().isEmpty()); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { deleteSelectedGroups(); });
}

void TFrameDataExportConfig::EnterFrame()
{
    TFrameBase::EnterFrame();
    // Clearing first means a failed load leaves empty pickers and no stale IDs.
    cbPageInfo->clear();
    cbItem->clear();
    m_pageID.clear();
    m_fieldID.clear();

    TPersionInfoManager *manager = SysVar.PersionInfoManager;
    QString reason;
    // Pages are loaded only when the manager has none; a std::exception's text becomes the reason
    // shown below, and other exception types propagate.
    try {
        if (manager && manager->Pages.isEmpty() && SysVar.DataCenter)
            SysVar.DataCenter->LoadPersonPages();
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    // Checked again after the attempt: a load that threw or returned nothing both land here, with
    // reason empty unless an exception was caught.
    if (!manager || manager->Pages.isEmpty()) {
        ShowMsg(QStringLiteral("未能取得配置信息"), 2, reason);
        return;
    }
    // False means no level-"2" page exists, so the field combo is not filled either.
    if (!LoadPageCombo()) {
        ShowMsg(QStringLiteral("配置信息加载错误"), 2);
        return;
    }
    LoadFieldCombo();
}

void TFrameDataExportConfig::LeaveFrame()
{
    TFrameBase::LeaveFrame();
}

bool TFrameDataExportConfig::LoadPageCombo(bool Choose)
{
    const TPersionInfoManager *manager = SysVar.PersionInfoManager;
    // A missing manager is treated as an empty page list, so both branches then leave no page
    // current.
    const QList<TQvPersonPage *> pages = manager ? manager->Pages : QList<TQvPersonPage *>();
    if (Choose) {
        const QString id = cbPageInfo->currentData().toString();
        m_pageID.clear();
        for (const TQvPersonPage *page : pages) {
            // The same level filter as the fill below, so only an entry this combo could have
            // listed is accepted.
            if (page->pageLevel == QLatin1String("2") && page->ID == id) {
                m_pageID = page->ID;
                break;
            }
        }
        return !m_pageID.isEmpty();
    }
    cbPageInfo->clear();
    m_pageID.clear();
    for (const TQvPersonPage *page : pages) {
        if (page->pageLevel == QLatin1String("2"))
            cbPageInfo->addItem(page->pageName, page->ID);
    }
    if (cbPageInfo->count() == 0)
        return false;
    // Example: pages A (level "1"), B and C (level "2") give entries B, C, and m_pageID becomes
    // B's ID.
    cbPageInfo->setCurrentIndex(0);
    m_pageID = cbPageInfo->itemData(0).toString();
    return true;
}

void TFrameDataExportConfig::LoadFieldCombo(bool Choose)
{
    const TQvPersonPage *page = currentPage();
    const QList<TQvPersonField *> fields = page ? page->Fields : QList<TQvPersonField *>();
    if (Choose) {
        const QString id = cbItem->currentData().toString();
        m_fieldID.clear();
        for (const TQvPersonField *field : fields) {
            // isListedField is checked again so an ID of an excluded type is never taken as
            // current.
            if (isListedField(field) && field->ID == id) {
                m_fieldID = field->ID;
                break;
            }
        }
        return;
    }
    cbItem->clear();
    m_fieldID.clear();
    for (const TQvPersonField *field : fields) {
        if (isListedField(field))
            cbItem->addItem(field->textName, field->ID);
    }
    // With no listed field, m_fieldID stays empty and cbItem has no current entry.
    if (cbItem->count() > 0) {
        cbItem->setCurrentIndex(0);
        m_fieldID = cbItem->itemData(0).toString();
    }
}

// Resolved by ID on each call, returning null when there is no manager, no current ID, or the page
// is no longer in the list.
TQvPersonPage *TFrameDataExportConfig::currentPage() const
{
    const TPersionInfoManager *manager = SysVar.PersionInfoManager;
    if (!manager || m_pageID.isEmpty())
        return nullptr;
    for (TQvPersonPage *page : manager->Pages) {
        if (page->pageLevel == QLatin1String("2") && page->ID == m_pageID)
            return page;
    }
    return nullptr;
}

// Field types "3" and "4" are excluded from every field list in this frame.
bool TFrameDataExportConfig::isListedField(const TQvPersonField *Field)
{
    return Field->type != QLatin1String("3") && Field->type != QLatin1String("4");
}

void TFrameDataExportConfig::deleteSelectedGroups()
{
    // The selection is copied before deleting, because each delete removes the item from the tree
    // and changes what selectedItems returns.
    const QList<QTreeWidgetItem *> selected = lvGroup->selectedItems();
    for (QTreeWidgetItem *item : selected)
        delete item;
    // Recomputed from whatever is still selected after the deletions.
    btnDelete->setEnabled(!lvGroup->selectedItems().isEmpty());
}
