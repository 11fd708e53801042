#pragma once

#include "Workbook.h"

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class TBaseDataCenter;
class TQvReportPreview;
class WorkbookWidget;
struct TFieldColumn;

// "新增" / "修改": the metadata designer's dialog for one item of five kinds
// (an information table, a field, a data-entry page, a report module with its
// template, a display item of a module). The designer sets Kind, IsEdit, the
// fields of the kind and the controls, shows the dialog modally and reads
// Saved afterwards. A field save also creates or alters the physical table:
// the table statement first, the field's metadata only after it succeeded.
//
// Database errors of the saves are shown through the message routine (kind
// 1), a refused table statement in the program's words; the dialog stays
// open with its input.
class TFormAddBackConfig : public QDialog
{
    Q_OBJECT

public:
    enum KindTab { KindTable = 0, KindField = 1, KindPage = 2, KindReport = 3, KindDisplayItem = 4 };

    explicit TFormAddBackConfig(QWidget *parent = nullptr);
    ~TFormAddBackConfig() override;

    int Kind = 0;   // also the index of the tab shown
    int IsEdit = 0; // 0 add, 1 modify
    // 1 after a successful save (and after a save that found its item
    // deleted by another designer, so that the designer reads its tree again).
    int Saved = 0;
    QString TableID;
    QString FieldID; // receives the ID of a new field
    QString CheckTableID;
    QString CheckFieldID;
    QString PageCode;
    QString PageType;
    QString PageLevel;
    QString PageFlag1;
    QString ModuleID;
    QString ModuleText;
    QString ModuleType;
    QString ModuleFlag;
    // The module's stored template (a modify). A save while Cell1 is hidden
    // leaves it as it is stored, so that a template this program cannot show
    // (one received from another installation) is never erased.
    QString TemplateText;
    QString MappingID;
    QString MappingPageName;
    QString MappingTableID;
    QString MappingFieldName;

    // The data centre and the report cache used (null: the program's).
    TBaseDataCenter *DataCenter = nullptr;
    TQvReportPreview *ReportCache = nullptr;
    // Chooses the template file of "模板加载" (empty: none chosen); tests replace it.
    std::function<QString(QWidget *)> TemplateFileChooser;

    // The field kinds of edtFType, in list order.
    struct FieldKind
    {
        const char *Caption;
        const char *Type;   // stored type
        const char *Length; // the length the box shows; empty: emptied and disabled
    };
    static const FieldKind FieldKinds[6];
    static int FieldKindIndex(const QString &Type); // by the stored type, 0 when unknown

    // The showing steps (run when the dialog is shown).
    void FormShow();

    // "保存" on the shown tab, and the five saves behind it. Database errors
    // pass out of the saves; SaveClick shows them.
    void SaveClick();
    void ExitClick();
    void SaveTableProps();
    void SaveFieldProps();
    void SavePageProps();
    void SaveReportProps();
    void SaveDisplayItem();
    // The table statement of a field about to be saved, before its metadata:
    // creates the table, adds the column, or changes it when Stored (the
    // stored values, null for an add) differs from Column. The table is
    // checked under the designer's lock first; a change that would round, cut
    // or fail to convert values already stored is refused (plain box naming
    // the field and the rows) before any statement. Refused: nothing made.
    // A table or field deleted meanwhile throws ERowGone; a statement the
    // server refuses throws EDatabaseError with TableStatementFailedText.
    enum class FieldDdl { Refused, Nothing, Created, Added, Changed };
    FieldDdl ApplyFieldDdl(const TFieldColumn &Column, const TFieldColumn *Stored);
    static QString UnfitValuesText(const QString &Field, qint64 Rows);
    static QString TableStatementFailedText(const QString &Field);
    // The field's column as the controls give it.
    TFieldColumn ColumnOfControls() const;
    int selectedKind() const;
    // A sort box holds an integer (or nothing); otherwise its message, the
    // focus on it, false.
    bool sortIsInteger(QLineEdit *Edit);

