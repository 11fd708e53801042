#pragma once

#include "TQueryDesignFrame.h"
#include "Workbook.h"

#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QComboBox;
class QTreeView;
class QWidget;
class TreeListModel;
class TreeListNode;
class WorkbookWidget;
struct TValue;

// The complex query frame: the operator composes a query over the person
// pages (conditions and display columns), saves it under a name in the main
// tree's list of saved queries, runs it into the sheet, exports the result to
// a workbook file and merges equal cells of the columns that share a merge
// number. The pickers and lists are those every query definition shares
// (TQueryDesignFrame); this frame adds the operator, relation and value of a
// condition, grouping and functions, the run and the result page.
class TFrameComplexQuery : public TQueryDesignFrame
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
    void RzBitBtn3Click();
    void pcPersonChange();
    void tlQueryResultDblClick();
    void tlQueryResultColumnClick(int Column);
    void MainTreeFocusedNodeChanged() override;
    void MainTreeDblClick() override;

    // The statement of the lists (its stored and running forms); also sets
    // GroupText. Empty when either list is empty.
    TComplexQuerySql BuildQuerySql();
    // The value editor's value (the editor owned by gbCondition with a kind tag).
    TValue ReadValue() const;
    QWidget *ValueEditor() const;
    void ClearResult();
    void SetButtonStates();

    // ---- controls beyond the shared ones ------------------------------------------
    QPushButton *btnOK = nullptr;
    QPushButton *btnOutExcel = nullptr;
    QPushButton *rzbtbtnMergeCell = nullptr;
    QPushButton *RzBitBtn2 = nullptr;
    QComboBox *cbModuleReportInfo = nullptr;
    QWidget *TabSheet2 = nullptr;
    QPlainTextEdit *memDescr = nullptr;
    Workbook Cell1;
    WorkbookWidget *Cell1View = nullptr;
    QLabel *labCount = nullptr;
    TreeListModel *tlQueryResult = nullptr;
    QTreeView *tlQueryResultView = nullptr;

    // ---- state ----------------------------------------------------------------------
    QString GroupText;
    bool Ran = false;
    bool Merged = false;

protected:
    void FieldChanged() override;

private:
    void makeValueEditor();
    void loadQuery(TreeListNode *Node);
    void clearEditor();
    void runQuery();
    static constexpr int FailedRun = -1; // m_resultRows after a run whose statement failed
    int m_resultRows = 0;
};
