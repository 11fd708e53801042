#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTabWidget;
class TreeListModel;
class TreeListNode;

// "添加 机构信息" / "修改 机构信息": the code and name of a new organisation
// below a node of the unit tree, or of the node's own organisation. Both are
// required; a code that another unit or organisation holds is refused; a
// failed save keeps the dialog open.
class TformAddEditOrg : public QDialog
{
    Q_OBJECT

public:
    // Mode 0 add below Node, 1 modify Node; Tree is the tree that holds Node.
    TformAddEditOrg(int Mode, const TreeListModel &Tree, TreeListNode *Node, QWidget *parent = nullptr);

    // Shows the dialog modally; Result is the new organisation's ID after an
    // add, "ok" after a modify, "gone" as TformAddEditUnit says, empty when
    // nothing was saved.
    static void ShowAddEditOrg(int Mode, const TreeListModel &Tree, TreeListNode *Node, QString &Result);

    void SaveClick();
    void CloseClick();

    QString Result;

    QTabWidget *pcMain = nullptr;
    QLineEdit *editOrgCode = nullptr;
    QLineEdit *editOrgName = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;

private:
    int m_mode = 0;
    TreeListNode *m_node = nullptr;
};
