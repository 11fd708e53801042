/*
 * Builds and runs the searcher runner frame: the constructor lays out the condition box, a button
 * bar and the sheet, and wires each button to its handler. Entering the frame fills the main tree
 * with the saved searchers, focuses the first row if none is focused, hooks focus changes and
 * prepares the focused searcher. ChooseSearcher resets Config, has the data centre build its
 * statement and lays out the condition editors; "查询" reads their values back into Config and runs
 * it into Cell1. Merging reads LastQueryID and the Merged flag, which each "查询" click clears, so a
 * result is merged at most once.
 */
#include "TframeQuery.h"

#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "QueryFrameCommon.h"
#include "ReportPreviewEntries.h"
#include "TBaseDataCenter.h"
#include "TConditionEditors.h"
#include "TReportPreviewSteps.h"
#include "TSysVar.h"
#include "TformChart.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "WorkbookWidget.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

TframeQuery::TframeQuery(QWidget *parent) : TFrameBase(parent)
{
    setObjectName(QStringLiteral("TframeQuery"));

    gbQuery = new QGroupBox(QStringLiteral("查询条件"), this);
    gbQuery->setObjectName(QStringLiteral("gbQuery"));
    sbQuery = new QScrollArea(gbQuery);
    sbQuery->setObjectName(QStringLiteral("sbQuery"));
    sbQuery->setFrameShape(QFrame::NoFrame);
    sbQuery->setMinimumHeight(76);
    sbQuery->setWidget(new QWidget);
    (new QVBoxLayout(gbQuery))->addWidget(sbQuery);

    buttonQuery = MakeQueryButton(QStringLiteral("buttonQuery"), QStringLiteral("查询"), this);
    buttonPrint = MakeQueryButton(QStringLiteral("buttonPrint"), QStringLiteral("导出到Excel"), this);
    rzbtbtnMergeCell = MakeQueryButton(QStringLiteral("rzbtbtnMergeCell"), QStringLiteral("合并单元格"), this);
    RzBitBtn3 = MakeQueryButton(QStringLiteral("RzBitBtn3"), QStringLiteral("图表"), this);
    RzBitBtn1 = MakeQueryButton(QStringLiteral("RzBitBtn1"), QStringLiteral("基本信息报表"), this);
    RzBitBtn2 = MakeQueryButton(QStringLiteral("RzBitBtn2"), QStringLiteral("批量打印"), this);
    cbModuleReportInfo = new QComboBox(this);
    cbModuleReportInfo->setObjectName(QStringLiteral("cbModuleReportInfo"));
    // The chooser gets its own item model, owned by the combo box itself.
    cbModuleReportInfo->setModel(new QStandardItemModel(cbModuleReportInfo));
    // The person-report button, the batch print button and the module chooser start hidden, and
    // nothing in this frame shows them.
    for (QWidget *w : {static_cast<QWidget *>(RzBitBtn1), static_cast<QWidget *>(RzBitBtn2),
                       static_cast<QWidget *>(cbModuleReportInfo)})
        w->setVisible(false);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {buttonQuery, buttonPrint, rzbtbtnMergeCell, RzBitBtn3, RzBitBtn1, RzBitBtn2})
        bar->addWidget(b);
    bar->addWidget(cbModuleReportInfo);
    bar->addStretch(1);

    Cell1View = new WorkbookWidget(&Cell1, this);
    Cell1View->setObjectName(QStringLiteral("Cell1"));
    lvQuery = new TreeListModel(this);
    // Column 0 is the mark column, which a click on its header sets or clears for every row.
    lvQuery->setCheckColumn(true);
    lvQueryView = new QTreeView(this);
    lvQueryView->setObjectName(QStringLiteral("lvQuery"));
    lvQueryView->setRootIsDecorated(false);
    lvQueryView->setModel(lvQuery);
    lvQueryView->setVisible(false); // lies under the sheet; the run never fills it

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbQuery);
    layout->addLayout(bar);
    layout->addWidget(Cell1View, 1);
    layout->addWidget(lvQueryView);

    connect(buttonQuery, &QPushButton::clicked, this, [this] { buttonQueryClick(); });
    connect(buttonPrint, &QPushButton::clicked, this, [this] { buttonPrintClick(); });
    connect(rzbtbtnMergeCell, &QPushButton::clicked, this, [this] { rzbtbtnMergeCellClick(); });
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { RzBitBtn3Click(); });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { RzBitBtn1Click(); });
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { RzBitBtn2Click(); });
    connect(lvQueryView->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvQueryColumnClick(c); });
}

TframeQuery::~TframeQuery() = default;

TBaseDataCenter *TframeQuery::dc() const
{
    // Falls back to the global data centre when none was set, so null means neither is available.
    return DataCenter ? DataCenter : SysVar.DataCenter;
}

QString TframeQuery::NoSearcherText()
{
    return QStringLiteral("搜索条件为空!\n请在[系统管理]=>[搜索器配置]配置搜索条件!");
}

void TframeQuery::clearResultList()
{
    lvQuery->clear();
    lvQuery->clearColumns();
}

// ---- choosing and running ------------------------------------------------------------

