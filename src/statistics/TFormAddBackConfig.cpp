/*
 * A dialog that creates or edits one piece of designer metadata, each kind on its own tab: a
 * table, a field, a page, a report module or a report display item. The caller sets Kind, IsEdit
 * and the ID members before showing it. The first show hides every tab except Kind's and fills the
 * combos from the data centre. Save dispatches on the current tab to one Save method, which
 * validates the controls and writes through the data centre; on success Saved becomes 1 and the
 * dialog accepts. Dictionary-coded boxes keep the chosen code in their tool tip and show its text.
 */
#include "TFormAddBackConfig.h"

#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "MessageBoxes.h"
#include "MessageRoutine.h"
#include "SheetHelpers.h"
#include "TBaseDataCenter.h"
#include "TColumnRoom.h"
#include "TFieldChange.h"
#include "TFieldColumn.h"
#include "TFormDic.h"
#include "TIdName.h"
#include "TQvReportPreview.h"
#include "TSysVar.h"
#include "TrimText.h"
#include "WorkbookWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

// Each row holds a kind's caption, the column type used in the table statement, and its default
// length. The row index is the type combo's index, and FieldKindIndex maps a stored type back to
// it by its type text.
const TFormAddBackConfig::FieldKind TFormAddBackConfig::FieldKinds[6] = {
    {"字符串", "varchar", "50"}, {"整数", "int", "20"},   {"日期", "datetime", ""},
    {"文本", "mediumtext", ""},  {"照片", "blob", ""},     {"浮点", "decimal", "20,2"},
};

namespace {

// Indexes into FieldKinds: the photo row marks the field's other type as "1", and the decimal row
// shows the length hint.
constexpr int PhotoKind = 4;
constexpr int DecimalKind = 5;

QString yesNo(const QCheckBox *Box)
{
    // Check boxes are stored as the text "1" or "0".
    return Box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// A read-only box with a button, as the dictionary-coded boxes are: the
// chosen code is the hint (tool tip), its text is shown.
QLineEdit *buttonEdit(QWidget *Parent, QAction *&Button, bool ReadOnly)
{
    auto *edit = new QLineEdit(Parent);
    edit->setReadOnly(ReadOnly);
    Button = edit->addAction(Parent->style()->standardIcon(QStyle::SP_FileDialogContentsView),
                             QLineEdit::TrailingPosition);
    Button->setText(QStringLiteral("..."));
    return edit;
}

QComboBox *modelCombo(QWidget *Parent)
{
    auto *combo = new QComboBox(Parent);
    combo->setModel(new QStandardItemModel(combo));
    return combo;
}

QStandardItemModel *modelOf(QComboBox *Combo)
{
    // Only combos made by modelCombo carry a QStandardItemModel; for any other combo this returns
    // null.
    return qobject_cast<QStandardItemModel *>(Combo->model());
}

TIdName entryOf(const QComboBox *Combo, int Index)
{
    // Index -1, no choice, gives an empty TIdName; otherwise the item's user data is read as a
    // TIdName.
    return Index < 0 ? TIdName() : Combo->itemData(Index).value<TIdName>();
}

} // namespace

TFormAddBackConfig::TFormAddBackConfig(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("新增"));
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);
    buildTableTab();
    buildFieldTab();
    buildPageTab();
    buildReportTab();
    buildDisplayTab();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    btnSave->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { ExitClick(); });

    // Creation: the dictionary hint and the display item's key emptied, the
    // table type list disabled, no template shown.
    edtFdicID->setToolTip(QString());
    MappingID.clear();
    MappingPageName.clear();
    // Disabled here and hidden in buildTableTab, so the table type keeps index 0 unless the caller
    // changes it; SaveTableProps stores that index as "2".
    cbTableType->setEnabled(false);
    showCell1(false);
    // A caller can replace TemplateFileChooser; an empty return loads nothing.
    TemplateFileChooser = [](QWidget *Owner) {
        return QFileDialog::getOpenFileName(Owner, QString(), QString(),
                                            QStringLiteral("模板文件(*.cll);;(*.*)"));
    };
}

TFormAddBackConfig::~TFormAddBackConfig() = default;

TBaseDataCenter *TFormAddBackConfig::dc() const
{
    // A DataCenter set on the dialog wins over the global one. The result can still be null:
    // FormShow and the Change handlers test it, but the Save methods call through it directly and
    // so need one.
    return DataCenter ? DataCenter : SysVar.DataCenter;
}

// ---- the tabs ---------------------------------------------------------------------

void TFormAddBackConfig::buildTableTab()
{
    auto *tab = new QWidget;
    auto *form = new QFormLayout(tab);
    edtName = new QLineEdit(tab);
    ceUseble = new QCheckBox(QStringLiteral("可用"), tab);
    ceUseble->setChecked(true);
    cbTableType = new QComboBox(tab);
    cbTableType->addItems({QStringLiteral("其它子集表"), QStringLiteral("基本信息表"), QStringLiteral("单位表"),
                           QStringLiteral("照片表")});
    cbTableType->setCurrentIndex(0);
    cbTableType->setVisible(false);
    form->addRow(QStringLiteral("名称"), edtName);
    form->addRow(QString(), ceUseble);
    form->addRow(QString(), cbTableType);
    PageControl->addTab(tab, QStringLiteral("表属性"));
}

