#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeView;
class QWidget;
class TDicListModel;
class TreeListNode;

// "字典项管理": adds dictionaries and dictionary items. Existing ones are shown
// but neither changed nor deleted here; all reading and writing goes through
// the data centre of the settings record.
class TformDicSet : public QDialog
{
    Q_OBJECT

public:
    enum class AddMode { None, SameLevel, NextLevel };

    explicit TformDicSet(QWidget *parent = nullptr);

    // Creates the dialog, fills it, shows it modally and frees it.
    static bool ShowDicSet();

    // Fills the tree and runs the click handling for the focused row.
    void Prepare();
    // Reads the children of Node once (its has-children mark "1", its
    // children-loaded mark "0").
    void ExpandNode(TreeListNode *Node);
    // The click handling of a row: shows it on its page, nothing editable.
    void ClickNode(TreeListNode *Node);
    TreeListNode *FocusedNode() const;
    void FocusNode(TreeListNode *Node);

    TDicListModel *Model() const { return m_model; }
    TreeListNode *PendingNode() const { return m_pending; }
    AddMode Mode() const { return m_mode; }

    QTreeView *tvDicSet = nullptr;
    QPushButton *buttonAddSameLevel = nullptr;
    QPushButton *buttonAddNextLevel = nullptr;
    QStackedWidget *nbDicInfo = nullptr;
    QWidget *nbDic = nullptr;
    QWidget *panDic = nullptr;
    QLineEdit *edit1 = nullptr;  // dictionary name
    QLineEdit *edit11 = nullptr; // dictionary ID
    QPushButton *button1 = nullptr;
    QWidget *nbDicItem = nullptr;
    QWidget *panDicItem = nullptr;
    QLineEdit *edit2 = nullptr;   // item name
    QLineEdit *edit22 = nullptr;  // item ID
    QLabel *labParent = nullptr;
    QLineEdit *edit222 = nullptr; // spell code, hidden
    QPushButton *button2 = nullptr;

private:
    void addSameLevel();
    void addNextLevel();
    void saveDic();
    void saveDicItem();
    void disableEditing();
    void startItemAddition();
    // The message of a duplicate ID, focus on Edit.
    void refuseDuplicate(const QString &ID, QLineEdit *Edit);
    bool required(QLineEdit *Edit, const QString &Message);
    // Reads the children of a row that has not read them yet, so that a row
    // added below it is not read a second time by a later expansion.
    void loadChildrenBeforeAdding(TreeListNode *Parent);
    void insertItem(TreeListNode *Parent, const QString &ParentKey);

    TDicListModel *m_model = nullptr;
    TreeListNode *m_pending = nullptr;
    AddMode m_mode = AddMode::None;
};
