#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

// "批量导入单位信息": units read from the first sheet of a workbook whose first
// row carries the ten captions of UnitImportFields, imported as children of
// one unit. Each row is checked and inserted by itself (rows before a failing
// one stay); the outcome of every row is logged, and the log can be saved as
// a tab-separated text file. The dialog also hands out the template workbook.
// While the rows run the dialog cannot be closed.
class TformMutImportUnit : public QDialog
{
    Q_OBJECT

public:
    TformMutImportUnit(const QString &ParentUnitID, int Level, QWidget *parent = nullptr);

    // The colour, the first page, its tip and the ten captions.
    void Prepare();

    // The first sheet of the first workbook of FileName: its name, the captions
    // of row HeaderRow from column FirstColumn up to the first empty cell, and,
    // when every one of Targets is among them, the rows from FirstDataRow on
    // while the cell of KeyCaption is not empty, each as the cells of Targets
    // in their order. A read error leaves no rows and its text in *Error
    // (emptied otherwise), which "..." shows in place of the count.
    static void ReadExcelSheet(const QString &FileName, const QString &KeyCaption, int HeaderRow, int FirstColumn,
                               int FirstDataRow, QString &SheetName, QList<QStringList> &Rows, QStringList &Headers,
                               const QStringList &Targets, QString *Error = nullptr);
    // The parent's child mark, written with each imported row and once at the end.
    static QString MarkParentSql();

    // "...", "开始导入", a double click on the log, "保存信息到(&S)..." and the
    // template link.
    void btnSelectClick();
    // Each row goes in under the parent's row read with a lock: a parent
    // another clerk deleted ends the import at that row with ParentGoneText().
    void StartImport();
    static QString ParentGoneText();
    // A dictionary cell without "*" that is neither a code of its dictionary
    // nor the name of exactly one item fails its row with this.
    static QString DicCellRefusedText(const QString &Caption, const QString &Value);
    void LogDblClick();
    void SaveLog();
    void lblTemplateClick();

    // The ways out, replaced by tests: the open-file choice (caption, filter,
    // folder) and the save-file choice (caption, filter, proposed path); empty
    // means cancelled.
    std::function<QString(const QString &Caption, const QString &Filter, const QString &Folder)> ChooseOpenFile;
    std::function<QString(const QString &Caption, const QString &Filter, const QString &Proposed)> ChooseSaveFile;

    QString ParentUnitID() const { return m_parentUnitID; }
    int Level() const { return m_level; }
    const QList<QStringList> &Rows() const { return m_rows; }
    bool Importing() const { return m_importing; }

    // The image of a log line: 1 success, 0 failure.
    static constexpr int ImageRole = 0x0101; // Qt::UserRole + 1

    QLabel *lblTip = nullptr;
    QLabel *lblTemplate = nullptr;
    QStackedWidget *Notebook = nullptr;
    QWidget *nbFirst = nullptr;
    QWidget *nbStart = nullptr;
    QLineEdit *edtFile = nullptr;
    QToolButton *btnSelect = nullptr;
    QLabel *lblSheet = nullptr;
    QLabel *lblCount = nullptr;
    QListWidget *lbTargets = nullptr;
    QListWidget *clbHeaders = nullptr;
    QLabel *lblProgress = nullptr;
    QProgressBar *pbImport = nullptr;
    QTreeWidget *lvLog = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    // Made once: decoding a style icon for every log row costs more than the row's insert.
    QIcon m_okIcon;
    QIcon m_failIcon;
    void addLog(int Row, const QString &Message, const QString &Name, bool Ok);

    QString m_parentUnitID;
    int m_level = 0;
    QStringList m_targets;
    QStringList m_headers;
    QList<QStringList> m_rows;
    bool m_importing = false;
};

// Opens the import for units below ParentUnitID at Level, modally.
void ShowMutImportUnit(const QString &ParentUnitID, int Level);
