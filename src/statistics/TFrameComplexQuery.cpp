/*
 * Builds the complex query frame on top of TQueryDesignFrame's shared pickers and lists, and adds
 * the condition's operator, relation and value, the run and the result page. When the field
 * changes, makeValueEditor swaps one tagged value editor into gbCondition. RzBitBtn3Click reads it
 * through ReadValue, validates it and appends a condition row. btnOKClick checks both lists, then
 * runQuery turns them into a statement through BuildQuerySql and fills the Cell1 workbook. Saving,
 * loading and deleting go through CurQryInfo, which, with GroupText, Ran, Merged and m_resultRows,
 * is the state these handlers share.
 */
#include "TFrameComplexQuery.h"

#include "CommonHelpers.h"
#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "QueryFrameCommon.h"
#include "ReportPreviewEntries.h"
#include "TBaseDataCenter.h"
#include "TColumnRoom.h"
#include "TComplexQuerySql.h"
#include "TConditionDateEdit.h"
#include "TConditionDicEdit.h"
#include "TConditionEditors.h"
#include "TQvPersonField.h"
#include "TReportPreviewSteps.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "UnitComplexQueryPub.h"
#include "WorkbookWidget.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Dynamic property that tags the single value editor among gbCondition's direct children; its int
// value is the editor's ValueKind, which ReadValue copies into TValue::Kind.
const char *const KindProperty = "valueKind";

// Rows have no expand decoration and are selected whole; applyTo runs after setModel, so the view
// already holds the model when the model applies its settings.
QTreeView *makeResultView(TreeListModel *model, QWidget *parent)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(QStringLiteral("tlQueryResult"));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setModel(model);
    model->applyTo(view);
    return view;
}

} // namespace

