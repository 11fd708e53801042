/*
 * Edits the person records of the unit chosen in the shared tree. Above sits a list of the unit's
 * persons, shown only when RegUnitType is 1; below, one tab per page of SysVar.PersionInfoManager,
 * either a form laid out by TPersonPageControls (type "1") or a grid of rows. EnterFrame builds
 * the pages, fills the tree and loads the focused unit; a node change runs TakeUnitNode, then
 * LoadPersonList, then LoadPageRecords, and a change of list row reloads the pages for that
 * person. CurInfo carries the parent, unit and person keys every action reads, while m_entering
 * and m_filling keep change signals from loading during a fill. The buttons add, modify and delete
 * page rows through TFormPersonModify, delete or move the checked persons, open reports and import
 * persons, and the search bars replace the list's or a grid's rows with a searcher's result.
 */
#include "TFramePersonEdit.h"

#include "CommonHelpers.h"
#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "ReportPreviewEntries.h"
#include "TBaseDataCenter.h"
#include "TConditionDateEdit.h"
#include "TConditionDicEdit.h"
#include "TConditionEditors.h"
#include "TFormChangeUnit.h"
#include "TFormDic.h"
#include "TFormPersonModify.h"
#include "TIdName.h"
#include "TMainTreeView.h"
#include "TPersionInfoManager.h"
#include "TPersonPageControls.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "TrimText.h"
#include "TformImportUnitFromExcel.h"

#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Tags of the list's check column and of the key column. Field columns carry their field's ID as
// tag, so columnByTag finds either kind.
constexpr int CheckTag = -50;
constexpr int KeyTag = -100;
// Each is both a page button's "Tag" property and the right number that CheckButtonRight tests
// before the action runs.
constexpr int AddTag = 1000;
constexpr int ModifyTag = 1001;
constexpr int DeleteTag = 1002;
// The image index set on every person row of the list, never on grid rows.
constexpr int PersonImage = 15;

// 14215660 is the button face, 3983359 the highlight and hot-track colour.
const QString ButtonStyle = QStringLiteral(
    "QPushButton { background-color: #ECE9D8; border: 1px solid #a0a0a0; border-radius: 2px; padding: 2px 8px; }"
    "QPushButton:hover, QPushButton:focus { border: 1px solid #FFC73C; }"
    "QPushButton:pressed { background-color: #FFC73C; }");

// The button is parented to Parent, so Qt deletes it with the panel. Tag is stored as the dynamic
// property "Tag"; the default 0 is used by the list bar's buttons.
QPushButton *button(QWidget *Parent, QHBoxLayout *Row, const QString &Caption, int Tag = 0)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setStyleSheet(ButtonStyle);
    b->setProperty("Tag", Tag);
    Row->addWidget(b);
    return b;
}

// Every data call goes through the data centre held in SysVar.
TBaseDataCenter *dc()
{
    return SysVar.DataCenter;
}

// The zero date as the data centre's texts carry it ("yyyy-MM-dd ..."): a
// plain comparison, since a list shows this test for every row.
bool zeroDate(const QString &Value)
{
    // For example "1899-12-30 00:00:00" and "0000-00-00" count as zero and show as an empty cell,
    // while "1899-12-31" shows as read.
    return Value.startsWith(QLatin1StringView("1899-12-30")) || Value.startsWith(QLatin1StringView("0000-00-00"));
}

// A picture field never shows its stored value: the list shows "(照片)" and a grid "(图片)" in its
// place.
bool isPicture(const TQvPersonField &F)
{
    return F.OtherType == QStringLiteral("1") || F.type == QStringLiteral("4");
}

// The editor of a search bar named after a condition's field.
QWidget *barEditor(QScrollArea *Bar, const QString &FieldID)
{
    // findChild searches the whole content subtree and returns the first widget with that object
    // name. It gives null when the bar or its content is missing, which the callers treat as a
    // condition without an editor.
    if (!Bar || !Bar->widget())
        return nullptr;
    return Bar->widget()->findChild<QWidget *>(FieldID);
}

// The list's check column holds "1" or "0"; it is drawn as a check box. The
// frame's own click handler toggles the value, so the delegate takes no
// clicks itself.
class CheckColumnDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Any text other than "1", the empty text included, draws as unchecked. Clearing the text
    // leaves only the box painted in the cell.
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        Option->features |= QStyleOptionViewItem::HasCheckIndicator;
        Option->checkState = Option->text == QStringLiteral("1") ? Qt::Checked : Qt::Unchecked;
        Option->text.clear();
    }
    // Returning false leaves the mouse event to the view, whose clicked signal drives the toggle
    // in the constructor.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }
};

} // namespace

