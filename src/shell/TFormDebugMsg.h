#pragma once

#include "TSecretMaskingModel.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QTreeView;
class TreeListModel;

// The debug message window ("提示信息") and debug console, one window with two
// uses, both in debug mode only: the message routine shows its messages here
// in a compact window (ShowDebugMessage, installed at start-up as the debug
// message hook), and the main window's "Debug" opens it large as the console
// (ShowDebugConsole): the settings record and the logged-in operator's values
// (passwords masked), the statements the data centre recorded, and a
// statement editor whose statements run, for the operator "admin" only, on
// the data centre's connection
// (through its runner, not recorded), the result in a read-only grid that can
// be saved in ADO's XML rowset form.
//
// The window works without a data centre and before login. Its own messages
// go to plain information boxes (ShowBox, a routine tests replace), never to
// the message routine, which would open another of these windows.
class TFormDebugMsg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int CompactWidth = 353;
    static constexpr int CompactHeight = 152;

    explicit TFormDebugMsg(QWidget *Parent = nullptr);
    ~TFormDebugMsg() override;

    // The message routine's debug path: the compact window with MemoText, modal.
    static void ShowDebugMessage(const QString &MemoText);
    // "Debug": "调试信息：", captioned "调试窗口", 843 × 603, modal. Always true.
    static bool ShowDebugConsole();

    // The window's own boxes: caption, text. Tests replace it; empty shows a box.
    using BoxRoutine = std::function<void(const QString &Caption, const QString &Text)>;
    static BoxRoutine SetBoxRoutine(BoxRoutine Routine);
    // Where the result is saved; empty asks with a save dialog. Tests set it.
    std::function<QString()> ChooseSaveFile;

    // Rebuilds the variables tree.
    void FillVariables();
    // The last visible column of the tree takes the width that leaves the
    // visible columns 20 pixels narrower than the tree.
    void FitLastColumn();
    // The buttons' actions, callable without clicking.
    void RunStatement();
    void SaveResult();
    void ClearRecorder();
    void CopyMessage();
    void SwitchSize();

    QPlainTextEdit *MemoMsg = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCopy = nullptr;
    QPushButton *btnDetail = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnRefresh = nullptr;
    QCheckBox *chkDispSql = nullptr;
    QTreeView *MainTreeView = nullptr;
    QPlainTextEdit *MemoSql = nullptr;
    QPushButton *btnRun = nullptr;
    QLabel *labResult = nullptr;
    QPushButton *btnSave = nullptr;
    QTableView *DBGrid1 = nullptr;
    TSecretMaskingModel *qryGetData = nullptr;
    TreeListModel *Variables() const { return m_tree; }

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void done(int Result) override;

private:
    void showBox(const QString &Text);
    void rowSelected();
    void centre();

    TreeListModel *m_tree = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_message = nullptr;
};
