#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TRightsPanel;
class TreeListModel;
class TreeListNode;

// "添加 角色信息" / "修改 角色信息": a role's name, memo and rights. The
// dialog works on the roles list it is handed: an added role becomes a new
// item of it, a changed role changes its item.
class TformAddEditRole : public QDialog
{
    Q_OBJECT

public:
    enum Mode { AddMode = 0, EditMode = 1 };

    explicit TformAddEditRole(QWidget *parent = nullptr);

    // Opens the dialog modally on Roles (the roles frame's list) and, in mode
    // 1, its item Selected; true when the role was saved.
    static bool ShowAddEditRole(int Mode, TreeListModel &Roles, TreeListNode *Selected);

    // Fills the lists and, in mode 1, shows Selected. Database errors are shown.
    void Prepare(int Mode, TreeListModel &Roles, TreeListNode *Selected);
    // "确定" as the button runs it.
    void Save();

    int FMode = AddMode;

    QLineEdit *editRoleName = nullptr;
    QLineEdit *editRoleMemo = nullptr;
    TRightsPanel *gbFunction = nullptr;
    QPushButton *buttonDelRole = nullptr; // "确定"
    QPushButton *RzBitBtn1 = nullptr;     // "取消"

private:
    TreeListModel *m_roles = nullptr;
    TreeListNode *m_selected = nullptr;
};