// Reports, dialogs and the import run through callbacks set here to the program's routines; a
// caller can swap one without touching the rest. The dialogs are modal, and their Saved or Moved
// fields are read after the callback returns.
TFramePersonEdit::TFramePersonEdit(QWidget *parent)
    : TFrameBase(parent), m_list(new TreeListModel(this)), m_pageControls(new TPersonPageControls(this))
{
    setObjectName(QStringLiteral("TFramePersonEdit"));
    // The page controls hold this frame as their key frame.
    m_pageControls->KeyFrame = this;
    OpenPersonInfoReport = [](const QString &U, const QString &P) { ShowPersonInfoReport(U, P); };
    OpenPersonReport = [](const QString &U, const QString &P, const QString &M, int K) {
        ShowPersonReport(U, P, M, QString(), K);
    };
    OpenUnitReport = [](const QStringList &U, const QString &M, int K) { ShowUnitReport(U, M, K, QString()); };
    PrintChecked = [](const TreeListModel *L, const QComboBox *C) { PrintCheckedPersons(L, C, false); };
    ShowNotProvided = [](const QString &Caption) { ShowMsg(QStringLiteral("“%1”尚未提供。").arg(Caption), 2); };
    RunRecordDialog = [](TFormPersonModify &Dialog) { Dialog.exec(); };
    RunTransferDialog = [](TFormChangeUnit &Dialog) { Dialog.exec(); };
    OpenImportPersons = [this](const QString &UnitID, const QString &OrgID) {
        ShowImportPersonFromExcel(UnitID, OrgID, this);
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The top of the splitter holds the list bar and the person list. The bottom holds the page
    // bar and the tabs.
    Splitter = new QSplitter(Qt::Vertical, this);
    outer->addWidget(Splitter);

    auto *top = new QWidget(Splitter);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    Panel1 = new QWidget(top);
    Panel1->setFixedHeight(35);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 4, 4, 4);
    btnDelteList = button(Panel1, bar, QStringLiteral("删除"));
    RzBitBtn3 = button(Panel1, bar, QStringLiteral("信息调整"));
    RzBitBtn1 = button(Panel1, bar, QStringLiteral("基本信息报表"));
    RzBitBtn2 = button(Panel1, bar, QStringLiteral("批量打印"));
    cbModuleReportInfo = new QComboBox(Panel1);
    cbModuleReportInfo->setFixedWidth(245);
    // The combo is given a QStandardItemModel because EnterFrame fills it and LeaveFrame clears it
    // through a static_cast to that type; any other model type would break both casts.
    cbModuleReportInfo->setModel(new QStandardItemModel(cbModuleReportInfo));
    bar->addWidget(cbModuleReportInfo);
    btn1 = button(Panel1, bar, QStringLiteral("报表预览"));
    buttonImportPerson = button(Panel1, bar, QStringLiteral("导入信息"));
    bar->addStretch(1);
    topLayout->addWidget(Panel1);

    Panel2 = new QWidget(top);
    auto *listLayout = new QVBoxLayout(Panel2);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    PersonListTreeView = new QTreeView(Panel2);
    PersonListTreeView->setObjectName(QStringLiteral("PersonListTreeView"));
    PersonListTreeView->setRootIsDecorated(false);
    PersonListTreeView->setItemsExpandable(false);
    PersonListTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PersonListTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    PersonListTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PersonListTreeView->setModel(m_list);
    PersonListTreeView->setItemDelegateForColumn(0, new CheckColumnDelegate(PersonListTreeView));
    PersonListTreeView->header()->setSectionsClickable(true);
    listLayout->addWidget(PersonListTreeView);
    topLayout->addWidget(Panel2, 1);

    palCollectBottom = new QWidget(Splitter);
    auto *bottom = new QVBoxLayout(palCollectBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    Panel3 = new QWidget(palCollectBottom);
    Panel3->setFixedHeight(31);
    auto *pageBar = new QHBoxLayout(Panel3);
    pageBar->setContentsMargins(4, 3, 4, 3);
    btnPageAdd = button(Panel3, pageBar, QStringLiteral("新增"), AddTag);
    // The add button starts disabled; UpdateButtons decides its state once a unit is loaded.
    btnPageAdd->setEnabled(false);
    btnPageModify = button(Panel3, pageBar, QStringLiteral("修改"), ModifyTag);
    btnPageDelete = button(Panel3, pageBar, QStringLiteral("删除"), DeleteTag);
    pageBar->addStretch(1);
    bottom->addWidget(Panel3);
    pcPerson = new QTabWidget(palCollectBottom);
    bottom->addWidget(pcPerson, 1);
    // When the frame grows, only the list side grows, and the page side keeps its size. The sizes
    // start at 300 and 275.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({300, 275});

    connect(btnPageAdd, &QPushButton::clicked, this, &TFramePersonEdit::btnPageAddClick);
    connect(btnPageModify, &QPushButton::clicked, this, &TFramePersonEdit::btnPageModifyClick);
    connect(btnPageDelete, &QPushButton::clicked, this, &TFramePersonEdit::btnPageDeleteClick);
    connect(btnDelteList, &QPushButton::clicked, this, &TFramePersonEdit::btnDelteListClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFramePersonEdit::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFramePersonEdit::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &TFramePersonEdit::RzBitBtn3Click);
    connect(btn1, &QPushButton::clicked, this, &TFramePersonEdit::btn1Click);
    connect(buttonImportPerson, &QPushButton::clicked, this, &TFramePersonEdit::buttonImportPersonClick);
    connect(pcPerson, &QTabWidget::currentChanged, this, &TFramePersonEdit::pcPersonChange);
    connect(PersonListTreeView, &QTreeView::doubleClicked, this, &TFramePersonEdit::PersonListTreeViewDblClick);
    connect(PersonListTreeView->header(), &QHeaderView::sectionClicked, this,
            &TFramePersonEdit::PersonListTreeViewColumnClick);
    connect(PersonListTreeView, &QTreeView::clicked, this, [this](const QModelIndex &Index) {
        // The check column is the one editable column: a click toggles it.
        if (!Index.isValid() || m_list->columns().value(Index.column()).tag != CheckTag)
            return;
        TreeListNode *n = m_list->nodeOf(Index);
        // A cell holding "1" becomes "0"; any other text, the empty text included, becomes "1".
        m_list->setValue(n, Index.column(), n->text(Index.column()) == QStringLiteral("1") ? QStringLiteral("0")
                                                                                         : QStringLiteral("1"));
    });
    // personRowChanged ignores this signal while a fill sets the current row.
    connect(PersonListTreeView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { personRowChanged(); });
}

TFramePersonEdit::~TFramePersonEdit()
{
    // Tab pages and the list search bar are deleted here, before the page controls they register
    // with go away.
    ClearTabs();
}

// The page index equals the tab index, because BuildPages adds one tab per page in order. The
// result is null when the manager is missing or the index is out of range.
const TQvPersonPage *TFramePersonEdit::page(int PageIndex) const
{
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    return m && PageIndex >= 0 && PageIndex < m->Pages.size() ? m->Pages.at(PageIndex) : nullptr;
}

const TQvPersonPage *TFramePersonEdit::listPage() const
{
    return SysVar.PersionInfoManager ? SysVar.PersionInfoManager->ListPage : nullptr;
}

// This and the next three accessors read the Tab built for that page. Each returns null out of
// range or when the page lacks that part; form pages, for example, have no grid.
TreeListModel *TFramePersonEdit::Grid(int PageIndex) const
{
    return PageIndex >= 0 && PageIndex < m_tabs.size() ? m_tabs.at(PageIndex).grid : nullptr;
}

QTreeView *TFramePersonEdit::GridView(int PageIndex) const
{
    return PageIndex >= 0 && PageIndex < m_tabs.size() ? m_tabs.at(PageIndex).gridView : nullptr;
}

QScrollArea *TFramePersonEdit::SearchBar(int PageIndex) const
{
    return PageIndex >= 0 && PageIndex < m_tabs.size() ? m_tabs.at(PageIndex).searchBar : nullptr;
}

TcxRzBitBtn *TFramePersonEdit::SearchButton(int PageIndex) const
{
    return PageIndex >= 0 && PageIndex < m_tabs.size() ? m_tabs.at(PageIndex).searchButton : nullptr;
}

// ---- entering and leaving ------------------------------------------------------

void TFramePersonEdit::EnterFrame()
{
    // CurInfo is cleared on entry, so no key from an earlier visit survives. With RegUnitType
    // other than 1, only the page tabs show.
    TFrameBase::EnterFrame();
    CurInfo = TCurInfo();
    const bool many = SysVar.RegUnitType == 1;
    Panel1->setVisible(many);
    Panel2->setVisible(many);
    if (LeftPanel)
        LeftPanel->setVisible(many);
    if (many)
        Splitter->setSizes({qMax(100, height() - 275), 275});
    // The hook ignores node changes while m_entering is set, because the tree fill moves the focus
    // several times.
    if (MainTree)
        HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *Node) {
            if (!m_entering)
                UnitTreeChangeNode(Node);
        });

    auto *combo = static_cast<QStandardItemModel *>(cbModuleReportInfo->model());
    // A failed module fill is reported, but entry goes on with an empty report combo.
    try {
        if (dc())
            dc()->FillModuleCombo(combo);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    if (cbModuleReportInfo->count() > 0)
        cbModuleReportInfo->setCurrentIndex(0);
    m_pageControls->PhotoImage.clear();

    // Without pages nothing else is built and the tree stays unfilled.
    if (!BuildPages())
        return;
    m_pageControls->ClearPageControls();
    if (pcPerson->count() > 0)
        pcPerson->setCurrentIndex(0);
    UpdateButtons();
    if (!MainTree || !dc() || !SysVar.UnitInfo)
        return;
    // The entry loads the focused unit below: the focus changes of the fill
    // must not load it first.
    m_entering = true;
    try {
        dc()->FillUnitTree(*MainTree->Tree(), SysVar.UnitInfo->UnitID, SysVar.UnitInfo->ParentID);
    } catch (const std::exception &e) {
        // The flag is cleared before the message, so later node changes load again.
        m_entering = false;
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    // A fill that left no focused node gets the first one. The hook ignores this too, because
    // m_entering is still set.
    if (MainTree->Tree()->topLevelCount() > 0 && !MainTree->FocusedNode())
        MainTree->SetFocusedNode(MainTree->Tree()->firstNode());
    m_entering = false;
    if (MainTree->Tree()->topLevelCount() > 0 && MainTree->FocusedNode()) {
        // The single load of the focused unit: its keys, its list, then the first person's pages
        // when the list found persons.
        TakeUnitNode(MainTree->FocusedNode());
        if (LoadPersonList())
            LoadPageRecords();
    }
}

void TFramePersonEdit::LeaveFrame()
{
    // Tabs, grids and search bars stay until the next BuildPages; only the photo and the module
    // items are dropped.
    TFrameBase::LeaveFrame();
    m_pageControls->PhotoImage.clear();
    static_cast<QStandardItemModel *>(cbModuleReportInfo->model())->clear();
}

// ---- tabs ------------------------------------------------------------------------

void TFramePersonEdit::ClearTabs()
{
    // TabBoxes is emptied first, because it points into the tab pages deleted below. Tabs are
    // removed from the last one, and deleting a page also deletes its grid, view and search bar.
    m_pageControls->TabBoxes.clear();
    while (pcPerson->count() > 0) {
        QWidget *w = pcPerson->widget(pcPerson->count() - 1);
        pcPerson->removeTab(pcPerson->count() - 1);
        delete w;
    }
    m_tabs.clear();
    // The list search bar sits in Panel2's layout, not in a tab, so it is deleted here by hand.
    delete ListSearchBox;
    ListSearchBox = nullptr;
}

void TFramePersonEdit::BuildListColumns()
{
    // The check column must stay first: the check delegate and the header's select-all both assume
    // column 0.
    m_list->clear();
    m_list->clearColumns();
    int c = m_list->addColumn(QStringLiteral("全选"), 80, true, false);
    m_list->setColumnTag(c, CheckTag);
    const TQvPersonPage *lp = listPage();
    if (lp) {
        for (const TQvPersonField *f : lp->Fields) {
            c = m_list->addColumn(f->textName, 85);
            m_list->setColumnTag(c, f->ID.toInt());
        }
        // The key column's name is the first table's ID plus "_ID" ("P01_ID" for a table P01). Its
        // KeyTag lets fillRows match the key result column to it.
        c = m_list->addColumn((lp->Tables.isEmpty() ? QString() : lp->Tables.at(0)->tableID) + QStringLiteral("_ID"),
                              85, false);
        m_list->setColumnTag(c, KeyTag);
    }
    m_list->applyTo(PersonListTreeView);
    PersonListTreeView->header()->setDefaultAlignment(Qt::AlignCenter);
}

// BuildConditionEditorsAt places the searcher's editors into the bar and leaves left and top at
// the spot after the last one, where the button goes. PageIndex -1 marks the list's own search.
TcxRzBitBtn *TFramePersonEdit::addSearchButton(QScrollArea *Bar, TQueryConfig &Config, int PageIndex)
{
    int left = 0;
    int top = 0;
    TConditionEditors::BuildConditionEditorsAt(Bar, Config, left, top);
    // A searcher without editors leaves the bar empty, so a bare content widget is made to carry
    // the button.
    if (!Bar->widget()) {
        Bar->setWidget(new QWidget);
        Bar->setWidgetResizable(false);
    }
    auto *b = new TcxRzBitBtn(QStringLiteral("显示"), Bar->widget());
    b->setStyleSheet(ButtonStyle);
    b->setGeometry(left, top, 75, 21);
    b->SearchBox = Bar;
    b->PageIndex = PageIndex;
    b->show();
    // The bar holds its whole content, the button included: every line of
    // conditions shows, nothing scrolls up and down, and only a frame too
    // narrow for a line scrolls sideways (below the line, never over it).
    QWidget *content = Bar->widget();
    QRect used = b->geometry();
    for (const QWidget *w : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        used |= w->geometry();
    // The content is the bounding box of its direct children plus 10 pixels to the right and 4
    // below. A button at (320, 0) sized 75 by 21 gives a width of 394 + 1 + 10 = 405 and a height
    // of 20 + 1 + 4 = 25.
    content->resize(used.right() + 1 + 10, used.bottom() + 1 + 4);
    Bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The filter refits the bar's height whenever the bar is resized, so the scroll bar appears or
    // goes as the frame narrows or widens.
    Bar->installEventFilter(this);
    fitSearchBar(Bar);
    connect(b, &QPushButton::clicked, this, [this, b] {
        if (b->PageIndex < 0)
            RunListSearch(b);
        else
            RunPageSearch(b);
    });
    return b;
}

void TFramePersonEdit::fitSearchBar(QScrollArea *Bar)
{
    if (!Bar || !Bar->widget())
        return;
    // The height is the content height plus both frame sides, plus the horizontal scroll bar's
    // height when the content is wider than the viewport, and never below 28. A content 25 high
    // with no frame and no overflow gives 28; with overflow and a 17-pixel scroll bar it gives 42.
    const int frame = 2 * Bar->frameWidth();
    const bool sideways = Bar->widget()->width() > Bar->width() - frame;
    const int height = std::max(28, Bar->widget()->height() + frame
                                        + (sideways ? Bar->horizontalScrollBar()->sizeHint().height() : 0));
    // Setting the fixed height resizes the bar, which calls back here through the filter. The
    // check stops that round when nothing changed.
    if (Bar->height() != height || Bar->minimumHeight() != height)
        Bar->setFixedHeight(height);
}

bool TFramePersonEdit::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Resize)
        if (auto *bar = qobject_cast<QScrollArea *>(Watched))
            fitSearchBar(bar);
    return TFrameBase::eventFilter(Watched, Event);
}

