#pragma once

#include "TCurInfo.h"
#include "TFrameBase.h"
#include "TQueryConfig.h"

#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTreeView;
class TPersonPageControls;
class TQvPersonField;
class TQvPersonPage;
class TQvPersonTable;
class TreeListModel;
class TreeListNode;

// The "显示" button of a search bar: the scroll box that holds the bar's
// condition editors, and the grid that a grid page's search fills (none for
// the person-list bar).
class TcxRzBitBtn : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;
    QScrollArea *SearchBox = nullptr;
    TreeListModel *ResultList = nullptr;
    int PageIndex = -1; // the grid page of the bar, -1 for the person list
};

// The person editor: the persons of the unit chosen in the shared unit tree,
// one tab per person page with the chosen person's data (a read-only form or
// a grid of rows), search bars of the pages bound to a searcher, deletes of
// grid rows and of checked persons, and the person reports.
//
// Pointers into the person-page configuration are never kept across calls:
// the metadata designer frees it while this frame stays cached, and every
// entry rebuilds the tabs from the configuration loaded again.
class TFramePersonEdit : public TFrameBase
{
    Q_OBJECT

public:
    explicit TFramePersonEdit(QWidget *parent = nullptr);
    ~TFramePersonEdit() override;

    void EnterFrame() override;
    void LeaveFrame() override;

    // Tabs, list columns and search bars from the page configuration; false
    // when there is no page.
    bool BuildPages();
    void ClearTabs();
    void BuildListColumns();
    void UnitTreeChangeNode(TreeListNode *Node);
    void TakeUnitNode(TreeListNode *Node);
    QString GetUnitIDOfNode(TreeListNode *Node);
    bool LoadPersonList();
    void FillPersonList();
    void SetCurrentPerson(int Row);
    bool LoadPageRecords();
    void ShowPersonPages();
    void UpdateButtons();
    bool PageHasSavedFields(int PageIndex) const;

    // The button handlers.
    void btnPageAddClick();
    void btnPageModifyClick();
    void btnPageDeleteClick();
    void btnDelteListClick();
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    void RzBitBtn3Click();
    void btn1Click();
    void buttonImportPersonClick();
    void PersonListTreeViewDblClick();
    void PersonListTreeViewColumnClick(int Column);
    void pcPersonChange();

    // Mode 0 add, 1 modify: the record dialog on the active page, laid out
    // (and filled for a change) here; after a save the page or the person
    // list is loaded again and the edited row focused.
    void EditRecord(int Mode);
    bool RequireSearchValues(int PageIndex);
    bool GetCheckedPersons(QString &UnitKey, QStringList &PersonKeys, const QString &NoneCheckedText);
    void RunPageSearch(TcxRzBitBtn *Button);
    void RunListSearch(TcxRzBitBtn *Button);
    void CopyRowToSearch(int PageIndex);
    // The keys of a unit report: the focused node's key and those of the
    // following deeper nodes, each as it is (the report binds them one by one).
    QStringList UnitReportList(TreeListNode *Focused) const;

    // How a grid cell shows a stored value of Field (null: no field).
    static QString GridCellText(const QString &Value, const TQvPersonField *Field);
    // The first Bytes bytes of Text counted as GBK (ASCII one byte, any other
    // character two), never half a character.
    static QString CutGbkBytes(const QString &Text, int Bytes);

    // The person list (check column, field columns, hidden key column).
    TreeListModel *PersonList() const { return m_list; }
    TreeListModel *Grid(int PageIndex) const;
    QTreeView *GridView(int PageIndex) const;
    QScrollArea *SearchBar(int PageIndex) const;
    TcxRzBitBtn *SearchButton(int PageIndex) const;
    TPersonPageControls *PageControls() const { return m_pageControls; }

    // The ways out, replaced by tests: the reports, the batch print and the
    // windows that later work provides.
    std::function<void(const QString &UnitID, const QString &PersonID)> OpenPersonInfoReport;
    std::function<void(const QString &UnitID, const QString &PersonID, const QString &ModuleID, int Kind)>
        OpenPersonReport;
    std::function<void(const QStringList &UnitIDs, const QString &ModuleID, int Kind)> OpenUnitReport;
    std::function<void(const TreeListModel *List, const QComboBox *Combo)> PrintChecked;
    std::function<void(const QString &Caption)> ShowNotProvided;
    // Shows the record dialog modally (tests drive it instead).
    std::function<void(class TFormPersonModify &Dialog)> RunRecordDialog;
    // Shows the transfer dialog modally (tests drive it instead).
    std::function<void(class TFormChangeUnit &Dialog)> RunTransferDialog;
    // "导入信息": the import wizard for a unit's key and an organisation's (empty for the unit).
    std::function<void(const QString &UnitID, const QString &OrgID)> OpenImportPersons;

    QWidget *Panel1 = nullptr;
    QPushButton *btnDelteList = nullptr;
    QPushButton *RzBitBtn3 = nullptr;
    QPushButton *RzBitBtn1 = nullptr;
    QPushButton *RzBitBtn2 = nullptr;
    QComboBox *cbModuleReportInfo = nullptr;
    QPushButton *btn1 = nullptr;
    QPushButton *buttonImportPerson = nullptr;
    QWidget *Panel2 = nullptr;
    QTreeView *PersonListTreeView = nullptr;
    QSplitter *Splitter = nullptr;
    QWidget *palCollectBottom = nullptr;
    QWidget *Panel3 = nullptr;
    QPushButton *btnPageAdd = nullptr;
    QPushButton *btnPageModify = nullptr;
    QPushButton *btnPageDelete = nullptr;
    QTabWidget *pcPerson = nullptr;

    QList<TQueryConfig> PageQueries;
    TQueryConfig ListQuery;
    TCurInfo CurInfo;
    QScrollArea *ListSearchBox = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The search bar's height: every line of its content, and the sideways
    // scroll bar when the frame is too narrow for a line.
    void fitSearchBar(QScrollArea *Bar);
    struct Tab
    {
        QWidget *page = nullptr;
        QScrollArea *box = nullptr;
        QScrollArea *searchBar = nullptr;
        TcxRzBitBtn *searchButton = nullptr;
        TreeListModel *grid = nullptr;
        QTreeView *gridView = nullptr;
    };

    const TQvPersonPage *page(int PageIndex) const;
    const TQvPersonPage *listPage() const;
    TcxRzBitBtn *addSearchButton(QScrollArea *Bar, TQueryConfig &Config, int PageIndex);
    void buildGridPage(Tab &T, int PageIndex);
    void fillRows(TreeListModel *Model, const TQvPersonPage &Page, const TQvPersonTable &Table, bool Grid);
    void focusListRow(int Row);
    void focusGridRow(int PageIndex, int Row);
    int focusedGridRow(int PageIndex) const;
    // The key of row Row of the page's first table (the grid's rows).
    QString gridRowKey(int PageIndex, int Row) const;
    // Fills the page's grid from its first table, the first row focused.
    void showGrid(int PageIndex);
    // LoadPersonList, or the list search's persons when Search is given.
    bool loadList(const TQueryConfig *Search);
    QString listValue(int Row, const QString &Column) const;
    void personRowChanged();

    TreeListModel *m_list = nullptr;
    TPersonPageControls *m_pageControls = nullptr;
    QList<Tab> m_tabs;
    bool m_entering = false;
    bool m_filling = false; // the fill's own focus changes do not reload the pages
};
