/*
 * Implements the back-office configuration frame: a metadata tree with three roots (tables and
 * fields, pages and their items, report modules and their display items) beside a tab widget for
 * the focused node. Entering the frame rebuilds the tree and hooks focus changes to
 * ShowNodeProperties. That method takes the node's kind from its root's mark and its level, then
 * shows one button bar and one tab. Edits run through dialogs started by replaceable callbacks,
 * and each successful save or delete rebuilds the tree. The page items tab holds the source
 * table's fields and the page's chosen items, whose formulas appear with captions but are stored
 * with field codes.
 */
#include "TFrameBackConfig.h"

#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "SheetHelpers.h"
#include "TBaseDataCenter.h"
#include "TFormAddBackConfig.h"
#include "TFormBackConfigCalculate.h"
#include "TFormDependField.h"
#include "TFrameHost.h"
#include "TPersionInfoManager.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TrimText.h"
#include "WorkbookWidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>

#include <QColor>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Image indexes for the three root nodes, used for both image states.
constexpr int TableRootImage = 26;
constexpr int PageRootImage = 27;
constexpr int ReportRootImage = 22;

// The source list draws the fields already chosen in blue.
class SourceListModel : public TreeListModel
{
public:
    using TreeListModel::TreeListModel;

    // Only the text colour changes. It reads the ChosenMark value of the row's node: "1" draws
    // blue, and anything else, or no node, draws black.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::ForegroundRole) {
            const TreeListNode *n = nodeOf(index);
            return QColor(n && n->text(TFrameBackConfig::ChosenMark) == u'1' ? Qt::blue : Qt::black);
        }
        return TreeListModel::data(index, role);
    }
};

QLineEdit *readOnlyEdit(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

QCheckBox *readOnlyBox(const QString &caption, QWidget *parent)
{
    auto *b = new QCheckBox(caption, parent);
    b->setEnabled(false);
    return b;
}

bool isOne(const TreeListNode *n, int column)
{
    // An exact comparison with the single character "1", so "01", " 1" or an empty text all count
    // as false.
    return n->text(column) == u'1';
}

// A number for a list position; Fallback when the text is none.
int itemNumber(const QString &Text, int Fallback)
{
    // The text passes through TrimText before toInt, so a text that does not convert, the empty
    // one included, yields Fallback.
    bool ok = false;
    const int n = TrimText(Text).toInt(&ok);
    return ok ? n : Fallback;
}

// Every occurrence of "[" From "]" becomes "[" To "]".
void replaceReference(QString &Text, const QString &From, const QString &To)
{
    // An empty From would turn every "[]" into a reference, so rows without a code or caption
    // change nothing.
    if (From.isEmpty())
        return;
    // The brackets are part of the match, so a caption "A" inside "[AB]" is left alone and only
    // "[A]" is replaced.
    Text.replace(u'[' + From + u']', u'[' + To + u']');
}

} // namespace

TFrameBackConfig::TFrameBackConfig(QWidget *parent) : TFrameBase(parent)
{
    setObjectName(QStringLiteral("TFrameBackConfig"));
    // Each dialog runs through a replaceable function object, by default a modal exec(). The frame
    // reads only the dialog's fields afterwards, so a caller can change how a dialog is run
    // without touching the handlers.
    RunMetadataDialog = [](TFormAddBackConfig &D) { D.exec(); };
    RunFormulaEditor = [](TFormBackConfigCalculate &D) { D.exec(); };
    RunDependDialog = [](TFormDependField &D) { D.exec(); };

    auto *layout = new QVBoxLayout(this);
    buildBars(layout);
    pcConfigM = new QTabWidget(this);
    layout->addWidget(pcConfigM, 1);
    buildTableTab();
    buildFieldTab();
    buildPageItemsTab();
    buildReportTab();
    buildDisplayTab();
    // The tab widget stays hidden until a node with properties is focused.
    pcConfigM->setVisible(false);
}

TFrameBackConfig::~TFrameBackConfig() = default;

TBaseDataCenter *TFrameBackConfig::dc() const
{
    // A frame-level data center takes precedence over the global one in SysVar; the result may
    // still be null, and the callers here check it.
    return DataCenter ? DataCenter : SysVar.DataCenter;
}

TreeListModel *TFrameBackConfig::tree() const
{
    // Both helpers return null when there is no main tree.
    return MainTree ? MainTree->Tree() : nullptr;
}

TreeListNode *TFrameBackConfig::focusedNode() const
{
    return MainTree ? MainTree->FocusedNode() : nullptr;
}

// ---- controls -------------------------------------------------------------------------

void TFrameBackConfig::buildBars(QBoxLayout *Layout)
{
    // Builds one button bar. Each pair gives a member pointer to fill and its caption, so every
    // button exists before the connects below use it.
    auto bar = [this, Layout](QWidget *&Bar, std::initializer_list<std::pair<QPushButton **, const char *>> Buttons) {
        Bar = new QWidget(this);
        auto *row = new QHBoxLayout(Bar);
        row->setContentsMargins(0, 0, 0, 0);
        for (const auto &[button, caption] : Buttons) {
            *button = new QPushButton(QString::fromUtf8(caption), Bar);
            row->addWidget(*button);
        }
        row->addStretch(1);
        Layout->addWidget(Bar);
    };
    bar(palTable, {{&btnNewTable, "定义新表"},
                   {&btnEditTable, "修改表"},
                   {&btnDeleteTable, "删除表"},
                   {&btnNewField, "新增字段"},
                   {&btnEditField, "修改字段"},
                   {&btnDeleteField, "删除字段"}});
    bar(palPage, {{&btnNewPage, "定义新子集"},
                  {&btnEditPage, "修改子集"},
                  {&btnDeletePage, "删除子集"},
                  {&btnSavePageItems, "保存指标项"}});
    bar(palReport, {{&btnNewReport, "定义新报表 "},
                    {&btnEditReport, "修改报表 "},
                    {&btnDeleteReport, "删除报表 "},
                    {&btnNewItem, "新增显示项"},
                    {&btnEditItem, "修改显示项"},
                    {&btnDeleteItem, "删除显示项"}});

    // The first number tells the metadata dialog what to edit, and the second chooses new (0) or
    // edit (1); OpenMetadataDialog treats only 1 as edit.
    connect(btnNewTable, &QPushButton::clicked, this, [this] { OpenMetadataDialog(0, 0); });
    connect(btnEditTable, &QPushButton::clicked, this, [this] { OpenMetadataDialog(0, 1); });
    connect(btnNewField, &QPushButton::clicked, this, [this] { OpenMetadataDialog(1, 0); });
    connect(btnEditField, &QPushButton::clicked, this, [this] { OpenMetadataDialog(1, 1); });
    connect(btnNewPage, &QPushButton::clicked, this, [this] { OpenMetadataDialog(2, 0); });
    connect(btnEditPage, &QPushButton::clicked, this, [this] { OpenMetadataDialog(2, 1); });
    connect(btnNewReport, &QPushButton::clicked, this, [this] { OpenMetadataDialog(3, 0); });
    connect(btnEditReport, &QPushButton::clicked, this, [this] { OpenMetadataDialog(3, 1); });
    connect(btnNewItem, &QPushButton::clicked, this, [this] { OpenMetadataDialog(4, 0); });
    connect(btnEditItem, &QPushButton::clicked, this, [this] { OpenMetadataDialog(4, 1); });
    connect(btnDeleteTable, &QPushButton::clicked, this, &TFrameBackConfig::DeleteTableClick);
    connect(btnDeleteField, &QPushButton::clicked, this, &TFrameBackConfig::DeleteFieldClick);
    connect(btnDeletePage, &QPushButton::clicked, this, &TFrameBackConfig::DeletePageClick);
    connect(btnDeleteReport, &QPushButton::clicked, this, &TFrameBackConfig::DeleteModuleClick);
    connect(btnDeleteItem, &QPushButton::clicked, this, &TFrameBackConfig::DeleteMappingClick);
    connect(btnSavePageItems, &QPushButton::clicked, this, &TFrameBackConfig::SavePageItemsClick);
}