bool TFramePersonEdit::BuildPages()
{
    TPersionInfoManager *m = SysVar.PersionInfoManager;
    int pages = 0;
    try {
        // When the load throws or finds no pages, the function returns false before ClearTabs
        // runs, so the tabs already built stay.
        pages = m ? m->LoadPages() : 0;
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        pages = 0;
    }
    if (pages == 0)
        return false;
    ClearTabs();
    BuildListColumns();
    // PageQueries and m_tabs are parallel to the manager's pages, one entry per page at the same
    // index.
    PageQueries = QList<TQueryConfig>(m->Pages.size());
    m_tabs = QList<Tab>(m->Pages.size());
    const bool many = SysVar.RegUnitType == 1;
    // The pages' searchers, in one statement.
    QHash<QString, QString> searchers;
    {
        QStringList codes;
        for (const TQvPersonPage *p : m->Pages)
            codes << p->pageCode;
        try {
            // One statement fetches the searcher IDs of all page codes. On failure the map stays
            // empty, and no page gets a search bar.
            searchers = dc()->GetPageQueryIDs(codes);
        } catch (const std::exception &e) {
            ShowMsg(DataCenterSql::ErrorText(e), 1);
        }
    }
    for (int i = 0; i < m->Pages.size(); ++i) {
        const TQvPersonPage *p = m->Pages.at(i);
        Tab &t = m_tabs[i];
        t.page = new QWidget;
        t.page->setProperty("Tag", p->ID.toInt());
        t.page->setToolTip(p->pageCode);
        auto *layout = new QVBoxLayout(t.page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        t.box = new QScrollArea(t.page);
        t.box->setFrameShape(QFrame::NoFrame);
        // A page is bound to a searcher when its PageCodeKey maps to a non-empty query ID.
        const QString queryID = searchers.value(TBaseDataCenter::PageCodeKey(p->pageCode));
        const bool bound = !queryID.isEmpty();
        // Pages of a type other than "1" are grids, with an optional search bar above them.
        if (p->type != QStringLiteral("1")) {
            if (bound) {
                t.searchBar = new QScrollArea(t.page);
                t.searchBar->setFrameShape(QFrame::NoFrame);
                t.searchBar->setFixedHeight(28);
                layout->addWidget(t.searchBar);
                PageQueries[i].QueryID = queryID;
                try {
                    dc()->BuildSearcherSql(PageQueries[i]);
                } catch (const std::exception &e) {
                    ShowMsg(DataCenterSql::ErrorText(e), 1);
                }
                t.searchButton = addSearchButton(t.searchBar, PageQueries[i], i);
            }
            buildGridPage(t, i);
            if (bound && !p->Tables.isEmpty()) {
                // A bound grid page keeps its table's statement with "%s" placeholders in
                // TableSql, and its button reports results into this grid.
                t.searchButton->ResultList = t.grid;
                PageQueries[i].TableID = p->Tables.at(0)->tableID;
                QString sql;
                dc()->BuildPersonTableSql(QStringLiteral("%s"), QStringLiteral("%s"), PageQueries[i].TableID, i, sql,
                                          QString(), &PageQueries[i].TableValues);
                PageQueries[i].TableSql = sql;
            }
        } else {
            // Every bound form page shares one search bar above the person list; only the first
            // one creates it.
            if (bound && !ListSearchBox) {
                ListSearchBox = new QScrollArea;
                ListSearchBox->setFrameShape(QFrame::NoFrame);
                ListSearchBox->setFixedHeight(28);
                static_cast<QVBoxLayout *>(Panel2->layout())->insertWidget(0, ListSearchBox);
                ListQuery = TQueryConfig();
                ListQuery.QueryID = queryID;
                try {
                    dc()->BuildSearcherSql(ListQuery);
                } catch (const std::exception &e) {
                    ShowMsg(DataCenterSql::ErrorText(e), 1);
                }
                addSearchButton(ListSearchBox, ListQuery, -1);
            }
            // LayoutPage builds the form page's controls into its box and returns the table ID.
            // The "1" argument is passed only for a bound page.
            const QString table = m_pageControls->LayoutPage(t.box, i, false, false,
                                                             bound ? QStringLiteral("1") : QString());
            if (bound) {
                // Each bound form page overwrites ListQuery's table and statement, so with several
                // such pages the last one's are kept.
                ListQuery.TableID = table;
                QString sql;
                dc()->BuildPersonTableSql(QStringLiteral("%s"), QStringLiteral("%s"), ListQuery.TableID, i, sql,
                                          QStringLiteral("1"), &ListQuery.TableValues);
                ListQuery.TableSql = sql;
            }
        }
        layout->addWidget(t.box, 1);
        m_pageControls->TabBoxes << t.box;
        pcPerson->addTab(t.page, p->pageName);
        // Each tab's visibility follows the user's right to its page code. Without a user centre
        // every tab shows.
        pcPerson->setTabVisible(i, SysVar.UserCenter ? SysVar.UserCenter->HasPageRight(p->pageCode) : true);
    }
    Q_UNUSED(many)
    if (pcPerson->count() > 0)
        pcPerson->setCurrentIndex(0);
    return true;
}

// A grid page is a read-only view of its page's first table. It has one column per field, 350 wide
// for "mediumtext" fields and 120 otherwise, and a key column at the end.
void TFramePersonEdit::buildGridPage(Tab &T, int PageIndex)
{
    const TQvPersonPage *p = page(PageIndex);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    T.box->setWidget(content);
    T.box->setWidgetResizable(true);
    T.grid = new TreeListModel(content);
    T.gridView = new QTreeView(content);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    T.gridView->setFont(f);
    T.gridView->setRootIsDecorated(false);
    T.gridView->setItemsExpandable(false);
    T.gridView->setSelectionBehavior(QAbstractItemView::SelectRows);
    T.gridView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    T.gridView->setStyleSheet(QStringLiteral(
        "QTreeView::item:selected { background: palette(highlight); color: white; }"));
    for (const TQvPersonField *fld : p->Fields) {
        const int c = T.grid->addColumn(fld->textName, fld->DispType == QStringLiteral("mediumtext") ? 350 : 120);
        T.grid->setColumnTag(c, fld->ID.toInt());
    }
    if (!p->Tables.isEmpty()) {
        const int c = T.grid->addColumn(p->Tables.at(0)->tableID + QStringLiteral("_ID"), 120, false);
        T.grid->setColumnTag(c, KeyTag);
    }
    T.gridView->setModel(T.grid);
    T.grid->applyTo(T.gridView);
    T.gridView->header()->setDefaultAlignment(Qt::AlignCenter);
    layout->addWidget(T.gridView);
    // Double-clicking a grid row acts like the modify button. Moving the current row copies the
    // row into the page's search bar.
    connect(T.gridView, &QTreeView::doubleClicked, this, [this] { btnPageModifyClick(); });
    connect(T.gridView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, PageIndex] { CopyRowToSearch(PageIndex); });
}

