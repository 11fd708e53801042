#include "TFrameComplexQuery.h"

#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "ReportPreviewEntries.h"
#include "TBaseDataCenter.h"
#include "TComplexQuerySql.h"
#include "TConditionDateEdit.h"
#include "TConditionDicEdit.h"
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TReportPreviewSteps.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "UnitComplexQueryPub.h"
#include "WorkbookWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr int QueryImage = 23;
const char *const KindProperty = "valueKind";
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

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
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
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const TreeListNode *n = m_model->nodeOf(index);
        const bool marked = n && n->text(m_mark) == QStringLiteral("1");
        option->palette.setColor(QPalette::Text, marked ? Qt::blue : Qt::black);
        option->palette.setColor(QPalette::HighlightedText, marked ? Qt::blue : Qt::black);
    }

private:
    TreeListModel *m_model;
    int m_mark;
};

} // namespace

TFrameComplexQuery::TFrameComplexQuery(QWidget *parent) : TFrameBase(parent)
{
    setObjectName(QStringLiteral("TFrameComplexQuery"));

    // Top bar.
    btnOK = makeButton(QStringLiteral("btnOK"), QStringLiteral("查询"), this);
    RzBitBtn4 = makeButton(QStringLiteral("RzBitBtn4"), QStringLiteral("新增定义条件"), this);
    btnSaveCon = makeButton(QStringLiteral("btnSaveCon"), QStringLiteral("保存自定义条件"), this);
    btnDeleteCon = makeButton(QStringLiteral("btnDeleteCon"), QStringLiteral("删除自定义条件"), this);
    btnOutExcel = makeButton(QStringLiteral("btnOutExcel"), QStringLiteral("导出到Excel"), this);
    rzbtbtnMergeCell = makeButton(QStringLiteral("rzbtbtnMergeCell"), QStringLiteral("合并单元格"), this);
    RzBitBtn2 = makeButton(QStringLiteral("RzBitBtn2"), QStringLiteral("批量打印"), this);
    RzBitBtn2->setVisible(false);
    cbModuleReportInfo = makeCombo(QStringLiteral("cbModuleReportInfo"), this);
    cbModuleReportInfo->setModel(new QStandardItemModel(cbModuleReportInfo));
    cbModuleReportInfo->setVisible(false);
    auto *top = new QHBoxLayout;
    for (QPushButton *b : {btnOK, RzBitBtn4, btnSaveCon, btnDeleteCon, btnOutExcel, rzbtbtnMergeCell, RzBitBtn2})
        top->addWidget(b);
    top->addWidget(cbModuleReportInfo);
    top->addStretch(1);

    pcPerson = new QTabWidget(this);
    pcPerson->setObjectName(QStringLiteral("pcPerson"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    pcPerson->addTab(TabSheet1, QStringLiteral("条件定义"));
    pcPerson->addTab(TabSheet2, QStringLiteral("查询结果"));

    // "条件设置": fixed places, the value editor at 454, 40.
    gbCondition = new QGroupBox(QStringLiteral("条件设置"), TabSheet1);
    gbCondition->setObjectName(QStringLiteral("gbCondition"));
    gbCondition->setMinimumHeight(72);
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
    place(cbSign, 342, 106, QStringLiteral("运算符"));
    (new QLabel(QStringLiteral("指标值"), gbCondition))->setGeometry(454, 20, 232, 18);
    cbRelation = makeCombo(QStringLiteral("cbRelation"), gbCondition);
    cbRelation->addItems({QStringLiteral("并且"), QStringLiteral("或者")});
    cbRelation->setCurrentIndex(0);
    place(cbRelation, 692, 70, QStringLiteral("关系"));
    RzBitBtn3 = makeButton(QStringLiteral("RzBitBtn3"), QStringLiteral("添加"), gbCondition);
    RzBitBtn3->setGeometry(770, 38, 64, 24);

    // "条件列表".
    auto *gbList = new QGroupBox(QStringLiteral("条件列表"), TabSheet1);
    ltvCondition = new QTreeWidget(gbList);
    ltvCondition->setObjectName(QStringLiteral("ltvCondition"));
    ltvCondition->setRootIsDecorated(false);
    ltvCondition->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ltvCondition->setHeaderLabels({QStringLiteral("全部信息表"), QStringLiteral("指标信息项"), QStringLiteral("运算符"),
                                   QStringLiteral("指标值"), QStringLiteral("关系"), QStringLiteral("PageAddr"),
                                   QStringLiteral("FieldAddr"), QStringLiteral("删除"), QStringLiteral("ValueID")});
    for (int c : {int(ColPageAddr), int(ColFieldAddr), int(ColValueID)})
        ltvCondition->setColumnHidden(c, true);
    (new QVBoxLayout(gbList))->addWidget(ltvCondition);

    // "显示列表".
    auto *gbShow = new QGroupBox(QStringLiteral("显示列表"), TabSheet1);
    cbSourcePageInfo = makeCombo(QStringLiteral("cbSourcePageInfo"), gbShow);
    tlSource = new TreeListModel(this);
    tlSource->addColumn(QStringLiteral("全部信息项"), 200);
    tlSource->addColumn(QStringLiteral("FieldAddr"), 60, false);
    tlSource->addColumn(QStringLiteral("Mark"), 20, false);
    tlSourceView = makeView(tlSource, QStringLiteral("tlSource"), gbShow);
    tlSourceView->setItemDelegate(new MarkDelegate(tlSource, 2, tlSourceView));
    btnAdd = makeButton(QStringLiteral("btnAdd"), QStringLiteral("添加 >"), gbShow);
    btnDelete = makeButton(QStringLiteral("btnDelete"), QStringLiteral("< 移除"), gbShow);
    btnAllAdd = makeButton(QStringLiteral("btnAllAdd"), QStringLiteral("全部添加 >"), gbShow);
    btnAllDelete = makeButton(QStringLiteral("btnAllDelete"), QStringLiteral("< 移除全部"), gbShow);
    tlDesc = new TreeListModel(this);
    tlDesc->addColumn(QStringLiteral("已选择的信息项"), 180);
    tlDesc->addColumn(QStringLiteral("FieldAddr"), 60, false);
    tlDesc->addColumn(QStringLiteral("运算"), 90);
    tlDesc->addColumn(QStringLiteral("合并编号"), 60);
    tlDesc->addColumn(QStringLiteral("分组"), 40);
    tlDescView = makeView(tlDesc, QStringLiteral("tlDesc"), gbShow);
    RzBitBtn6 = makeButton(QStringLiteral("RzBitBtn6"), QStringLiteral("向上"), gbShow);
    RzBitBtn7 = makeButton(QStringLiteral("RzBitBtn7"), QStringLiteral("向下"), gbShow);
    cbNum = makeCombo(QStringLiteral("cbNum"), gbShow);
    cbNum->addItems({QString(), QStringLiteral("求和(SUM)"), QStringLiteral("计数(COUNT)")});
    editNO = new QLineEdit(QStringLiteral("0"), gbShow);
    editNO->setObjectName(QStringLiteral("editNO"));
    cbGroup = new QCheckBox(QStringLiteral("设置为分组"), gbShow);
    cbGroup->setObjectName(QStringLiteral("cbGroup"));
    buttonSet = makeButton(QStringLiteral("buttonSet"), QStringLiteral("设置"), gbShow);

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

    // "查询名称定义及描述".
    auto *gbName = new QGroupBox(QStringLiteral("查询名称定义及描述"), TabSheet1);
    edtName = new QLineEdit(gbName);
    edtName->setObjectName(QStringLiteral("edtName"));
    memDescr = new QPlainTextEdit(gbName);
    memDescr->setObjectName(QStringLiteral("memDescr"));
    memDescr->setMaximumHeight(60);
    auto *nameLayout = new QHBoxLayout(gbName);
    nameLayout->addWidget(new QLabel(QStringLiteral("查询名称"), gbName));
    nameLayout->addWidget(edtName);
    nameLayout->addWidget(new QLabel(QStringLiteral("查询描述"), gbName));
    nameLayout->addWidget(memDescr, 1);

    auto *page1 = new QVBoxLayout(TabSheet1);
    page1->addWidget(gbCondition);
    page1->addWidget(gbList, 1);
    page1->addWidget(gbShow, 2);
    page1->addWidget(gbName);

    // The result page: the sheet, the count, and the hidden result list.
    Cell1View = new WorkbookWidget(&Cell1, TabSheet2);
    Cell1View->setObjectName(QStringLiteral("Cell1"));
    labCount = new QLabel(QStringLiteral("共有记录0条"), TabSheet2);
    labCount->setObjectName(QStringLiteral("labCount"));
    tlQueryResult = new TreeListModel(this);
    tlQueryResult->setCheckColumn(true);
    tlQueryResultView = makeView(tlQueryResult, QStringLiteral("tlQueryResult"), TabSheet2);
    tlQueryResultView->setVisible(false);
    auto *page2 = new QVBoxLayout(TabSheet2);
    page2->addWidget(Cell1View, 1);
    page2->addWidget(labCount);
    page2->addWidget(tlQueryResultView);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pcPerson, 1);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(RzBitBtn4, &QPushButton::clicked, this, [this] { RzBitBtn4Click(); });
    connect(btnSaveCon, &QPushButton::clicked, this, [this] { btnSaveConClick(); });
    connect(btnDeleteCon, &QPushButton::clicked, this, [this] { btnDeleteConClick(); });
    connect(btnOutExcel, &QPushButton::clicked, this, [this] { btnOutExcelClick(); });
    connect(rzbtbtnMergeCell, &QPushButton::clicked, this, [this] { rzbtbtnMergeCellClick(); });
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] { RzBitBtn2Click(); });
    connect(cbPageInfo, &QComboBox::activated, this, [this] { cbPageInfoChange(); });
    connect(cbItem, &QComboBox::activated, this, [this] { cbItemChange(); });
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { RzBitBtn3Click(); });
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
    connect(pcPerson, &QTabWidget::currentChanged, this, [this] { pcPersonChange(); });
    connect(tlQueryResultView, &QTreeView::doubleClicked, this, [this] { tlQueryResultDblClick(); });
    connect(tlQueryResultView->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { tlQueryResultColumnClick(c); });
    SetButtonStates();
}