// The nine condition-list captions fix the column order that RzBitBtn3Click fills: PageAddr and
// FieldAddr hold the page and field ids, 删除 is left empty, and ValueID holds the value's code.
TFrameComplexQuery::TFrameComplexQuery(QWidget *parent)
    : TQueryDesignFrame({QStringLiteral("全部信息表"), QStringLiteral("指标信息项"), QStringLiteral("运算符"),
                         QStringLiteral("指标值"), QStringLiteral("关系"), QStringLiteral("PageAddr"),
                         QStringLiteral("FieldAddr"), QStringLiteral("删除"), QStringLiteral("ValueID")},
                        QStringLiteral("全部信息项"), QStringLiteral("已选择的信息项"), parent)
{
    setObjectName(QStringLiteral("TFrameComplexQuery"));

    // Top bar.
    btnOK = MakeQueryButton(QStringLiteral("btnOK"), QStringLiteral("查询"), this);
    // RzBitBtn4, btnSaveCon and btnDeleteCon come from the base frame and are only relabelled
    // here, while the other buttons are created here.
    RzBitBtn4->setText(QStringLiteral("新增定义条件"));
    btnSaveCon->setText(QStringLiteral("保存自定义条件"));
    btnDeleteCon->setText(QStringLiteral("删除自定义条件"));
    btnOutExcel = MakeQueryButton(QStringLiteral("btnOutExcel"), QStringLiteral("导出到Excel"), this);
    rzbtbtnMergeCell = MakeQueryButton(QStringLiteral("rzbtbtnMergeCell"), QStringLiteral("合并单元格"), this);
    RzBitBtn2 = MakeQueryButton(QStringLiteral("RzBitBtn2"), QStringLiteral("批量打印"), this);
    // Batch printing and its module chooser stay hidden, though RzBitBtn2Click still prints when
    // called directly.
    RzBitBtn2->setVisible(false);
    cbModuleReportInfo = new QComboBox(this);
    cbModuleReportInfo->setObjectName(QStringLiteral("cbModuleReportInfo"));
    cbModuleReportInfo->setModel(new QStandardItemModel(cbModuleReportInfo));
    cbModuleReportInfo->setVisible(false);
    auto *top = new QHBoxLayout;
    for (QPushButton *b : {btnOK, RzBitBtn4, btnSaveCon, btnDeleteCon, btnOutExcel, rzbtbtnMergeCell, RzBitBtn2})
        top->addWidget(b);
    top->addWidget(cbModuleReportInfo);
    top->addStretch(1);

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    // TabSheet1 comes from the base frame; SetButtonStates and pcPersonChange decide the page by
    // comparing against TabSheet2.
    pcPerson->addTab(TabSheet1, QStringLiteral("条件定义"));
    pcPerson->addTab(TabSheet2, QStringLiteral("查询结果"));

    // "条件设置": the operator, the value editor at 454, 40, the relation.
    gbCondition->setTitle(QStringLiteral("条件设置"));
    // Puts a caption label at y 20, 18 high, above its widget at y 40, 20 high, both with the same
    // left edge and width.
    auto place = [this](QWidget *w, int left, int width, const QString &caption) {
        auto *l = new QLabel(caption, gbCondition);
        l->setGeometry(left, 20, width, 18);
        w->setGeometry(left, 40, width, 20);
    };
    place(cbSign, 342, 106, QStringLiteral("运算符"));
    (new QLabel(QStringLiteral("指标值"), gbCondition))->setGeometry(454, 20, 232, 18);
    // "添加" stands below the relation, so that the row fits the frame on a
    // screen 1024 wide; the box keeps room for all of it (the main window
    // scrolls the frame where the window is narrower still).
    place(cbRelation, 692, 60, QStringLiteral("关系"));
    RzBitBtn3->setGeometry(692, 64, 60, 24);
    // QRect::right and bottom are inclusive, so the button at 692, 64, sized 60 by 24, gives right
    // 751 and bottom 87, and a minimum box size of 762 by 96.
    gbCondition->setMinimumSize(RzBitBtn3->geometry().right() + 11, RzBitBtn3->geometry().bottom() + 9);
    gbList->setTitle(QStringLiteral("条件列表"));
    gbShow->setTitle(QStringLiteral("显示列表"));

    // "查询名称定义及描述".
    auto *gbName = new QGroupBox(QStringLiteral("查询名称定义及描述"), TabSheet1);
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
    // The condition list gets a stretch of 1 and the display list a stretch of 2, so spare height
    // is shared one to two.
    page1->addWidget(gbList, 1);
    page1->addWidget(gbShow, 2);
    page1->addWidget(gbName);

    // The result page: the sheet, the count, and the hidden result list.
    Cell1View = new WorkbookWidget(&Cell1, TabSheet2);
    Cell1View->setObjectName(QStringLiteral("Cell1"));
    labCount = new QLabel(QStringLiteral("共有记录0条"), TabSheet2);
    labCount->setObjectName(QStringLiteral("labCount"));
    // The result list has a check column (column 0, "1" when checked) that batch printing and the
    // header click use; it stays hidden under the sheet.
    tlQueryResult = new TreeListModel(this);
    tlQueryResult->setCheckColumn(true);
    tlQueryResultView = makeResultView(tlQueryResult, TabSheet2);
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
    connect(RzBitBtn3, &QPushButton::clicked, this, [this] { RzBitBtn3Click(); });
    connect(pcPerson, &QTabWidget::currentChanged, this, [this] { pcPersonChange(); });
    connect(tlQueryResultView, &QTreeView::doubleClicked, this, [this] { tlQueryResultDblClick(); });
    connect(tlQueryResultView->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { tlQueryResultColumnClick(c); });
    // After the two addTab calls the condition page is current, so saving and deleting start
    // enabled and export disabled.
    SetButtonStates();
}

TFrameComplexQuery::~TFrameComplexQuery() = default;

void TFrameComplexQuery::FieldChanged()
{
    // A new field can need a different kind of editor, so the editor is rebuilt rather than
    // cleared.
    makeValueEditor();
}

// ---- the value editor ------------------------------------------------------------------

QWidget *TFrameComplexQuery::ValueEditor() const
{
    // Only direct children are searched, so widgets inside a composite editor never match; the
    // first tagged child is returned, or null when none exists.
    const QList<QWidget *> children = gbCondition->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        if (w->property(KindProperty).isValid())
            return w;
    return nullptr;
}

