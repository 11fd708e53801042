/*
 * Builds a query-design frame that other frames configure through condition headers and captions:
 * condition pickers over a condition list, a source list of one page's listed fields, a display
 * list of chosen fields with calculation, merge number and group mark, and a saved-query tree held
 * in MainTree. The current page and field are kept as IDs (CurPageID, CurFieldID) plus combo
 * indexes in CurQryInfo, resolved against SysVar.PersionInfoManager whenever needed. refreshMarks
 * keeps the source list's hidden Mark column in step with the display list, and MarkDelegate
 * paints marked rows blue. collectRows turns both lists into CurQryInfo rows and loadStoredRows
 * rebuilds the lists from such rows. m_entering is set true around programmatic focus changes of
 * MainTree and restored afterwards.
 */
#include "TQueryDesignFrame.h"

#include "DataCenterSql.h"
#include "QueryFrameCommon.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Image index given to both images of each saved row added by addSavedRow.
constexpr int QueryImage = 23;
// Display text of the group mark; collectRows maps these to "1" and "0", and loadStoredRows maps
// them back.
const QString Yes = QStringLiteral("是");
const QString No = QStringLiteral("否");

QTreeView *makeView(TreeListModel *model, const QString &name, QWidget *parent)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setModel(model);
    model->applyTo(view);
    return view;
}

QComboBox *makeCombo(const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

bool isListedField(const TQvPersonField *f)
{
    return f->type != QStringLiteral("3") && f->type != QStringLiteral("4");
}

// Draws the source rows whose field is in the display list in blue.
class MarkDelegate : public QStyledItemDelegate
{
public:
    MarkDelegate(TreeListModel *model, int markColumn, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_mark(markColumn)
    {
    }
    // Both Text and HighlightedText are set so a marked row stays blue while selected; unmarked
    // rows are forced to black.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const TreeListNode *n = m_model->nodeOf(index);
        // Column m_mark holds "1" for fields already in the display list, as written by
        // refreshMarks.
        const bool marked = n && n->text(m_mark) == QStringLiteral("1");
        option->palette.setColor(QPalette::Text, marked ? Qt::blue : Qt::black);
        option->palette.setColor(QPalette::HighlightedText, marked ? Qt::blue : Qt::black);
    }

private:
    TreeListModel *m_model;
    int m_mark;
};

} // namespace