// ---- units and persons -------------------------------------------------------------

void TFramePersonEdit::UnitTreeChangeNode(TreeListNode *Node)
{
    // A node change loads the pages only when the unit's list found persons.
    TakeUnitNode(Node);
    if (LoadPersonList())
        LoadPageRecords();
}

void TFramePersonEdit::TakeUnitNode(TreeListNode *Node)
{
    // CurInfo is cleared first, so a node of another kind leaves every key empty.
    CurInfo = TCurInfo();
    if (!Node && MainTree)
        Node = MainTree->FocusedNode();
    if (!Node) {
        ShowMsg(QStringLiteral("单位信息为空"), 2);
        return;
    }
    // Column 1 gives the node's kind and column 3 its ID. A kind "0" node sets only parentID. A
    // kind "1" node sets parentID to the kind "0" node above it and unitID to its own ID.
    const QString kind = Node->text(1);
    if (kind == QStringLiteral("0")) {
        CurInfo.parentID = Node->text(3);
    } else if (kind == QStringLiteral("1")) {
        CurInfo.parentID = GetUnitIDOfNode(Node);
        CurInfo.unitID = Node->text(3);
    }
}

QString TFramePersonEdit::GetUnitIDOfNode(TreeListNode *Node)
{
    if (!Node && MainTree)
        Node = MainTree->FocusedNode();
    if (!Node) {
        ShowMsg(QStringLiteral("无单位树"), 2);
        return QString();
    }
    // The walk starts at the node itself and climbs to the root. For a kind "1" node under unit
    // U1, it returns U1.
    for (TreeListNode *n = Node; n; n = n->parent())
        if (n->text(1) == QStringLiteral("0") && !n->text(3).isEmpty())
            return n->text(3);
    ShowMsg(QStringLiteral("单位ID为空，未能取得单位ID"), 2);
    return QString();
}

bool TFramePersonEdit::LoadPersonList()
{
    return loadList(nullptr);
}

// While m_filling is set, personRowChanged does nothing. A fill therefore never starts a page load
// of its own, and the caller decides whether to load.
bool TFramePersonEdit::loadList(const TQueryConfig *Search)
{
    bool found = false;
    QString error;
    m_filling = true;
    {
        // One model reset for the whole choice; the old nodes are dropped
        // while the server works on the list statement. A search reads its
        // persons into the same rows as the unit's load: the list shows them
        // and every action on a row takes its keys from there.
        TreeListModel::FillGuard guard(*m_list);
        try {
            const auto drop = [this] { m_list->clear(); };
            found = Search ? dc()->LoadPersonListBySearcher(*Search, CurInfo, drop)
                           : dc()->LoadPersonList(CurInfo.parentID, CurInfo.unitID, drop);
        } catch (const std::exception &e) {
            // The error is kept and shown only after the guard ends; FillPersonList still runs and
            // shows whatever the list page's table now holds.
            error = DataCenterSql::ErrorText(e);
        }
        FillPersonList();
    }
    m_filling = false;
    // The message only once the model is whole again (a message box paints).
    if (!error.isEmpty())
        ShowMsg(error, 1);
    // Setting row 0 current raises currentRowChanged. The flag stops that from loading the pages a
    // second time.
    m_filling = true;
    focusListRow(0);
    m_filling = false;
    // The current person comes from row 0, or becomes empty when the list has no rows.
    SetCurrentPerson(m_list->topLevelCount() > 0 ? 0 : -1);
    m_pageControls->ClearPageControls();
    UpdateButtons();
    return found;
}

