#pragma once

#include "TFrameBase.h"

class QPushButton;
class QTabWidget;
class TFlatListView;
class TreeListModel;
class TreeListNode;

// "角色管理": every role, with its add, change and delete. The main window's
// left panel is hidden while this frame is shown.
class TframeRole : public TFrameBase
{
    Q_OBJECT

public:
    explicit TframeRole(QWidget *parent = nullptr);

    void EnterFrame() override;
    void LeaveFrame() override;

    TreeListModel *List() const { return m_list; }
    TreeListNode *SelectedNode() const;

    QPushButton *buttonAddRole = nullptr;
    QPushButton *buttonEditRole = nullptr;
    QPushButton *buttonDelRole = nullptr;
    QTabWidget *pcRole = nullptr;
    TFlatListView *listviewRole = nullptr;

private:
    void selectionMoved(TreeListNode *Node);
    void addRole();
    void editRole();
    void deleteRole();

    TreeListModel *m_list;
};
