#pragma once

#include "TCurQryInfo.h"
#include "TFrameBase.h"
#include "Workbook.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseDataCenter;
class TQvPersonField;
class TQvPersonPage;
class TreeListModel;
class TreeListNode;
class WorkbookWidget;
struct TValue;

// The complex query frame: the operator composes a query over the person
// pages (conditions and display columns), saves it under a name in the main
// tree's list of saved queries, runs it into the sheet, exports the result to
// a workbook file and merges equal cells of the columns that share a merge
// number.
//
// The condition and display rows name their page and field by the page's ID
// and the field's page-item ID (hidden columns "PageAddr" and "FieldAddr"),
// never by pointers: the person-page configuration may be freed and loaded
// again while this frame stays cached.
class TFrameComplexQuery : public TFrameBase
{
    Q_OBJECT

public:
    explicit TFrameComplexQuery(QWidget *parent = nullptr);
    ~TFrameComplexQuery() override;

    void EnterFrame() override;
    void LeaveFrame() override;

    // ---- handlers (the clicks call these; tests call them directly) ----------------
    void btnOKClick();
    void RzBitBtn4Click();
    void btnSaveConClick();
    void btnDeleteConClick();
    void btnOutExcelClick();
    void rzbtbtnMergeCellClick();
    void RzBitBtn2Click();
    void cbPageInfoChange();
    void cbItemChange();
    void RzBitBtn3Click();
    void ltvConditionColumn8ButtonClick();
    void cbSourcePageInfoChange();
    void btnAddClick();
    void btnDeleteClick();
    void btnAllAddClick();
    void btnAllDeleteClick();
    void RzBitBtn6Click();
    void RzBitBtn7Click();
    void tlDescClick();
    void buttonSetClick();
    void pcPersonChange();
    void tlQueryResultDblClick();
    void tlQueryResultColumnClick(int Column);
    // The main tree's hooks while the frame is shown.
    void MainTreeFocusedNodeChanged();
    void MainTreeDblClick();

    // The statement of the lists (its stored and running forms); also sets
    // GroupText. Empty when either list is empty.
    class TComplexQuerySql BuildQuerySql();
    // The value editor's value (the editor owned by gbCondition with a kind tag).
    TValue ReadValue() const;
    QWidget *ValueEditor() const;
    void ClearResult();
    void SetButtonStates();

    // The data centre (SysVar.DataCenter unless set).
    TBaseDataCenter *DataCenter = nullptr;

    // ---- controls -------------------------------------------------------------------
    QPushButton *btnOK = nullptr;
    QPushButton *RzBitBtn4 = nullptr;
    QPushButton *btnSaveCon = nullptr;
    QPushButton *btnDeleteCon = nullptr;
    QPushButton *btnOutExcel = nullptr;
    QPushButton *rzbtbtnMergeCell = nullptr;
    QPushButton *RzBitBtn2 = nullptr;
    QComboBox *cbModuleReportInfo = nullptr;
    QTabWidget *pcPerson = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QGroupBox *gbCondition = nullptr;
    QComboBox *cbPageInfo = nullptr;
    QComboBox *cbItem = nullptr;
    QComboBox *cbSign = nullptr;
    QComboBox *cbRelation = nullptr;
    QPushButton *RzBitBtn3 = nullptr;
    QTreeWidget *ltvCondition = nullptr;
    QComboBox *cbSourcePageInfo = nullptr;
    TreeListModel *tlSource = nullptr;
    QTreeView *tlSourceView = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnAllAdd = nullptr;
    QPushButton *btnAllDelete = nullptr;
    TreeListModel *tlDesc = nullptr;
    QTreeView *tlDescView = nullptr;
    QPushButton *RzBitBtn6 = nullptr;
    QPushButton *RzBitBtn7 = nullptr;
    QComboBox *cbNum = nullptr;
    QLineEdit *editNO = nullptr;
    QCheckBox *cbGroup = nullptr;
    QPushButton *buttonSet = nullptr;
    QLineEdit *edtName = nullptr;
    QPlainTextEdit *memDescr = nullptr;
    Workbook Cell1;
    WorkbookWidget *Cell1View = nullptr;
    QLabel *labCount = nullptr;
    TreeListModel *tlQueryResult = nullptr;
    QTreeView *tlQueryResultView = nullptr;

    // ---- state ----------------------------------------------------------------------
    TCurQryInfo CurQryInfo;
    QString CurPageID;  // the condition pickers' page and field (IDs)
    QString CurFieldID;
    QString GroupText;
    bool Ran = false;
    bool Merged = false;

    // Condition list columns.
    enum { ColPage, ColField, ColSign, ColValue, ColRelation, ColPageAddr, ColFieldAddr, ColDelete, ColValueID };
    // Display list columns.
    enum { DescCaption, DescFieldAddr, DescCalculate, DescGroupNo, DescIsGroup };

private:
    TBaseDataCenter *dc() const;
    TQvPersonPage *findPage(const QString &PageID) const;
    TQvPersonField *findField(const QString &FieldID) const;
    TQvPersonField *currentField() const;
    bool fillPageCombos();
    bool fillFieldCombo();
    void makeValueEditor();
    void fillSource();
    void refreshMarks();
    void addSelectedSources();
    void addConditionRow(const QStringList &Cells);
    void addDescRow(const QStringList &Cells);
    void swapDescRows(int From, int To);
    TreeListNode *focusedDesc() const;
    void loadQuery(TreeListNode *Node);
    void clearEditor();
    void runQuery();
    bool m_entering = false;
    int m_resultRows = 0;
};