TFrameComplexQuery::~TFrameComplexQuery() = default;

TBaseDataCenter *TFrameComplexQuery::dc() const
{
    return DataCenter ? DataCenter : SysVar.DataCenter;
}

// ---- pages and fields ------------------------------------------------------------------

TQvPersonPage *TFrameComplexQuery::findPage(const QString &PageID) const
{
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    if (!m || PageID.isEmpty())
        return nullptr;
    for (TQvPersonPage *p : m->Pages)
        if (p->ID == PageID && p->pageLevel == QStringLiteral("2"))
            return p;
    return nullptr;
}

TQvPersonField *TFrameComplexQuery::findField(const QString &FieldID) const
{
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    if (!m || FieldID.isEmpty())
        return nullptr;
    for (const TQvPersonPage *p : m->Pages)
        for (TQvPersonField *f : p->Fields)
            if (f->ID == FieldID)
                return f;
    return nullptr;
}

TQvPersonField *TFrameComplexQuery::currentField() const
{
    const TQvPersonPage *p = findPage(CurPageID);
    if (!p)
        return nullptr;
    for (TQvPersonField *f : p->Fields)
        if (f->ID == CurFieldID)
            return f;
    return nullptr;
}

bool TFrameComplexQuery::fillPageCombos()
{
    cbPageInfo->clear();
    cbSourcePageInfo->clear();
    CurPageID.clear();
    CurQryInfo.PageIndex = -1;
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    if (!m)
        return false;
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
    if (CurPageID.isEmpty())
        return false;
    cbPageInfo->setCurrentIndex(0);
    cbSourcePageInfo->setCurrentIndex(0);
    return true;
}