void TFormAddBackConfig::buildFieldTab()
{
    auto *tab = new QWidget;
    auto *grid = new QGridLayout(tab);
    edtFName = new QLineEdit(tab);
    edtFType = new QComboBox(tab);
    for (const FieldKind &k : FieldKinds)
        edtFType->addItem(QString::fromUtf8(k.Caption));
    edtFlength = new QLineEdit(QStringLiteral("50"), tab);
    edtFdescription = new QLineEdit(tab);
    // The dictionary box is read-only: its code (the tool tip) and its text change only through
    // the dictionary chooser.
    edtFdicID = buttonEdit(tab, edtFdicIDButton, true);
    cbFsaveRequired = new QCheckBox(QStringLiteral("不能为空"), tab);
    // The default box is the only one that can be typed in, and only until a dictionary is chosen.
    edtDefaultValue = buttonEdit(tab, edtDefaultValueButton, false);
    edtDefaultValueButton->setToolTip(QStringLiteral("从字典中选择"));
    edtCheckType = buttonEdit(tab, edtCheckTypeButton, true);
    edtAuditType = buttonEdit(tab, edtAuditTypeButton, true);
    cbChekTable = modelCombo(tab);
    cbChekField = modelCombo(tab);
    edtFsort = new QLineEdit(QStringLiteral("0"), tab);
    edtFtableGroup = new QComboBox(tab);
    edtFtableGroup->addItems({QStringLiteral("基本信息"), QStringLiteral("学历学位信息"),
                              QStringLiteral("行政党派职务信息"), QStringLiteral("工资福利信息"),
                              QStringLiteral("离退休信息")});
    edtFtableGroup->setCurrentIndex(0);
    cbTransFieldKey = new QCheckBox(QStringLiteral("是关键字"), tab);
    cbTransMuti = new QCheckBox(QStringLiteral("多选"), tab);
    ceFExportDisp = new QCheckBox(QStringLiteral("查询显示"), tab);
    edtFuseable = new QCheckBox(QStringLiteral("可用"), tab);
    edtFuseable->setChecked(true);
    labFDecimal = new QLabel(QStringLiteral("浮点型要指定长度同时指定小数位置，以“，”号分开，如 20,2 "), tab);
    labFDecimal->setStyleSheet(QStringLiteral("color: red"));
    labFDecimal->setVisible(false);

    int row = 0;
    auto add = [&](const QString &Caption, QWidget *W) {
        grid->addWidget(new QLabel(Caption, tab), row, 0);
        grid->addWidget(W, row++, 1, 1, 3);
    };
    add(QStringLiteral("名称"), edtFName);
    add(QStringLiteral("类型"), edtFType);
    add(QStringLiteral("长度"), edtFlength);
    grid->addWidget(labFDecimal, row++, 1, 1, 3);
    add(QStringLiteral("描述"), edtFdescription);
    add(QStringLiteral("字典选择"), edtFdicID);
    grid->addWidget(cbFsaveRequired, row++, 1);
    add(QStringLiteral("默认值"), edtDefaultValue);
    add(QStringLiteral("格式验证"), edtCheckType);
    add(QStringLiteral("数据审核"), edtAuditType);
    grid->addWidget(new QLabel(QStringLiteral("数据表"), tab), row, 1);
    grid->addWidget(cbChekTable, row++, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("字段"), tab), row, 1);
    grid->addWidget(cbChekField, row++, 2, 1, 2);
    add(QStringLiteral("排序"), edtFsort);
    add(QStringLiteral("分组"), edtFtableGroup);
    auto *trans = new QGroupBox(QStringLiteral("在线上报条件"), tab);
    auto *transLayout = new QHBoxLayout(trans);
    transLayout->addWidget(cbTransFieldKey);
    transLayout->addWidget(cbTransMuti);
    transLayout->addStretch(1);
    grid->addWidget(trans, row++, 0, 1, 4);
    grid->addWidget(ceFExportDisp, row, 1);
    grid->addWidget(edtFuseable, row++, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);
    PageControl->addTab(tab, QStringLiteral("字段属性"));

    // Connected after the combo was filled, so filling fires no FieldKindChange; the length starts
    // at "50", which matches the first kind.
    connect(edtFType, &QComboBox::currentIndexChanged, this, [this](int i) { FieldKindChange(i); });
    connect(edtFdicIDButton, &QAction::triggered, this, [this] { DictionaryButtonClick(); });
    connect(edtDefaultValueButton, &QAction::triggered, this, [this] { DefaultValueButtonClick(); });
    connect(edtCheckTypeButton, &QAction::triggered, this, [this] { CheckTypeButtonClick(); });
    connect(edtAuditTypeButton, &QAction::triggered, this, [this] { AuditTypeButtonClick(); });
    // activated fires only on a user's choice, never on setCurrentIndex from code, so FormShow and
    // AuditTypeButtonClick call CheckTableChange themselves.
    connect(cbChekTable, &QComboBox::activated, this, [this](int i) { CheckTableChange(i); });
    // With a dictionary the default can only come from it.
    connect(edtFdicID, &QLineEdit::textChanged, this,
            [this](const QString &Text) { edtDefaultValue->setReadOnly(!Text.isEmpty()); });
}

void TFormAddBackConfig::buildPageTab()
{
    auto *tab = new QWidget;
    auto *form = new QFormLayout(tab);
    edtSFName = new QLineEdit(tab);
    edtSsort = new QLineEdit(QStringLiteral("0"), tab);
    form->addRow(QStringLiteral("名称"), edtSFName);
    form->addRow(QStringLiteral("排序"), edtSsort);
    PageControl->addTab(tab, QStringLiteral("子集属性"));
}