void TFrameBackConfig::buildTableTab()
{
    auto *tab = new QWidget(pcConfigM);
    auto *form = new QFormLayout(tab);
    edtTName = readOnlyEdit(tab);
    ceTUseable = readOnlyBox(QStringLiteral("可用"), tab);
    form->addRow(QStringLiteral("名称"), edtTName);
    form->addRow(QString(), ceTUseable);
    // m_tabs records each tab's page widget, so showTab and ActiveTab find tabs by widget rather
    // than by tab index.
    m_tabs[TabTable] = tab;
    pcConfigM->addTab(tab, QStringLiteral("表属性"));
}

void TFrameBackConfig::buildFieldTab()
{
    auto *tab = new QWidget(pcConfigM);
    auto *form = new QFormLayout(tab);
    edtFName = readOnlyEdit(tab);
    edtFType = new QComboBox(tab);
    // The entries follow TFormAddBackConfig::FieldKinds in order, because ShowFieldProperties uses
    // FieldKindIndex directly as the index into this combo.
    for (const TFormAddBackConfig::FieldKind &k : TFormAddBackConfig::FieldKinds)
        edtFType->addItem(QString::fromUtf8(k.Caption));
    edtFType->setEnabled(false);
    edtFlength = readOnlyEdit(tab);
    edtFdescription = readOnlyEdit(tab);
    edtFdicID = readOnlyEdit(tab);
    cbFsaveRequired = readOnlyBox(QStringLiteral("不能为空"), tab);
    edtDefaultValue = readOnlyEdit(tab);
    edtCheckType = readOnlyEdit(tab);
    edtAuditType = readOnlyEdit(tab);
    edtAuditTable = readOnlyEdit(tab);
    edtAuditField = readOnlyEdit(tab);
    edtFsort = readOnlyEdit(tab);
    edtFtableGroup = new QComboBox(tab);
    // The group is shown by position: the stored group number, read through itemNumber with
    // fallback 0, becomes the combo index.
    edtFtableGroup->addItems({QStringLiteral("基本信息"), QStringLiteral("学历学位信息"),
                              QStringLiteral("行政党派职务信息"), QStringLiteral("工资福利信息"),
                              QStringLiteral("离退休信息")});
    edtFtableGroup->setEnabled(false);
    cbTransFieldKey = readOnlyBox(QStringLiteral("是关键字"), tab);
    cbTransMuti = readOnlyBox(QStringLiteral("多选"), tab);
    ceFExportDisp = readOnlyBox(QStringLiteral("查询显示"), tab);
    edtFuseable = readOnlyBox(QStringLiteral("可用"), tab);

    form->addRow(QStringLiteral("名称"), edtFName);
    form->addRow(QStringLiteral("类型"), edtFType);
    form->addRow(QStringLiteral("长度"), edtFlength);
    form->addRow(QStringLiteral("描述"), edtFdescription);
    form->addRow(QStringLiteral("字典选择"), edtFdicID);
    form->addRow(QString(), cbFsaveRequired);
    form->addRow(QStringLiteral("默认值"), edtDefaultValue);
    form->addRow(QStringLiteral("格式验证"), edtCheckType);
    auto *audit = new QWidget(tab);
    auto *auditRow = new QHBoxLayout(audit);
    auditRow->setContentsMargins(0, 0, 0, 0);
    auditRow->addWidget(edtAuditType);
    auditRow->addWidget(new QLabel(QStringLiteral("数据表"), audit));
    auditRow->addWidget(edtAuditTable);
    auditRow->addWidget(new QLabel(QStringLiteral("字段"), audit));
    auditRow->addWidget(edtAuditField);
    form->addRow(QStringLiteral("数据审核"), audit);
    form->addRow(QStringLiteral("排序"), edtFsort);
    form->addRow(QStringLiteral("分组"), edtFtableGroup);
    auto *online = new QWidget(tab);
    auto *onlineRow = new QHBoxLayout(online);
    onlineRow->setContentsMargins(0, 0, 0, 0);
    onlineRow->addWidget(cbTransFieldKey);
    onlineRow->addWidget(cbTransMuti);
    onlineRow->addStretch(1);
    form->addRow(QStringLiteral("在线上报条件"), online);
    form->addRow(QString(), ceFExportDisp);
    form->addRow(QString(), edtFuseable);
    m_tabs[TabField] = tab;
    pcConfigM->addTab(tab, QStringLiteral("字段属性"));
}