void TframeQuery::ChooseSearcher(const TreeListNode *Node)
{
    // Column 1 of the tree row holds the searcher key; a null node, an empty key or no data centre
    // returns before Config is touched, so the earlier searcher stays prepared.
    const QString key = Node ? Node->text(1) : QString();
    if (key.isEmpty() || !dc())
        return;
    // Config is reset before the key goes in so nothing of the previous searcher is kept;
    // LastQueryID follows the key even when building the statement fails.
    Config = TQueryConfig();
    Config.QueryID = key;
    LastQueryID = key;
    try {
        dc()->BuildSearcherSql(Config);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    // Runs after a failure as well, so the editors follow whatever Config holds at that point.
    TConditionEditors::BuildConditionEditors(sbQuery, Config);
}

void TframeQuery::MainTreeFocusedNodeChanged()
{
    const TreeListNode *n = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!n)
        return;
    // The old result list is cleared before preparing, even when the row's key turns out empty.
    clearResultList();
    ChooseSearcher(n);
}

void TframeQuery::buttonQueryClick()
{
    // Every run clears the flag first, so each new result may be merged once.
    Merged = false;
    // A false return from reading the editors stops the run before the name check.
    if (!TConditionEditors::ReadConditionValues(sbQuery, Config))
        return;
    // A searcher without a name counts as none prepared; the message points to the searcher
    // configuration.
    if (Config.Name.isEmpty()) {
        ShowMsg(NoSearcherText(), 2);
        return;
    }
    // A failing statement leaves the sheet cleared and headed; an invoice
    // number that is no whole number stops before anything runs.
    try {
        dc()->RunSearcherToCell(Cell1, Config);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
}

void TframeQuery::buttonPrintClick()
{
    TReportPreviewSteps::ExportWorkbook(Cell1, nullptr);
}

void TframeQuery::rzbtbtnMergeCellClick()
{
    // Merged stays set until the next run or the next entry into the frame, so a second click does
    // nothing.
    if (Merged)
        return;
    QStringList groups;
    try {
        // Without a data centre the group list stays empty and the "未发现合并配置!" message is shown.
        if (dc())
            dc()->GetQueryGroupIDs(LastQueryID, groups);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    if (groups.isEmpty()) {
        ShowMsg(QStringLiteral("未发现合并配置!"), 2);
        return;
    }
    MergeQueryResult(Cell1, groups);
    Merged = true;
}

void TframeQuery::RzBitBtn3Click()
{
    TformChart::ShowCellChart(Cell1View);
}

// ---- the hidden report pieces ----------------------------------------------------------

void TframeQuery::RzBitBtn1Click()
{
    const QModelIndex i = lvQueryView->currentIndex();
    // The row's node is found through column 0, whichever cell is current.
    const TreeListNode *n = i.isValid() ? lvQuery->nodeOf(i.siblingAtColumn(0)) : nullptr;
    const int columns = int(lvQuery->columns().size());
    // Two columns are needed because the last two columns of the row are passed on; with five
    // columns these are the texts of columns 3 and 4.
    if (!n || columns < 2)
        return;
    ShowPersonInfoReport(n->text(columns - 2), n->text(columns - 1));
}

void TframeQuery::RzBitBtn2Click()
{
    PrintCheckedPersons(lvQuery, cbModuleReportInfo, true);
}

void TframeQuery::lvQueryColumnClick(int Column)
{
    // Only a click on the header of column 0 with at least one row does anything.
    if (Column != 0 || lvQuery->topLevelCount() == 0)
        return;
    // The first row decides: if it is not "1", every row becomes "1", otherwise every row becomes
    // "0"; rows "1","0" both end as "0".
    const QString mark =
        lvQuery->topLevelNode(0)->text(0) != QStringLiteral("1") ? QStringLiteral("1") : QStringLiteral("0");
    for (int i = 0; i < lvQuery->topLevelCount(); ++i)
        lvQuery->setValue(lvQuery->topLevelNode(i), 0, mark);
}

// ---- entering and leaving ------------------------------------------------------------

void TframeQuery::EnterFrame()
{
    TFrameBase::EnterFrame();
    // The merge state and the result list are reset before the tree is filled again.
    Merged = false;
    clearResultList();
    FillSavedQueryList(MainTree, dc(), QStringLiteral("xsQuery"));
    if (MainTree) {
        // A tree with rows but no focus gets its first row focused, and ChooseSearcher below then
        // prepares the focused row directly.
        if (MainTree->Tree()->topLevelCount() > 0 && !MainTree->FocusedNode())
            MainTree->SetFocusedNode(MainTree->Tree()->firstNode());
        HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *) { MainTreeFocusedNodeChanged(); });
        ChooseSearcher(MainTree->FocusedNode());
    }
    FillModuleChooser(cbModuleReportInfo, dc());
    // The empty-list message follows filling the module chooser and is also shown when there is no
    // main tree.
    if (!MainTree || MainTree->Tree()->topLevelCount() == 0)
        ShowMsg(NoSearcherText(), 2);
}

void TframeQuery::LeaveFrame()
{
    TFrameBase::LeaveFrame();
    // Leaving drops the prepared searcher, shows the left panel again and empties the module
    // chooser.
    Config = TQueryConfig();
    if (LeftPanel)
        LeftPanel->setVisible(true);
    ClearModuleChooser(cbModuleReportInfo);
}
