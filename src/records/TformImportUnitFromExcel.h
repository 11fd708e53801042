#pragma once

#include "TPersonImporter.h"

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QToolButton;

// "从Excel中导入信息": the wizard that imports person data from workbooks
// into the person tables of one unit or organisation, in three pages: the
// files, the pages (sheets) to import, and the import with its log. Once
// the import has started the wizard can only be closed, and not before the
// workbook being imported is done.
class TformImportUnitFromExcel : public QDialog
{
    Q_OBJECT

public:
    // UnitID the unit's key; OrgID the organisation's, empty for the unit itself.
    TformImportUnitFromExcel(const QString &UnitID, const QString &OrgID, QWidget *parent = nullptr);

    // The first page, and the importable pages loaded into PersonImportConfig.
    void InitWizard();
    // "..." chooses the files, "上一步", "下一步"/"开始导入", the template link,
    // and the log's save.
    void btnSelectClick();
    void btnPrevClick();
    void btnNextClick();
    void StartImport();
    // What the end of an import says: "导入完成!" only when every file was
    // taken, otherwise how many were and were not.
    static QString ImportOutcomeText(int Taken, int Files);
    void lblTemplateClick();
    void SaveLog();
    void LogDblClick();

    // The ways out, replaced by tests: the file choice (several files), a
    // save-file choice (caption, filter, proposed path; empty: cancelled) and
    // the template generator.
    std::function<QStringList(const QString &Caption, const QString &Filter, const QString &Folder)> ChooseFiles;
    std::function<QString(const QString &Caption, const QString &Filter, const QString &Proposed)> ChooseSaveFile;
    std::function<void(const QString &FileName)> OpenTemplate;

    bool Importing() const { return m_importing; }

    QLabel *lblTitle = nullptr;
    QLabel *lblContent = nullptr;
    QStackedWidget *Notebook = nullptr;
    QWidget *nbFirst = nullptr;
    QWidget *nbSelect = nullptr;
    QWidget *nbStart = nullptr;
    QLineEdit *edtFolder = nullptr;
    QToolButton *btnSelect = nullptr;
    QTreeWidget *lvFiles = nullptr;
    QTreeWidget *clbPages = nullptr;
    QLabel *lblFile = nullptr;
    QProgressBar *pbFiles = nullptr;
    QProgressBar *pbPages = nullptr;
    QTreeWidget *lvLog = nullptr;
    QLabel *lblTemplate = nullptr;
    QPushButton *btnPrev = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void closeEvent(QCloseEvent *Event) override;

public slots:
    void reject() override;

private:
    // Made once: decoding a style icon for every log row costs more than the row's insert.
    QIcon m_okIcon;
    QIcon m_failIcon;
    void addLog(const TPersonImporter::LogLine &Line);
    void showFirstPage();

    QString m_unitID;
    QString m_orgID;
    QString m_folder;
    QStringList m_files;
    bool m_importing = false;
};

// Opens the wizard for the unit UnitID (and organisation OrgID), modally.
void ShowImportPersonFromExcel(const QString &UnitID, const QString &OrgID, QWidget *Parent = nullptr);
