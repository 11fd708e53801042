#pragma once

#include "TFrameBase.h"

#include <QString>

class QPushButton;
class QTabWidget;
class TFlatListView;
class TreeListModel;
class TreeListNode;

// "操作员管理": the operators of the unit chosen in the shared unit tree, with
// their add, change and delete. An operator named "admin" (in any case) is
// neither changed nor deleted here; the check is made again when the button
// acts, on the item selected at that moment.
class TframeOperator : public TFrameBase
{
    Q_OBJECT

public:
    explicit TframeOperator(QWidget *parent = nullptr);

    void EnterFrame() override;
    void LeaveFrame() override;

    // The unit whose operators are listed (its Unit_ID).
    QString UnitID() const { return m_unitID; }
    TreeListModel *List() const { return m_list; }
    TreeListNode *SelectedNode() const;

    QPushButton *buttonAppend = nullptr;
    QPushButton *buttonEdit = nullptr;
    QPushButton *buttonDelete = nullptr;
    QPushButton *buttonResetPwd = nullptr;
    QTabWidget *pcOperator = nullptr;
    TFlatListView *listviewOperator = nullptr;

private:
    void nodeChanged(TreeListNode *Node);
    void fillList();
    void selectionMoved(TreeListNode *Node);
    void append();
    void edit();
    void remove();
    void resetPassword();
    // The selected operator when it may be changed (not "admin"), else null.
    TreeListNode *changeableNode() const;

    TreeListModel *m_list;
    QString m_unitID;
};
