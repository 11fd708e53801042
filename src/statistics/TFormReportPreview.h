#pragma once

#include "TReportPreviewSteps.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class WorkbookWidget;

// The report preview window "表格预览": a report module's template filled
// with the data of one person or of units, shown in the workbook widget, from
// which the operator prints, exports or merges equal cells, and (in the
// basic-information mode) chooses another report. A thin view: the window
// state (UnitIDs, PersonIDs, ModuleID, Mode, Caption, Merged) and every step
// live in Steps; the window shows what Steps holds after each action.
class TFormReportPreview : public QDialog
{
    Q_OBJECT

public:
    explicit TFormReportPreview(QWidget *parent = nullptr);
    ~TFormReportPreview() override;

    TReportPreviewSteps Steps;

    // Loads and fills the report (done once, when the window is first shown).
    void FormShow();
    void cbModuleReportInfoChange(int Index);
    void btnDelteListClick();
    void RzBitBtn2Click();
    void btnMergeCellClick();
    void RzBitBtn1Click();

    QPushButton *btnDelteList = nullptr;  // "打印"
    QPushButton *RzBitBtn2 = nullptr;     // "导出到Excel"
    QPushButton *btnMergeCell = nullptr;  // "合并单元格"
    QLabel *btnOtherInfo = nullptr;       // "报表选择"
    QFrame *BevelOther = nullptr;
    QComboBox *cbModuleReportInfo = nullptr;
    QPushButton *RzBitBtn1 = nullptr;     // "退出"
    QLabel *ClientCaption = nullptr;      // "报表模板为空", seen while the workbook is hidden
    WorkbookWidget *Cell1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Puts the state of Steps on the controls.
    void syncFromSteps();

    bool m_shown = false;
};
