#pragma once

#include "TSelectUnitChoice.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeView;
class TreeListModel;
class TreeListNode;
struct TNodeData;

// The unit picker ("选择单位"): the current unit's tree, "确定" and "关闭".
// A thin window over TSelectUnitChoice, which decides what is chosen.
class TformSelectUnit : public QDialog
{
    Q_OBJECT

public:
    explicit TformSelectUnit(QWidget *parent = nullptr);
    ~TformSelectUnit() override;

    // Caption "选择" + KindText, label "请选择" + KindText, the tree filled for
    // the current unit, nothing chosen. False, after the error was shown,
    // when the tree could not be filled.
    bool Prepare(const QString &KindText);

    TreeListModel *Tree() const { return m_tree; }
    TreeListNode *FocusedNode() const;
    void SetFocusedNode(TreeListNode *Node);

    // "确定" and a double click on the tree: closes when a choice was made.
    void ConfirmFocused();
    // "关闭".
    void CloseClick();

    TSelectUnitChoice Choice;

    QLabel *labTitle = nullptr;
    QTreeView *tvSelectUnit = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnClose = nullptr;

private:
    TreeListModel *m_tree = nullptr;
};

// Shows the picker modally for the current unit's tree; true when a unit or
// an organisation was confirmed. The first four members of Selection (unit
// ID, organisation ID, unit name, organisation name) go into the picker before
// it shows and come back after it closed, whatever the outcome.
bool SelectUnitOrOrg(const QString &KindText, TNodeData &Selection, QWidget *Parent = nullptr);
