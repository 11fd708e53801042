#pragma once

#include "TFrameBase.h"
#include "Workbook.h"

#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTreeView;
class TBaseDataCenter;
class TFormAddBackConfig;
class TFormBackConfigCalculate;
class TFormDependField;
class TreeListModel;
class TreeListNode;
class WorkbookWidget;

// The metadata designer: the shared tree lists the information tables with
// their fields, the data-entry pages and the report modules with their
// display items; the right side shows the focused node's properties
// read-only, adds, modifies and deletes each kind through TFormAddBackConfig,
// drops physical tables and columns, and edits the items of a page.
//
// The tree is rebuilt from the database after every successful change, with a
// fixed number of statements; a module's template is read only when a module
// or display item is shown or opened.
class TFrameBackConfig : public TFrameBase
{
    Q_OBJECT

public:
    // What a node of the shared tree stands for (by its level and its root).
    enum class NodeKind { None, TableRoot, PageRoot, ReportRoot, Table, Field, Page, PageChild, Module, DisplayItem };
    // The property tabs, numbered as the designer's tab order (2 is never shown).
    enum PropertyTab { TabTable = 0, TabField = 1, TabPageItems = 3, TabReport = 4, TabDisplayItem = 5 };

    explicit TFrameBackConfig(QWidget *parent = nullptr);
    ~TFrameBackConfig() override;

    void EnterFrame() override;
    void LeaveFrame() override;

    static NodeKind KindOf(const TreeListNode *Node);

    // Rebuilds the shared tree: the three roots with their tables and fields,
    // pages, and report modules with their display items.
    void LoadMetadataTree();
    // The focused node's bar, tab and properties.
    void ShowNodeProperties(TreeListNode *Node);
    void ShowFieldProperties(TreeListNode *Node);
    // The tab shown (a PropertyTab), -1 while pcConfigM is hidden.
    int ActiveTab() const;

    // Kind: 0 table, 1 field, 2 page, 3 report module, 4 display item.
    void OpenMetadataDialog(int Kind, int IsEdit);
    // The largest number in Column among Parent's children plus one, "0"
    // without children; texts that are no numbers are skipped.
    static QString NextSort(const TreeListNode *Parent, int Column);

    void DeleteTableClick();
    void DeleteFieldClick();
    void DeletePageClick();
    void DeleteModuleClick();
    void DeleteMappingClick();

    // The page-item editor.
    void LoadPageItems(TreeListNode *PageNode);
    void SourceTableChosen(int Index);
    void AddItemsClick();       // "添加 >"
    void RemoveItemsClick();    // "< 移除"
    void AddAllItemsClick();    // "全部添加 >"
    void RemoveAllItemsClick(); // "< 移除全部"
    void MarkChosenItems();
    bool IsItemChosen(const QString &TableID, const QString &FieldID) const;
    void MoveUpClick();         // "向上"
    void MoveDownClick();       // "向下"
    void EditFormulaClick();    // "修改公式"
    void ToggleVisibleClick();  // "是否可见"
    void DependFieldClick();    // "字段依赖"
    void SavePageItemsClick();  // "保存指标项"
    void FormulaCodesToNames();
    void FormulaNamesToCodes();
    QString FindSourceDicID(const QString &FieldID) const;

    // Shows the dialogs modally; tests replace them (the dialog is made and
    // freed by the frame around the call).
    std::function<void(TFormAddBackConfig &)> RunMetadataDialog;
    std::function<void(TFormBackConfigCalculate &)> RunFormulaEditor;
    std::function<void(TFormDependField &)> RunDependDialog;
    // The data centre used (null: the program's).
    TBaseDataCenter *DataCenter = nullptr;

    // Button bars.
    QWidget *palTable = nullptr;
    QPushButton *btnNewTable = nullptr;
    QPushButton *btnEditTable = nullptr;
    QPushButton *btnDeleteTable = nullptr;
    QPushButton *btnNewField = nullptr;
    QPushButton *btnEditField = nullptr;
    QPushButton *btnDeleteField = nullptr;
    QWidget *palPage = nullptr;
    QPushButton *btnNewPage = nullptr;
    QPushButton *btnEditPage = nullptr;
    QPushButton *btnDeletePage = nullptr;
    QPushButton *btnSavePageItems = nullptr;
    QWidget *palReport = nullptr;
    QPushButton *btnNewReport = nullptr;
    QPushButton *btnEditReport = nullptr;
    QPushButton *btnDeleteReport = nullptr;
    QPushButton *btnNewItem = nullptr;
    QPushButton *btnEditItem = nullptr;
    QPushButton *btnDeleteItem = nullptr;

