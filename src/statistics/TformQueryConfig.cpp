/*
 * Builds a query-configuration page on top of TQueryDesignFrame, relabelling and laying out the
 * inherited widgets and fixing every condition to "等于" and "并且". RzBitBtn3Click appends condition
 * rows; btnSaveConClick turns the rows and display columns into stored SQL, saves the searcher,
 * then binds it to a page or clears its bindings as a separate step. Focus moves in MainTree
 * reload a saved searcher with its page binding, except while m_entering is set. EnterFrame fills
 * PageCodes alongside cbPageSheet's names, the saved list and the pickers; LeaveFrame clears
 * PageCodes and the description.
 */
#include "TformQueryConfig.h"

#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TComplexQuerySql.h"
#include "TreeListNode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Edits copies of the label's palette and font and sets them back, giving blue bold text for the
// numbered section headings.
QLabel *blueHeading(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// The ten header texts label the condition list's columns; the last one holds the "1"/"0" invoice
// flag that RzBitBtn3Click writes as the tenth value.
TformQueryConfig::TformQueryConfig(QWidget *parent)
    : TQueryDesignFrame({QStringLiteral("信息表名称"), QStringLiteral("指标信息项"), QStringLiteral("运算符"),
                         QStringLiteral("指标值"), QStringLiteral("关系"), QStringLiteral("PageAddr"),
                         QStringLiteral("FieldAddr"), QStringLiteral("删除"), QStringLiteral("ValueID"),
                         QStringLiteral("flag")},
                        QStringLiteral("待选择的查询显示信息"), QStringLiteral("已选择的查询显示信息"), parent)
{
    setObjectName(QStringLiteral("TformQueryConfig"));

    // Top bar: no run, export, merge or print.
    RzBitBtn4->setText(QStringLiteral("新增查询配置"));
    btnSaveCon->setText(QStringLiteral("保存查询配置"));
    btnDeleteCon->setText(QStringLiteral("删除查询配置"));
    auto *top = new QHBoxLayout;
    // Adding the three inherited buttons to this layout moves them into the top bar.
    for (QPushButton *b : {RzBitBtn4, btnSaveCon, btnDeleteCon})
        top->addWidget(b);
    top->addStretch(1);

    pcPerson->addTab(TabSheet1, QStringLiteral("简单查询配置"));

    // "配置名称".
    auto *gbName = new QGroupBox(QStringLiteral("配置名称"), TabSheet1);
    editMemo = new QLineEdit(gbName);
    editMemo->setObjectName(QStringLiteral("editMemo"));
    cbSet = new QCheckBox(QStringLiteral("应用到"), gbName);
    cbSet->setObjectName(QStringLiteral("cbSet"));
    cbPageSheet = new QComboBox(gbName);
    cbPageSheet->setObjectName(QStringLiteral("cbPageSheet"));
    cbPageSheet->setMinimumWidth(160);
    // Starts disabled; cbSetClick enables it only while cbSet is checked.
    cbPageSheet->setEnabled(false);
    auto *nameLayout = new QHBoxLayout(gbName);
    nameLayout->addWidget(new QLabel(QStringLiteral("查询名称"), gbName));
    nameLayout->addWidget(edtName);
    nameLayout->addWidget(new QLabel(QStringLiteral("查询描述"), gbName));
    nameLayout->addWidget(editMemo, 1);
    nameLayout->addWidget(cbSet);
    nameLayout->addWidget(cbPageSheet);

    // "配置条件设置": every condition is "等于" and "并且", so the operator
    // and relation pickers stay hidden and no value editor is made.
    auto *gbSetting = new QGroupBox(QStringLiteral("配置条件设置"), TabSheet1);
    labConditionHead = blueHeading(QStringLiteral("1.设置查询条件"), gbSetting);
    gbCondition->setFlat(true);
    gbCondition->setTitle(QString());
    cbSign->setVisible(false);
    cbRelation->setVisible(false);
    // gbCondition places its children by absolute coordinates, so the add button and the new flag
    // box are set side by side by hand.
    RzBitBtn3->setGeometry(342, 38, 64, 24);
    cbFlag = new QCheckBox(QStringLiteral("标识发票号"), gbCondition);
    cbFlag->setObjectName(QStringLiteral("cbFlag"));
    cbFlag->setGeometry(416, 40, 120, 20);
    gbList->setFlat(true);
    // Value, relation and flag hold fixed or internal values, so the operator sees only page and
    // field.
    for (int c : {int(ColValue), int(ColRelation), int(ColFlag)})
        ltvCondition->setColumnHidden(c, true);
    ltvCondition->setColumnWidth(ColPage, 160);
    ltvCondition->setColumnWidth(ColField, 200);
    ltvCondition->setMinimumHeight(100);
    auto *settingLayout = new QVBoxLayout(gbSetting);
    settingLayout->addWidget(labConditionHead);
    settingLayout->addWidget(gbCondition);
    settingLayout->addWidget(gbList, 1);

    // The display area.
    labDisplayHead = blueHeading(QStringLiteral("2.设置查询显示列表"), TabSheet1);
    editNO->clear();

    auto *page = new QVBoxLayout(TabSheet1);
    page->addWidget(gbName);
    page->addWidget(gbSetting, 1);
    page->addWidget(labDisplayHead);
    page->addWidget(gbShow, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pcPerson, 1);

    connect(RzBitBtn4, &QPushButton::clicked, this, [this] { RzBitBtn4Click(); });
    connect(btnSaveCon, &QPushButton::clicked, this, [this] { btnSaveConClick(); });
    connect(btnDeleteCon, &QPushButton::clicked, this, [this] { btnDeleteConClick(); });
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { RzBitBtn3Click(); });
    connect(cbSet, &QCheckBox::clicked, this, [this] { cbSetClick(); });
}