// The loaded rows into a list or grid: each result column into the column
// with the matching tag (the key column, a "_DIC" text to its field, a code
// column of a dictionary field and a column without a field left out).
void TFramePersonEdit::fillRows(TreeListModel *Model, const TQvPersonPage &Page, const TQvPersonTable &Table,
                                bool Grid)
{
    // The key result column is matched without regard to case. A "_DIC" column loses its last four
    // characters to find its field, so "F12_DIC" fills field F12's column with the dictionary
    // text, while the plain "F12" code column is skipped.
    const QString keyName = Table.tableID + QStringLiteral("_ID");
    // How a list cell shows its value, decided once per column, not per row.
    enum class Shown { AsRead, Photo, Date };
    struct Target
    {
        int source;
        int column;
        const TQvPersonField *field;
        Shown shown;
    };
    QList<Target> targets;
    for (int s = 0; s < Table.Columns.size(); ++s) {
        const QString &name = Table.Columns.at(s);
        if (name.compare(keyName, Qt::CaseInsensitive) == 0) {
            const int key = Model->columnByTag(KeyTag);
            if (key >= 0)
                targets.append({s, key, nullptr, Shown::AsRead});
            continue;
        }
        const bool dicText = name.contains(QStringLiteral("_DIC"));
        const QString fieldID = dicText ? name.left(name.size() - 4) : name;
        const TQvPersonField *field = Page.FindField(fieldID);
        if (!field || (!dicText && !field->dicID.isEmpty()))
            continue;
        const int column = Model->columnByTag(field->ID.toInt());
        if (column >= 0)
            targets.append({s, column, field,
                            isPicture(*field)                               ? Shown::Photo
                            : field->DispType == QStringLiteral("datetime") ? Shown::Date
                                                                            : Shown::AsRead});
    }
    // Each list cell shows its value as read, except a picture's ("(照片)" unless the value is empty
    // or "0") and a zero date (empty). A grid cell goes through GridCellText instead.
    const QString photo = QStringLiteral("(照片)");
    const qsizetype width = Model->columns().size();
    const int check = Model->columnByTag(CheckTag);
    const QVariant unchecked = QStringLiteral("0");
    TreeListModel::FillGuard guard(*Model);
    for (const TArray &row : Table.Rows) {
        // Each row starts with one empty value per column, and the check column starts as "0".
        // Columns that no result column targets stay empty.
        QVariantList values(width);
        if (check >= 0)
            values[check] = unchecked;
        for (const Target &t : targets) {
            const QString v = row.value(t.source);
            if (Grid)
                values[t.column] = GridCellText(v, t.field);
            else if (t.shown == Shown::Photo)
                values[t.column] = v.isEmpty() || v == QLatin1StringView("0") ? QString() : photo;
            else if (t.shown == Shown::Date && zeroDate(v))
                values[t.column] = QString();
            else
                values[t.column] = v;
        }
        // A null parent makes each row a top-level node, in the table's row order.
        TreeListNode *n = Model->addNode(nullptr, values);
        if (!Grid)
            Model->setImageIndex(n, PersonImage);
    }
}

void TFramePersonEdit::FillPersonList()
{
    // One model reset for the whole fill, the clearing included.
    TreeListModel::FillGuard guard(*m_list);
    // The clear sits inside the guard, so the view sees a single reset.
    m_list->clear();
    const TQvPersonPage *lp = listPage();
    // The list shows the rows of the list page's first table, and nothing when that table lacks
    // columns or rows.
    if (lp && !lp->Tables.isEmpty()) {
        const TQvPersonTable *t = lp->Tables.at(0);
        if (!t->Columns.isEmpty() && !t->Rows.isEmpty())
            fillRows(m_list, *lp, *t, false);
    }
}

void TFramePersonEdit::focusListRow(int Row)
{
    // A row out of range, such as row 0 of an empty list, is ignored.
    if (Row < 0 || Row >= m_list->topLevelCount())
        return;
    const QModelIndex index = m_list->indexOf(m_list->topLevelNode(Row));
    PersonListTreeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
}

// Values come from the table's rows, not from the model. This holds because fillRows adds one node
// per table row in the same order, so list row r is table row r. The column name is matched
// without regard to case.
QString TFramePersonEdit::listValue(int Row, const QString &Column) const
{
    const TQvPersonPage *lp = listPage();
    if (!lp || lp->Tables.isEmpty() || Row < 0)
        return QString();
    const TQvPersonTable *t = lp->Tables.at(0);
    if (Row >= t->Rows.size())
        return QString();
    for (int c = 0; c < t->Columns.size(); ++c)
        if (t->Columns.at(c).compare(Column, Qt::CaseInsensitive) == 0)
            return t->Rows.at(Row).value(c);
    return QString();
}

void TFramePersonEdit::SetCurrentPerson(int Row)
{
    // A row of -1 or beyond the table gives an empty person ID.
    CurInfo.personID = listValue(Row, QStringLiteral("personid"));
}

void TFramePersonEdit::personRowChanged()
{
    if (m_filling)
        return;
    const QModelIndex current = PersonListTreeView->currentIndex();
    // The row is the node's top-level row, which by the fill order is also its table row.
    const int row = current.isValid() ? m_list->nodeOf(current)->row() : -1;
    SetCurrentPerson(row);
    // Clearing the selection empties the person but loads nothing.
    if (row >= 0)
        LoadPageRecords();
}

bool TFramePersonEdit::LoadPageRecords()
{
    bool ok = false;
    try {
        // The load reads every page's rows for the unit and person. If it throws, the message is
        // shown and the pages keep their old contents.
        ok = dc()->LoadPersonData(CurInfo.parentID, CurInfo.personID);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return false;
    }
    ShowPersonPages();
    UpdateButtons();
    return ok;
}

void TFramePersonEdit::ShowPersonPages()
{
    // Change handlers are off while values are set, so the filling is not taken as the operator's
    // edit. They are turned on again at the end.
    m_pageControls->SetChangeHandlers(false);
    m_pageControls->ClearPageControls();
    m_pageControls->SetChangeHandlers(false);
    for (int i = 0; i < m_tabs.size(); ++i) {
        const TQvPersonPage *p = page(i);
        if (!p)
            break;
        // Grid pages are refilled from their tables. Form pages take the values of row 0 and then
        // apply their dependent fields.
        if (p->type != QStringLiteral("1")) {
            showGrid(i);
        } else {
            m_pageControls->SetPageValues(m_tabs.at(i).box, i, 0, false);
            m_pageControls->ApplyDependFields(m_tabs.at(i).box, i, 0, false);
        }
    }
    m_pageControls->SetChangeHandlers(true);
}

void TFramePersonEdit::showGrid(int PageIndex)
{
    const TQvPersonPage *p = page(PageIndex);
    TreeListModel *g = PageIndex >= 0 && PageIndex < m_tabs.size() ? m_tabs.at(PageIndex).grid : nullptr;
    if (!p || !g)
        return;
    {
        TreeListModel::FillGuard guard(*g);
        // The clear and refill sit inside one guard, so the grid's view sees a single reset.
        g->clear();
        const TQvPersonTable *t = p->Tables.isEmpty() ? nullptr : p->Tables.at(0);
        if (t && !t->Columns.isEmpty() && !t->Rows.isEmpty())
            fillRows(g, *p, *t, true);
    }
    // On an empty result the search bar keeps the values it held before.
    if (g->topLevelCount() == 0)
        return;
    focusGridRow(PageIndex, 0);
    CopyRowToSearch(PageIndex);
}