bool TFrameComplexQuery::fillFieldCombo()
{
    cbItem->clear();
    CurFieldID.clear();
    CurQryInfo.FieldIndex = -1;
    const TQvPersonPage *p = findPage(CurPageID);
    if (!p)
        return false;
    for (const TQvPersonField *f : p->Fields) {
        if (!isListedField(f))
            continue;
        cbItem->addItem(f->textName, f->ID);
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

void TFrameComplexQuery::cbPageInfoChange()
{
    const QString id = cbPageInfo->currentData().toString();
    CurPageID = findPage(id) ? id : QString();
    CurQryInfo.PageIndex = CurPageID.isEmpty() ? -1 : cbPageInfo->currentIndex();
    CurFieldID.clear();
    fillFieldCombo();
    makeValueEditor();
}

void TFrameComplexQuery::cbItemChange()
{
    const QString id = cbItem->currentData().toString();
    CurFieldID = id;
    if (!currentField())
        CurFieldID.clear();
    CurQryInfo.FieldIndex = CurFieldID.isEmpty() ? -1 : cbItem->currentIndex();
    makeValueEditor();
}

// ---- the value editor ------------------------------------------------------------------

QWidget *TFrameComplexQuery::ValueEditor() const
{
    const QList<QWidget *> children = gbCondition->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        if (w->property(KindProperty).isValid())
            return w;
    return nullptr;
}

void TFrameComplexQuery::makeValueEditor()
{
    const TQvPersonField *f = currentField();
    if (!f)
        return;
    const QList<QWidget *> children = gbCondition->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        if (w->property(KindProperty).isValid())
            delete w;
    QWidget *editor = nullptr;
    int kind = 0;
    if (f->DispType.toLower() == QStringLiteral("datetime")) {
        auto *d = new TConditionDateEdit(gbCondition);
        d->TodayButton->setText(QStringLiteral("今天"));
        d->ClearButton->setText(QStringLiteral("清空"));
        editor = d;
        kind = ValueKindDate;
    } else if (!f->dicID.isEmpty()) {
        auto *e = new TConditionDicEdit(f->dicID.trimmed(), gbCondition);
        e->DataCenter = DataCenter;
        editor = e;
        kind = ValueKindDic;
    } else {
        auto *e = new QLineEdit(gbCondition);
        e->setFrame(true);
        editor = e;
        kind = ValueKindText;
    }
    editor->setObjectName(QStringLiteral("ValueEditor"));
    editor->setProperty(KindProperty, kind);
    editor->setGeometry(454, 40, 232, 20);
    editor->show();
}

TValue TFrameComplexQuery::ReadValue() const
{
    TValue v;
    QWidget *w = ValueEditor();
    if (!w)
        return v;
    v.Kind = w->property(KindProperty).toInt();
    v.Editor = w;
    if (auto *d = qobject_cast<TConditionDateEdit *>(w)) {
        v.Code = v.Text = d->text();
        const QDate date = d->date();
        v.Date = date.isValid() ? double(QDate(1899, 12, 30).daysTo(date)) : 0;
    } else if (auto *e = qobject_cast<TConditionDicEdit *>(w)) {
        v.Code = e->toolTip();
        v.Text = e->text();
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        v.Code = v.Text = e->text();
    }
    return v;
}

// ---- conditions --------------------------------------------------------------------------

void TFrameComplexQuery::RzBitBtn3Click()
{
    QWidget *editor = ValueEditor();
    bool present = false;
    if (editor) {
        const TValue v = ReadValue();
        present = v.Kind == ValueKindDate ? v.Date != 0 : !v.Code.isEmpty();
    }
    const bool located = currentField() && !cbPageInfo->currentText().trimmed().isEmpty()
                         && !cbItem->currentText().trimmed().isEmpty();
    if (!present) {
        ShowMsg(QStringLiteral("条件设置信息不完整, 指标值不能为空"), 2);
        if (editor)
            editor->setFocus();
        return;
    }
    if (!located) {
        ShowMsg(QStringLiteral("条件设置信息不完整"), 2);
        return;
    }
    const TValue v = ReadValue();
    const QString shown = v.Text.trimmed();
    if (shown.isEmpty()) {
        ShowMsg(QStringLiteral("指标值为空"), 2);
        return;
    }
    addConditionRow({cbPageInfo->currentText(), cbItem->currentText(), cbSign->currentText(), shown,
                     cbRelation->currentText(), CurPageID, CurFieldID, QString(),
                     v.Kind == ValueKindDic ? v.Code : shown});
}

void TFrameComplexQuery::addConditionRow(const QStringList &Cells)
{
    auto *item = new QTreeWidgetItem(ltvCondition, Cells);
    auto *del = new QPushButton(QStringLiteral("删除"), ltvCondition);
    ltvCondition->setItemWidget(item, ColDelete, del);
    connect(del, &QPushButton::clicked, this, [this, item] {
        ltvCondition->setCurrentItem(item);
        ltvConditionColumn8ButtonClick();
    });
}

void TFrameComplexQuery::ltvConditionColumn8ButtonClick()
{
    delete ltvCondition->currentItem();
}

// ---- the display list ----------------------------------------------------------------

void TFrameComplexQuery::fillSource()
{
    TreeListModel::FillGuard fill(*tlSource);
    tlSource->clear();
    const TPersionInfoManager *m = SysVar.PersionInfoManager;
    const TQvPersonPage *page = findPage(cbSourcePageInfo->currentData().toString());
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

void TFrameComplexQuery::refreshMarks()
{
    QStringList captions;
    for (int i = 0; i < tlDesc->topLevelCount(); ++i)
        captions << tlDesc->topLevelNode(i)->text(DescCaption);
    for (int i = 0; i < tlSource->topLevelCount(); ++i) {
        TreeListNode *n = tlSource->topLevelNode(i);
        const QString mark = captions.contains(n->text(0)) ? QStringLiteral("1") : QStringLiteral("0");
        if (n->text(2) != mark)
            tlSource->setValue(n, 2, mark);
    }
    tlSourceView->viewport()->update();
}

void TFrameComplexQuery::cbSourcePageInfoChange()
{
    fillSource();
    refreshMarks();
}

void TFrameComplexQuery::addDescRow(const QStringList &Cells)
{
    QVariantList values;
    for (const QString &c : Cells)
        values << c;
    tlDesc->addNode(nullptr, values);
}

void TFrameComplexQuery::addSelectedSources()
{
    const QModelIndexList rows = tlSourceView->selectionModel()->selectedRows(0);
    QList<int> order;
    for (const QModelIndex &i : rows)
        order << i.row();
    std::sort(order.begin(), order.end());
    for (int r : order) {
        const TreeListNode *s = tlSource->topLevelNode(r);
        bool present = false;
        for (int i = 0; i < tlDesc->topLevelCount() && !present; ++i) {
            const TreeListNode *d = tlDesc->topLevelNode(i);
            present = d->text(DescCaption) == s->text(0) && d->text(DescFieldAddr) == s->text(1);
        }
        if (!present)
            addDescRow({s->text(0), s->text(1), QString(), QStringLiteral("0"), No});
    }
    refreshMarks();
}

void TFrameComplexQuery::btnAddClick()
{
    addSelectedSources();
}

void TFrameComplexQuery::btnAllAddClick()
{
    tlDesc->clear();
    tlSourceView->selectAll();
    addSelectedSources();
}

void TFrameComplexQuery::btnDeleteClick()
{
    const QModelIndexList rows = tlDescView->selectionModel()->selectedRows(0);
    QList<TreeListNode *> nodes;
    for (const QModelIndex &i : rows)
        nodes << tlDesc->nodeOf(i);
    for (TreeListNode *n : nodes)
        if (n)
            tlDesc->removeNode(n);
    refreshMarks();
}

void TFrameComplexQuery::btnAllDeleteClick()
{
    tlDesc->clear();
    refreshMarks();
}

TreeListNode *TFrameComplexQuery::focusedDesc() const
{
    const QModelIndex i = tlDescView->currentIndex();
    return i.isValid() ? tlDesc->nodeOf(i.siblingAtColumn(0)) : nullptr;
}

// Every cell of a display row moves with it, so that its function, merge
// number and group mark stay with its field.
void TFrameComplexQuery::swapDescRows(int From, int To)
{
    TreeListNode *a = tlDesc->topLevelNode(From);
    TreeListNode *b = tlDesc->topLevelNode(To);
    for (int c = DescCaption; c <= DescIsGroup; ++c) {
        const QString t = a->text(c);
        tlDesc->setValue(a, c, b->text(c));
        tlDesc->setValue(b, c, t);
    }
    tlDescView->setCurrentIndex(tlDesc->indexOf(b, 0));
}

void TFrameComplexQuery::RzBitBtn6Click()
{
    const TreeListNode *n = focusedDesc();
    if (!n)
        return;
    const int row = tlDesc->indexOf(n, 0).row();
    if (row > 0)
        swapDescRows(row, row - 1);
}

void TFrameComplexQuery::RzBitBtn7Click()
{
    const TreeListNode *n = focusedDesc();
    if (!n)
        return;
    const int row = tlDesc->indexOf(n, 0).row();
    if (row + 1 < tlDesc->topLevelCount())
        swapDescRows(row, row + 1);
}

void TFrameComplexQuery::tlDescClick()
{
    const TreeListNode *n = focusedDesc();
    if (!n)
        return;
    cbNum->setCurrentIndex(cbNum->findText(n->text(DescCalculate)));
    editNO->setText(n->text(DescGroupNo));
    cbGroup->setChecked(n->text(DescIsGroup) == Yes);
}

void TFrameComplexQuery::buttonSetClick()
{
    TreeListNode *n = focusedDesc();
    if (!n)
        return;
    tlDesc->setValue(n, DescCalculate, cbNum->currentText());
    tlDesc->setValue(n, DescGroupNo, editNO->text());
    tlDesc->setValue(n, DescIsGroup, cbGroup->isChecked() ? Yes : No);
}

// ---- the statement ---------------------------------------------------------------------

TComplexQuerySql TFrameComplexQuery::BuildQuerySql()
{
    GroupText.clear();
    QList<TComplexQuerySql::Condition> conditions;
    for (int i = 0; i < ltvCondition->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ltvCondition->topLevelItem(i);
        const TQvPersonField *f = findField(row->text(ColFieldAddr));
        if (!f)
            continue;
        conditions << TComplexQuerySql::Condition{f->tableID, f->fieldID, row->text(ColSign),
                                                  row->text(ColRelation), row->text(ColValueID)};
    }
    QList<TComplexQuerySql::Column> columns;
    for (int i = 0; i < tlDesc->topLevelCount(); ++i) {
        const TQvPersonField *f = findField(tlDesc->topLevelNode(i)->text(DescFieldAddr));
        if (f)
            columns << TComplexQuerySql::Column{f->tableID, f->fieldID, f->dicID};
    }
    if (conditions.isEmpty() || columns.isEmpty())
        return {};
    const TComplexQuerySql s =
        TComplexQuerySql::Build(*dc(), conditions, columns,
                                TComplexQuerySql::ReadStoredColumns(*dc(), CurQryInfo.QueryID),
                                SysVar.DataBaseType == 2);
    GroupText = s.GroupText;
    return s;
}

// ---- running ---------------------------------------------------------------------------

void TFrameComplexQuery::btnOKClick()
{
    Ran = true;
    Merged = false;
    if (ltvCondition->topLevelItemCount() == 0) {
        pcPerson->setCurrentWidget(TabSheet1);
        ShowMsg(QStringLiteral("条件列表不能为空， 请添加"), 2);
        ltvCondition->setFocus();
        return;
    }
    if (tlDesc->topLevelCount() == 0) {
        pcPerson->setCurrentWidget(TabSheet1);
        ShowMsg(QStringLiteral("显示列表不能为空， 请选择"), 2);
        tlDescView->setFocus();
        return;
    }
    runQuery();
}

void TFrameComplexQuery::runQuery()
{
    TComplexQuerySql s;
    try {
        s = BuildQuerySql();
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    CurQryInfo.SqlText = s.StoredText;
    if (s.IsEmpty()) {
        pcPerson->setCurrentWidget(TabSheet1);
        ShowMsg(QStringLiteral("查询语句为空"), 2);
        return;
    }
    m_resultRows = 0;
    try {
        dc()->RunQueryToCell(Cell1, *tlDesc, s.Run.Sql, GroupText, s.Run.Values);
        m_resultRows = qMax(0, Cell1.GetRows(0) - 6);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    labCount->setText(QStringLiteral("共有记录%1条").arg(m_resultRows));
    pcPerson->setCurrentWidget(TabSheet2);
}

void TFrameComplexQuery::rzbtbtnMergeCellClick()
{
    if (!Ran || Merged)
        return;
    QStringList m;
    for (int i = 0; i < tlDesc->topLevelCount(); ++i)
        m << tlDesc->topLevelNode(i)->text(DescGroupNo);
    if (m.isEmpty()) {
        ShowMsg(QStringLiteral("未发现合并配置!"), 2);
        return;
    }
    const int rows = Cell1.GetRows(0);
    if (rows > 3) {
        Cell1.beginUpdate();
        const int count = int(m.size());
        for (int i = 1; i <= count; ++i) {
            const QString &mi = m.at(i - 1);
            // The first column has no column before it.
            if ((i > 1 && mi == m.at(i - 2)) || mi == QStringLiteral("0"))
                continue;
            QString v = Cell1.GetCellString(i, 2, 0);
            int s = 2;
            for (int r = 3; r <= rows; ++r) {
                const QString x = Cell1.GetCellString(i, r, 0);
                if (v.isEmpty() || x == v)
                    continue;
                for (int j = i; j <= count; ++j) {
                    if (j != i && m.at(j - 1) != mi)
                        continue;
                    if (r - 1 > s)
                        Cell1.MergeCells(j, s, j, r - 1);
                    Cell1.SetCellAlign(j, s, 0, 36);
                }
                v = x;
                s = r;
            }
        }
        Cell1.endUpdate();
    }
    Merged = true;
}

void TFrameComplexQuery::btnOutExcelClick()
{
    TReportPreviewSteps::ExportWorkbook(Cell1, nullptr);
}

// ---- saving, loading, deleting -------------------------------------------------------

void TFrameComplexQuery::btnSaveConClick()
{
    const QString name = edtName->text().trimmed();
    if (name.isEmpty()) {
        ShowMsg(QStringLiteral("查询名称不能为空"), 2);
        edtName->setFocus();
        return;
    }
    if (ltvCondition->topLevelItemCount() == 0) {
        ShowMsg(QStringLiteral("条件列表不能为空， 请添加"), 2);
        ltvCondition->setFocus();
        return;
    }
    if (tlDesc->topLevelCount() == 0) {
        ShowMsg(QStringLiteral("显示列表不能为空， 请选择"), 2);
        tlDescView->setFocus();
        return;
    }
    try {
        CurQryInfo.SqlText = BuildQuerySql().StoredText;
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    CurQryInfo.QueryName = name;
    CurQryInfo.Description = memDescr->toPlainText().split(u'\n');
    if (memDescr->toPlainText().isEmpty())
        CurQryInfo.Description.clear();
    CurQryInfo.Conditions.clear();
    for (int i = 0; i < ltvCondition->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = ltvCondition->topLevelItem(i);
        const TQvPersonField *f = findField(row->text(ColFieldAddr));
        if (!f)
            continue;
        CurQryInfo.Conditions << TArray{CurQryInfo.QueryID, f->tableID, f->fieldID, f->dicID, row->text(ColValueID),
                                        f->DispType, row->text(ColSign), row->text(ColRelation), row->text(ColValue),
                                        QString()};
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
    const bool wasNew = CurQryInfo.QueryID.isEmpty();
    if (!dc()->SaveComplexQuery(CurQryInfo))
        return;
    if (wasNew && MainTree) {
        TreeListModel *tree = MainTree->Tree();
        TreeListNode *node = tree->addNode(nullptr, {name, CurQryInfo.QueryID});
        tree->setImageIndex(node, QueryImage, QueryImage);
        m_entering = true;
        MainTree->SetFocusedNode(node);
        m_entering = false;
    }
    ShowMsg(QStringLiteral("保存成功"), 2);
}

void TFrameComplexQuery::clearEditor()
{
    edtName->clear();
    memDescr->clear();
    ltvCondition->clear();
    tlDesc->clear();
}

void TFrameComplexQuery::loadQuery(TreeListNode *Node)
{
    clearEditor();
    CurQryInfo.QueryID.clear();
    CurQryInfo.SqlText.clear();
    if (Node) {
        TCurQryInfo info;
        bool loaded = false;
        try {
            loaded = dc()->LoadComplexQuery(info, Node->text(1));
        } catch (const std::exception &e) {
            ShowMsg(DataCenterSql::ErrorText(e), 1);
        }
        if (loaded) {
            CurQryInfo.QueryID = info.QueryID.isEmpty() ? Node->text(1) : info.QueryID;
            CurQryInfo.QueryName = info.QueryName;
            CurQryInfo.SqlText = info.SqlText;
            edtName->setText(info.QueryName);
            memDescr->setPlainText(info.Description.join(u'\n'));
            // Each stored row goes onto the first page field of the same
            // table and field; rows whose field is gone are dropped.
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
            for (const TArray &c : info.Conditions) {
                const TQvPersonPage *p = nullptr;
                const TQvPersonField *f = locate(c.value(1), c.value(2), &p);
                if (f)
                    addConditionRow({p->pageName, f->textName, c.value(6), c.value(8), c.value(7), p->ID, f->ID,
                                     QString(), c.value(4)});
            }
            for (const TArray &r : info.Results) {
                const TQvPersonPage *p = nullptr;
                const TQvPersonField *f = locate(r.value(1), r.value(2), &p);
                if (!f)
                    continue;
                const QString g = r.value(7);
                addDescRow({f->textName, f->ID, r.value(5), r.value(6),
                            g == QStringLiteral("1") ? Yes : g == QStringLiteral("0") ? No : QString()});
            }
        }
    }
    refreshMarks();
}

void TFrameComplexQuery::ClearResult()
{
    tlQueryResult->clear();
    tlQueryResult->clearColumns();
    m_resultRows = 0;
    labCount->setText(QStringLiteral("共有记录0条"));
}

void TFrameComplexQuery::MainTreeFocusedNodeChanged()
{
    if (m_entering)
        return;
    ClearResult();
    loadQuery(MainTree ? MainTree->FocusedNode() : nullptr);
}

void TFrameComplexQuery::MainTreeDblClick()
{
    TreeListNode *n = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!n)
        return;
    if (CurQryInfo.QueryID.isEmpty())
        loadQuery(n);
    btnOKClick();
}

void TFrameComplexQuery::RzBitBtn4Click()
{
    CurQryInfo.QueryID.clear();
    CurQryInfo.SqlText.clear();
    clearEditor();
    refreshMarks();
    ClearResult();
    pcPerson->setCurrentWidget(TabSheet1);
}

void TFrameComplexQuery::btnDeleteConClick()
{
    TreeListNode *n = MainTree ? MainTree->FocusedNode() : nullptr;
    if (!n)
        return;
    if (!ShowMsg(QStringLiteral("确定要删除\"%1\"吗").arg(n->text(0)), 3))
        return;
    const QString key = n->text(1);
    if (key.isEmpty()) {
        ShowMsg(QStringLiteral("ID不能为空"), 2);
        return;
    }
    if (!dc()->DeleteComplexQuery(key, true))
        return;
    m_entering = true;
    MainTree->Tree()->removeNode(n);
    m_entering = false;
    loadQuery(MainTree->FocusedNode());
    ShowMsg(QStringLiteral("删除成功"), 2);
}

// ---- the page control and the hidden report pieces ---------------------------------

void TFrameComplexQuery::SetButtonStates()
{
    const bool result = pcPerson->currentWidget() == TabSheet2;
    btnSaveCon->setEnabled(!result);
    btnDeleteCon->setEnabled(!result);
    btnOutExcel->setEnabled(result);
}

void TFrameComplexQuery::pcPersonChange()
{
    SetButtonStates();
    if (pcPerson->currentWidget() == TabSheet2)
        labCount->setText(QStringLiteral("共有记录%1条").arg(m_resultRows));
}

void TFrameComplexQuery::RzBitBtn2Click()
{
    PrintCheckedPersons(tlQueryResult, cbModuleReportInfo, false);
}

void TFrameComplexQuery::tlQueryResultDblClick()
{
    const QModelIndex i = tlQueryResultView->currentIndex();
    const TreeListNode *n = i.isValid() ? tlQueryResult->nodeOf(i.siblingAtColumn(0)) : nullptr;
    if (!n)
        return;
    const int last = int(tlQueryResult->columns().size());
    ShowPersonInfoReport(n->text(last), n->text(last + 1));
}

void TFrameComplexQuery::tlQueryResultColumnClick(int Column)
{
    if (Column != 0 || tlQueryResult->topLevelCount() == 0)
        return;
    const bool check = tlQueryResult->topLevelNode(0)->text(0) != QStringLiteral("1");
    for (int i = 0; i < tlQueryResult->topLevelCount(); ++i)
        tlQueryResult->setValue(tlQueryResult->topLevelNode(i), 0, check ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---- entering and leaving ------------------------------------------------------------

void TFrameComplexQuery::EnterFrame()
{
    TFrameBase::EnterFrame();
    Ran = false;
    Merged = false;
    m_entering = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_entering};

    cbPageInfo->clear();
    cbSourcePageInfo->clear();
    cbItem->clear();
    TPersionInfoManager *manager = SysVar.PersionInfoManager;
    QString reason;
    try {
        if (manager && manager->Pages.isEmpty() && dc())
            dc()->LoadPersonPages();
    } catch (const std::exception &e) {
        reason = DataCenterSql::ErrorText(e);
    }
    if (!manager || manager->Pages.isEmpty()) {
        ShowMsg(QStringLiteral("未能取得配置信息"), 2, reason);
        return;
    }
    CurQryInfo = TCurQryInfo();
    CurPageID.clear();
    CurFieldID.clear();
    try {
        if (MainTree) {
            // The shared tree lists the saved queries: the name, and the key hidden.
            TreeListModel *tree = MainTree->Tree();
            tree->clearColumns();
            tree->addColumn(QString(), 200);
            tree->addColumn(QString(), 100, false);
            dc()->FillQueryList(*tree, QStringLiteral("xscomplex"));
        }
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    ClearResult();
    tlQueryResult->clear();

    if (!fillPageCombos()) {
        ShowMsg(QStringLiteral("配置信息加载错误"), 2);
        return;
    }
    if (!fillFieldCombo())
        return;
    makeValueEditor();
    fillSource();

    if (MainTree && MainTree->Tree()->topLevelCount() > 0 && !MainTree->FocusedNode())
        MainTree->SetFocusedNode(MainTree->Tree()->firstNode());
    loadQuery(MainTree ? MainTree->FocusedNode() : nullptr);

    if (MainTree) {
        HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *) { MainTreeFocusedNodeChanged(); });
        HookTreeDblClick([this](TreeListNode *) { MainTreeDblClick(); });
    }

    pcPerson->setCurrentWidget(TabSheet1);
    auto *combo = static_cast<QStandardItemModel *>(cbModuleReportInfo->model());
    try {
        dc()->FillModuleCombo(combo);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    if (cbModuleReportInfo->count() > 0)
        cbModuleReportInfo->setCurrentIndex(0);
    SetButtonStates();
}

void TFrameComplexQuery::LeaveFrame()
{
    TFrameBase::LeaveFrame();
    static_cast<QStandardItemModel *>(cbModuleReportInfo->model())->clear();
    CurQryInfo.Description.clear();
}