    QTabWidget *pcConfigM = nullptr;
    // 0 "表属性"
    QLineEdit *edtTName = nullptr;
    QCheckBox *ceTUseable = nullptr;
    // 1 "字段属性"
    QLineEdit *edtFName = nullptr;
    QComboBox *edtFType = nullptr;
    QLineEdit *edtFlength = nullptr;
    QLineEdit *edtFdescription = nullptr;
    QLineEdit *edtFdicID = nullptr;
    QCheckBox *cbFsaveRequired = nullptr;
    QLineEdit *edtDefaultValue = nullptr;
    QLineEdit *edtCheckType = nullptr;
    QLineEdit *edtAuditType = nullptr;
    QLineEdit *edtAuditTable = nullptr;
    QLineEdit *edtAuditField = nullptr;
    QLineEdit *edtFsort = nullptr;
    QComboBox *edtFtableGroup = nullptr;
    QCheckBox *cbTransFieldKey = nullptr;
    QCheckBox *cbTransMuti = nullptr;
    QCheckBox *ceFExportDisp = nullptr;
    QCheckBox *edtFuseable = nullptr;
    // 3 "指标项选择"
    QComboBox *cbSourcePageInfo = nullptr;
    QStandardItemModel *SourceTables = nullptr; // cbSourcePageInfo's entries
    TreeListModel *tlSource = nullptr;
    QTreeView *tlSourceView = nullptr;
    TreeListModel *tlDesc = nullptr;
    QTreeView *tlDescView = nullptr;
    QPushButton *btnAddItem = nullptr;
    QPushButton *btnRemoveItem = nullptr;
    QPushButton *btnAddAll = nullptr;
    QPushButton *btnRemoveAll = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnFormula = nullptr;
    QPushButton *btnVisible = nullptr;
    QPushButton *btnDepend = nullptr;
    // 4 "报表属性"
    QLineEdit *edtRName = nullptr;
    QLineEdit *edtRsort = nullptr;
    QLineEdit *edtRTableFlag = nullptr;
    QLineEdit *edtRReportType = nullptr;
    QCheckBox *ceRUseable = nullptr;
    Workbook Cell1Book;
    WorkbookWidget *Cell1 = nullptr;
    QLabel *labNoTemplate = nullptr;
    // 5 "报表显示项"
    QLineEdit *edtDTable = nullptr;
    QLineEdit *edtDItem = nullptr;
    QLineEdit *edtDPageName = nullptr;
    QLineEdit *edtDmrow = nullptr;
    QLineEdit *edtDmcol = nullptr;
    QLineEdit *edtDFlag = nullptr;
    QLineEdit *edtDRecordType = nullptr;
    QLineEdit *edtDMergeNo = nullptr;
    Workbook RptItemBook;
    WorkbookWidget *CellRptItem = nullptr;

    // Each source row's mark: "1" while the field is in the chosen list.
    static constexpr int ChosenMark = 100;

private:
    TBaseDataCenter *dc() const;
    TreeListModel *tree() const;
    TreeListNode *focusedNode() const;
    void buildBars(class QBoxLayout *Layout);
    void buildTableTab();
    void buildFieldTab();
    void buildPageItemsTab();
    void buildReportTab();
    void buildDisplayTab();
    void showBar(QWidget *Bar);
    void showTab(int Tab);
    void showModule(TreeListNode *Node);
    void showDisplayItem(TreeListNode *Node);
    void prefillField(TFormAddBackConfig &Dialog, const TreeListNode *Node);
    void prefillReport(TFormAddBackConfig &Dialog, TreeListNode *Node);
    void prefillDisplayItem(TFormAddBackConfig &Dialog, TreeListNode *Node);
    // Asks "确定要删除"<caption>"吗"; false on No.
    static bool confirmDelete(const TreeListNode *Node);
    void deleted();
    void addSourceRows(const QList<TreeListNode *> &Rows);
    QList<TreeListNode *> selectedSourceRows() const;
    TreeListNode *focusedDescRow() const;
    bool checkDescFocus();
    void swapDescRows(int From, int To);
    QStringList descCaptions() const;

    QWidget *m_tabs[6] = {};
};
