#pragma once

#include "Workbook.h"

#include <QStandardItemModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QDialog;
class TBaseDataCenter;
class TQvReportModule;
class TQvReportPreview;
struct TQvReportField;
struct TQvRportData;

// The report preview without its widgets: the window state, the workbook the
// template is filled in, and every step of opening, filling, choosing,
// merging, printing and exporting a report. The window (TFormReportPreview)
// shows what this holds; the batch print drives it without a window.
//
// Messages go through the message routine as information (kind 2); a
// statement that fails inside a fill raises EDatabaseError out of the steps,
// and the handlers (Open, ChooseReport, the batch) show it as an error
// (kind 1), keeping what was written so far.
class TReportPreviewSteps
{
public:
    // The cache and data centre default to the program's (ReportPreview,
    // SysVar.DataCenter) when none is given.
    explicit TReportPreviewSteps(TQvReportPreview *Cache = nullptr, TBaseDataCenter *DataCenter = nullptr);
    ~TReportPreviewSteps();
    TReportPreviewSteps(const TReportPreviewSteps &) = delete;
    TReportPreviewSteps &operator=(const TReportPreviewSteps &) = delete;

    // ---- window state ---------------------------------------------------------------
    QString UnitIDs;   // the unit's ID
    // The units of a unit report (mode 2), each key as it is, bound one by
    // one; empty: the unit UnitIDs alone.
    QStringList UnitReportIDs;
    QString PersonIDs; // the person's ID; empty for a unit report
    QString ModuleID;
    int Mode = 0;      // 1 basic-information preview with the chooser, 2 unit report, 0 other
    QString Caption;   // the window caption for modes other than 1
    bool Merged = false;

    // ---- what the window shows --------------------------------------------------------
    Workbook Cell1;
    bool CellVisible = false;        // otherwise the panel's "报表模板为空" shows
    bool MergeButtonVisible = false;
    bool ChooserVisible = false;
    QStandardItemModel Chooser;      // the report modules (TIdName in Qt::UserRole)
    int ChooserIndex = -1;           // the selected entry, -1 none
    QString WindowCaption;
    QDialog *Owner = nullptr;        // parent of the export's dialogs (may be null)

    // ---- handlers ---------------------------------------------------------------------
    // The window is shown: caption and chooser by the mode, then the module
    // loaded and filled. A statement error is shown as kind 1.
    void Open();
    // The operator chose the chooser's entry Index: a new report, unmerged.
    // A statement error is shown as kind 1. False when no report could be
    // chosen (the chooser should take the focus).
    bool ChooseReport(int Index);
    // "打印": the print preview of the current sheet while the workbook is shown.
    // A print started from the preview that fails is shown (kind 1) and gives false.
    bool PrintCurrent();
    // The name a print job of the current report carries: the module's name (the window
    // caption when it has none) and the person's name, joined by "-".
    QString PrintJobName(const QString &PersonName) const;
    // The persons' names by ID, for the job names of a batch.
    QHash<QString, QString> PersonNames(const QStringList &PersonIDs) const;
    // A print of Book that failed: "打印出错! 详细:" and the workbook's reason, kind 1.
    static void ShowPrintFailure(const Workbook &Book);
    // "导出到Excel": asks for a file and writes the workbook there (.xlsx).
    // Returns the file written, empty when nothing was.
    QString ExportToExcel();
    // The export of every window that shows a result sheet: the save dialog
    // ("将数据导出到Excel："), ".xlsx" added when missing, the overwrite
    // question for an existing file, and the workbook written so that a failed
    // export leaves the old file as it was ("数据导出失败！"/"数据导出成功！").
    // Returns the file written, empty when nothing was.
    static QString ExportWorkbook(Workbook &Book, QDialog *Owner);
    // "合并单元格": merges equal neighbouring cells down the items' columns,
    // once per fill.
    void MergeCells();

    // ---- steps ------------------------------------------------------------------------
    // The module ModuleID from the cache; "当前配置信息为空" when there is none.
    bool LoadModule();
    TQvReportModule *CurrentModule() const;
    // The current module's template into Cell1 (read-only afterwards):
    // "报表模板为空" for an empty one, "模板加载失败" for a damaged one, and
    // then false with the workbook hidden. With ReuseTemplate the first
    // decoded template is kept and every later call starts from a copy of it
    // (the same result as decoding it again, once per batch instead of once
    // per person).
    bool LoadTemplate();
    bool ReuseTemplate = false;
    bool LoadReportData();
    // The batch's fills: for person i (Units.value(i), Persons.at(i)) the
    // template and the data as LoadTemplate and LoadReportData make them,
    // then Filled, person after person; Filled returns false to stop. The
    // statements are those LoadReportData runs for each person, in the same
    // order, the next person's first one sent while a person is filled. A
    // failing statement raises EDatabaseError once the persons before it are
    // done. NoTemplate and NoData: where LoadTemplate or LoadReportData would
    // have given false.
    enum class EachResult { Done, Stopped, NoTemplate, NoData };
    EachResult LoadReportDataEach(const QStringList &Units, const QStringList &Persons,
                                  const std::function<bool()> &Filled);
    // The SELECT of the data set Flag (also stored in the data set, with its
    // Columns and bound Values); empty when nothing is to be read. Mode 2
    // reads units unless the window's Mode is 1. The part of the statement
    // that depends on the module alone (its columns, joins and dictionary
    // values) is made once per loaded module and data set; only the condition
    // is made per person or unit.
    QString BuildDataSetSql(const QString &Flag, int StatementMode);
    int CollectReportTables(const QString &Flag, QStringList &Tables) const;
    void FillDataSet(const TQvRportData &Data);
    // Loads and fills the chooser's selected report; false when there is
    // none to choose (the chooser should take the focus).
    bool ShowChosenReport();

    // The rows and columns a dynamic table covers. The original component's
    // counts included its header row and column; here rows and columns are
    // 1 to count. With the first item at row R, N data rows and C columns:
    // the sheet keeps rows 1 to R + N - 1, the lines go over columns 1 to C of
    // rows R - 1 to R + N - 1, and the bottom edge under row R + N - 1.
    struct DynamicArea
    {
        int lastRow = 0;
        int firstLineRow = 0;
        int lastCol = 0;
    };
    static DynamicArea DynamicTableArea(int FirstRow, int DataRows, int Columns);

private:
    TQvReportPreview &cache() const;
    TBaseDataCenter &dataCenter() const;
    // Runs a handler's steps; a database error is shown as kind 1.
    static void showingErrors(const std::function<void()> &Steps);
    // The statements of the current UnitIDs and PersonIDs into the module's data sets.
    void buildStatements(TQvReportModule &Module);
    // The workbook filled from the rows of the module's data sets.
    void fillWorkbook(const TQvReportModule &Module);
    bool writeValue(const TQvReportField &Item, int Col, int Row, int Sheet, const QString &Value);

    // What BuildDataSetSql makes of a data set before its condition.
    struct DataSetHead
    {
        const TQvReportModule *module = nullptr;
        QString flag;
        QString sql;         // " select ... from ... joins"; empty: nothing to read
        QStringList columns; // the data set's Columns
        QVariantList values; // the dictionary IDs bound in the joins
        QString unitColumn;  // the first table's unit column, quoted
        QString personColumn; // its PersonID, quoted; empty for org_unit
    };
    const DataSetHead &dataSetHead(const TQvReportModule &Module, const QString &Flag);

    TQvReportPreview *m_cache;
    TBaseDataCenter *m_dataCenter;
    QList<DataSetHead> m_heads; // of the module LoadModule loaded last
    Workbook m_template;
    bool m_haveTemplate = false;
};