// The cut counts any character below 0x80 as one byte and any other as two, a surrogate pair being
// one character. It returns the longest prefix within Bytes. For "ab中文" and 4 bytes: a gives 1, b
// gives 2, 中 gives 4, and 文 would give 6, so the result is "ab中".
QString TFramePersonEdit::CutGbkBytes(const QString &Text, int Bytes)
{
    int used = 0;
    int i = 0;
    while (i < Text.size()) {
        const char32_t c = Text.at(i).isHighSurrogate() && i + 1 < Text.size()
                               ? QChar::surrogateToUcs4(Text.at(i), Text.at(i + 1))
                               : Text.at(i).unicode();
        const int width = c < 0x80 ? 1 : 2;
        if (used + width > Bytes)
            break;
        used += width;
        i += c > 0xFFFF ? 2 : 1;
    }
    return Text.left(i);
}

// Rules in order: empty gives empty; a picture gives "(图片)"; a zero datetime gives empty; a
// decimal gives its shortest text. Any other text whose trimmed form counts over 50 bytes is cut
// to 50 and gets "...". Thirty Chinese characters count 60, so they show as 25 characters and
// "...". Shorter text is returned untrimmed.
QString TFramePersonEdit::GridCellText(const QString &Value, const TQvPersonField *Field)
{
    if (Value.isEmpty())
        return QString();
    if (Field && isPicture(*Field))
        return QStringLiteral("(图片)");
    if (Field && Field->DispType == QStringLiteral("datetime") && zeroDate(Value))
        return QString();
    if (Field && Field->DispType == QStringLiteral("decimal"))
        return ShortestDecimalText(Value);
    const QString trimmed = TrimText(Value);
    int bytes = 0;
    for (QChar c : trimmed)
        bytes += c.unicode() < 0x80 ? 1 : (c.isLowSurrogate() ? 0 : 2);
    if (bytes > 50)
        return TrimText(CutGbkBytes(trimmed, 50)) + QStringLiteral("...");
    return Value;
}

// ---- buttons -------------------------------------------------------------------------

bool TFramePersonEdit::PageHasSavedFields(int PageIndex) const
{
    // Pages after the first without any field whose saveflag is "1" get all three page buttons
    // disabled in UpdateButtons.
    const TQvPersonPage *p = page(PageIndex);
    if (!p)
        return false;
    for (const TQvPersonField *f : p->Fields)
        if (f->saveflag == QStringLiteral("1"))
            return true;
    return false;
}

void TFramePersonEdit::UpdateButtons()
{
    const int a = pcPerson->currentIndex();
    const TQvPersonPage *active = page(a);
    // Add is on unless a single-unit setup (RegUnitType other than 1) shows the first page.
    btnPageAdd->setEnabled(true);
    if (SysVar.RegUnitType != 1 && a == 0)
        btnPageAdd->setEnabled(false);
    const TQvPersonPage *first = page(0);
    // An empty list turns off list delete, modify and delete, and also add on any page after the
    // first.
    if (m_list->topLevelCount() == 0) {
        btnDelteList->setEnabled(false);
        btnPageModify->setEnabled(false);
        btnPageDelete->setEnabled(false);
        if (a > 0)
            btnPageAdd->setEnabled(false);
    } else if (!first || first->Tables.isEmpty() || first->Tables.at(0)->Rows.isEmpty()) {
        btnDelteList->setEnabled(true);
        btnPageModify->setEnabled(false);
        btnPageDelete->setEnabled(false);
        if (a > 0)
            btnPageAdd->setEnabled(false);
    } else {
        btnDelteList->setEnabled(true);
        // Otherwise the active page decides: no rows leaves modify and delete off; a form page
        // allows modify only; a grid page allows both. With persons listed and a grid page of
        // rows, for example, all three are on.
        if (!active || active->Tables.isEmpty() || active->Tables.at(0)->Rows.isEmpty()) {
            btnPageModify->setEnabled(false);
            btnPageDelete->setEnabled(false);
        } else if (active->type == QStringLiteral("1")) {
            btnPageModify->setEnabled(true);
            btnPageDelete->setEnabled(false);
        } else {
            btnPageModify->setEnabled(true);
            btnPageDelete->setEnabled(true);
        }
    }
    if (a > 0 && !PageHasSavedFields(a)) {
        btnPageAdd->setEnabled(false);
        btnPageModify->setEnabled(false);
        btnPageDelete->setEnabled(false);
    }
}

void TFramePersonEdit::pcPersonChange()
{
    UpdateButtons();
}

void TFramePersonEdit::btnPageAddClick()
{
    // Without a user centre the action is allowed. Mode 0 adds and mode 1 modifies.
    if (SysVar.UserCenter && !SysVar.UserCenter->CheckButtonRight(AddTag))
        return;
    EditRecord(0);
}

void TFramePersonEdit::btnPageModifyClick()
{
    if (SysVar.UserCenter && !SysVar.UserCenter->CheckButtonRight(ModifyTag))
        return;
    EditRecord(1);
}

bool TFramePersonEdit::RequireSearchValues(int PageIndex)
{
    // A page out of range passes. So does a page without a searcher, because its config has no
    // conditions.
    if (PageIndex < 0 || PageIndex >= PageQueries.size())
        return true;
    TQueryConfig &q = PageQueries[PageIndex];
    QScrollArea *bar = SearchBar(PageIndex);
    // Each condition's editor value is written into the config's Wheres, so a later save reads it.
    // A false from EditorValue stops the loop and the whole check.
    for (TWhereRecord &w : q.Wheres) {
        QWidget *editor = barEditor(bar, w.fieldID);
        QString value;
        if (!TConditionEditors::EditorValue(editor, w.name, value))
            return false;
        // Text typed into a plain editor is trimmed; dictionary and date editors keep their value
        // unchanged.
        if (!qobject_cast<TConditionDicEdit *>(editor) && !qobject_cast<TConditionDateEdit *>(editor))
            value = TrimText(value); // a typed value
        if (value.isEmpty()) {
            ShowMsg(w.name + QStringLiteral(" 不能为空!"), 2);
            if (editor)
                editor->setFocus();
            return false;
        }
        w.value = value;
    }
    return true;
}