void TFrameBackConfig::buildPageItemsTab()
{
    auto *tab = new QWidget(pcConfigM);
    auto *grid = new QGridLayout(tab);

    cbSourcePageInfo = new QComboBox(tab);
    // The model belongs to the combo box and is filled by FillTableNodes during LoadMetadataTree.
    // Each item's Qt::UserRole + 1 data holds the table identifier that LoadPageItems and
    // SourceTableChosen read.
    SourceTables = new QStandardItemModel(cbSourcePageInfo);
    cbSourcePageInfo->setModel(SourceTables);
    // activated fires only on the operator's choice; LoadPageItems sets the index itself and then
    // calls SourceTableChosen directly.
    connect(cbSourcePageInfo, &QComboBox::activated, this, &TFrameBackConfig::SourceTableChosen);

    tlSource = new SourceListModel(this);
    // Column 0 is the shown caption. Columns 1 to 6 are hidden: 1 is the table and 2 the field, as
    // read by MarkChosenItems and addSourceRows. Column 7 holds the DicID read by FindSourceDicID.
    tlSource->addColumn(QStringLiteral("全部指标项"), 180);
    for (int c = 1; c < 7; ++c)
        tlSource->addColumn(QString(), 60, false);
    tlSource->addColumn(QStringLiteral("DicID"), 60);
    tlSourceView = new QTreeView(tab);
    tlSourceView->setModel(tlSource);
    tlSourceView->setRootIsDecorated(false);
    // Several rows can be selected, and whole rows at a time, because selectedSourceRows reads
    // selectedRows().
    tlSourceView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tlSourceView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlSource->applyTo(tlSourceView);
    // A double click adds the selected source rows, the same as the add button.
    connect(tlSourceView, &QTreeView::doubleClicked, this, [this] { AddItemsClick(); });

    tlDesc = new TreeListModel(this);
    // Fourteen columns, read by position throughout: 0 caption, 1 page code, 2 table, 3 field, 4
    // type, 5 save flag, 6 formula with captions, 7 formula with field codes, 8 visible flag, 9
    // its shown text, 10 depend field, 11 its caption, 12 depend values, 13 their texts.
    const QList<std::pair<const char *, bool>> descColumns = {
        {"已选择的指标项", true}, {"code", false},        {"tableID", false},      {"fieldID", false},
        {"type", false},         {"saveflag", false},    {"公式", true},          {"公式ID", false},
        {"可见ID", false},       {"可见", true},         {"依赖字段ID", true},     {"依赖字段", true},
        {"依赖字段值ID", true},  {"依赖字段值", true}};
    for (const auto &[caption, visible] : descColumns)
        tlDesc->addColumn(QString::fromUtf8(caption), 90, visible);
    tlDescView = new QTreeView(tab);
    tlDescView->setModel(tlDesc);
    tlDescView->setRootIsDecorated(false);
    tlDescView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tlDescView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlDesc->applyTo(tlDescView);
    // A double click removes the selected chosen items, the same as the remove button.
    connect(tlDescView, &QTreeView::doubleClicked, this, [this] { RemoveItemsClick(); });

    auto *middle = new QVBoxLayout;
    auto button = [tab, middle](QPushButton *&B, const char *Caption) {
        B = new QPushButton(QString::fromUtf8(Caption), tab);
        middle->addWidget(B);
    };
    middle->addStretch(1);
    button(btnAddItem, "添加 >");
    button(btnRemoveItem, "< 移除");
    button(btnAddAll, "全部添加 >");
    button(btnRemoveAll, "< 移除全部");
    middle->addStretch(1);
    auto *right = new QHBoxLayout;
    auto rightButton = [tab, right](QPushButton *&B, const char *Caption) {
        B = new QPushButton(QString::fromUtf8(Caption), tab);
        right->addWidget(B);
    };
    rightButton(btnUp, "向上");
    rightButton(btnDown, "向下");
    rightButton(btnFormula, "修改公式");
    rightButton(btnVisible, "是否可见");
    rightButton(btnDepend, "字段依赖");
    right->addStretch(1);

    grid->addWidget(cbSourcePageInfo, 0, 0);
    grid->addLayout(right, 0, 2);
    grid->addWidget(tlSourceView, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(tlDescView, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 2);

    connect(btnAddItem, &QPushButton::clicked, this, &TFrameBackConfig::AddItemsClick);
    connect(btnRemoveItem, &QPushButton::clicked, this, &TFrameBackConfig::RemoveItemsClick);
    connect(btnAddAll, &QPushButton::clicked, this, &TFrameBackConfig::AddAllItemsClick);
    connect(btnRemoveAll, &QPushButton::clicked, this, &TFrameBackConfig::RemoveAllItemsClick);
    connect(btnUp, &QPushButton::clicked, this, &TFrameBackConfig::MoveUpClick);
    connect(btnDown, &QPushButton::clicked, this, &TFrameBackConfig::MoveDownClick);
    connect(btnFormula, &QPushButton::clicked, this, &TFrameBackConfig::EditFormulaClick);
    connect(btnVisible, &QPushButton::clicked, this, &TFrameBackConfig::ToggleVisibleClick);
    connect(btnDepend, &QPushButton::clicked, this, &TFrameBackConfig::DependFieldClick);

    m_tabs[TabPageItems] = tab;
    pcConfigM->addTab(tab, QStringLiteral("指标项选择"));
}

void TFrameBackConfig::buildReportTab()
{
    auto *tab = new QWidget(pcConfigM);
    auto *column = new QVBoxLayout(tab);
    auto *form = new QFormLayout;
    edtRName = readOnlyEdit(tab);
    edtRsort = readOnlyEdit(tab);
    edtRTableFlag = readOnlyEdit(tab);
    edtRReportType = readOnlyEdit(tab);
    ceRUseable = readOnlyBox(QStringLiteral("可用"), tab);
    form->addRow(QStringLiteral("名称"), edtRName);
    form->addRow(QStringLiteral("排序"), edtRsort);
    form->addRow(QStringLiteral("表类型"), edtRTableFlag);
    form->addRow(QStringLiteral("报表类别"), edtRReportType);
    form->addRow(QString(), ceRUseable);
    column->addLayout(form);
    // The template lies over a panel that says there is none.
    auto *panel = new QWidget(tab);
    auto *stack = new QStackedLayout(panel);
    // StackAll keeps both widgets in the same place. Which one is seen depends only on the
    // visibility that showModule sets on each.
    stack->setStackingMode(QStackedLayout::StackAll);
    Cell1 = new WorkbookWidget(&Cell1Book, panel);
    Cell1->setEditable(false);
    labNoTemplate = new QLabel(QStringLiteral("未加载模板"), panel);
    labNoTemplate->setAlignment(Qt::AlignCenter);
    stack->addWidget(Cell1);
    stack->addWidget(labNoTemplate);
    Cell1->setVisible(false);
    column->addWidget(panel, 1);
    m_tabs[TabReport] = tab;
    pcConfigM->addTab(tab, QStringLiteral("报表属性"));
}

void TFrameBackConfig::buildDisplayTab()
{
    auto *tab = new QWidget(pcConfigM);
    auto *column = new QVBoxLayout(tab);
    auto *grid = new QGridLayout;
    const QList<std::pair<QLineEdit **, const char *>> edits = {
        {&edtDTable, "表"},       {&edtDItem, "字段"},     {&edtDPageName, "报表页签"}, {&edtDmrow, "行坐标"},
        {&edtDmcol, "列坐标"},    {&edtDFlag, "分组编号"}, {&edtDRecordType, "显示类型"}, {&edtDMergeNo, "合并编号"}};
    int i = 0;
    // Eight edits sit in a grid four pairs wide. Edit i's label goes to row i / 4, column (i % 4)
    // * 2, with the edit beside it, so "行坐标" (i = 3) lands in row 0, columns 6 and 7, and "列坐标" (i
    // = 4) starts row 1.
    for (const auto &[edit, caption] : edits) {
        *edit = readOnlyEdit(tab);
        grid->addWidget(new QLabel(QString::fromUtf8(caption), tab), i / 4, (i % 4) * 2);
        grid->addWidget(*edit, i / 4, (i % 4) * 2 + 1);
        ++i;
    }
    column->addLayout(grid);
    CellRptItem = new WorkbookWidget(&RptItemBook, tab);
    CellRptItem->setEditable(false);
    CellRptItem->setVisible(false);
    column->addWidget(CellRptItem, 1);
    m_tabs[TabDisplayItem] = tab;
    pcConfigM->addTab(tab, QStringLiteral("报表显示项"));
}

// ---- frame protocol ---------------------------------------------------------------------

void TFrameBackConfig::EnterFrame()
{
    TFrameBase::EnterFrame();
    LoadMetadataTree();
    // Each focus change shows the properties of the newly focused node; the previous node is
    // ignored.
    HookTreeFocusedNodeChanged([this](TreeListNode *, TreeListNode *Node) { ShowNodeProperties(Node); });
    // A double click in the tree does nothing here (it would otherwise expand).
    HookTreeDblClick([](TreeListNode *) {});
}

void TFrameBackConfig::LeaveFrame()
{
    TFrameBase::LeaveFrame();
    // The person editor loads the changed page configuration on its next entry.
    if (SysVar.PersionInfoManager)
        SysVar.PersionInfoManager->ClearPages();
}

// ---- the tree -------------------------------------------------------------------------------

TFrameBackConfig::NodeKind TFrameBackConfig::KindOf(const TreeListNode *Node)
{
    if (!Node)
        return NodeKind::None;
    // The mark lives in column 1 of the root, where LoadMetadataTree puts it, and the node's level
    // below that root selects the kind. Any level of 2 or more counts as the child kind, so a
    // level-2 node under mark "3" is a DisplayItem.
    const TreeListNode *root = Node;
    while (root->parent())
        root = root->parent();
    const QString mark = root->text(1);
    const int level = Node->level();
    if (mark == u'1')
        return level == 0 ? NodeKind::TableRoot : level == 1 ? NodeKind::Table : NodeKind::Field;
    if (mark == u'2')
        return level == 0 ? NodeKind::PageRoot : level == 1 ? NodeKind::Page : NodeKind::PageChild;
    if (mark == u'3')
        return level == 0 ? NodeKind::ReportRoot : level == 1 ? NodeKind::Module : NodeKind::DisplayItem;
    return NodeKind::None;
}

void TFrameBackConfig::LoadMetadataTree()
{
    // Resets the frame to the table bar with only "定义新表" enabled and no tab shown, the same state
    // the table root gets in ShowNodeProperties.
    pcConfigM->setVisible(false);
    palPage->setVisible(false);
    palReport->setVisible(false);
    palTable->setVisible(true);
    btnNewTable->setEnabled(true);
    for (QPushButton *b : {btnEditTable, btnDeleteTable, btnNewField, btnEditField, btnDeleteField})
        b->setEnabled(false);

    TreeListModel *t = tree();
    if (!t)
        return;
    MainTree->ClearNodes();
    // One shown column, the caption; the other values of the nodes stay unshown.
    t->clearColumns();
    t->addColumn(QString(), 240);
    t->setHeaderVisible(false);
    TBaseDataCenter *d = dc();
    auto root = [t](const QString &Caption, const char *Mark, int Image) {
        // Each root carries its caption in column 0 and its mark in column 1, which KindOf reads
        // for the whole subtree.
        TreeListNode *n = t->addNode(nullptr, {Caption, QString::fromLatin1(Mark)});
        t->setImageIndex(n, Image, Image);
        return n;
    };
    TreeListNode *tables = root(QStringLiteral("基本表维护(备选项)"), "1", TableRootImage);
    // FillTableNodes also receives SourceTables, so the source combo of the page items tab is
    // refilled on every tree load.
    if (d)
        d->FillTableNodes(t, tables, SourceTables);
    TreeListNode *pages = root(QStringLiteral("指标项维护(选择项)"), "2", PageRootImage);
    if (d)
        d->FillPageNodes(t, pages);
    TreeListNode *modules = root(QStringLiteral("报表维护"), "3", ReportRootImage);
    if (d)
        d->FillModuleNodes(t, modules);
    if (Host())
        Host()->FitLastColumn();
}

int TFrameBackConfig::ActiveTab() const
{
    // Gives the m_tabs slot of the current tab, or -1 when the tab widget is hidden or the current
    // page is none of the recorded ones.
    if (pcConfigM->isHidden())
        return -1;
    QWidget *current = pcConfigM->currentWidget();
    for (int i = 0; i < 6; ++i)
        if (m_tabs[i] && m_tabs[i] == current)
            return i;
    return -1;
}

void TFrameBackConfig::showBar(QWidget *Bar)
{
    for (QWidget *b : {palTable, palPage, palReport})
        b->setVisible(b == Bar);
}

void TFrameBackConfig::showTab(int Tab)
{
    // Every tab except the one for m_tabs[Tab] is hidden, so the tab bar never offers another node
    // kind's properties.
    for (int i = 0; i < pcConfigM->count(); ++i)
        pcConfigM->setTabVisible(i, pcConfigM->widget(i) == m_tabs[Tab]);
    pcConfigM->setCurrentWidget(m_tabs[Tab]);
}

void TFrameBackConfig::ShowNodeProperties(TreeListNode *Node)
{
    const NodeKind kind = KindOf(Node);
    if (kind == NodeKind::None)
        return;
    // Enables the first list and disables the second. Every call below names all the buttons of
    // the bar it shows, so no enabled state carries over from the previously focused node.
    auto enable = [](std::initializer_list<QPushButton *> On, std::initializer_list<QPushButton *> Off) {
        for (QPushButton *b : On)
            b->setEnabled(true);
        for (QPushButton *b : Off)
            b->setEnabled(false);
    };
    switch (kind) {
    case NodeKind::TableRoot:
        pcConfigM->setVisible(false);
        showBar(palTable);
        enable({btnNewTable}, {btnEditTable, btnDeleteTable, btnNewField, btnEditField, btnDeleteField});
        return;
    case NodeKind::PageRoot:
        pcConfigM->setVisible(false);
        showBar(palPage);
        enable({btnNewPage}, {btnEditPage, btnDeletePage, btnSavePageItems});
        return;
    case NodeKind::ReportRoot:
        pcConfigM->setVisible(false);
        showBar(palReport);
        enable({btnNewReport}, {btnEditReport, btnDeleteReport, btnNewItem, btnEditItem, btnDeleteItem});
        return;
    default:
        break;
    }

    // All tabs are hidden first, so a kind that returns early, such as PageChild, leaves none of
    // them showing.
    for (int i = 0; i < pcConfigM->count(); ++i)
        pcConfigM->setTabVisible(i, false);
    switch (kind) {
    case NodeKind::Table:
        showBar(palTable);
        enable({btnEditTable, btnDeleteTable, btnNewField}, {btnNewTable, btnEditField, btnDeleteField});
        edtTName->setText(Node->text(0));
        // Column 2 of a table node holds its usable flag.
        ceTUseable->setChecked(isOne(Node, 2));
        showTab(TabTable);
        break;
    case NodeKind::Field:
        showBar(palTable);
        enable({btnEditField, btnDeleteField}, {btnNewTable, btnEditTable, btnDeleteTable, btnNewField});
        ShowFieldProperties(Node);
        showTab(TabField);
        break;
    case NodeKind::Page:
        showBar(palPage);
        enable({btnEditPage, btnDeletePage, btnSavePageItems}, {btnNewPage});
        LoadPageItems(Node);
        showTab(TabPageItems);
        break;
    case NodeKind::Module:
        showBar(palReport);
        enable({btnEditReport, btnDeleteReport, btnNewItem}, {btnNewReport, btnEditItem, btnDeleteItem});
        showModule(Node);
        showTab(TabReport);
        break;
    case NodeKind::DisplayItem:
        showBar(palReport);
        enable({btnEditItem, btnDeleteItem}, {btnNewReport, btnEditReport, btnDeleteReport, btnNewItem});
        showDisplayItem(Node);
        showTab(TabDisplayItem);
        break;
    case NodeKind::PageChild:
        // Nothing below a page has properties of its own: the bar only.
        showBar(palPage);
        pcConfigM->setVisible(false);
        return;
    default:
        return;
    }
    pcConfigM->setVisible(true);
}

void TFrameBackConfig::ShowFieldProperties(TreeListNode *Node)
{
    if (!Node)
        return;
    TBaseDataCenter *d = dc();
    // Field nodes store their values by column: 3 name, 4 type, 5 length, 6 description, 7
    // dictionary, 8 usable, 9 required, 10 sort, 11 group, 12 query display, 14 default, 15 check
    // type, 16 audit, 17 key, 18 multi-select. prefillField reads the same columns.
    edtFName->setText(Node->text(3));
    // The stored type is lowered before the lookup, so the lookup only ever sees lower case.
    edtFType->setCurrentIndex(TFormAddBackConfig::FieldKindIndex(Node->text(4).toLower()));
    edtFlength->setText(Node->text(5));
    edtFdescription->setText(Node->text(6));
    const QString dicID = Node->text(7);
    // A field with a dictionary shows that dictionary's description rather than its ID; without a
    // dictionary or data center the box is empty.
    edtFdicID->setText(!dicID.isEmpty() && d ? d->GetDicDescription(dicID) : QString());
    cbFsaveRequired->setChecked(isOne(Node, 9));
    // An empty sort shows as "0".
    edtFsort->setText(Node->text(10).isEmpty() ? QStringLiteral("0") : Node->text(10));
    edtFtableGroup->setCurrentIndex(itemNumber(Node->text(11), 0));
    ceFExportDisp->setChecked(isOne(Node, 12));
    edtFuseable->setChecked(isOne(Node, 8));
    cbTransFieldKey->setChecked(isOne(Node, 17));
    cbTransMuti->setChecked(isOne(Node, 18));
    const QString defaultValue = Node->text(14);
    // With a dictionary, the default value is a code and is shown as its item text; otherwise the
    // raw value is shown.
    edtDefaultValue->setText(!dicID.isEmpty() && d ? d->GetDicItemText(dicID, defaultValue) : defaultValue);
    edtCheckType->setText(d ? d->GetDicItemText(QStringLiteral("GSYZFF"), Node->text(15)) : QString());
    edtAuditType->clear();
    edtAuditTable->clear();
    edtAuditField->clear();
    // The audit value is split on ";" into type, table and field. With three or more parts, the
    // type is shown from the SJSH dictionary. The table and field names are looked up only when
    // both IDs are present. With fewer parts, all three boxes stay cleared.
    const QStringList audit = Node->text(16).split(u';');
    if (audit.size() >= 3 && d) {
        edtAuditType->setText(d->GetDicItemText(QStringLiteral("SJSH"), audit.at(0)));
        if (!audit.at(1).isEmpty() && !audit.at(2).isEmpty()) {
            QString table, field;
            d->GetTableName(audit.at(1), table);
            d->GetFieldName(audit.at(1), audit.at(2), field);
            edtAuditTable->setText(table);
            edtAuditField->setText(field);
        }
    }
}

void TFrameBackConfig::showModule(TreeListNode *Node)
{
    // Module nodes: 0 name, 1 ID, 2 template text used when there is no data center, 3 module
    // text, 4 report type, 5 table flag, 6 usable, 7 sort.
    edtRName->setText(Node->text(0));
    edtRsort->setText(Node->text(7));
    ceRUseable->setChecked(isOne(Node, 6));
    // A flag of "1" shows the dynamic table caption; any other value, empty included, shows the
    // static one.
    edtRTableFlag->setText(Node->text(5) == u'1' ? QStringLiteral("动态表") : QStringLiteral("静态表"));
    const QString type = Node->text(4);
    // Types "1" and "2" have their own captions; any other value, empty included, shows the
    // ordinary report caption.
    edtRReportType->setText(type == u'1'   ? QStringLiteral("基本信息表")
                            : type == u'2' ? QStringLiteral("综合报表")
                                           : QStringLiteral("普通报表"));
    TBaseDataCenter *d = dc();
    // The data center loads the template text for the node; without one, column 2 is used as it
    // stands.
    const QString text = TrimText(d ? d->LoadModuleNodeContext(tree(), Node) : Node->text(2));
    bool loaded = false;
    if (!text.isEmpty()) {
        loaded = CellFromText(text, Cell1Book);
        if (loaded)
            Cell1Book.SetWorkbookReadonly(true);
    }
    Cell1->setVisible(loaded);
    // There are three outcomes. No text shows "未加载模板", text that loads shows the workbook, and
    // text that fails to load shows TemplateNotShownText over an empty panel.
    labNoTemplate->setText(text.isEmpty() || loaded ? QStringLiteral("未加载模板")
                                                    : TFormAddBackConfig::TemplateNotShownText());
    labNoTemplate->setVisible(!loaded);
}

void TFrameBackConfig::showDisplayItem(TreeListNode *Node)
{
    TBaseDataCenter *d = dc();
    QString tableName;
    if (d)
        d->GetTableName(Node->text(4), tableName);
    edtDTable->setText(tableName);
    edtDItem->setText(Node->text(0));
    // Display item nodes: 0 field name, 1 mapping ID, 2 module ID, 3 sheet name, 4 table, 7 row, 8
    // column, 10 group number, 11 record type, 12 merge number.
    edtDPageName->setText(Node->text(3));
    edtDmrow->setText(Node->text(7));
    edtDmcol->setText(Node->text(8));
    edtDFlag->setText(Node->text(10));
    const QString recordType = Node->text(11);
    // Record types "0" and "1" have their own captions; any other value, empty included, shows the
    // dynamic-row caption.
    edtDRecordType->setText(recordType == u'0'   ? QStringLiteral("单条")
                            : recordType == u'1' ? QStringLiteral("多条")
                                                 : QStringLiteral("动态行"));
    // An empty merge number is written back as "0" into the tree node itself, not only into the
    // box.
    if (Node->text(12).isEmpty() && tree())
        tree()->setValue(Node, 12, QStringLiteral("0"));
    edtDMergeNo->setText(Node->text(12));

    TreeListNode *module = Node->parent();
    // A display item has no template of its own, so it uses the parent node's template.
    const QString text = TrimText(d ? d->LoadModuleNodeContext(tree(), module) : module->text(2));
    bool loaded = false;
    if (!text.isEmpty()) {
        loaded = CellFromText(text, RptItemBook);
        if (loaded) {
            RptItemBook.SetWorkbookReadonly(true);
            const QString sheet = Node->text(3), row = Node->text(7), col = Node->text(8);
            // The cell is marked only when sheet, row and column are all set. For sheet "S", row
            // "4" and column "2", sheet S becomes current and HighlightCell gets column 2, row 4.
            if (!sheet.isEmpty() && !row.isEmpty() && !col.isEmpty()) {
                const int index = RptItemBook.GetSheetIndex(sheet);
                RptItemBook.SetCurSheet(index);
                HighlightCell(RptItemBook, col.toInt(), row.toInt(), index);
            }
        }
    }
    CellRptItem->setVisible(loaded);
}

// ---- the metadata dialog --------------------------------------------------------------------

QString TFrameBackConfig::NextSort(const TreeListNode *Parent, int Column)
{
    // Gives one more than the largest numeric sort among the children. For example, children " 5
    // ", "2" and "x" give "6", because texts that do not convert are skipped. No children gives
    // "0", and children with no numeric sort give "1".
    if (!Parent || Parent->childCount() == 0)
        return QStringLiteral("0");
    int largest = 0;
    for (int i = 0; i < Parent->childCount(); ++i) {
        bool ok = false;
        const int n = TrimText(Parent->child(i)->text(Column)).toInt(&ok);
        if (ok)
            largest = std::max(largest, n);
    }
    return QString::number(largest + 1);
}

void TFrameBackConfig::OpenMetadataDialog(int Kind, int IsEdit)
{
    // Every kind needs a focused node: for an edit it is the item edited, and for a new item it is
    // the parent whose children set the next sort.
    TreeListNode *node = focusedNode();
    if (!node) {
        ShowMsg(QStringLiteral("树结点为空"), 2);
        return;
    }
    TFormAddBackConfig dialog(this);
    dialog.DataCenter = DataCenter;
    dialog.Kind = Kind;
    dialog.IsEdit = IsEdit;
    switch (Kind) {
    case TFormAddBackConfig::KindTable:
        dialog.TableID.clear();
        dialog.FieldID.clear();
        if (IsEdit == 1) {
            dialog.TableID = node->text(1);
            dialog.edtName->setText(node->text(0));
            dialog.ceUseble->setChecked(isOne(node, 2));
            const QString type = node->text(3);
            // Stored types "1", "3" and "4" map to combo positions 1, 2 and 3; anything else, "2"
            // included, maps to 0.
            dialog.cbTableType->setCurrentIndex(type == u'1' ? 1 : type == u'3' ? 2 : type == u'4' ? 3 : 0);
        }
        break;
    case TFormAddBackConfig::KindField:
        prefillField(dialog, node);
        break;
    case TFormAddBackConfig::KindPage:
        dialog.PageCode.clear();
        // New pages default to type "2", level "2" and flag "3"; an edit overwrites these from
        // columns 2, 3 and 5.
        dialog.PageType = QStringLiteral("2");
        dialog.PageLevel = QStringLiteral("2");
        dialog.PageFlag1 = QStringLiteral("3");
        if (IsEdit == 1) {
            dialog.PageType = node->text(2);
            dialog.PageLevel = node->text(3);
            dialog.PageFlag1 = node->text(5);
            dialog.edtSFName->setText(node->text(0));
            dialog.edtSsort->setText(node->text(4));
            dialog.PageCode = node->text(1);
        } else {
            // A new page's sort continues from the focused node's children, using column 4.
            dialog.edtSsort->setText(NextSort(node, 4));
        }
        break;
    case TFormAddBackConfig::KindReport:
        prefillReport(dialog, node);
        break;
    case TFormAddBackConfig::KindDisplayItem:
        prefillDisplayItem(dialog, node);
        break;
    default:
        break;
    }
    RunMetadataDialog(dialog);
    // Only a save rebuilds the tree; after a cancel, the focus and the tab stay as they were.
    if (dialog.Saved == 1)
        LoadMetadataTree();
}

void TFrameBackConfig::prefillField(TFormAddBackConfig &Dialog, const TreeListNode *Node)
{
    Dialog.TableID.clear();
    Dialog.FieldID.clear();
    Dialog.CheckTableID.clear();
    Dialog.CheckFieldID.clear();
    // Column 1 holds the table ID on both table and field nodes, so either kind of node may be
    // focused here.
    Dialog.TableID = Node->text(1);
    if (Dialog.IsEdit != 1) {
        // For a new field, the sort continues from the table's children: a focused field uses its
        // parent, a focused table itself.
        const TreeListNode *table = Node->level() >= 2 ? Node->parent() : Node;
        Dialog.edtFsort->setText(NextSort(table, 10));
        return;
    }
    TBaseDataCenter *d = dc();
    Dialog.FieldID = Node->text(2);
    Dialog.edtFName->setText(Node->text(3));
    // The kind first: choosing it sets the length box, which the stored length then fills.
    Dialog.edtFType->setCurrentIndex(TFormAddBackConfig::FieldKindIndex(Node->text(4).toLower()));
    Dialog.edtFlength->setText(Node->text(5));
    Dialog.edtFdescription->setText(Node->text(6));
    const QString dicID = Node->text(7);
    Dialog.SetFieldDictionary(dicID, !dicID.isEmpty() && d ? d->GetDicDescription(dicID) : QString());
    Dialog.cbFsaveRequired->setChecked(isOne(Node, 9));
    Dialog.edtFsort->setText(Node->text(10).isEmpty() ? QStringLiteral("0") : Node->text(10));
    Dialog.edtFtableGroup->setCurrentIndex(itemNumber(Node->text(11), 0));
    Dialog.ceFExportDisp->setChecked(isOne(Node, 12));
    Dialog.edtFuseable->setChecked(isOne(Node, 8));
    Dialog.cbTransFieldKey->setChecked(isOne(Node, 17));
    Dialog.cbTransMuti->setChecked(isOne(Node, 18));
    const QString defaultValue = Node->text(14);
    if (!defaultValue.isEmpty()) {
        if (!dicID.isEmpty()) {
            // The stored code goes into the tooltip while the box shows the dictionary text;
            // without a data center the box stays empty.
            Dialog.edtDefaultValue->setToolTip(defaultValue);
            Dialog.edtDefaultValue->setText(d ? d->GetDicItemText(dicID, defaultValue) : QString());
        } else {
            Dialog.edtDefaultValue->setText(defaultValue);
        }
    }
    const QString checkType = Node->text(15);
    if (!checkType.isEmpty()) {
        Dialog.edtCheckType->setToolTip(checkType);
        Dialog.edtCheckType->setText(d ? d->GetDicItemText(QStringLiteral("GSYZFF"), checkType) : QString());
    }
    const QStringList audit = Node->text(16).split(u';');
    // Unlike the read-only tab, the dialog keeps the audit table and field as IDs in CheckTableID
    // and CheckFieldID instead of looking up names.
    if (!Node->text(16).isEmpty() && audit.size() >= 3) {
        Dialog.edtAuditType->setToolTip(audit.at(0));
        Dialog.edtAuditType->setText(d ? d->GetDicItemText(QStringLiteral("SJSH"), audit.at(0)) : QString());
        Dialog.CheckTableID = audit.at(1);
        Dialog.CheckFieldID = audit.at(2);
    }
}

void TFrameBackConfig::prefillReport(TFormAddBackConfig &Dialog, TreeListNode *Node)
{
    Dialog.ModuleID.clear();
    Dialog.ModuleText.clear();
    Dialog.TemplateText.clear();
    // New reports start with type "0" and flag "0"; an edit overwrites both from columns 4 and 5.
    Dialog.ModuleType = QStringLiteral("0");
    Dialog.ModuleFlag = QStringLiteral("0");
    if (Dialog.IsEdit != 1) {
        Dialog.edtRsort->setText(NextSort(Node, 7));
        return;
    }
    TBaseDataCenter *d = dc();
    Dialog.ModuleID = Node->text(1);
    Dialog.edtRName->setText(Node->text(0));
    Dialog.edtRsort->setText(Node->text(7));
    Dialog.ceRUseable->setChecked(isOne(Node, 6));
    Dialog.ModuleText = Node->text(3);
    Dialog.ModuleType = Node->text(4);
    Dialog.ModuleFlag = Node->text(5);
    Dialog.TemplateText = TrimText(d ? d->LoadModuleNodeContext(tree(), Node) : Node->text(2));
    // Flag "1" maps to position 1 and anything else to 0; types "1" and "2" map to positions 1 and
    // 2, and anything else to 0.
    Dialog.cbbRTableFlag->setCurrentIndex(Dialog.ModuleFlag == u'1' ? 1 : 0);
    Dialog.cbbRReportType->setCurrentIndex(Dialog.ModuleType == u'1' ? 1 : Dialog.ModuleType == u'2' ? 2 : 0);
    if (!Dialog.TemplateText.isEmpty())
        Dialog.LoadReportTemplate(Dialog.TemplateText);
}

void TFrameBackConfig::prefillDisplayItem(TFormAddBackConfig &Dialog, TreeListNode *Node)
{
    Dialog.MappingID.clear();
    Dialog.ModuleID.clear();
    Dialog.MappingPageName.clear();
    Dialog.MappingTableID.clear();
    Dialog.MappingFieldName.clear();
    TBaseDataCenter *d = dc();
    if (Dialog.IsEdit != 1) {
        // A new display item goes under the focused module: its module ID is that node's column 1,
        // and the template is the module's own.
        Dialog.ModuleID = Node->text(1);
        Dialog.TemplateText = TrimText(d ? d->LoadModuleNodeContext(tree(), Node) : Node->text(2));
        return;
    }
    // For an edit, the focused node is the item, so the template comes from its parent and the
    // module ID from the item's column 2.
    TreeListNode *module = Node->parent();
    if (module)
        Dialog.TemplateText = TrimText(d ? d->LoadModuleNodeContext(tree(), module) : module->text(2));
    Dialog.MappingID = Node->text(1);
    Dialog.ModuleID = Node->text(2);
    Dialog.MappingPageName = Node->text(3);
    Dialog.MappingTableID = Node->text(4);
    Dialog.MappingFieldName = Node->text(0);
    Dialog.edtDmrow->setText(Node->text(7));
    Dialog.edtDmcol->setText(Node->text(8));
    Dialog.edtDFlag->setText(Node->text(10));
    // A record type that does not convert gives -1, which leaves the combo with no choice.
    Dialog.cbDRecordType->setCurrentIndex(itemNumber(Node->text(11), -1));
    Dialog.edtDMergeNo->setText(Node->text(12));
}

// ---- deletes ----------------------------------------------------------------------------------

bool TFrameBackConfig::confirmDelete(const TreeListNode *Node)
{
    // The result decides every delete: false stops the calling handler before any change.
    return ShowMsg(QStringLiteral("确定要删除") + u'"' + Node->text(0) + u'"' + QStringLiteral("吗"), 3);
}

void TFrameBackConfig::deleted()
{
    // The tree is rebuilt before the message, so the deleted node is already gone while the
    // message shows.
    LoadMetadataTree();
    ShowMsg(QStringLiteral("删除成功"), 2);
}

void TFrameBackConfig::DeleteTableClick()
{
    TreeListNode *node = focusedNode();
    TBaseDataCenter *d = dc();
    if (!node) {
        ShowMsg(QStringLiteral("树结点为空"), 2);
        return;
    }
    const QString tableID = node->text(1);
    // A table still in use, a missing data center or a refused confirmation ends the handler
    // before any change.
    if (!d || d->TableInUse(tableID) || !confirmDelete(node))
        return;
    bool gone = false;
    // The metadata entry goes first. When this fails, gone reports that the entry had already
    // disappeared, and only then is the tree reloaded.
    if (!d->DeleteTable(tableID, &gone)) {
        if (gone) // another designer deleted it (said so), the tree drops it
            LoadMetadataTree();
        return;
    }
    // The metadata is gone: a failed drop is shown as an error, the tree rebuilt without the table.
    try {
        d->ExecStructureStatements({d->DropTableStatement(tableID)});
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        LoadMetadataTree();
        return;
    }
    deleted();
}

void TFrameBackConfig::DeleteFieldClick()
{
    TreeListNode *node = focusedNode();
    TBaseDataCenter *d = dc();
    if (!node) {
        ShowMsg(QStringLiteral("树结点为空"), 2);
        return;
    }
    const QString tableID = node->text(1), fieldID = node->text(2);
    if (!d || d->FieldInUse(tableID, fieldID) || !confirmDelete(node))
        return;
    bool gone = false;
    if (!d->DeleteField(tableID, fieldID, &gone)) {
        if (gone)
            LoadMetadataTree();
        return;
    }
    try {
        // The column is dropped only if it exists in the physical table, so deleting a field that
        // never had a column issues no statement.
        if (d->FieldExists(tableID, fieldID))
            d->ExecStructureStatements({d->DropColumnStatement(tableID, fieldID)});
    } catch (const std::exception &e) {
        // The field's metadata is already deleted here, so the tree is rebuilt after showing the
        // error.
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        LoadMetadataTree();
        return;
    }
    deleted();
}

void TFrameBackConfig::DeletePageClick()
{
    TreeListNode *node = focusedNode();
    TBaseDataCenter *d = dc();
    if (!node) {
        ShowMsg(QStringLiteral("树结点为空"), 2);
        return;
    }
    const QString type = node->text(2), level = node->text(3);
    // Built-in pages are refused by their type and level: type "2" at level "1", and type "1" at
    // level "1" or "2". These same pairs select a01 or org_unit in LoadPageItems.
    if (type == u'2' && level == u'1') {
        ShowMsg(QStringLiteral("\"人员列表\"不能删除"), 2);
        return;
    }
    if (type == u'1' && (level == u'2' || level == u'1')) {
        ShowMsg(QStringLiteral("\"单位基本信息\"不能删除"), 2);
        return;
    }
    if (!d || !confirmDelete(node))
        return;
    bool gone = false;
    if (!d->DeletePage(node->text(1), &gone)) {
        if (gone)
            LoadMetadataTree();
        return;
    }
    deleted();
}

void TFrameBackConfig::DeleteModuleClick()
{
    TreeListNode *node = focusedNode();
    TBaseDataCenter *d = dc();
    if (!node) {
        ShowMsg(QStringLiteral("树结点为空"), 2);
        return;
    }
    // Modules of report type "1" are refused.
    if (node->text(4) == u'1') {
        ShowMsg(QStringLiteral("人员基本信息不能删除"), 2);
        return;
    }
    if (!d || !confirmDelete(node))
        return;
    bool gone = false;
    if (!d->DeleteModule(node->text(1), &gone)) {
        if (gone)
            LoadMetadataTree();
        return;
    }
    deleted();
}

void TFrameBackConfig::DeleteMappingClick()
{
    TreeListNode *node = focusedNode();
    TBaseDataCenter *d = dc();
    if (!node) {
        ShowMsg(QStringLiteral("树结点为空"), 2);
        return;
    }
    if (!d || !confirmDelete(node))
        return;
    bool gone = false;
    // Column 1 of a display item holds the mapping ID, which prefillDisplayItem also reads.
    if (!d->DeleteMapping(node->text(1), &gone)) {
        if (gone)
            LoadMetadataTree();
        return;
    }
    deleted();
}

// ---- page items ---------------------------------------------------------------------------------

void TFrameBackConfig::LoadPageItems(TreeListNode *PageNode)
{
    TBaseDataCenter *d = dc();
    if (!PageNode || !d)
        return;
    const QString type = PageNode->text(2), level = PageNode->text(3);
    QString table;
    // Person pages (type "1" level "2", type "2" level "1") use a01, and the unit page (type "1"
    // level "1") uses org_unit. Any other page asks the data center for the table of its page
    // code.
    if ((type == u'1' && level == u'2') || (type == u'2' && level == u'1'))
        table = QStringLiteral("a01");
    else if (type == u'1' && level == u'1')
        table = QStringLiteral("org_unit");
    else
        d->GetPageTableID(PageNode->text(1), table);

    int entry = -1;
    // The match ignores case, and when several entries match the last one wins.
    for (int i = 0; i < SourceTables->rowCount(); ++i)
        if (SourceTables->item(i)->data(Qt::UserRole + 1).toString().toLower() == table.toLower())
            entry = i;
    // Without a table or a matching source entry, both lists are emptied and the combo is left
    // free.
    if (table.isEmpty() || entry < 0) {
        cbSourcePageInfo->setCurrentIndex(-1);
        cbSourcePageInfo->setEnabled(true);
        tlSource->clear();
        tlDesc->clear();
        return;
    }
    cbSourcePageInfo->setCurrentIndex(entry);
    // Person pages take fields of several tables; every other page keeps to its one table.
    cbSourcePageInfo->setEnabled(table.toLower() == QLatin1String("a01"));
    // The source list is filled first. FillPageFields then refills tlDesc, which is why
    // MarkChosenItems runs again at the end against the page's actual items.
    SourceTableChosen(entry);
    d->FillPageFields(tlDesc, PageNode->text(1));
    // Stored formulas in column 7 are turned into the caption form shown in column 6.
    FormulaCodesToNames();
    MarkChosenItems();
}

void TFrameBackConfig::SourceTableChosen(int Index)
{
    TBaseDataCenter *d = dc();
    if (!d || Index < 0 || Index >= SourceTables->rowCount())
        return;
    // Refills tlSource with the fields of the chosen table, then recolours the fields already
    // chosen.
    d->FillFieldNodes(nullptr, nullptr, SourceTables->item(Index)->data(Qt::UserRole + 1).toString(), tlSource, 1);
    MarkChosenItems();
}

bool TFrameBackConfig::IsItemChosen(const QString &TableID, const QString &FieldID) const
{
    // A linear search of the chosen list by table and field, compared exactly and with case.
    for (int r = 0; r < tlDesc->topLevelCount(); ++r) {
        const TreeListNode *n = tlDesc->topLevelNode(r);
        if (n->text(2) == TableID && n->text(3) == FieldID)
            return true;
    }
    return false;
}

void TFrameBackConfig::MarkChosenItems()
{
    for (int r = 0; r < tlSource->topLevelCount(); ++r) {
        TreeListNode *n = tlSource->topLevelNode(r);
        // Only marks that change are written; an unchosen row without a "1" is left as it is.
        if (IsItemChosen(n->text(1), n->text(2)))
            tlSource->setValue(n, ChosenMark, QStringLiteral("1"));
        else if (n->text(ChosenMark) == u'1')
            tlSource->setValue(n, ChosenMark, QStringLiteral("0"));
    }
    // The mark lies beyond the shown columns: repaint the colours.
    if (tlSource->topLevelCount() > 0)
        emit tlSource->dataChanged(tlSource->indexOf(tlSource->firstNode(), 0),
                                   tlSource->indexOf(tlSource->lastTopLevelNode(), tlSource->columnCount() - 1),
                                   {Qt::ForegroundRole});
}

QList<TreeListNode *> TFrameBackConfig::selectedSourceRows() const
{
    QList<TreeListNode *> rows;
    // Rows are read from the selection, so the order follows selectedRows() rather than the list
    // order.
    for (const QModelIndex &i : tlSourceView->selectionModel()->selectedRows())
        if (TreeListNode *n = tlSource->nodeOf(i))
            rows << n;
    return rows;
}

void TFrameBackConfig::AddItemsClick()
{
    // The focused tree node is taken as the page whose type, level and code addSourceRows reads.
    if (!focusedNode()) {
        ShowMsg(QStringLiteral("左边树无焦点，无法取得Page信息"), 2);
        return;
    }
    const QList<TreeListNode *> rows = selectedSourceRows();
    if (rows.isEmpty()) {
        ShowMsg(QStringLiteral("请选择源指标项"), 2);
        return;
    }
    addSourceRows(rows);
}

void TFrameBackConfig::addSourceRows(const QList<TreeListNode *> &Rows)
{
    const TreeListNode *page = focusedNode();
    const QString type = page->text(2), level = page->text(3), pageCode = page->text(1);
    // The person pages save fields of a01 only (the others are shown); the
    // unit page shows rows per unit; any other page saves its own table.
    const bool personPage = (type == u'1' && level == u'2') || (type == u'2' && level == u'1');
    const bool unitPage = type == u'1' && level == u'1';
    // The item type is "2" on person pages, "3" on the unit page and "1" elsewhere.
    const QString itemType = personPage ? QStringLiteral("2") : unitPage ? QStringLiteral("3") : QStringLiteral("1");
    for (const TreeListNode *row : Rows) {
        const QString table = row->text(1), field = row->text(2);
        // A field already chosen is skipped, so adding it twice leaves one row.
        if (IsItemChosen(table, field))
            continue;
        QString rowType = itemType;
        QString saveFlag = personPage ? (table.toLower() == QLatin1String("a01") ? QStringLiteral("1") : QStringLiteral("0"))
                           : unitPage ? QStringLiteral("0")
                                      : QStringLiteral("1");
        // Rows of the xspictures table always get type "4" and save flag "0", whatever page they
        // are added to.
        if (table.toLower() == QLatin1String("xspictures")) {
            rowType = QStringLiteral("4");
            saveFlag = QStringLiteral("0");
        }
        // New rows carry no formula, visibility or dependency: the last eight columns start empty.
        tlDesc->addNode(nullptr, {row->text(0), pageCode, table, field, rowType, saveFlag, QString(), QString(),
                                  QString(), QString(), QString(), QString(), QString(), QString()});
    }
    MarkChosenItems();
}

void TFrameBackConfig::RemoveItemsClick()
{
    QList<TreeListNode *> rows;
    // Nodes are collected first and removed afterwards, so the removals do not shift the selection
    // that is still being read.
    for (const QModelIndex &i : tlDescView->selectionModel()->selectedRows())
        if (TreeListNode *n = tlDesc->nodeOf(i))
            rows << n;
    for (TreeListNode *n : std::as_const(rows))
        tlDesc->removeNode(n);
    MarkChosenItems();
}

void TFrameBackConfig::AddAllItemsClick()
{
    // The chosen list is cleared first, so add-all replaces it with every source row instead of
    // appending; formulas and dependencies on the old rows go with them.
    tlDesc->clear();
    tlSourceView->selectAll();
    AddItemsClick();
}

void TFrameBackConfig::RemoveAllItemsClick()
{
    tlDesc->clear();
    // With the list empty, MarkChosenItems turns every source row black again.
    MarkChosenItems();
}

TreeListNode *TFrameBackConfig::focusedDescRow() const
{
    return tlDesc->nodeOf(tlDescView->currentIndex());
}

bool TFrameBackConfig::checkDescFocus()
{
    // Succeeds when the chosen list has a current row; otherwise it asks for one and moves focus
    // to the list.
    if (focusedDescRow())
        return true;
    ShowMsg(QStringLiteral("请选择一条要修改的指标项"), 2);
    tlDescView->setFocus();
    return false;
}

void TFrameBackConfig::swapDescRows(int From, int To)
{
    TreeListNode *a = tlDesc->topLevelNode(From);
    TreeListNode *b = tlDesc->topLevelNode(To);
    // Rows are swapped by value, column by column, so the nodes stay where they are. Where one row
    // has fewer values, the other gets empty values in those columns.
    const QVariantList va = a->values(), vb = b->values();
    const int n = int(std::max(va.size(), vb.size()));
    for (int c = 0; c < n; ++c) {
        tlDesc->setValue(a, c, c < vb.size() ? vb.at(c) : QVariant());
        tlDesc->setValue(b, c, c < va.size() ? va.at(c) : QVariant());
    }
    const QModelIndex moved = tlDesc->indexOf(b, 0);
    // The current row follows the moved content to position To, so repeated clicks keep moving the
    // same item.
    tlDescView->selectionModel()->setCurrentIndex(moved, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TFrameBackConfig::MoveUpClick()
{
    const TreeListNode *row = focusedDescRow();
    // Up stops at row 0 and down at the last row, so no swap reaches outside the list.
    if (row && row->row() > 0)
        swapDescRows(row->row(), row->row() - 1);
}

void TFrameBackConfig::MoveDownClick()
{
    const TreeListNode *row = focusedDescRow();
    if (row && row->row() < tlDesc->topLevelCount() - 1)
        swapDescRows(row->row(), row->row() + 1);
}

QStringList TFrameBackConfig::descCaptions() const
{
    // Captions in list order; the dialogs offer them so that choosing one appends "[caption]".
    QStringList out;
    for (int r = 0; r < tlDesc->topLevelCount(); ++r)
        out << tlDesc->topLevelNode(r)->text(0);
    return out;
}

void TFrameBackConfig::EditFormulaClick()
{
    if (!checkDescFocus())
        return;
    TreeListNode *row = focusedDescRow();
    TFormBackConfigCalculate dialog(this);
    // Every chosen item, including the edited one, can be referenced.
    dialog.cbFieldName->addItems(descCaptions());
    dialog.cbFieldName->setCurrentIndex(dialog.cbFieldName->count() > 0 ? 0 : -1);
    dialog.labDescField->setText(row->text(0) + u'=');
    dialog.memExpress->setPlainText(row->text(6));
    RunFormulaEditor(dialog);
    if (dialog.Accepted == 1) {
        // The accepted text goes into column 6, and FormulaNamesToCodes then rebuilds column 7 for
        // every row.
        tlDesc->setValue(row, 6, TrimText(dialog.memExpress->toPlainText()));
        FormulaNamesToCodes();
    }
}

void TFrameBackConfig::ToggleVisibleClick()
{
    if (!checkDescFocus())
        return;
    TreeListNode *row = focusedDescRow();
    // Anything other than "1", empty included, counts as hidden, so the first toggle on a new row
    // sets column 8 to "1" and column 9 to its shown text.
    const bool shown = row->text(8) == u'1';
    tlDesc->setValue(row, 8, shown ? QStringLiteral("0") : QStringLiteral("1"));
    tlDesc->setValue(row, 9, shown ? QStringLiteral("否") : QStringLiteral("是"));
}

void TFrameBackConfig::DependFieldClick()
{
    if (!checkDescFocus())
        return;
    TreeListNode *row = focusedDescRow();
    TFormDependField dialog(this);
    dialog.cbFieldName->addItems(descCaptions());
    dialog.cbFieldName->setCurrentIndex(dialog.cbFieldName->count() > 0 ? 0 : -1);
    dialog.labDescField->setText(row->text(0) + u'=');
    dialog.memExpress->setPlainText(row->text(6));
    // Runs the same way as the formula editor and, on acceptance, writes back column 6 only;
    // columns 10 to 13 are not changed here.
    RunDependDialog(dialog);
    if (dialog.Accepted == 1) {
        tlDesc->setValue(row, 6, TrimText(dialog.memExpress->toPlainText()));
        FormulaNamesToCodes();
    }
}

void TFrameBackConfig::SavePageItemsClick()
{
    // An empty list is refused with a message, so saving never sends a page without items.
    if (tlDesc->topLevelCount() == 0) {
        ShowMsg(QStringLiteral("请选择指标项"), 2);
        return;
    }
    TBaseDataCenter *d = dc();
    if (!d)
        return;
    bool gone = false;
    // The whole chosen list goes to the data center in one call; success rebuilds the tree before
    // the message.
    if (d->SavePageFields(tlDesc, &gone)) {
        LoadMetadataTree();
        ShowMsg(QStringLiteral("保存成功"), 2);
        return;
    }
    // A page another designer deleted meanwhile (said so): the tree reads again.
    if (gone)
        LoadMetadataTree();
}

QString TFrameBackConfig::FindSourceDicID(const QString &FieldID) const
{
    // Looks up by field ID among the current source table's rows only; the first match wins, and
    // an unknown field gives an empty ID.
    for (int r = 0; r < tlSource->topLevelCount(); ++r) {
        const TreeListNode *n = tlSource->topLevelNode(r);
        if (n->text(2) == FieldID)
            return n->text(7);
    }
    return QString();
}

void TFrameBackConfig::FormulaCodesToNames()
{
    TBaseDataCenter *d = dc();
    const int count = tlDesc->topLevelCount();
    for (int i = 0; i < count; ++i) {
        TreeListNode *row = tlDesc->topLevelNode(i);
        // For example, with rows (caption "P", field "F1") and ("T", "F2"), a stored "[F1]-[F2]"
        // is shown in column 6 as "[P]-[T]". Rows with no stored formula keep column 6 as it is.
        if (!row->text(7).isEmpty()) {
            // Every reference is turned back, so a formula naming a field twice shows it twice.
            QString text = row->text(7);
            for (int r = 0; r < count; ++r)
                replaceReference(text, tlDesc->topLevelNode(r)->text(3), tlDesc->topLevelNode(r)->text(0));
            tlDesc->setValue(row, 6, text);
        }
        // The depend field code in column 10 gets the caption of the chosen row with that code,
        // the last match winning; without a match the code itself is shown.
        const QString dependField = row->text(10);
        if (!dependField.isEmpty()) {
            QString caption = dependField;
            for (int r = 0; r < count; ++r)
                if (tlDesc->topLevelNode(r)->text(3) == dependField)
                    caption = tlDesc->topLevelNode(r)->text(0);
            tlDesc->setValue(row, 11, caption);
        }
        const QString dependValue = row->text(12);
        if (!dependValue.isEmpty()) {
            const QString dicID = FindSourceDicID(dependField);
            QStringList codes, texts;
            // Depend values are comma-separated dictionary codes: "1,3" shows the texts of codes 1
            // and 3 joined by commas. Codes not in the dictionary are dropped. Without a
            // dictionary, or if the items cannot be read, the codes are shown as stored.
            if (!dicID.isEmpty() && d && d->GetDicItems(dicID, codes, texts)) {
                QStringList shown;
                for (const QString &code : dependValue.split(u',')) {
                    const qsizetype at = codes.indexOf(code);
                    if (at >= 0 && at < texts.size())
                        shown << texts.at(at);
                }
                tlDesc->setValue(row, 13, shown.join(u','));
            } else {
                tlDesc->setValue(row, 13, dependValue);
            }
        }
    }
}

void TFrameBackConfig::FormulaNamesToCodes()
{
    const int count = tlDesc->topLevelCount();
    for (int i = 0; i < count; ++i) {
        TreeListNode *row = tlDesc->topLevelNode(i);
        // The reverse of FormulaCodesToNames: each "[caption]" in column 6 becomes "[field]" in
        // column 7.
        QString text = row->text(6);
        if (text.isEmpty()) {
            // An emptied formula is removed, not kept in its stored form.
            if (!row->text(7).isEmpty())
                tlDesc->setValue(row, 7, QString());
            continue;
        }
        // Every row's caption is tried, so a formula may reference any chosen item, including its
        // own row.
        for (int r = 0; r < count; ++r)
            replaceReference(text, tlDesc->topLevelNode(r)->text(0), tlDesc->topLevelNode(r)->text(3));
        tlDesc->setValue(row, 7, text);
    }
}