void TFrameComplexQuery::makeValueEditor()
{
    const TQvPersonField *f = currentField();
    // Without a current field the existing editor, if any, is left in place.
    if (!f)
        return;
    const QList<QWidget *> children = gbCondition->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Every tagged editor is deleted before the new one is made, which keeps ValueEditor's single
    // match unambiguous.
    for (QWidget *w : children)
        if (w->property(KindProperty).isValid())
            delete w;
    QWidget *editor = nullptr;
    int kind = 0;
    // The date check comes first, so a "DateTime" field (compared case-insensitively) gets a date
    // editor even when it also has a dicID.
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
    // A child created under an already visible parent is not shown on its own, hence the explicit
    // show.
    editor->show();
}

// Returns a default TValue when no editor exists.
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
        // The date becomes a day count from 1899-12-30, so 1900-01-01 gives 2; an invalid date
        // gives 0, which RzBitBtn3Click treats as no value.
        v.Date = date.isValid() ? double(QDate(1899, 12, 30).daysTo(date)) : 0;
    } else if (auto *e = qobject_cast<TConditionDicEdit *>(w)) {
        // A dictionary editor keeps its code in the tooltip and the shown name in its text, while
        // the other editors use one text for both.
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
    // A typed date reads as every date field reads it: a text that is no
    // day is called a bad date, not a missing value.
    if (auto *date = qobject_cast<TConditionDateEdit *>(editor)) {
        QString day;
        // A date text that DateEditorValue rejects is refused under the field's name (the item
        // picker's text when no field is current), and no condition is added.
        if (!TConditionEditors::DateEditorValue(date, day)) {
            const TQvPersonField *f = currentField();
            TConditionEditors::RefuseDate(date, f ? f->textName : cbItem->currentText());
            return;
        }
        date->normalizeText();
    }
    if (editor) {
        const TValue v = ReadValue();
        // A date counts as present when its day count is nonzero, any other value when its code is
        // non-empty.
        present = v.Kind == ValueKindDate ? v.Date != 0 : !v.Code.isEmpty();
    }
    const bool located = currentField() && !cbPageInfo->currentText().trimmed().isEmpty()
                         && !cbItem->currentText().trimmed().isEmpty();
    // A missing value is reported before an incomplete page or item, and focus goes to the editor.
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
    // A typed value of a number column is a number, read as every typed
    // number is: "abc" would match the zeros.
    if (const TQvPersonField *f = currentField(); v.Kind == ValueKindText && IsNumberType(f->DispType)) {
        // An empty refusal means accepted: whole-number types use TColumnRoom's integer rule,
        // other number types only need IsNumberText.
        const QString refusal = IsWholeNumberType(f->DispType) ? TColumnRoom::Integer().Refusal(shown, f->textName)
                                : IsNumberText(shown)          ? QString()
                                                               : BadNumberMessage(f->textName);
        if (!refusal.isEmpty()) {
            ShowMsg(refusal, 2);
            editor->setFocus();
            return;
        }
    }
    // The 删除 column is left empty; ValueID is the dictionary code for a dictionary editor and the
    // trimmed shown text otherwise.
    addConditionRow({cbPageInfo->currentText(), cbItem->currentText(), cbSign->currentText(), shown,
                     cbRelation->currentText(), CurPageID, CurFieldID, QString(),
                     v.Kind == ValueKindDic ? v.Code : shown});
}

// ---- the statement ---------------------------------------------------------------------