void TFramePersonEdit::EditRecord(int Mode)
{
    // Adding or modifying needs a unit key, which comes from the tree's focused node.
    if (CurInfo.parentID.isEmpty()) {
        ShowMsg(QStringLiteral("单位代码不能为空，请先增加单位"), 2);
        return;
    }
    const int a = pcPerson->currentIndex();
    // With no focused grid row, row 0 is used.
    const int gridRow = qMax(0, focusedGridRow(a));
    const TQvPersonPage *p = page(a);
    const bool gridPage = p && p->type != QStringLiteral("1") && Grid(a);
    // The edited row is focused again by its key: a reload shows every row,
    // where the row's number was that of a search's rows.
    const QString personKey = CurInfo.personID;
    const QString gridKey = gridPage ? gridRowKey(a, gridRow) : QString();

    // The search bar's values go into the conditions before the dialog takes
    // its copy of the searcher, so that the save sees them.
    if (!RequireSearchValues(a))
        return;
    TFormPersonModify dialog(window());
    dialog.CurInfo = CurInfo;
    dialog.Mode = Mode;
    dialog.PageIndex = a;
    if (a >= 0 && a < PageQueries.size())
        dialog.QueryConfig = PageQueries.at(a);
    m_pageControls->ActivePageIndex = a;
    // Modify lays out the page in the dialog with the values of the edited row: the focused grid
    // row, or row 0 on a form page. Add lays out empty controls.
    if (Mode == 1) {
        m_pageControls->LayoutPage(dialog.sbPerson, a, true, false, QString());
        dialog.setWindowTitle(QStringLiteral("修改信息"));
        dialog.RowIndex = gridPage ? gridRow : 0;
        m_pageControls->SetPageValues(dialog.sbPerson, a, dialog.RowIndex, true);
        m_pageControls->ApplyDependFields(dialog.sbPerson, a, dialog.RowIndex, true);
    } else {
        m_pageControls->LayoutPage(dialog.sbPerson, a, true, true, QString());
        dialog.RowIndex = 0;
        dialog.setWindowTitle(QStringLiteral("增加信息"));
    }
    RunRecordDialog(dialog);
    if (dialog.Saved != 1)
        return;

    // After a save on a page other than the first, only the person's records reload, and the list
    // stays as it is.
    if (a > 0) {
        if (!LoadPageRecords())
            return;
        TreeListModel *g = gridPage ? Grid(a) : nullptr;
        if (g && Mode == 1) {
            // Row 0 is already focused by showGrid, so the search starts at row 1. Add focuses the
            // grid's last row.
            for (int r = 0; r < g->topLevelCount(); ++r)
                if (r > 0 && gridRowKey(a, r) == gridKey) {
                    focusGridRow(a, r);
                    break;
                }
        } else if (g && Mode == 0 && g->topLevelCount() > 0) {
            focusGridRow(a, g->topLevelCount() - 1);
        }
        return;
    }
    // A save on the first page reloads the list, which may change the person's list values.
    if (!LoadPersonList())
        return;
    const int rows = m_list->topLevelCount();
    if (Mode == 1) {
        // Row 0 is already current after the reload, so the search for the person's key starts at
        // row 1. Add focuses the list's last row.
        for (int r = 1; r < rows; ++r)
            if (listValue(r, QStringLiteral("personid")) == personKey) {
                focusListRow(r);
                break;
            }
    } else if (Mode == 0 && rows > 0) {
        focusListRow(rows - 1);
    }
    // Focusing another row has loaded its pages through the list's change of row.
    const QModelIndex focused = PersonListTreeView->currentIndex();
    // Row 0 was made current with m_filling set and loaded no pages, so they load here. Any other
    // row loaded them through personRowChanged.
    if (!focused.isValid() || m_list->nodeOf(focused)->row() == 0)
        LoadPageRecords();
}

int TFramePersonEdit::focusedGridRow(int PageIndex) const
{
    QTreeView *v = GridView(PageIndex);
    // Gives -1 when the page has no grid view or no current row.
    if (!v || !v->currentIndex().isValid())
        return -1;
    return Grid(PageIndex)->nodeOf(v->currentIndex())->row();
}

QString TFramePersonEdit::gridRowKey(int PageIndex, int Row) const
{
    const TQvPersonPage *p = page(PageIndex);
    if (!p || p->Tables.isEmpty() || Row < 0)
        return QString();
    const TQvPersonTable *t = p->Tables.at(0);
    // The key column is found by its exact name, which is case-sensitive. A missing column or row
    // gives an empty key.
    const qsizetype c = t->Columns.indexOf(t->tableID + QStringLiteral("_ID"));
    return c >= 0 && Row < t->Rows.size() ? t->Rows.at(Row).value(c) : QString();
}

