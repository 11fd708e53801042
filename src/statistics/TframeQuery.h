#pragma once

#include "TFrameBase.h"
#include "TQueryConfig.h"
#include "Workbook.h"

#include <QString>

class QComboBox;
class QGroupBox;
class QPushButton;
class QScrollArea;
class QTreeView;
class TBaseDataCenter;
class TreeListModel;
class TreeListNode;
class WorkbookWidget;

// The searcher runner: the saved searchers are listed in the main tree;
// choosing one prepares it and lays out one value editor per condition in
// "查询条件"; "查询" runs it into the sheet with the values typed there
// (a condition left empty takes no part). The result is exported, merged by
// the display columns' merge numbers (once per run) or shown as a chart.
class TframeQuery : public TFrameBase
{
    Q_OBJECT

public:
    explicit TframeQuery(QWidget *parent = nullptr);
    ~TframeQuery() override;

    void EnterFrame() override;
    void LeaveFrame() override;

    // ---- handlers (the clicks call these; tests call them directly) ----------------
    void buttonQueryClick();
    void buttonPrintClick();
    void rzbtbtnMergeCellClick();
    void RzBitBtn3Click();
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void lvQueryColumnClick(int Column);
    void MainTreeFocusedNodeChanged();
    // Prepares the searcher of a main-tree row (its key in column 1); an
    // empty key changes nothing.
    void ChooseSearcher(const TreeListNode *Node);

    // The data centre (SysVar.DataCenter unless set).
    TBaseDataCenter *DataCenter = nullptr;

    // ---- controls -------------------------------------------------------------------
    QGroupBox *gbQuery = nullptr;
    QScrollArea *sbQuery = nullptr;
    QPushButton *buttonQuery = nullptr;
    QPushButton *buttonPrint = nullptr;
    QPushButton *rzbtbtnMergeCell = nullptr;
    QPushButton *RzBitBtn3 = nullptr;
    QPushButton *RzBitBtn1 = nullptr;
    QPushButton *RzBitBtn2 = nullptr;
    QComboBox *cbModuleReportInfo = nullptr;
    Workbook Cell1;
    WorkbookWidget *Cell1View = nullptr;
    TreeListModel *lvQuery = nullptr;
    QTreeView *lvQueryView = nullptr;

    // ---- state ----------------------------------------------------------------------
    TQueryConfig Config; // the prepared searcher
    QString LastQueryID; // the key of the searcher chosen last
    bool Merged = false;

    // "搜索条件为空!" and, on a line of its own, where searchers are configured.
    static QString NoSearcherText();

private:
    TBaseDataCenter *dc() const;
    void clearResultList();
};
