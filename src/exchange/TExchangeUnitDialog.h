#pragma once

#include "TNodeData.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTextEdit;
class QTreeView;
class TreeListModel;
class TreeListNode;

// What the unit data export and receive dialogs share: the unit tree of the
// logged-in operator's unit ("选择单位"), the chosen unit or organisation in
// editUnitName, the log reInfo and the buttons "...", "确定" and "关闭".
// Nothing is chosen before the first click, so what runs is always what the
// operator picked.
class TExchangeUnitDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TExchangeUnitDialog(QWidget *parent = nullptr);
    ~TExchangeUnitDialog() override;

    TreeListModel *Tree() const { return m_tree; }
    TreeListNode *ChosenNode() const { return m_chosen; }

    // A click on a node of the tree (null: nothing changes).
    void tvSelectUnitClick(TreeListNode *Node);

    TNodeData NodeData;

    QTreeView *tvSelectUnit = nullptr;
    QLineEdit *editUnitName = nullptr;
    QTextEdit *reInfo = nullptr;
    QPushButton *buttonSelectFile = nullptr;
    QPushButton *buttonCancel = nullptr; // "确定"
    QPushButton *buttonClose = nullptr;

protected:
    // Fills the tree for SysVar.UnitInfo; false after the error was shown.
    bool FillTree();
    // The checks both dialogs make first and last: a unit chosen
    // (Missing the message of the dialog's own check between them, empty
    // when it passes, with the widget that then takes the focus).
    bool CheckChoice(const QString &Missing, QWidget *FocusOnMissing);
    // Clears the log and writes its heading.
    void StartLog(const QString &Title, const QString &FileName);
    // Whether Path ends in Extension (with its dot), whatever the letter case.
    static bool HasExtension(const QString &Path, const QString &Extension);

private:
    TreeListModel *m_tree = nullptr;
    TreeListNode *m_chosen = nullptr;
};