TComplexQuerySql TFrameComplexQuery::BuildQuerySql()
{
    // Cleared first, so an early empty return leaves no grouping text from an earlier build.
    GroupText.clear();
    const QList<TComplexQuerySql::Condition> conditions = statementConditions();
    const QList<TComplexQuerySql::Column> columns = statementColumns();
    if (conditions.isEmpty() || columns.isEmpty())
        return {};
    // Exceptions from Build and ReadStoredColumns propagate; runQuery and btnSaveConClick catch
    // them. The last argument is true only when SysVar.DataBaseType is 2.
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
    // Ran is set even when the checks below refuse, and Merged is reset so the merge can run once
    // on the new result.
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
        // A failed build leaves CurQryInfo.SqlText as it was.
        s = BuildQuerySql();
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    // The stored text is kept even when empty, before the emptiness check.
    CurQryInfo.SqlText = s.StoredText;
    if (s.IsEmpty()) {
        pcPerson->setCurrentWidget(TabSheet1);
        ShowMsg(QStringLiteral("查询语句为空"), 2);
        return;
    }
    try {
        dc()->RunQueryToCell(Cell1, *tlDesc, s.Run.Sql, GroupText, s.Run.Values);
    } catch (const std::exception &e) {
        // The sheet is left cleared and headed; no count is claimed for a
        // run that never produced a result, and the conditions stay in view.
        m_resultRows = FailedRun;
        labCount->clear();
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    // The count is the sheet's rows less six, floored at zero, so 10 rows report 4 records and 3
    // rows report 0.
    m_resultRows = qMax(0, Cell1.GetRows(0) - 6);
    labCount->setText(QStringLiteral("共有记录%1条").arg(m_resultRows));
    pcPerson->setCurrentWidget(TabSheet2);
}

void TFrameComplexQuery::rzbtbtnMergeCellClick()
{
    // Merging needs a run and happens at most once per run.
    if (!Ran || Merged)
        return;
    QStringList m;
    // One merge number per display row, empty texts included, so m is empty only when the display
    // list has no rows.
    for (int i = 0; i < tlDesc->topLevelCount(); ++i)
        m << tlDesc->topLevelNode(i)->text(DescGroupNo);
    if (m.isEmpty()) {
        ShowMsg(QStringLiteral("未发现合并配置!"), 2);
        return;
    }
    MergeQueryResult(Cell1, m);
    Merged = true;
}

void TFrameComplexQuery::btnOutExcelClick()
{
    // Exports whatever Cell1 holds; SetButtonStates enables this only on the result page.
    TReportPreviewSteps::ExportWorkbook(Cell1, nullptr);
}

// ---- saving, loading, deleting -------------------------------------------------------

void TFrameComplexQuery::btnSaveConClick()
{
    if (!checkBeforeSave())
        return;
    const QString name = edtName->text().trimmed();
    try {
        CurQryInfo.SqlText = BuildQuerySql().StoredText;
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        return;
    }
    CurQryInfo.QueryName = name;
    // Splitting an empty text yields one empty line, hence the clear below.
    CurQryInfo.Description = memDescr->toPlainText().split(u'\n');
    if (memDescr->toPlainText().isEmpty())
        CurQryInfo.Description.clear();
    collectRows(-1);
    // Read before saving, because the row added afterwards takes CurQryInfo.QueryID as it stands
    // after SaveComplexQuery.
    const bool wasNew = CurQryInfo.QueryID.isEmpty();
    if (!dc()->SaveComplexQuery(CurQryInfo))
        return;
    if (wasNew)
        addSavedRow(name, CurQryInfo.QueryID);
    ShowMsg(QStringLiteral("保存成功"), 2);
}

void TFrameComplexQuery::clearEditor()
{
    memDescr->clear();
    clearLists();
}

void TFrameComplexQuery::loadQuery(TreeListNode *Node)
{
    // The editor, id and statement are cleared first, so a null node or a failed load leaves a
    // blank new query.
    clearEditor();
    CurQryInfo.QueryID.clear();
    CurQryInfo.SqlText.clear();
    if (!Node)
        return;
    TCurQryInfo info;
    bool loaded = false;
    try {
        // Column 1 of a saved-query node holds its key; on an exception loaded stays false.
        loaded = dc()->LoadComplexQuery(info, Node->text(1));
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    if (!loaded)
        return;
    // Falls back to the node's key when the loaded record carries no id.
    CurQryInfo.QueryID = info.QueryID.isEmpty() ? Node->text(1) : info.QueryID;
    CurQryInfo.QueryName = info.QueryName;
    CurQryInfo.SqlText = info.SqlText;
    edtName->setText(info.QueryName);
    memDescr->setPlainText(info.Description.join(u'\n'));
    loadStoredRows(info, -1);
}

void TFrameComplexQuery::ClearResult()
{
    // Clears the hidden result list and the count, but not the sheet.
    tlQueryResult->clear();
    tlQueryResult->clearColumns();
    m_resultRows = 0;
    labCount->setText(QStringLiteral("共有记录0条"));
}

void TFrameComplexQuery::MainTreeFocusedNodeChanged()
{
    // Focus changes made while EnterFrame fills the tree are ignored.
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
    // A query already being edited is not reloaded, so the double-click runs the editor's current
    // contents.
    if (CurQryInfo.QueryID.isEmpty())
        loadQuery(n);
    btnOKClick();
}

void TFrameComplexQuery::RzBitBtn4Click()
{
    CurQryInfo.QueryID.clear();
    CurQryInfo.SqlText.clear();
    clearEditor();
    ClearResult();
    pcPerson->setCurrentWidget(TabSheet1);
}

void TFrameComplexQuery::btnDeleteConClick()
{
    // Deletes the focused saved query through deleteFocused, with these captions and messages.
    deleteFocused(QStringLiteral("吗"), QStringLiteral("ID不能为空"), QStringLiteral("删除成功"),
                  [this](const QString &Key) { return dc()->DeleteComplexQuery(Key, true); });
}

// ---- the page control and the hidden report pieces ---------------------------------

void TFrameComplexQuery::SetButtonStates()
{
    // On the result page only export is enabled; on the condition page only save and delete.
    const bool result = pcPerson->currentWidget() == TabSheet2;
    btnSaveCon->setEnabled(!result);
    btnDeleteCon->setEnabled(!result);
    btnOutExcel->setEnabled(result);
}

void TFrameComplexQuery::pcPersonChange()
{
    SetButtonStates();
    // Returning to the result page restores the count, except after a failed run, where the label
    // stays blank.
    if (pcPerson->currentWidget() == TabSheet2 && m_resultRows != FailedRun)
        labCount->setText(QStringLiteral("共有记录%1条").arg(m_resultRows));
}

void TFrameComplexQuery::RzBitBtn2Click()
{
    PrintCheckedPersons(tlQueryResult, cbModuleReportInfo, false);
}

void TFrameComplexQuery::tlQueryResultDblClick()
{
    const QModelIndex i = tlQueryResultView->currentIndex();
    // The node is taken from column 0 of the current row, whichever cell was clicked.
    const TreeListNode *n = i.isValid() ? tlQueryResult->nodeOf(i.siblingAtColumn(0)) : nullptr;
    if (!n)
        return;
    const int last = int(tlQueryResult->columns().size());
    // The two texts just past the last column are passed to ShowPersonInfoReport.
    ShowPersonInfoReport(n->text(last), n->text(last + 1));
}

void TFrameComplexQuery::tlQueryResultColumnClick(int Column)
{
    if (Column != 0 || tlQueryResult->topLevelCount() == 0)
        return;
    // The first row decides: when it is not "1" every row is checked, otherwise every row is
    // unchecked.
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
    // The scope object lives until EnterFrame returns, covering every loading step below.
    const EnteringScope entering(*this);

    // A failed step ends entry and leaves the later steps undone.
    if (!loadPagesForEntry())
        return;
    resetEditedQuery();
    // Fills the saved-query list stored under the "xscomplex" key.
    fillSavedList(QStringLiteral("xscomplex"));
    ClearResult();
    tlQueryResult->clear();
    if (!fillPickers())
        return;
    loadFocusedAndHook();

    pcPerson->setCurrentWidget(TabSheet1);
    FillModuleChooser(cbModuleReportInfo, dc());
    SetButtonStates();
}

void TFrameComplexQuery::LeaveFrame()
{
    TFrameBase::LeaveFrame();
    // Leaving empties the module chooser and the kept description lines.
    ClearModuleChooser(cbModuleReportInfo);
    CurQryInfo.Description.clear();
}