    // Report templates. A text form loaded into Cell1 (the designer's modify),
    // shown read-only when it loads; false leaves Cell1 hidden and tells the
    // operator that the stored template is kept.
    bool LoadReportTemplate(const QString &Text);
    void LoadTemplateClick();       // "模板加载"
    void LoadTemplateFile(const QString &FileName);
    // What an open-file result gives: 1 Cell1 shown read-only; -1 to -6 their texts.
    void ApplyTemplateOpenResult(int Result);
    static QString TemplateOpenResultText(int Result);
    // What stands in place of a stored template that cannot be shown.
    static QString TemplateNotShownText();
    void LoadExcelTemplateClick();  // "从Excel加载模板"
    void CellRptItemClick(int Col, int Row, int Sheet);

    // Field-tab helpers (the buttons and lists call them).
    void FieldKindChange(int Index);
    void DictionaryButtonClick();   // edtFdicID
    void DefaultValueButtonClick(); // edtDefaultValue
    void CheckTypeButtonClick();    // edtCheckType
    void AuditTypeButtonClick();    // edtAuditType
    void CheckTableChange(int Index);
    void DisplayTableChange(int Index);
    // Puts a dictionary into edtFdicID (its ID as the hint) without touching
    // the default: how the designer shows a stored field.
    void SetFieldDictionary(const QString &DicID, const QString &Description);

    QTabWidget *PageControl = nullptr;
    // 0 "表属性"
    QLineEdit *edtName = nullptr;
    QCheckBox *ceUseble = nullptr;
    QComboBox *cbTableType = nullptr;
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
    QComboBox *cbChekTable = nullptr;
    QComboBox *cbChekField = nullptr;
    QLineEdit *edtFsort = nullptr;
    QComboBox *edtFtableGroup = nullptr;
    QCheckBox *cbTransFieldKey = nullptr;
    QCheckBox *cbTransMuti = nullptr;
    QCheckBox *ceFExportDisp = nullptr;
    QCheckBox *edtFuseable = nullptr;
    QLabel *labFDecimal = nullptr;
    QAction *edtFdicIDButton = nullptr;
    QAction *edtDefaultValueButton = nullptr;
    QAction *edtCheckTypeButton = nullptr;
    QAction *edtAuditTypeButton = nullptr;
    // 2 "子集属性"
    QLineEdit *edtSFName = nullptr;
    QLineEdit *edtSsort = nullptr;
    // 3 "报表属性"
    QLineEdit *edtRName = nullptr;
    QLineEdit *edtRsort = nullptr;
    QComboBox *cbbRTableFlag = nullptr;
    QComboBox *cbbRReportType = nullptr;
    QCheckBox *ceRUseable = nullptr;
    QPushButton *btnLoadTemplate = nullptr;
    QPushButton *btnLoadExcel = nullptr;
    Workbook Cell1Book;
    WorkbookWidget *Cell1 = nullptr;
    QLabel *labNoTemplate = nullptr;
    // 4 "报表显示项"
    QComboBox *cbDTable = nullptr;
    QComboBox *cbDItem = nullptr;
    QComboBox *cbDPageName = nullptr;
    QLineEdit *edtDmrow = nullptr;
    QLineEdit *edtDmcol = nullptr;
    QLineEdit *edtDFlag = nullptr;
    QComboBox *cbDRecordType = nullptr;
    QLineEdit *edtDMergeNo = nullptr;
    Workbook RptItemBook;
    WorkbookWidget *CellRptItem = nullptr;

    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TBaseDataCenter *dc() const;
    void buildTableTab();
    void buildFieldTab();
    void buildPageTab();
    void buildReportTab();
    void buildDisplayTab();
    void showCell1(bool Shown);
    void saved();
    void undoFieldDdl(FieldDdl What, const TFieldColumn &Column, const TFieldColumn *Stored);
    bool m_shown = false;
};
