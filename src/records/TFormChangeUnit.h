#pragma once

#include "TCurInfo.h"

#include <QDialog>
#include <QStringList>

class QGroupBox;
class QPushButton;
class QShowEvent;
class QTreeView;
class TreeListModel;
class TreeListNode;

// "人员调整": moves the persons checked in the person editor to a unit or an
// organisation chosen in the current unit's tree. The editor sets CurInfo
// (whose parentID is the unit the persons are moved out of) and PersonIDs
// before showing it and reads Moved afterwards.
class TFormChangeUnit : public QDialog
{
    Q_OBJECT

public:
    explicit TFormChangeUnit(QWidget *parent = nullptr);
    ~TFormChangeUnit() override;

    // Runs on every show: Moved 0 and the tree filled for the current unit.
    void FormShow();
    // "确定": asks, then moves the persons to the focused node.
    void buttonCancelClick();
    // "关闭".
    void buttonCloseClick();

    TreeListModel *Tree() const { return m_tree; }
    TreeListNode *FocusedNode() const;
    void SetFocusedNode(TreeListNode *Node);

    TCurInfo CurInfo;
    QStringList PersonIDs; // each key bound on its own by the move
    int Moved = 0;

    QGroupBox *GroupBox1 = nullptr;
    QTreeView *LeftTreeView = nullptr;
    QPushButton *buttonCancel = nullptr;
    QPushButton *buttonClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TreeListModel *m_tree = nullptr;
};
