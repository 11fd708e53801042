#pragma once

#include "TFrameBase.h"

#include <QString>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class TCxCreateControl1;
class TreeListModel;
class TreeListNode;

// "单位信息维护": the units and organisations of the shared tree, the read-only
// form of the chosen unit or the code and name of the chosen organisation,
// and the buttons that add, modify and delete them (with their persons) and
// list the children of a node. Every button acts on the tree's focused node.
class TFrameMainUnit : public TFrameBase
{
    Q_OBJECT

public:
    explicit TFrameMainUnit(QWidget *parent = nullptr);
    ~TFrameMainUnit() override;

    // Fills the tree for the current unit, hooks its node changes and builds
    // a fresh read-only unit form for the focused node.
    void EnterFrame() override;
    // Unhooks the tree and frees the form.
    void LeaveFrame() override;

    // The tree's node change: the panel and the information of the node,
    // unless the node's unit is the one already shown.
    void UnitTreeChangeNode(TreeListNode *Node);
    // The unit buttons visible, or the organisation buttons, with the
    // matching information box in front.
    void ShowUnitPanel(bool Visible);
    // The focused node's information: the unit form, or the organisation's
    // code and name.
    void RefreshInfo();

    // The buttons' actions.
    void ImportUnitsClick();
    void AddUnitClick();
    void EditUnitClick();
    void AddOrgClick();
    void EditOrgClick();
    void DeleteNodeClick();
    void ListClick(int Tag);

    // The ID of the unit whose information is shown, kept with the shared tree.
    QString ShownUnitID() const;

    TCxCreateControl1 *Form() const { return m_form; }

    QWidget *panUnit = nullptr;
    QWidget *panOrg = nullptr;
    QWidget *panList = nullptr;
    QPushButton *btnImportUnit = nullptr;
    QPushButton *btnAddUnit = nullptr;
    QPushButton *btnEditUnit = nullptr;
    QPushButton *btnDelUnit = nullptr;
    QPushButton *btnAddOrg = nullptr;
    QPushButton *btnEditOrg = nullptr;
    QPushButton *btnDelOrg = nullptr;
    QPushButton *btnUnitList = nullptr;
    QPushButton *btnOrgList = nullptr;
    QGroupBox *rbUnit = nullptr;
    QScrollArea *sbMain = nullptr;
    QGroupBox *rbOrg = nullptr;
    QLineEdit *editOrgCode = nullptr;
    QLineEdit *editOrgName = nullptr;

    // The batch import of units below a parent at a level (the import dialog).
    std::function<void(const QString &ParentUnitID, int Level)> ImportUnits;

private:
    void setShownUnitID(const QString &ID);
    QString nodeColumn(const TreeListNode *Node, const char *Caption) const;
    void showOrgFields(const TreeListNode *Node);
    // The unit and organisation dialogs share this form.
    using NodeDialog = void (*)(int Mode, const TreeListModel &Tree, TreeListNode *Node, QString &Result);
    void addChildNode(NodeDialog Show, int Image);
    TreeListNode *editFocusedNode(NodeDialog Show);
    void dropVanishedNode(TreeListNode *Node);

    QStackedLayout *m_info = nullptr;
    TCxCreateControl1 *m_form = nullptr;
};