void TFormAddBackConfig::buildReportTab()
{
    auto *tab = new QWidget;
    auto *layout = new QVBoxLayout(tab);
    auto *form = new QFormLayout;
    edtRName = new QLineEdit(tab);
    edtRsort = new QLineEdit(QStringLiteral("0"), tab);
    cbbRTableFlag = new QComboBox(tab);
    cbbRTableFlag->addItems({QStringLiteral("静态表"), QStringLiteral("动态表")});
    cbbRReportType = new QComboBox(tab);
    cbbRReportType->addItems({QStringLiteral("普通报表"), QStringLiteral("基本信息表"), QStringLiteral("综合报表")});
    ceRUseable = new QCheckBox(QStringLiteral("可用"), tab);
    ceRUseable->setChecked(true);
    form->addRow(QStringLiteral("名称"), edtRName);
    form->addRow(QStringLiteral("排序"), edtRsort);
    form->addRow(QStringLiteral("报类型"), cbbRTableFlag);
    form->addRow(QStringLiteral("报表类别"), cbbRReportType);
    form->addRow(QString(), ceRUseable);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    btnLoadTemplate = new QPushButton(QStringLiteral("模板加载"), tab);
    btnLoadExcel = new QPushButton(QStringLiteral("从Excel加载模板"), tab);
    btnLoadTemplate->setAutoDefault(false);
    btnLoadExcel->setAutoDefault(false);
    buttons->addWidget(btnLoadTemplate);
    buttons->addWidget(btnLoadExcel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The control lies over a panel that reads "未加载模板" while it is hidden.
    auto *panel = new QWidget(tab);
    auto *stack = new QStackedLayout(panel);
    // StackAll keeps both widgets in the stack at once, so showCell1 decides which one is seen by
    // toggling their visibility.
    stack->setStackingMode(QStackedLayout::StackAll);
    labNoTemplate = new QLabel(QStringLiteral("未加载模板"), panel);
    labNoTemplate->setAlignment(Qt::AlignCenter);
    // The control shows Cell1Book, which the template loaders and LoadReportTemplate fill.
    Cell1 = new WorkbookWidget(&Cell1Book, panel);
    stack->addWidget(Cell1);
    stack->addWidget(labNoTemplate);
    layout->addWidget(panel, 1);
    PageControl->addTab(tab, QStringLiteral("报表属性"));
    connect(btnLoadTemplate, &QPushButton::clicked, this, [this] { LoadTemplateClick(); });
    connect(btnLoadExcel, &QPushButton::clicked, this, [this] { LoadExcelTemplateClick(); });
}

void TFormAddBackConfig::buildDisplayTab()
{
    auto *tab = new QWidget;
    auto *layout = new QHBoxLayout(tab);
    auto *grid = new QGridLayout;
    cbDTable = modelCombo(tab);
    cbDItem = modelCombo(tab);
    cbDPageName = new QComboBox(tab);
    edtDmrow = new QLineEdit(QStringLiteral("1"), tab);
    edtDmcol = new QLineEdit(QStringLiteral("1"), tab);
    edtDFlag = new QLineEdit(QStringLiteral("0"), tab);
    cbDRecordType = new QComboBox(tab);
    cbDRecordType->addItems({QStringLiteral("单条"), QStringLiteral("多条")});
    edtDMergeNo = new QLineEdit(QStringLiteral("0"), tab);
    int row = 0;
    auto add = [&](const QString &Caption, QWidget *W) {
        grid->addWidget(new QLabel(Caption, tab), row, 0);
        grid->addWidget(W, row++, 1);
    };
    add(QStringLiteral("数据表"), cbDTable);
    add(QStringLiteral("字段"), cbDItem);
    add(QStringLiteral("报表页签"), cbDPageName);
    add(QStringLiteral("行坐标"), edtDmrow);
    add(QStringLiteral("列坐标"), edtDmcol);
    add(QStringLiteral("分组编号"), edtDFlag);
    grid->addWidget(new QLabel(QStringLiteral("相同数据集分成一组"), tab), row++, 1);
    add(QStringLiteral("显示类型"), cbDRecordType);
    add(QStringLiteral("合并编号"), edtDMergeNo);
    auto *note = new QLabel(QStringLiteral("要合并的列，相同类分成一组，以数字标识，要大于0"), tab);
    note->setWordWrap(true);
    grid->addWidget(note, row++, 1);
    grid->setRowStretch(row, 1);
    layout->addLayout(grid);
    CellRptItem = new WorkbookWidget(&RptItemBook, tab);
    layout->addWidget(CellRptItem, 1);
    PageControl->addTab(tab, QStringLiteral("报表显示项"));
    // As with the check table, only user choices arrive here; FormShow calls DisplayTableChange
    // itself.
    connect(cbDTable, &QComboBox::activated, this, [this](int i) { DisplayTableChange(i); });
    // A click on the template fills the row and column boxes and the sheet name.
    connect(CellRptItem, &WorkbookWidget::cellClicked, this,
            [this](int Col, int Row, int Sheet) { CellRptItemClick(Col, Row, Sheet); });
}

// ---- showing ----------------------------------------------------------------------

void TFormAddBackConfig::showEvent(QShowEvent *Event)
{
    // FormShow runs only on the first show, after the caller has set Kind, IsEdit and the IDs; a
    // later show keeps what the user entered.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    QDialog::showEvent(Event);
}

void TFormAddBackConfig::FormShow()
{
    setWindowTitle(IsEdit == 1 ? QStringLiteral("修改") : QStringLiteral("新增"));
    // Tab indexes equal the Kind values, in the order the build methods add the tabs. Only Kind's
    // tab stays visible, and an out-of-range Kind hides them all. SaveClick relies on the same
    // equality.
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->setTabVisible(i, i == Kind);
    if (Kind >= 0 && Kind < PageControl->count())
        PageControl->setCurrentIndex(Kind);

    TBaseDataCenter *d = dc();
    if (Kind == KindField && d) {
        // The check-table list is filled and its first entry chosen first, so the field list
        // always belongs to some table before the stored one is looked up.
        d->FillTableCombo(modelOf(cbChekTable), true);
        if (cbChekTable->count() > 0) {
            cbChekTable->setCurrentIndex(0);
            CheckTableChange(0);
        }
        if (!CheckTableID.isEmpty() && !CheckFieldID.isEmpty()) {
            // Tables match case-insensitively and the last match wins. With no match the table
            // combo shows no choice, while the field list still holds the first table's fields.
            int table = -1;
            for (int i = 0; i < cbChekTable->count(); ++i)
                if (entryOf(cbChekTable, i).Id.toLower() == CheckTableID.toLower())
                    table = i;
            cbChekTable->setCurrentIndex(table);
            if (table >= 0) {
                CheckTableChange(table);
                int field = -1;
                // Field IDs must match exactly, unlike the table ID.
                for (int i = 0; i < cbChekField->count(); ++i)
                    if (entryOf(cbChekField, i).Id == CheckFieldID)
                        field = i;
                cbChekField->setCurrentIndex(field);
            }
        }
    } else if (Kind == KindDisplayItem) {
        setWindowState(windowState() | Qt::WindowMaximized);
        // The field list is filled for the first table only when FillTableCombo returns true and
        // the list is not empty.
        if (d && d->FillTableCombo(modelOf(cbDTable), false) && cbDTable->count() > 0) {
            cbDTable->setCurrentIndex(0);
            DisplayTableChange(0);
        }
        const bool hasTemplate = !TemplateText.isEmpty();
        if (hasTemplate) {
            // RptItemBook receives the template so that cells can be clicked; a text that does not
            // load hides the control and asks for typed coordinates instead.
            const bool shown = CellFromText(TemplateText, RptItemBook);
            CellRptItem->setVisible(shown);
            if (!shown)
                ShowMsg(TemplateNotShownText() + QStringLiteral("，请直接输入报表页签、行坐标和列坐标。"), 2);
            // The sheet names come from a workbook of their own that loads the same text.
            QStringList names;
            {
                // names_book lives only in this block: the sheet labels are read and the workbook
                // is discarded before the combo is filled.
                Workbook names_book;
                if (CellFromText(TemplateText, names_book))
                    for (int i = 0; i < names_book.GetTotalSheets(); ++i)
                        names << names_book.GetSheetLabel(i);
            }
            cbDPageName->clear();
            cbDPageName->addItems(names);
            // An empty name list makes the combo editable so that the sheet name can be typed;
            // otherwise it is a fixed choice that starts at the first sheet.
            cbDPageName->setEditable(names.isEmpty());
            if (!names.isEmpty())
                cbDPageName->setCurrentIndex(0);
        } else {
            // No sheets to choose from: the sheet name is typed.
            CellRptItem->setVisible(false);
            cbDPageName->setEditable(true);
        }
        if (IsEdit == 1) {
            // An editable combo takes the stored name as text; a fixed one selects it, or selects
            // nothing (-1) when the template has no sheet of that name.
            if (cbDPageName->isEditable())
                cbDPageName->setEditText(MappingPageName);
            else
                cbDPageName->setCurrentIndex(cbDPageName->findText(MappingPageName));
            int table = -1;
            for (int i = 0; i < cbDTable->count(); ++i)
                if (entryOf(cbDTable, i).Id.toLower() == MappingTableID.toLower())
                    table = i;
            cbDTable->setCurrentIndex(table);
            if (table >= 0)
                DisplayTableChange(table);
            else
                cbDItem->setCurrentIndex(-1);
            // The field is found by its shown name after the list was refilled for the stored
            // table. A name that is not found leaves no choice, which SaveDisplayItem refuses.
            cbDItem->setCurrentIndex(cbDItem->findText(MappingFieldName));
        }
        if (hasTemplate && IsEdit == 1) {
            const QString sheetName = cbDPageName->currentText();
            const QString row = TrimText(edtDmrow->text()), col = TrimText(edtDmcol->text());
            if (!sheetName.isEmpty() && !row.isEmpty() && !col.isEmpty()) {
                const int sheet = RptItemBook.GetSheetIndex(sheetName);
                RptItemBook.SetCurSheet(sheet);
                // The stored cell is highlighted on its sheet. Row and column come from the boxes
                // the caller filled, and text that is not a number counts as 0.
                HighlightCell(RptItemBook, col.toInt(), row.toInt(), sheet);
            }
        }
    }
}

// ---- saving -----------------------------------------------------------------------

void TFormAddBackConfig::SaveClick()
{
    try {
        // The current tab decides what is saved; only Kind's tab is visible, so this is Kind's
        // save.
        switch (PageControl->currentIndex()) {
        case KindTable: SaveTableProps(); break;
        case KindField: SaveFieldProps(); break;
        case KindPage: SavePageProps(); break;
        case KindReport: SaveReportProps(); break;
        case KindDisplayItem: SaveDisplayItem(); break;
        default: break;
        }
    } catch (const ERowGone &e) {
        // Another designer deleted what this dialog edits: nothing was
        // written, and the designer's tree reads the metadata again.
        ShowMsg(e.Message, 2);
        Saved = 1;
        QDialog::reject();
    } catch (const std::exception &e) {
        // A database error: shown, and the dialog keeps its input.
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
}

void TFormAddBackConfig::ExitClick()
{
    // Saved 0 tells the caller that nothing changed.
    Saved = 0;
    reject();
}

void TFormAddBackConfig::saved()
{
    Saved = 1;
    ShowMsg(QStringLiteral("保存成功"), 2);
    accept();
}

bool TFormAddBackConfig::sortIsInteger(QLineEdit *Edit)
{
    // The sort column is an integer: a text such as "12a" is refused here,
    // never by the server in its own words.
    const QString refusal = TColumnRoom::Integer().Refusal(TrimText(Edit->text()), QStringLiteral("排序"));
    if (refusal.isEmpty())
        return true;
    ShowInfoBox(refusal);
    Edit->setFocus();
    return false;
}

void TFormAddBackConfig::SaveTableProps()
{
    const QString name = TrimText(edtName->text());
    if (name.isEmpty()) {
        ShowInfoBox(QStringLiteral("名称不能为空"));
        return;
    }
    if (IsEdit == 1 && TableID.isEmpty()) {
        ShowInfoBox(QStringLiteral("TableID为空"));
        return;
    }
    QString type;
    // Maps the combo index to the stored type code: 0 gives "2", 1 gives "1", 2 gives "3" and 3
    // gives "4". For example, "单位表" at index 2 is stored as "3".
    switch (cbTableType->currentIndex()) {
    case 1: type = QStringLiteral("1"); break;
    case 2: type = QStringLiteral("3"); break;
    case 3: type = QStringLiteral("4"); break;
    default: type = QStringLiteral("2"); break;
    }
    QString error;
    // A non-empty error leaves the dialog open with its input.
    dc()->SaveTable(TableID, name, type, yesNo(ceUseble), IsEdit == 1, error);
    if (error.isEmpty())
        saved();
}

// The chosen row of the kind table; no choice counts as the first kind.
int TFormAddBackConfig::selectedKind() const
{
    const int kind = edtFType->currentIndex();
    // Index -1, or any index past the six kinds, falls back to kind 0, so FieldKinds is never read
    // out of range.
    return kind >= 0 && kind < 6 ? kind : 0;
}

TFieldColumn TFormAddBackConfig::ColumnOfControls() const
{
    TFieldColumn c;
    c.TableID = TrimText(TableID);
    c.FieldID = TrimText(FieldID);
    c.Type = QString::fromUtf8(FieldKinds[selectedKind()].Type);
    c.Length = TrimText(edtFlength->text());
    c.Description = TrimText(edtFdescription->text());
    return c;
}

void TFormAddBackConfig::SaveFieldProps()
{
    const QString name = TrimText(edtFName->text());
    if (name.isEmpty()) {
        ShowInfoBox(QStringLiteral("名称不能为空"));
        return;
    }
    if (IsEdit == 1 && TableID.isEmpty()) {
        ShowInfoBox(QStringLiteral("TableID为空"));
        return;
    }
    if (IsEdit == 1 && FieldID.isEmpty()) {
        ShowInfoBox(QStringLiteral("FieldID为空"));
        return;
    }
    if (!sortIsInteger(edtFsort))
        return;
    const int kind = selectedKind();
    const QString type = QString::fromUtf8(FieldKinds[kind].Type);
    // Only the photo kind stores other type "1".
    const QString otherType = kind == PhotoKind ? QStringLiteral("1") : QStringLiteral("0");
    const QString length = TrimText(edtFlength->text());
    const QString description = TrimText(edtFdescription->text());
    // The dictionary code is read from the tool tip, not from the shown text.
    const QString dicID = TrimText(edtFdicID->toolTip());
    const QString sort = TrimText(edtFsort->text());
    // The group is stored as its combo index; for example, "工资福利信息" is stored as "3".
    const QString tableGroup = QString::number(edtFtableGroup->currentIndex());
    const QString checkType = edtCheckType->toolTip();
    // With a dictionary, the default is the chosen item's code from the tool tip; without one, it
    // is the typed text.
    const QString defaultValue =
        edtFdicID->text().isEmpty() ? TrimText(edtDefaultValue->text()) : edtDefaultValue->toolTip();

    QString formula;
    if (!edtAuditType->toolTip().isEmpty()) {
        // Index 0 counts as no choice here, just as -1 does.
        if (cbChekTable->currentIndex() < 1) {
            ShowInfoBox(QStringLiteral("审核数据表不能为空"));
            cbChekTable->setFocus();
            return;
        }
        if (cbChekField->currentIndex() < 1) {
            ShowInfoBox(QStringLiteral("审核数据字段不能为空"));
            cbChekField->setFocus();
            return;
        }
        const TIdName field = entryOf(cbChekField, cbChekField->currentIndex());
        // The formula is the audit code, the field's Extra1 and the field's ID, joined by ';'. For
        // example, code 01 with Extra1 A01 and ID A0101 gives "01;A01;A0101".
        formula = edtAuditType->toolTip() + u';' + field.Extra1 + u';' + field.Id;
    }

    // A length the table statement cannot take is refused before anything is saved.
    QString lengthError;
    // The length check runs before any table statement, so a length the type cannot take never
    // reaches the server.
    if (!TFieldColumn::CheckLength(type, length, &lengthError)) {
        ShowInfoBox(lengthError);
        edtFlength->setFocus();
        return;
    }

    TBaseDataCenter *d = dc();
    // The table statement first, the metadata only once it succeeded: a
    // change the server or the stored values refuse leaves the field as it
    // is stored, its metadata still saying what its column holds.
    TFieldColumn column = ColumnOfControls();
    TFieldColumn stored;
    bool haveStored = false;
    if (IsEdit == 1) {
        // A field another designer deleted gets no statement.
        haveStored = d->StoredFieldColumn(TableID, FieldID, stored);
        if (!haveStored)
            throw ERowGone(TBaseDataCenter::RecordDeletedText());
    } else {
        // A new field whose column already stands in the table would take over
        // whatever that column holds: refused before anything is made.
        column.FieldID = d->NextFieldID(TableID);
        if (d->TableExists(column.TableID) && d->FieldExists(column.TableID, column.FieldID)) {
            ShowInfoBox(QStringLiteral("表 %1 中已经有列 %2，不能新增这个字段").arg(column.TableID, column.FieldID));
            return;
        }
    }
    // Refused means a message was already shown and nothing was made, so no metadata is written.
    const FieldDdl ddl = ApplyFieldDdl(column, haveStored ? &stored : nullptr);
    if (ddl == FieldDdl::Refused)
        return;

    QString error;
    // A new field takes the ID its column was made under.
    QString savedID = column.FieldID;
    try {
        // Under the designer's lock of the table again: a table deleted since
        // its statement gets no metadata, and what the statement made goes.
        TTransactionScope tx(*d);
        // The lock is taken inside the transaction, so it holds while the metadata row is written
        // and ends with the commit.
        TFieldChange::LockTable(*d, TableID);
        d->SaveField(TableID, savedID, name, type, length, description, dicID, yesNo(edtFuseable),
                     yesNo(cbFsaveRequired), sort, tableGroup, yesNo(ceFExportDisp), otherType, defaultValue, checkType,
                     formula, yesNo(cbTransFieldKey), yesNo(cbTransMuti), IsEdit == 1, error);
        tx.Commit();
    } catch (...) {
        // Any exception from the metadata write takes back the statement and is rethrown to
        // SaveClick, which shows it.
        undoFieldDdl(ddl, column, haveStored ? &stored : nullptr);
        throw;
    }
    if (!error.isEmpty()) {
        // A reported error takes back the statement too, but the dialog stays open with its input.
        undoFieldDdl(ddl, column, haveStored ? &stored : nullptr);
        return;
    }
    // FieldID changes only after the metadata is committed, so a failed save leaves the member as
    // it was.
    FieldID = savedID;
    saved();
}

QString TFormAddBackConfig::UnfitValuesText(const QString &Field, qint64 Rows)
{
    return QStringLiteral("字段\"%1\"已有%2行数据放不进新的类型或长度(会被舍入、截断或不能转换)，没有修改。")
        .arg(Field)
        .arg(Rows);
}

QString TFormAddBackConfig::TableStatementFailedText(const QString &Field)
{
    return QStringLiteral("字段\"%1\"的表结构未能修改，没有保存任何修改。").arg(Field);
}

TFormAddBackConfig::FieldDdl TFormAddBackConfig::ApplyFieldDdl(const TFieldColumn &Column, const TFieldColumn *Stored)
{
    // Both IDs are trimmed before the test, so an ID of blanks only is refused.
    if (TrimText(Column.TableID).isEmpty()) {
        ShowMsg(QStringLiteral("表名为空, 不能创建"), 2);
        return FieldDdl::Refused;
    }
    if (TrimText(Column.FieldID).isEmpty()) {
        ShowMsg(QStringLiteral("字段名为空, 不能创建"), 2);
        return FieldDdl::Refused;
    }
    TBaseDataCenter *d = dc();
    const QString field = TrimText(edtFName->text());
    QList<TSqlStatement> statements;
    FieldDdl what = FieldDdl::Nothing;
    qint64 unfit = 0;
    {
        // Under the designer's lock: a table deleted meanwhile is refused
        // here, before anything is made.
        TTransactionScope tx(*d);
        TFieldChange::LockTable(*d, Column.TableID);
        // Under the lock there are three cases: no table creates the whole table, no column adds
        // it, and a column with a different or unstored definition is changed. A column that
        // matches its stored definition needs no statement and yields Nothing.
        if (!d->TableExists(Column.TableID)) {
            statements = d->CreateFieldTableStatements(Column);
            what = FieldDdl::Created;
        } else if (!d->FieldExists(Column.TableID, Column.FieldID)) {
            statements << d->AddColumnStatement(Column);
            what = FieldDdl::Added;
        } else if (!Stored || !Stored->SameDefinition(Column)) {
            // Values already stored are never rounded or cut by a change.
            unfit = TFieldChange::UnfitRows(*d, Column);
            statements << d->ChangeColumnStatement(Column);
            what = FieldDdl::Changed;
        }
        // The statements are only chosen under the lock; they run after the commit.
        tx.Commit();
    }
    if (unfit > 0) {
        ShowInfoBox(UnfitValuesText(field, unfit));
        edtFlength->setFocus();
        return FieldDdl::Refused;
    }
    try {
        d->ExecStructureStatements(statements);
    } catch (const EDatabaseError &e) {
        // The server's words are not the designer's: a table or field
        // deleted meanwhile says so, any other refusal in ours.
        bool gone = false;
        try {
            TTransactionScope tx(*d);
            TFieldChange::LockTable(*d, Column.TableID);
            TFieldColumn current;
            // The field counts as gone only when it had stored metadata that no longer reads, or
            // when the lock itself reports the table as gone. A new field's failure is otherwise
            // reported as a failed table statement.
            gone = Stored && !d->StoredFieldColumn(Column.TableID, Column.FieldID, current);
            tx.Commit();
        } catch (const ERowGone &) {
            gone = true;
        }
        if (gone)
            throw ERowGone(TBaseDataCenter::RecordDeletedText(), e.Statement, e.NativeCode);
        // The rethrown error keeps the server's statement and native code, with our text as its
        // message.
        throw EDatabaseError(TableStatementFailedText(field), e.Statement, e.NativeCode);
    }
    return what;
}

void TFormAddBackConfig::undoFieldDdl(FieldDdl What, const TFieldColumn &Column, const TFieldColumn *Stored)
{
    // What the statement made for metadata that could not follow is taken
    // back, so that the column again is what the metadata says; an undo the
    // server refuses leaves the error of the save to be shown.
    TBaseDataCenter *d = dc();
    try {
        switch (What) {
        // The undo mirrors ApplyFieldDdl. A created table is dropped, an added column is dropped,
        // and a changed column is set back to its stored definition if the column still exists;
        // Nothing and Refused do nothing.
        case FieldDdl::Created: d->ExecStructureStatements({d->DropTableStatement(Column.TableID)}); break;
        case FieldDdl::Added:
            d->ExecStructureStatements({d->DropColumnStatement(Column.TableID, Column.FieldID)});
            break;
        case FieldDdl::Changed:
            if (Stored && d->FieldExists(Column.TableID, Column.FieldID))
                d->ExecStructureStatements({d->ChangeColumnStatement(*Stored)});
            break;
        default: break;
        }
    } catch (const std::exception &) {
    }
}

void TFormAddBackConfig::SavePageProps()
{
    const QString name = TrimText(edtSFName->text());
    if (name.isEmpty()) {
        ShowInfoBox(QStringLiteral("名称不能为空"));
        return;
    }
    if (!sortIsInteger(edtSsort))
        return;
    QString error;
    // PageType, PageLevel and PageFlag1 come from the caller unchanged; only the name and the sort
    // come from the controls.
    dc()->SavePage(PageCode, name, PageType, PageLevel, TrimText(edtSsort->text()), PageFlag1, IsEdit == 1, error);
    if (error.isEmpty())
        saved();
}

void TFormAddBackConfig::SaveReportProps()
{
    const QString name = TrimText(edtRName->text());
    if (name.isEmpty()) {
        ShowInfoBox(QStringLiteral("名称不能为空"));
        return;
    }
    if (!sortIsInteger(edtRsort))
        return;
    QString sort = TrimText(edtRsort->text());
    // An empty sort is stored as "0".
    if (sort.isEmpty())
        sort = QStringLiteral("0");
    // Cell1 hidden: no template was loaded in place of the stored one, which is
    // kept as it is stored; a module without one stores an empty template.
    QString context;
    // keepTemplate tells SaveModule to leave the stored template as it is. On an edit with no
    // stored text, context stays empty and an empty template is stored.
    const bool keepTemplate = IsEdit == 1 && Cell1->isHidden() && !TrimText(TemplateText).isEmpty();
    if (!Cell1->isHidden()) {
        QString error;
        // A conversion failure throws, and SaveClick shows it as a database error while the dialog
        // stays open.
        if (!CellToText(Cell1Book, context, &error))
            throw EDatabaseError(QStringLiteral("模板不能保存：") + error);
    }
    // ModuleFlag and ModuleType are written back to the members, so after the save they hold the
    // codes just stored; ModuleText comes from the caller.
    ModuleFlag = cbbRTableFlag->currentIndex() == 1 ? QStringLiteral("1") : QStringLiteral("0");
    switch (cbbRReportType->currentIndex()) {
    case 1: ModuleType = QStringLiteral("1"); break;
    case 2: ModuleType = QStringLiteral("2"); break;
    default: ModuleType = QStringLiteral("0"); break;
    }
    QString error;
    dc()->SaveModule(ModuleID, name, ModuleText, ModuleType, ModuleFlag, yesNo(ceRUseable), sort, context, IsEdit == 1,
                     error, keepTemplate);
    if (error.isEmpty())
        saved();
}

void TFormAddBackConfig::SaveDisplayItem()
{
    const QString pageName = cbDPageName->currentText();
    if (pageName.isEmpty()) {
        ShowInfoBox(QStringLiteral("报表页签不能为空"));
        return;
    }
    const QString row = TrimText(edtDmrow->text()), col = TrimText(edtDmcol->text());
    if (row.isEmpty()) {
        ShowInfoBox(QStringLiteral("行坐标不能为空"));
        return;
    }
    if (col.isEmpty()) {
        ShowInfoBox(QStringLiteral("列坐标不能为空"));
        return;
    }
    const QString group = TrimText(edtDFlag->text());
    if (group.isEmpty()) {
        ShowInfoBox(QStringLiteral("分组编号不能为空"));
        return;
    }
    if (cbDItem->currentIndex() < 0) {
        ShowInfoBox(QStringLiteral("字段不能为空"));
        cbDItem->setFocus();
        return;
    }
    // The chosen field's Extra1, Id, Name, Extra3 and Extra2 all go into the mapping; the record
    // type is stored as its combo index.
    const TIdName field = entryOf(cbDItem, cbDItem->currentIndex());
    QString error;
    dc()->SaveMapping(MappingID, TrimText(edtDMergeNo->text()), ModuleID, pageName, field.Extra1, field.Id, field.Name,
                      field.Extra3, row, col, field.Extra2, group, QString::number(cbDRecordType->currentIndex()),
                      IsEdit == 1, error);
    if (!error.isEmpty()) {
        ShowMsg(error, 2);
        return;
    }
    // After a saved mapping the module cache is cleared, with ReportCache taking precedence over
    // ReportPreview, so that previews read the module again.
    if (TQvReportPreview *cache = ReportCache ? ReportCache : ReportPreview)
        cache->ClearModules();
    saved();
}

// ---- templates --------------------------------------------------------------------

void TFormAddBackConfig::showCell1(bool Shown)
{
    Cell1->setVisible(Shown);
    labNoTemplate->setVisible(!Shown);
}

bool TFormAddBackConfig::LoadReportTemplate(const QString &Text)
{
    // An empty or blank text never loads and shows the plain placeholder without a message. A text
    // that fails to load keeps the placeholder with the not-shown wording, and SaveReportProps
    // then keeps the stored template.
    const bool ok = !TrimText(Text).isEmpty() && CellFromText(Text, Cell1Book);
    if (ok)
        Cell1Book.SetWorkbookReadonly(true);
    showCell1(ok);
    if (!ok && !TrimText(Text).isEmpty()) {
        labNoTemplate->setText(TemplateNotShownText());
        ShowMsg(TemplateNotShownText() + QStringLiteral("，保存时保留原模板。"), 2);
    }
    return ok;
}

QString TFormAddBackConfig::TemplateNotShownText()
{
    return QStringLiteral("报表模板不能显示(不是本程序的模板格式)");
}

void TFormAddBackConfig::LoadTemplateClick()
{
    const QString name = TemplateFileChooser ? TemplateFileChooser(this) : QString();
    if (!name.isEmpty())
        LoadTemplateFile(name);
}

void TFormAddBackConfig::LoadTemplateFile(const QString &FileName)
{
    // Our template files carry no password; the control takes one all the same.
    ApplyTemplateOpenResult(Cell1Book.OpenFile(FileName, QStringLiteral("0")));
}

QString TFormAddBackConfig::TemplateOpenResultText(int Result)
{
    switch (Result) {
    case -1: return QStringLiteral("文件不存在(或不合法)");
    case -2: return QStringLiteral("文件操作错误");
    case -3: return QStringLiteral("文件格式错误");
    case -4: return QStringLiteral("密码错误");
    case -5: return QStringLiteral("不能打开高版本文件");
    case -6: return QStringLiteral("不能打开特定版本文件");
    default: return QString();
    }
}

void TFormAddBackConfig::ApplyTemplateOpenResult(int Result)
{
    // Result 1 means the file opened, so the control is shown and made read-only. The negative
    // codes get their message; any other result changes nothing and says nothing.
    if (Result == 1) {
        showCell1(true);
        Cell1Book.SetWorkbookReadonly(true);
        return;
    }
    const QString text = TemplateOpenResultText(Result);
    if (!text.isEmpty())
        ShowInfoBox(text);
}

void TFormAddBackConfig::LoadExcelTemplateClick()
{
    // Any result other than 1 hides the control and reports a failed import.
    if (Cell1Book.ImportExcelDialog() == 1) {
        showCell1(true);
        Cell1Book.SetWorkbookReadonly(true);
    } else {
        showCell1(false);
        ShowInfoBox(QStringLiteral("数据导入失败！"));
    }
}

void TFormAddBackConfig::CellRptItemClick(int Col, int Row, int Sheet)
{
    Q_UNUSED(Sheet)
    edtDmrow->setText(QString::number(Row));
    edtDmcol->setText(QString::number(Col));
    const QString name = RptItemBook.GetSheetLabel(RptItemBook.GetCurSheet());
    if (cbDPageName->isEditable())
        cbDPageName->setEditText(name);
    else
        cbDPageName->setCurrentIndex(cbDPageName->findText(name));
}

// ---- field-tab helpers ------------------------------------------------------------

int TFormAddBackConfig::FieldKindIndex(const QString &Type)
{
    // Matching ignores case after trimming, so " INT " gives 1; an unknown type gives 0, the
    // string kind.
    const QString t = TrimText(Type).toLower();
    for (int i = 0; i < 6; ++i)
        if (t == QLatin1String(FieldKinds[i].Type))
            return i;
    return 0;
}

void TFormAddBackConfig::FieldKindChange(int Index)
{
    if (Index < 0 || Index >= 6)
        return;
    const QString length = QString::fromUtf8(FieldKinds[Index].Length);
    edtFlength->setText(length);
    // Kinds without a default length (date, text, photo) empty the length box and disable it.
    edtFlength->setEnabled(!length.isEmpty());
    labFDecimal->setVisible(Index == DecimalKind);
}

void TFormAddBackConfig::SetFieldDictionary(const QString &DicID, const QString &Description)
{
    SetDicControl(edtFdicID, DicID, Description);
}

void TFormAddBackConfig::DictionaryButtonClick()
{
    // The default is cleared only when the code or the text changed, so choosing the same
    // dictionary again keeps the default.
    const QString before = edtFdicID->toolTip();
    const QString beforeText = edtFdicID->text();
    ChooseDictionary(QStringLiteral("DIC"), edtFdicID, dc());
    // Another dictionary: the default chosen from the old one no longer applies.
    if (edtFdicID->toolTip() != before || edtFdicID->text() != beforeText)
        SetDicControl(edtDefaultValue, QString(), QString());
    // Set directly, because the textChanged connection fires only when the text actually changes.
    edtDefaultValue->setReadOnly(!edtFdicID->text().isEmpty());
}

void TFormAddBackConfig::DefaultValueButtonClick()
{
    // A default from a dictionary needs the dictionary first; its items are listed from the code
    // in the tool tip.
    if (edtFdicID->text().isEmpty()) {
        ShowMsg(QStringLiteral("如果从字典中选择，请先选择字典项"), 2);
        edtFdicID->setFocus();
        return;
    }
    ChooseDicItem(TrimText(edtFdicID->toolTip()), edtDefaultValue, dc());
}

void TFormAddBackConfig::CheckTypeButtonClick()
{
    ChooseDicItem(QStringLiteral("GSYZFF"), edtCheckType, dc());
}

void TFormAddBackConfig::AuditTypeButtonClick()
{
    ChooseDicItem(QStringLiteral("SJSH"), edtAuditType, dc());
    // Clearing the audit choice resets the check table to its first entry and refills the fields,
    // which SaveFieldProps then reads as no choice.
    if (edtAuditType->toolTip().isEmpty() && cbChekTable->count() > 0) {
        cbChekTable->setCurrentIndex(0);
        CheckTableChange(0);
    }
}

void TFormAddBackConfig::CheckTableChange(int Index)
{
    if (!dc())
        return;
    // Refills the field list for the chosen table and selects the first entry, or nothing when the
    // list is empty.
    dc()->FillFieldCombo(modelOf(cbChekField), entryOf(cbChekTable, Index).Id, true);
    cbChekField->setCurrentIndex(cbChekField->count() > 0 ? 0 : -1);
}

void TFormAddBackConfig::DisplayTableChange(int Index)
{
    if (!dc())
        return;
    // The display item's field list is filled with false, unlike the check field list, and starts
    // at its first entry.
    dc()->FillFieldCombo(modelOf(cbDItem), entryOf(cbDTable, Index).Id, false);
    cbDItem->setCurrentIndex(cbDItem->count() > 0 ? 0 : -1);
}