void TFramePersonEdit::focusGridRow(int PageIndex, int Row)
{
    QTreeView *v = GridView(PageIndex);
    TreeListModel *g = Grid(PageIndex);
    // Out-of-range rows are ignored. Making a row current triggers CopyRowToSearch through the
    // grid's row signal.
    if (!v || Row < 0 || Row >= g->topLevelCount())
        return;
    v->selectionModel()->setCurrentIndex(g->indexOf(g->topLevelNode(Row)),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TFramePersonEdit::btnPageDeleteClick()
{
    if (SysVar.UserCenter && !SysVar.UserCenter->CheckButtonRight(DeleteTag))
        return;
    const int a = pcPerson->currentIndex();
    // Nothing happens without a focused grid row, so form pages never delete here.
    const int row = focusedGridRow(a);
    if (row < 0)
        return;
    if (!ShowMsg(QStringLiteral("确定要删除吗"), 3))
        return;
    TreeListModel *g = Grid(a);
    // The row ID is taken from the model's key column, which holds the table's "_ID" value for
    // that row.
    const QString rowID = g->topLevelNode(row)->text(g->columnByTag(KeyTag));
    const TQvPersonPage *p = page(a);
    const QString table = p && !p->Tables.isEmpty() ? p->Tables.at(0)->tableID : QString();
    QString orderError;
    QString rowError;
    // A failure on the deletion flag of the person's other tables takes precedence in the message.
    // Otherwise the row's own error is shown.
    if (!dc()->DeletePageRowWithOrder(a, rowID, orderError, rowError)) {
        if (!orderError.isEmpty())
            ShowMsg(QStringLiteral("人员其它表") + table + QStringLiteral("删除标志更新失败， 详细：") + orderError, 2);
        else
            ShowMsg(rowError, 2);
        return;
    }
    // On success the person's records reload, so the deleted row leaves the grid.
    LoadPageRecords();
    ShowMsg(QStringLiteral("删除成功"), 2);
}

bool TFramePersonEdit::GetCheckedPersons(QString &UnitKey, QStringList &PersonKeys, const QString &NoneCheckedText)
{
    UnitKey.clear();
    PersonKeys.clear();
    const int check = m_list->columnByTag(CheckTag);
    bool any = false;
    // Only rows whose check cell holds exactly "1" count. If rows 2 and 5 are checked, UnitKey
    // comes from row 2's parentid and the keys from both rows; checked rows with an empty person
    // ID are skipped.
    for (int r = 0; r < m_list->topLevelCount(); ++r) {
        if (m_list->topLevelNode(r)->text(check) != QStringLiteral("1"))
            continue;
        if (!any)
            UnitKey = listValue(r, QStringLiteral("parentid"));
        any = true;
        const QString person = listValue(r, QStringLiteral("personid"));
        if (!person.isEmpty())
            PersonKeys << person;
    }
    if (!any) {
        ShowMsg(NoneCheckedText, 2);
        return false;
    }
    if (UnitKey.isEmpty()) {
        ShowMsg(QStringLiteral("单位信息不能为空"), 2);
        return false;
    }
    if (PersonKeys.isEmpty()) {
        ShowMsg(QStringLiteral("人员信息不能为空"), 2);
        return false;
    }
    return true;
}

void TFramePersonEdit::btnDelteListClick()
{
    if (m_list->topLevelCount() == 0)
        return;
    QString unit;
    QStringList persons;
    if (!GetCheckedPersons(unit, persons, QStringLiteral("请勾选要删除的记录")))
        return;
    if (!ShowMsg(QStringLiteral("确定要删除吗"), 3))
        return;
    // The list is reloaded only when the deletion succeeds.
    if (!dc()->DeletePersons(unit, persons, QStringLiteral("0"), true))
        return;
    // The success message appears only when the reloaded list finds persons.
    if (LoadPersonList()) {
        LoadPageRecords();
        UpdateButtons();
        ShowMsg(QStringLiteral("删除成功"), 2);
    }
}

void TFramePersonEdit::RzBitBtn3Click()
{
    if (m_list->topLevelCount() == 0)
        return;
    QString unit;
    QStringList persons;
    if (!GetCheckedPersons(unit, persons, QStringLiteral("请勾选要修改的记录")))
        return;
    TFormChangeUnit form(this);
    form.CurInfo = CurInfo;
    form.PersonIDs = persons;
    RunTransferDialog(form);
    // A reload follows only when the dialog reports Moved as 1.
    if (form.Moved == 1 && LoadPersonList()) {
        LoadPageRecords();
        UpdateButtons();
    }
}

void TFramePersonEdit::PersonListTreeViewColumnClick(int Column)
{
    if (Column != 0 || m_list->topLevelCount() == 0)
        return;
    // Every row takes the opposite of row 0's value: if row 0 holds "1", all rows become "0". A
    // mixed list thus becomes uniform.
    const QString value =
        m_list->topLevelNode(0)->text(0) != QStringLiteral("1") ? QStringLiteral("1") : QStringLiteral("0");
    TreeListModel::FillGuard guard(*m_list);
    for (int r = 0; r < m_list->topLevelCount(); ++r)
        m_list->setValue(m_list->topLevelNode(r), 0, value);
}

// ---- reports and import ----------------------------------------------------------------

void TFramePersonEdit::PersonListTreeViewDblClick()
{
    // The current person is the row the double-click made current, set through personRowChanged.
    OpenPersonInfoReport(CurInfo.parentID, CurInfo.personID);
}

void TFramePersonEdit::RzBitBtn1Click()
{
    if (m_list->topLevelCount() == 0) {
        ShowMsg(QStringLiteral("人员列表为空"), 2);
        return;
    }
    OpenPersonInfoReport(CurInfo.parentID, CurInfo.personID);
}

void TFramePersonEdit::RzBitBtn2Click()
{
    PrintChecked(m_list, cbModuleReportInfo);
}

QStringList TFramePersonEdit::UnitReportList(TreeListNode *Focused) const
{
    // The focused node's key, then every following node deeper than it, up to the first node at
    // its level or shallower. For U1 (level 0), O1 (level 1), O2 (level 2), U2 (level 0), focusing
    // U1 gives U1, O1, O2.
    QStringList keys{Focused->text(3)};
    const int level = Focused->level();
    for (TreeListNode *n = Focused->next(); n && n->level() > level; n = n->next())
        keys << n->text(3);
    return keys;
}

void TFramePersonEdit::btn1Click()
{
    const QVariant data = cbModuleReportInfo->currentData(Qt::UserRole);
    if (cbModuleReportInfo->currentIndex() < 0 || !data.canConvert<TIdName>()) {
        ShowMsg(QStringLiteral("未定义其它报表"), 2);
        return;
    }
    const TIdName module = data.value<TIdName>();
    // Extra1 "1" gives kind 1, "2" gives kind 2, and anything else gives 0. Only kind 2 reports on
    // the tree's nodes; the others report on the current person.
    const int kind = module.Extra1 == QStringLiteral("1") ? 1 : module.Extra1 == QStringLiteral("2") ? 2 : 0;
    if (module.Extra1 != QStringLiteral("2")) {
        OpenPersonReport(CurInfo.parentID, CurInfo.personID, module.Id, kind);
        return;
    }
    TreeListNode *focused = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!focused) {
        ShowMsg(QStringLiteral("请选择树节点"), 2);
        return;
    }
    OpenUnitReport(UnitReportList(focused), module.Id, kind);
}

void TFramePersonEdit::buttonImportPersonClick()
{
    TreeListNode *n = MainTree ? MainTree->FocusedNode() : nullptr;
    // Only nodes of kind "0" or "1" can take an import.
    if (!n || (n->text(1) != QStringLiteral("0") && n->text(1) != QStringLiteral("1")))
        return;
    // An organisation's persons belong to the unit above it.
    TreeListNode *unit = n;
    while (unit && unit->text(1) != QStringLiteral("0"))
        unit = unit->parent();
    if (!unit)
        return;
    // The organisation's ID is passed only when the focused node is of kind "1"; a unit node
    // imports with an empty one.
    const QString orgID = n->text(1) == QStringLiteral("1") ? n->text(3) : QString();
    if (!OpenImportPersons)
        return;
    OpenImportPersons(unit->text(3), orgID);
    // The persons brought into the unit on screen show at once: its list is
    // read again, and the highlighted first row's records with it, so that
    // the detail form, the grid pages and "修改" show the person the list
    // highlights (as after choosing a unit).
    if (unit->text(3) == CurInfo.parentID && LoadPersonList())
        LoadPageRecords();
}

// ---- search bars ------------------------------------------------------------------------

void TFramePersonEdit::RunPageSearch(TcxRzBitBtn *Button)
{
    const int i = Button->PageIndex;
    if (i < 0 || i >= PageQueries.size())
        return;
    TQueryConfig &q = PageQueries[i];
    // The bar's editor values are read into the page's conditions; a false from the reader stops
    // the search.
    if (!TConditionEditors::ReadConditionValues(Button->SearchBox, q))
        return;
    if (q.Name.isEmpty()) {
        ShowMsg(QStringLiteral("搜索条件为空!\r\n请在[系统管理]=>[搜索器配置]配置搜索条件!"), 2);
        return;
    }
    // The rows found become the page's rows, read as the person's load
    // reads them: the grid shows them, and "修改", "删除" and the copy into
    // the bar take the row the operator sees.
    try {
        // A failed search is reported, and the grid still shows whatever rows the page's table
        // holds.
        dc()->LoadPageRowsBySearcher(i, q, CurInfo);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    showGrid(i);
    UpdateButtons();
}

void TFramePersonEdit::RunListSearch(TcxRzBitBtn *Button)
{
    // The list search reads its values into ListQuery, the config shared by every form page's bar.
    if (!TConditionEditors::ReadConditionValues(Button->SearchBox, ListQuery))
        return;
    if (ListQuery.Name.isEmpty()) {
        ShowMsg(QStringLiteral("搜索条件为空!\r\n请在[系统管理]=>[搜索器配置]配置搜索条件!"), 2);
        return;
    }
    // The first person found becomes the current one, its pages shown.
    if (loadList(&ListQuery))
        LoadPageRecords();
}

void TFramePersonEdit::CopyRowToSearch(int PageIndex)
{
    if (PageIndex < 0 || PageIndex >= PageQueries.size())
        return;
    const int row = focusedGridRow(PageIndex);
    const TQvPersonPage *p = page(PageIndex);
    // Nothing is copied without a focused grid row or a table row behind it.
    if (row < 0 || !p || p->Tables.isEmpty())
        return;
    const TQvPersonTable *t = p->Tables.at(0);
    if (row >= t->Rows.size())
        return;
    QScrollArea *bar = SearchBar(PageIndex);
    for (const TWhereRecord &w : PageQueries.at(PageIndex).Wheres) {
        QWidget *editor = barEditor(bar, w.fieldID);
        const qsizetype c = t->Columns.indexOf(w.fieldID);
        // Conditions without an editor in the bar, or without a column in the page's table, are
        // skipped.
        if (!editor || c < 0)
            continue;
        const QString value = t->Rows.at(row).value(c);
        if (auto *dic = qobject_cast<TConditionDicEdit *>(editor)) {
            // A dictionary editor keeps the code in its tooltip and shows the "_DIC" text, or the
            // code itself when the table has no such column.
            dic->setToolTip(value);
            const qsizetype d = t->Columns.indexOf(w.fieldID + QStringLiteral("_DIC"));
            dic->setText(d >= 0 ? t->Rows.at(row).value(d) : value);
        } else if (auto *date = qobject_cast<TConditionDateEdit *>(editor)) {
            // Only the first ten characters are parsed as yyyy-MM-dd. A value in any other form
            // gives a null date.
            date->setDate(QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd")));
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            edit->setText(value);
        }
    }
}
