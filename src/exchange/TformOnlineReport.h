#pragma once

#include "TOnlineReportField.h"
#include "TOnlineReportTab.h"
#include "TOnlineReportUpload.h"

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTreeView;
class TServerUnitTreeModel;
class TreeListModel;
class TreeListNode;

// "在线上报数据": uploads the unsent data of a local unit to the reporting
// server. A thin view: the condition records, the request texts, the reads,
// the sending and the marking are TOnlineReportUpload's.
class TformOnlineReport : public QDialog
{
    Q_OBJECT

public:
    explicit TformOnlineReport(QWidget *parent = nullptr);
    ~TformOnlineReport() override;

    // Creates the window, shows it modally and frees it.
    static bool ShowOnlineReport();

    // Builds the condition pages and fills the local unit tree.
    void FormShow();
    // One tab per report table (type 1 hidden and empty); 1 built, 0 none.
    int BuildOnlineReportPages(QTabWidget *PageControl);
    // The conditions of TableID into Box; false when it has none.
    bool BuildOnlineReportConditions(QScrollArea *Box, const QString &TableID);

    void btn1Click();
    void tlOnlineUnitExpanded(TreeListNode *Node);
    void cbIncludeSubClick();
    void Label1Click();
    void btnImportClick();

    // The operator's choice as the upload reads it.
    TOnlineReportChoice Choice() const;
    TOnlineReportUpload::Outcome LastOutcome() const { return m_lastOutcome; }
    const TOnlineReportUpload *LastUpload() const { return m_upload.get(); }

    TreeListModel *LocalTree() const { return m_localModel; }
    TServerUnitTreeModel *ServerTree() const { return m_serverModel; }
    // The condition controls of a tab: the edit of condition C (null for a
    // multiple choice) and its check boxes.
    QLineEdit *ConditionEdit(int Tab, int Condition) const;
    QList<QCheckBox *> ConditionBoxes(int Tab, int Condition) const;

    QTabWidget *pcOnlineReport = nullptr;
    QTreeView *tlUnit = nullptr;
    QTreeView *tlOnlineUnit = nullptr;
    QLineEdit *edtUserID = nullptr;
    QLineEdit *edtPW = nullptr;
    QPushButton *btn1 = nullptr;
    QCheckBox *cbIncludeSub = nullptr;
    QCheckBox *cbRebuild = nullptr;
    QPushButton *btnImport = nullptr;
    QLabel *Label1 = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TabControls
    {
        TOnlineReportTab Tab;
        QList<QLineEdit *> Edits;           // by condition; null for a multiple choice
        QList<QList<QCheckBox *>> Boxes;    // by condition
    };
    void FormCreate();
    TreeListNode *focusedNode(const QTreeView *View, const TreeListModel *Model) const;
    void focusStop(const TOnlineReportStop &Stop);

    TreeListModel *m_localModel = nullptr;
    TServerUnitTreeModel *m_serverModel = nullptr;
    QList<TabControls> m_tabs; // by tab index
    std::unique_ptr<TOnlineReportUpload> m_upload;
    TOnlineReportUpload::Outcome m_lastOutcome = TOnlineReportUpload::Outcome::Stopped;
};