TformQueryConfig::~TformQueryConfig() = default;

// ---- conditions --------------------------------------------------------------------------

void TformQueryConfig::RzBitBtn3Click()
{
    // Nothing is added until a field is chosen.
    if (!currentField())
        return;
    // Only one row may carry the invoice flag: with the box checked, any row already holding "1"
    // in ColFlag stops the add with a message.
    if (cbFlag->isChecked())
        for (int i = 0; i < ltvCondition->topLevelItemCount(); ++i)
            if (ltvCondition->topLevelItem(i)->text(ColFlag) == QStringLiteral("1")) {
                ShowMsg(QStringLiteral("已标识发票号!"), 2);
                return;
            }
    // The value is a single space; the page and field IDs come from CurPageID and CurFieldID.
    addConditionRow({cbPageInfo->currentText(), cbItem->currentText(), QStringLiteral("等于"), QStringLiteral(" "),
                     QStringLiteral("并且"), CurPageID, CurFieldID, QString(), QString(),
                     cbFlag->isChecked() ? QStringLiteral("1") : QStringLiteral("0")});
}

void TformQueryConfig::cbSetClick()
{
    cbPageSheet->setEnabled(cbSet->isChecked());
    // Unchecking also drops the chosen target, so a later save clears the bindings instead of
    // reusing it.
    if (!cbSet->isChecked())
        cbPageSheet->setCurrentIndex(-1);
}

// ---- saving, loading, deleting -------------------------------------------------------

QString TformQueryConfig::BuildStoredSql()
{
    return TComplexQuerySql::BuildSearcher(*dc(), statementConditions(), statementColumns()).StoredText;
}

