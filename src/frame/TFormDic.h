#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class QStandardItem;
class QTreeView;
class QWidget;
class TBaseDataCenter;
class TDicTreeModel;

// The picker window ("选择窗口"): the operator picks one item of a dictionary
// from its tree, or one dictionary from the list of dictionaries. Children of
// an item are read from the database the first time the item is opened.
//
// Results (the dialog's exec() value): mrOk for a chosen item, mrNo for
// "清除" on a tree with nodes (the caller empties code and text), mrCancel
// for "关闭", Esc, and "确定" or "清除" on an empty tree. The chosen node is
// the tree's selected node.
class TFormDic : public QDialog
{
    Q_OBJECT

public:
    enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrNo = 7 };

    // Reads the children of a node into the tree (the data centre's
    // ExpandDicNode by default).
    using NodeLoader = std::function<void(QStandardItem *Node)>;

    explicit TFormDic(QWidget *parent = nullptr);
    ~TFormDic() override;

    TDicTreeModel *model() const { return m_model; }
    void setNodeLoader(NodeLoader Loader) { m_loader = std::move(Loader); }

    // Selects Root (the node a fill returned), expands it and gives the tree the focus.
    void showRoot(QStandardItem *Root);
    QStandardItem *selectedNode() const;
    int loadCount() const { return m_loadCount; }

    // The window's reactions, callable by tests as the events call them.
    void dictreeMouseDown(QStandardItem *Node, Qt::MouseButton Button);
    void dictreeDblClick();
    void btnSelectClick();
    void btnCancelClick();
    void FlatSpeedButton3Click();
    bool dictreeKeyDown(int Key); // true when the key was taken

    // False after a refused "确定": the window cannot be closed until a
    // choice is accepted or "清除" / "关闭" is pressed.
    bool AllowClose = true;

    QTreeView *dictree = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *RzBitBtn1 = nullptr;
    QPushButton *btnCancel = nullptr;

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void FormCreate();
    bool nodeHasChildren(QStandardItem *Node) const;
    bool childrenPending(QStandardItem *Node) const;
    void loadChildren(QStandardItem *Node);
    void closeWith(int Result);

    TDicTreeModel *m_model = nullptr;
    NodeLoader m_loader;
    int m_loadCount = 0;
};

// Picks one item of dictionary DicID for a dictionary-coded control. OK: the
// control's hint (tool tip) := the item code, its text := the item text; No:
// both are emptied; any other result leaves the control as it was. Returns
// the modal result. DataCenter null: the run's data centre.
int ChooseDicItem(const QString &DicID, QWidget *Control, TBaseDataCenter *DataCenter = nullptr);

// Picks one dictionary from the list of all dictionaries (whose root carries
// PseudoDicID, "DIC"): OK puts its dicID into the hint and its description
// into the text; No empties both.
int ChooseDictionary(const QString &PseudoDicID, QWidget *ButtonEdit, TBaseDataCenter *DataCenter = nullptr);

// The code and the text of a dictionary-coded control.
QString DicControlCode(const QWidget *Control);
QString DicControlText(const QWidget *Control);
void SetDicControl(QWidget *Control, const QString &Code, const QString &Text);
