#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QScrollArea;
class QTabWidget;
class TBaseDataCenter;
class TCxCreateControl1;
class TreeListModel;
class TreeListNode;

// "添加 单位信息" / "修改 单位信息": the editable unit form of a new unit below
// a node of the unit tree, or of the node's own unit. A code that another
// unit or organisation holds is refused; a failed save keeps the dialog open.
class TformAddEditUnit : public QDialog
{
    Q_OBJECT

public:
    // Mode 0 add below Node, 1 modify Node; Tree is the tree that holds Node.
    TformAddEditUnit(int Mode, const TreeListModel &Tree, TreeListNode *Node, QWidget *parent = nullptr);
    ~TformAddEditUnit() override;

    // Shows the dialog modally; Result is the new unit's ID after an add,
    // "ok" after a modify, "gone" when the node (the unit modified, or the
    // parent of the new one) was deleted by another clerk meanwhile, empty
    // when nothing was saved.
    static void ShowAddEditUnit(int Mode, const TreeListModel &Tree, TreeListNode *Node, QString &Result);

    void SaveClick();
    void CloseClick();
    // The refusal of a save whose node is gone: Mode as the dialog's, NodeKind
    // the node's sysType ("0" a unit).
    static QString UnitGoneMessage(int Mode, const QString &NodeKind);
    // Marks ParentID as having children inside the add's transaction; a
    // failure is shown and fails the add (of a unit or an organisation).
    static bool MarkParentHasChild(TBaseDataCenter &Dc, const QString &ParentID);

    TCxCreateControl1 *Form() const { return m_form; }
    QString Result;

    QTabWidget *pcMain = nullptr;
    QScrollArea *MainScrollBox = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;

private:
    int m_mode = 0;
    TreeListNode *m_node = nullptr;
    TCxCreateControl1 *m_form = nullptr;
};