void TformQueryConfig::btnSaveConClick()
{
    if (!checkBeforeSave())
        return;
    // A checked "应用到" with no target is refused before anything is built or saved.
    if (cbSet->isChecked() && cbPageSheet->currentText().isEmpty()) {
        ShowMsg(QStringLiteral("请设置应用目标!"), 2);
        cbPageSheet->setFocus();
        return;
    }
    const QString name = edtName->text().trimmed();
    try {
        // A throw from building the SQL returns before any other CurQryInfo field is changed.
        CurQryInfo.SqlText = BuildStoredSql();
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    CurQryInfo.QueryName = name;
    // An empty memo leaves Description as an empty list.
    CurQryInfo.Description.clear();
    if (!editMemo->text().isEmpty())
        CurQryInfo.Description << editMemo->text();
    collectRows(ColFlag);
    // Taken before the save, because a successful save leaves the ID in CurQryInfo that the new
    // list row is given.
    const bool wasNew = CurQryInfo.QueryID.isEmpty();
    if (!dc()->SaveSearcher(CurQryInfo))
        return;
    if (wasNew)
        addSavedRow(name, CurQryInfo.QueryID);
    // The binding runs after the save's transaction: its failure is shown,
    // and the searcher stays saved.
    try {
        const int page = cbPageSheet->currentIndex();
        // The combo's index selects from PageCodes, which was filled alongside its names; e.g.
        // index 2 with three codes binds PageCodes[2]. Otherwise every binding of this searcher is
        // cleared.
        if (cbSet->isChecked() && page >= 0 && page < PageCodes.size())
            dc()->SetPageQuery(PageCodes.at(page), CurQryInfo.QueryID);
        else
            dc()->ClearQueryPages(CurQryInfo.QueryID);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    ShowMsg(QStringLiteral("保存成功"), 2);
}

void TformQueryConfig::loadSearcher(TreeListNode *Node)
{
    // Cleared first, so a null node or a failed load leaves an empty editor with no current ID.
    editMemo->clear();
    clearLists();
    CurQryInfo.QueryID.clear();
    CurQryInfo.SqlText.clear();
    if (!Node)
        return;
    const QString key = Node->text(1);
    TCurQryInfo info;
    bool loaded = false;
    try {
        QString code;
        dc()->GetQueryPage(key, code);
        // A code of "-1" means the searcher is bound to no page.
        cbSet->setChecked(code != QStringLiteral("-1"));
        cbPageSheet->setEnabled(cbSet->isChecked());
        // A code that is not listed chooses nothing.
        cbPageSheet->setCurrentIndex(cbSet->isChecked() ? int(PageCodes.indexOf(code)) : -1);
        loaded = dc()->LoadSearcher(info, key);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    if (!loaded)
        return;
    // Falls back to the tree node's key when the stored record has no ID.
    CurQryInfo.QueryID = info.QueryID.isEmpty() ? key : info.QueryID;
    CurQryInfo.QueryName = info.QueryName;
    CurQryInfo.SqlText = info.SqlText;
    edtName->setText(info.QueryName);
    editMemo->setText(info.Description.value(0));
    loadStoredRows(info, ColFlag);
}

void TformQueryConfig::MainTreeFocusedNodeChanged()
{
    // Focus changes while entering are ignored; EnterFrame loads the focused searcher itself.
    if (m_entering)
        return;
    loadSearcher(MainTree ? MainTree->FocusedNode() : nullptr);
}

void TformQueryConfig::MainTreeDblClick()
{
    TreeListNode *n = MainTree ? MainTree->FocusedNode() : nullptr;
    // A double-click loads only while no saved searcher is being edited, i.e. QueryID is empty.
    if (n && CurQryInfo.QueryID.isEmpty())
        loadSearcher(n);
}

void TformQueryConfig::RzBitBtn4Click()
{
    // An empty QueryID makes the next save create a new searcher.
    CurQryInfo.QueryID.clear();
    CurQryInfo.SqlText.clear();
    editMemo->clear();
    clearLists();
    cbSet->setChecked(false);
    // setChecked does not emit clicked, so the combo is synced by calling the handler directly.
    cbSetClick();
    pcPerson->setCurrentWidget(TabSheet1);
}

void TformQueryConfig::btnDeleteConClick()
{
    // The searcher's page bindings stay in place.
    deleteFocused(QStringLiteral("吗?"), QStringLiteral("ID不能为空!"), QStringLiteral("删除成功!"),
                  [this](const QString &Key) { return dc()->DeleteSearcher(Key, true); });
}

// ---- entering and leaving ------------------------------------------------------------

void TformQueryConfig::EnterFrame()
{
    TFrameBase::EnterFrame();
    const EnteringScope entering(*this);

    if (!loadPagesForEntry())
        return;
    QStringList names;
    // Refilled with the names below; a throw leaves whatever was filled and the combo still gets
    // those names.
    PageCodes.clear();
    try {
        dc()->FillPersonPageCombo(names, PageCodes);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    cbPageSheet->clear();
    cbPageSheet->addItems(names);
    // No target is chosen at first; loading a searcher picks its bound page.
    cbPageSheet->setCurrentIndex(-1);
    resetEditedQuery();
    fillSavedList(QStringLiteral("xsQuery"));
    // When the pickers cannot be filled the focused searcher is not loaded and the buttons are not
    // enabled.
    if (!fillPickers())
        return;
    loadFocusedAndHook();
    pcPerson->setCurrentWidget(TabSheet1);
    btnSaveCon->setEnabled(true);
    btnDeleteCon->setEnabled(true);
}

void TformQueryConfig::LeaveFrame()
{
    TFrameBase::LeaveFrame();
    // PageCodes is refilled on the next EnterFrame.
    PageCodes.clear();
    CurQryInfo.Description.clear();
}