TQueryDesignFrame::TQueryDesignFrame(const QStringList &ConditionHeaders, const QString &SourceCaption,
                                     const QString &DescCaption, QWidget *parent)
    : TFrameBase(parent)
{
    // The top bar's buttons; the frames caption and place them.
    RzBitBtn4 = MakeQueryButton(QStringLiteral("RzBitBtn4"), QString(), this);
    btnSaveCon = MakeQueryButton(QStringLiteral("btnSaveCon"), QString(), this);
    btnDeleteCon = MakeQueryButton(QStringLiteral("btnDeleteCon"), QString(), this);

    pcPerson = new QTabWidget(this);
    pcPerson->setObjectName(QStringLiteral("pcPerson"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));

    // The condition pickers at fixed places; the frames place the rest.
    gbCondition = new QGroupBox(TabSheet1);
    gbCondition->setObjectName(QStringLiteral("gbCondition"));
    gbCondition->setMinimumHeight(72);
    // Puts the caption label at top 20 and the picker at top 40 of the same left edge and width
    // inside gbCondition.
    auto place = [this](QWidget *w, int left, int width, const QString &caption) {
        auto *l = new QLabel(caption, gbCondition);
        l->setGeometry(left, 20, width, 18);
        w->setGeometry(left, 40, width, 20);
    };
    cbPageInfo = makeCombo(QStringLiteral("cbPageInfo"), gbCondition);
    place(cbPageInfo, 10, 140, QStringLiteral("全部信息表"));
    cbItem = makeCombo(QStringLiteral("cbItem"), gbCondition);
    place(cbItem, 156, 180, QStringLiteral("指标信息项"));
    cbSign = makeCombo(QStringLiteral("cbSign"), gbCondition);
    cbSign->addItems({QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("大于等于"), QStringLiteral("小于"),
                      QStringLiteral("小于等于"), QStringLiteral("包括"), QStringLiteral("匹配")});
    cbSign->setCurrentIndex(0);
    cbRelation = makeCombo(QStringLiteral("cbRelation"), gbCondition);
    cbRelation->addItems({QStringLiteral("并且"), QStringLiteral("或者")});
    cbRelation->setCurrentIndex(0);
    RzBitBtn3 = MakeQueryButton(QStringLiteral("RzBitBtn3"), QStringLiteral("添加"), gbCondition);

    // The condition list.
    gbList = new QGroupBox(TabSheet1);
    ltvCondition = new QTreeWidget(gbList);
    ltvCondition->setObjectName(QStringLiteral("ltvCondition"));
    ltvCondition->setRootIsDecorated(false);
    ltvCondition->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ltvCondition->setHeaderLabels(ConditionHeaders);
    // These three columns hold IDs used by collectRows and statementConditions, not text for the
    // operator.
    for (int c : {int(ColPageAddr), int(ColFieldAddr), int(ColValueID)})
        ltvCondition->setColumnHidden(c, true);
    (new QVBoxLayout(gbList))->addWidget(ltvCondition);

    // The display area.
    gbShow = new QGroupBox(TabSheet1);
    cbSourcePageInfo = makeCombo(QStringLiteral("cbSourcePageInfo"), gbShow);
    tlSource = new TreeListModel(this);
    tlSource->addColumn(SourceCaption, 200);
    // Hidden column 1 carries the field ID, used to match display rows; hidden column 2 is the
    // mark read by MarkDelegate.
    tlSource->addColumn(QStringLiteral("FieldAddr"), 60, false);
    tlSource->addColumn(QStringLiteral("Mark"), 20, false);
    tlSourceView = makeView(tlSource, QStringLiteral("tlSource"), gbShow);
    // Column 2 is the Mark column added above.
    tlSourceView->setItemDelegate(new MarkDelegate(tlSource, 2, tlSourceView));
    btnAdd = MakeQueryButton(QStringLiteral("btnAdd"), QStringLiteral("添加 >"), gbShow);
    btnDelete = MakeQueryButton(QStringLiteral("btnDelete"), QStringLiteral("< 移除"), gbShow);
    btnAllAdd = MakeQueryButton(QStringLiteral("btnAllAdd"), QStringLiteral("全部添加 >"), gbShow);
    btnAllDelete = MakeQueryButton(QStringLiteral("btnAllDelete"), QStringLiteral("< 移除全部"), gbShow);
    tlDesc = new TreeListModel(this);
    tlDesc->addColumn(DescCaption, 180);
    tlDesc->addColumn(QStringLiteral("FieldAddr"), 60, false);
    tlDesc->addColumn(QStringLiteral("运算"), 90);
    tlDesc->addColumn(QStringLiteral("合并编号"), 60);
    tlDesc->addColumn(QStringLiteral("分组"), 40);
    tlDescView = makeView(tlDesc, QStringLiteral("tlDesc"), gbShow);
    RzBitBtn6 = MakeQueryButton(QStringLiteral("RzBitBtn6"), QStringLiteral("向上"), gbShow);
    RzBitBtn7 = MakeQueryButton(QStringLiteral("RzBitBtn7"), QStringLiteral("向下"), gbShow);
    cbNum = makeCombo(QStringLiteral("cbNum"), gbShow);
    cbNum->addItems({QString(), QStringLiteral("求和(SUM)"), QStringLiteral("计数(COUNT)")});
    editNO = new QLineEdit(QStringLiteral("0"), gbShow);
    editNO->setObjectName(QStringLiteral("editNO"));
    cbGroup = new QCheckBox(QStringLiteral("设置为分组"), gbShow);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    buttonSet = MakeQueryButton(QStringLiteral("buttonSet"), QStringLiteral("设置"), gbShow);

    auto *sourceCol = new QVBoxLayout;
    sourceCol->addWidget(cbSourcePageInfo);
    sourceCol->addWidget(tlSourceView, 1);
    auto *moveCol = new QVBoxLayout;
    moveCol->addStretch(1);
    for (QPushButton *b : {btnAdd, btnDelete, btnAllAdd, btnAllDelete})
        moveCol->addWidget(b);
    moveCol->addStretch(1);
    auto *setCol = new QVBoxLayout;
    setCol->addWidget(RzBitBtn6);
    setCol->addWidget(RzBitBtn7);
    setCol->addWidget(new QLabel(QStringLiteral("运算"), gbShow));
    setCol->addWidget(cbNum);
    setCol->addWidget(new QLabel(QStringLiteral("合并编号"), gbShow));
    setCol->addWidget(editNO);
    setCol->addWidget(cbGroup);
    setCol->addWidget(buttonSet);
    setCol->addStretch(1);
    auto *showLayout = new QHBoxLayout(gbShow);
    showLayout->addLayout(sourceCol, 1);
    showLayout->addLayout(moveCol);
    showLayout->addWidget(tlDescView, 1);
    showLayout->addLayout(setCol);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));

    connect(cbPageInfo, &QComboBox::activated, this, [this] { cbPageInfoChange(); });
    connect(cbItem, &QComboBox::activated, this, [this] { cbItemChange(); });
    connect(cbSourcePageInfo, &QComboBox::activated, this, [this] { cbSourcePageInfoChange(); });
    connect(cbNum, &QComboBox::activated, this, [this] { cbSourcePageInfoChange(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(tlSourceView, &QTreeView::doubleClicked, this, [this] { btnAddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(tlDescView, &QTreeView::doubleClicked, this, [this] { btnDeleteClick(); });
    connect(btnAllAdd, &QPushButton::clicked, this, [this] { btnAllAddClick(); });
    connect(btnAllDelete, &QPushButton::clicked, this, [this] { btnAllDeleteClick(); });
    connect(RzBitBtn6, &QPushButton::clicked, this, [this] { RzBitBtn6Click(); });
    connect(RzBitBtn7, &QPushButton::clicked, this, [this] { RzBitBtn7Click(); });
    connect(tlDescView, &QTreeView::clicked, this, [this] { tlDescClick(); });
    connect(buttonSet, &QPushButton::clicked, this, [this] { buttonSetClick(); });
}

TQueryDesignFrame::~TQueryDesignFrame() = default;

TBaseDataCenter *TQueryDesignFrame::dc() const
{
    // The frame's own DataCenter takes precedence; the system-wide one is used only when it is
    // null.
    return DataCenter ? DataCenter : SysVar.DataCenter;
}

// ---- pages and fields ------------------------------------------------------------------

TQvPersonPage *TQueryDesignFrame::findPage(const QString &PageID) const
{
    // Only level-"2" pages match, the same filter the page combos use.
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    if (!m || PageID.isEmpty())
        return nullptr;
    for (TQvPersonPage *p : m->Pages)
        if (p->ID == PageID && p->pageLevel == QStringLiteral("2"))
            return p;
    return nullptr;
}

TQvPersonField *TQueryDesignFrame::findField(const QString &FieldID) const
{
    // Searches every page regardless of level and returns the first field with this ID.
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    if (!m || FieldID.isEmpty())
        return nullptr;
    for (const TQvPersonPage *p : m->Pages)
        for (TQvPersonField *f : p->Fields)
            if (f->ID == FieldID)
                return f;
    return nullptr;
}

TQvPersonField *TQueryDesignFrame::currentField() const
{
    // Unlike findField, the field must belong to the current page; null when either ID no longer
    // resolves.
    const TQvPersonPage *p = findPage(CurPageID);
    if (!p)
        return nullptr;
    for (TQvPersonField *f : p->Fields)
        if (f->ID == CurFieldID)
            return f;
    return nullptr;
}

bool TQueryDesignFrame::fillPageCombos()
{
    cbPageInfo->clear();
    cbSourcePageInfo->clear();
    CurPageID.clear();
    CurQryInfo.PageIndex = -1;
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    if (!m)
        return false;
    // Both combos receive the same level-"2" pages in manager order. Example: pages of levels 1,
    // 2, 2 give two entries each, and the first level-"2" page becomes current with PageIndex 0.
    for (const TQvPersonPage *p : m->Pages) {
        if (p->pageLevel != QStringLiteral("2"))
            continue;
        cbPageInfo->addItem(p->pageName, p->ID);
        cbSourcePageInfo->addItem(p->pageName, p->ID);
        if (CurPageID.isEmpty()) {
            CurPageID = p->ID;
            CurQryInfo.PageIndex = 0;
        }
    }
    // False when no level-"2" page exists; CurPageID stays empty and PageIndex stays -1.
    if (CurPageID.isEmpty())
        return false;
    cbPageInfo->setCurrentIndex(0);
    cbSourcePageInfo->setCurrentIndex(0);
    return true;
}

bool TQueryDesignFrame::fillFieldCombo()
{
    cbItem->clear();
    CurFieldID.clear();
    CurQryInfo.FieldIndex = -1;
    // With no resolvable current page the combo stays empty and FieldIndex stays -1.
    const TQvPersonPage *p = findPage(CurPageID);
    if (!p)
        return false;
    for (const TQvPersonField *f : p->Fields) {
        if (!isListedField(f))
            continue;
        cbItem->addItem(f->textName, f->ID);
        // The first listed field becomes current with FieldIndex 0, matching setCurrentIndex(0)
        // below.
        if (CurFieldID.isEmpty()) {
            CurFieldID = f->ID;
            CurQryInfo.FieldIndex = 0;
        }
    }
    if (CurFieldID.isEmpty())
        return false;
    cbItem->setCurrentIndex(0);
    return true;
}

void TQueryDesignFrame::cbPageInfoChange()
{
    const QString id = cbPageInfo->currentData().toString();
    // An ID that no longer resolves leaves no page current, which makes fillFieldCombo leave the
    // field combo empty.
    CurPageID = findPage(id) ? id : QString();
    CurQryInfo.PageIndex = CurPageID.isEmpty() ? -1 : cbPageInfo->currentIndex();
    CurFieldID.clear();
    fillFieldCombo();
    // Listeners are notified even when the new page has no listed field.
    FieldChanged();
}

void TQueryDesignFrame::cbItemChange()
{
    const QString id = cbItem->currentData().toString();
    // Kept only if it is a field of the current page; otherwise cleared with FieldIndex -1.
    CurFieldID = id;
    if (!currentField())
        CurFieldID.clear();
    CurQryInfo.FieldIndex = CurFieldID.isEmpty() ? -1 : cbItem->currentIndex();
    FieldChanged();
}

// ---- conditions --------------------------------------------------------------------------

void TQueryDesignFrame::addConditionRow(const QStringList &Cells)
{
    // Each row gets its own delete button; the lambda captures the item so the click can make that
    // row current before ltvConditionColumn8ButtonClick deletes the current item.
    auto *item = new QTreeWidgetItem(ltvCondition, Cells);
    auto *del = new QPushButton(QStringLiteral("删除"), ltvCondition);
    ltvCondition->setItemWidget(item, ColDelete, del);
    connect(del, &QPushButton::clicked, this, [this, item] {
        ltvCondition->setCurrentItem(item);
        ltvConditionColumn8ButtonClick();
    });
}

void TQueryDesignFrame::ltvConditionColumn8ButtonClick()
{
    delete ltvCondition->currentItem();
}

// ---- the display list ----------------------------------------------------------------

void TQueryDesignFrame::fillSource()
{
    TreeListModel::FillGuard fill(*tlSource);
    tlSource->clear();
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    const TQvPersonPage *page = findPage(cbSourcePageInfo->currentData().toString());
    // When the combo's ID does not resolve (for example an empty combo), the first level-"2" page
    // is shown instead.
    if (!page && m) {
        for (const TQvPersonPage *p : m->Pages)
            if (p->pageLevel == QStringLiteral("2")) {
                page = p;
                break;
            }
    }
    if (page)
        for (const TQvPersonField *f : page->Fields)
            if (isListedField(f))
                tlSource->addNode(nullptr, {f->textName, f->ID, QStringLiteral("0")});
}

void TQueryDesignFrame::refreshMarks()
{
    QStringList captions;
    for (int i = 0; i < tlDesc->topLevelCount(); ++i)
        captions << tlDesc->topLevelNode(i)->text(DescCaption);
    for (int i = 0; i < tlSource->topLevelCount(); ++i) {
        TreeListNode *n = tlSource->topLevelNode(i);
        // Marks by caption text only, so two source fields with the same caption are marked
        // together.
        const QString mark = captions.contains(n->text(0)) ? QStringLiteral("1") : QStringLiteral("0");
        // Only changed cells are written, then the viewport is repainted so MarkDelegate redraws
        // the colours.
        if (n->text(2) != mark)
            tlSource->setValue(n, 2, mark);
    }
    tlSourceView->viewport()->update();
}

void TQueryDesignFrame::cbSourcePageInfoChange()
{
    fillSource();
    refreshMarks();
}

void TQueryDesignFrame::addDescRow(const QStringList &Cells)
{
    QVariantList values;
    for (const QString &c : Cells)
        values << c;
    tlDesc->addNode(nullptr, values);
}

void TQueryDesignFrame::addSelectedSources()
{
    const QModelIndexList rows = tlSourceView->selectionModel()->selectedRows(0);
    QList<int> order;
    for (const QModelIndex &i : rows)
        order << i.row();
    // Sorting makes the display order follow the source order rather than the click order.
    // Example: selecting rows 3 then 1 appends row 1, then row 3.
    std::sort(order.begin(), order.end());
    for (int r : order) {
        const TreeListNode *s = tlSource->topLevelNode(r);
        bool present = false;
        for (int i = 0; i < tlDesc->topLevelCount() && !present; ++i) {
            const TreeListNode *d = tlDesc->topLevelNode(i);
            // A row counts as present only if both caption and field ID match, so re-adding a
            // field does nothing.
            present = d->text(DescCaption) == s->text(0) && d->text(DescFieldAddr) == s->text(1);
        }
        if (!present)
            addDescRow({s->text(0), s->text(1), QString(), QStringLiteral("0"), No});
    }
    refreshMarks();
}

void TQueryDesignFrame::btnAddClick()
{
    addSelectedSources();
}

void TQueryDesignFrame::btnAllAddClick()
{
    // Clearing first drops every calculation, merge number and group mark; the result is exactly
    // the source page's listed fields in source order.
    tlDesc->clear();
    tlSourceView->selectAll();
    addSelectedSources();
}

void TQueryDesignFrame::btnDeleteClick()
{
    const QModelIndexList rows = tlDescView->selectionModel()->selectedRows(0);
    // Nodes are collected before removal because each removal shifts the row indexes of the
    // remaining selection.
    QList<TreeListNode *> nodes;
    for (const QModelIndex &i : rows)
        nodes << tlDesc->nodeOf(i);
    for (TreeListNode *n : nodes)
        if (n)
            tlDesc->removeNode(n);
    refreshMarks();
}

void TQueryDesignFrame::btnAllDeleteClick()
{
    tlDesc->clear();
    refreshMarks();
}

TreeListNode *TQueryDesignFrame::focusedDesc() const
{
    const QModelIndex i = tlDescView->currentIndex();
    // Mapped to column 0 so a click on any cell yields the row's node.
    return i.isValid() ? tlDesc->nodeOf(i.siblingAtColumn(0)) : nullptr;
}

// Every cell of a display row moves with it, so that its function, merge
// number and group mark stay with its field.
void TQueryDesignFrame::swapDescRows(int From, int To)
{
    TreeListNode *a = tlDesc->topLevelNode(From);
    TreeListNode *b = tlDesc->topLevelNode(To);
    for (int c = DescCaption; c <= DescIsGroup; ++c) {
        const QString t = a->text(c);
        tlDesc->setValue(a, c, b->text(c));
        tlDesc->setValue(b, c, t);
    }
    // The current index follows the moved row. Example: rows [A, B] with B moved up become [B, A]
    // with row 0 current.
    tlDescView->setCurrentIndex(tlDesc->indexOf(b, 0));
}

void TQueryDesignFrame::RzBitBtn6Click()
{
    const TreeListNode *n = focusedDesc();
    if (!n)
        return;
    const int row = tlDesc->indexOf(n, 0).row();
    // Row 0 cannot move up; the last row cannot move down in RzBitBtn7Click.
    if (row > 0)
        swapDescRows(row, row - 1);
}

void TQueryDesignFrame::RzBitBtn7Click()
{
    const TreeListNode *n = focusedDesc();
    if (!n)
        return;
    const int row = tlDesc->indexOf(n, 0).row();
    if (row + 1 < tlDesc->topLevelCount())
        swapDescRows(row, row + 1);
}

void TQueryDesignFrame::tlDescClick()
{
    const TreeListNode *n = focusedDesc();
    if (!n)
        return;
    // findText returns -1 for text not in cbNum, which leaves the combo with no current item; an
    // empty calculation selects the blank first entry.
    cbNum->setCurrentIndex(cbNum->findText(n->text(DescCalculate)));
    editNO->setText(n->text(DescGroupNo));
    cbGroup->setChecked(n->text(DescIsGroup) == Yes);
}

void TQueryDesignFrame::buttonSetClick()
{
    TreeListNode *n = focusedDesc();
    if (!n)
        return;
    // Copies the editor values onto the focused row as shown; the merge number is stored as typed.
    tlDesc->setValue(n, DescCalculate, cbNum->currentText());
    tlDesc->setValue(n, DescGroupNo, editNO->text());
    tlDesc->setValue(n, DescIsGroup, cbGroup->isChecked() ? Yes : No);
}

void TQueryDesignFrame::clearLists()
{
    edtName->clear();
    ltvCondition->clear();
    tlDesc->clear();
    // Marks are recomputed so the source list no longer shows cleared fields in blue.
    refreshMarks();
}

// ---- entering ----------------------------------------------------------------------------

bool TQueryDesignFrame::loadPagesForEntry()
{
    cbPageInfo->clear();
    cbSourcePageInfo->clear();
    cbItem->clear();
    TPersionInfoManager *manager = SysVar.PersionInfoManager;
    QString reason;
    try {
        // Pages are loaded only when the manager has none; the error text for the message comes
        // from DataCenterSql::ErrorText.
        if (manager && manager->Pages.isEmpty() && dc())
            dc()->LoadPersonPages();
    } catch (const std::exception &e) {
        reason = DataCenterSql::ErrorText(e);
    }
    // Reached both after a failed load and after a load that still produced no pages.
    if (!manager || manager->Pages.isEmpty()) {
        ShowMsg(QStringLiteral("未能取得配置信息"), 2, reason);
        return false;
    }
    return true;
}

void TQueryDesignFrame::resetEditedQuery()
{
    // A default-constructed TCurQryInfo also resets PageIndex, FieldIndex and the stored rows.
    CurQryInfo = TCurQryInfo();
    CurPageID.clear();
    CurFieldID.clear();
}

void TQueryDesignFrame::fillSavedList(const QString &Table)
{
    FillSavedQueryList(MainTree, dc(), Table);
}

bool TQueryDesignFrame::fillPickers()
{
    if (!fillPageCombos()) {
        ShowMsg(QStringLiteral("配置信息加载错误"), 2);
        return false;
    }
    // A page without listed fields returns false without a message, and FieldChanged and
    // fillSource are skipped.
    if (!fillFieldCombo())
        return false;
    FieldChanged();
    fillSource();
    return true;
}

void TQueryDesignFrame::loadFocusedAndHook()
{
    // With saved queries present but none focused, the first is focused under m_entering true.
    if (MainTree && MainTree->Tree()->topLevelCount() > 0 && !MainTree->FocusedNode()) {
        const bool was = m_entering;
        m_entering = true;
        MainTree->SetFocusedNode(MainTree->Tree()->firstNode());
        m_entering = was;
    }
    // The handler is then called once explicitly with m_entering false, and the previous value is
    // restored.
    const bool was = m_entering;
    m_entering = false;
    MainTreeFocusedNodeChanged();
    m_entering = was;
    // The hooks are installed only after that explicit call, so the focus change above does not
    // reach them.
    if (MainTree) {
        HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *) { MainTreeFocusedNodeChanged(); });
        HookTreeDblClick([this](TreeListNode *) { MainTreeDblClick(); });
    }
}

// ---- the statement, saving and loading ---------------------------------------------------

QList<TComplexQuerySql::Condition> TQueryDesignFrame::statementConditions() const
{
    QList<TComplexQuerySql::Condition> out;
    for (int i = 0; i < ltvCondition->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ltvCondition->topLevelItem(i);
        // Rows whose field ID no longer resolves are dropped; the condition carries the hidden
        // value ID, not the displayed value.
        const TQvPersonField *f = findField(row->text(ColFieldAddr));
        if (f)
            out << TComplexQuerySql::Condition{f->tableID, f->fieldID, row->text(ColSign), row->text(ColRelation),
                                               row->text(ColValueID)};
    }
    return out;
}

QList<TComplexQuerySql::Column> TQueryDesignFrame::statementColumns() const
{
    QList<TComplexQuerySql::Column> out;
    for (int i = 0; i < tlDesc->topLevelCount(); ++i) {
        const TQvPersonField *f = findField(tlDesc->topLevelNode(i)->text(DescFieldAddr));
        // Display rows with an unresolvable field ID are left out of the statement columns.
        if (f)
            out << TComplexQuerySql::Column{f->tableID, f->fieldID, f->dicID};
    }
    return out;
}

bool TQueryDesignFrame::checkBeforeSave()
{
    // Checks run in this order and stop at the first failure, moving focus to the widget to fix; a
    // name of only spaces counts as empty.
    if (edtName->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("查询名称不能为空"), 2);
        edtName->setFocus();
        return false;
    }
    if (ltvCondition->topLevelItemCount() == 0) {
        ShowMsg(QStringLiteral("条件列表不能为空， 请添加"), 2);
        ltvCondition->setFocus();
        return false;
    }
    if (tlDesc->topLevelCount() == 0) {
        ShowMsg(QStringLiteral("显示列表不能为空， 请选择"), 2);
        tlDescView->setFocus();
        return false;
    }
    return true;
}

void TQueryDesignFrame::collectRows(int FlagColumn)
{
    CurQryInfo.Conditions.clear();
    for (int i = 0; i < ltvCondition->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ltvCondition->topLevelItem(i);
        const TQvPersonField *f = findField(row->text(ColFieldAddr));
        if (!f)
            continue;
        // Index layout of each condition row: 0 query ID, 1 table, 2 field, 3 dictionary, 4 value
        // ID, 5 display type, 6 sign, 7 relation, 8 value, 9 flag; a negative FlagColumn stores an
        // empty flag. loadStoredRows reads these same positions.
        CurQryInfo.Conditions << TArray{CurQryInfo.QueryID, f->tableID, f->fieldID, f->dicID, row->text(ColValueID),
                                        f->DispType, row->text(ColSign), row->text(ColRelation), row->text(ColValue),
                                        FlagColumn >= 0 ? row->text(FlagColumn) : QString()};
    }
    CurQryInfo.Results.clear();
    for (int i = 0; i < tlDesc->topLevelCount(); ++i) {
        const TreeListNode *n = tlDesc->topLevelNode(i);
        const TQvPersonField *f = findField(n->text(DescFieldAddr));
        if (!f)
            continue;
        const QString g = n->text(DescIsGroup);
        CurQryInfo.Results << TArray{CurQryInfo.QueryID, f->tableID, f->fieldID, f->dicID, f->DispType,
                                     n->text(DescCalculate), n->text(DescGroupNo),
                                     g == Yes ? QStringLiteral("1") : g == No ? QStringLiteral("0") : QString()};
    }
}

void TQueryDesignFrame::addSavedRow(const QString &Name, const QString &Key)
{
    if (!MainTree)
        return;
    TreeListModel *tree = MainTree->Tree();
    TreeListNode *node = tree->addNode(nullptr, {Name, Key});
    tree->setImageIndex(node, QueryImage, QueryImage);
    const bool was = m_entering;
    // The new row is focused under m_entering true, so the focus change is marked as programmatic.
    m_entering = true;
    MainTree->SetFocusedNode(node);
    m_entering = was;
}

void TQueryDesignFrame::loadStoredRows(const TCurQryInfo &Info, int FlagColumn)
{
    // Each stored row goes onto the first page field of the same table and
    // field; rows whose field is gone are dropped.
    auto locate = [](const QString &t, const QString &f, const TQvPersonPage **page) -> const TQvPersonField * {
        const TPersionInfoManager *m = SysVar.PersionInfoManager;
        if (!m)
            return nullptr;
        for (const TQvPersonPage *p : m->Pages)
            for (const TQvPersonField *fld : p->Fields)
                if (fld->tableID.compare(t, Qt::CaseInsensitive) == 0
                    && fld->fieldID.compare(f, Qt::CaseInsensitive) == 0) {
                    *page = p;
                    return fld;
                }
        return nullptr;
    };
    for (const TArray &c : Info.Conditions) {
        const TQvPersonPage *p = nullptr;
        const TQvPersonField *f = locate(c.value(1), c.value(2), &p);
        if (!f)
            continue;
        // The cells follow the condition list's column order and take the sign, value, relation
        // and value ID from the positions collectRows writes.
        QStringList cells{p->pageName, f->textName, c.value(6), c.value(8), c.value(7), p->ID, f->ID,
                          QString(), c.value(4)};
        if (FlagColumn >= 0) {
            // Pads with empty cells up to FlagColumn. Example: nine cells (indexes 0 to 8) and
            // FlagColumn 10 gain two empty cells, then index 10 takes the flag.
            while (cells.size() <= FlagColumn)
                cells << QString();
            cells[FlagColumn] = c.value(9);
        }
        addConditionRow(cells);
    }
    for (const TArray &r : Info.Results) {
        const TQvPersonPage *p = nullptr;
        const TQvPersonField *f = locate(r.value(1), r.value(2), &p);
        if (!f)
            continue;
        const QString g = r.value(7);
        addDescRow({f->textName, f->ID, r.value(5), r.value(6),
                    g == QStringLiteral("1") ? Yes : g == QStringLiteral("0") ? No : QString()});
    }
    refreshMarks();
}

void TQueryDesignFrame::deleteFocused(const QString &QuestionEnd, const QString &EmptyKeyText, const QString &DoneText,
                                      const std::function<bool(const QString &)> &Delete)
{
    TreeListNode *n = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!n)
        return;
    // Returns without change when the operator declines the confirmation.
    if (!ShowMsg(QStringLiteral("确定要删除\"%1\"").arg(n->text(0)) + QuestionEnd, 3))
        return;
    const QString key = n->text(1);
    if (key.isEmpty()) {
        ShowMsg(EmptyKeyText, 2);
        return;
    }
    // Nothing is removed from the tree when the Delete callback returns false.
    if (!Delete(key))
        return;
    const bool was = m_entering;
    m_entering = true;
    MainTree->Tree()->removeNode(n);
    m_entering = was;
    // The node is removed under m_entering true, then the handler is called explicitly so the
    // frame reflects the newly focused node.
    MainTreeFocusedNodeChanged();
    ShowMsg(DoneText, 2);
}
