#pragma once

#include "TComplexQuerySql.h"
#include "TCurQryInfo.h"
#include "TFrameBase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeView;
class QTreeWidget;
class TBaseDataCenter;
class TQvPersonField;
class TQvPersonPage;
class TreeListModel;
class TreeListNode;

// What the two frames that define queries over the person pages share: the
// complex query frame and the searcher configuration frame. The page and
// field pickers of the conditions, the condition list, the source and display
// lists with their buttons, marks and row settings, the name edit, and the
// steps of entering, saving, loading and deleting that do not depend on the
// kind of query. The two frames lay these controls out themselves.
//
// The condition and display rows name their page and field by the page's ID
// and the field's page-item ID (hidden columns "PageAddr" and "FieldAddr"),
// never by pointers: the person-page configuration may be freed and loaded
// again while a frame stays cached.
class TQueryDesignFrame : public TFrameBase
{
    Q_OBJECT

public:
    // ConditionHeaders: the captions of the condition list, at least up to
    // "ValueID"; SourceCaption and DescCaption head the source and display lists.
    TQueryDesignFrame(const QStringList &ConditionHeaders, const QString &SourceCaption, const QString &DescCaption,
                      QWidget *parent);
    ~TQueryDesignFrame() override;

    // ---- the shared handlers -------------------------------------------------------
    void cbPageInfoChange();
    void cbItemChange();
    void ltvConditionColumn8ButtonClick();
    void cbSourcePageInfoChange();
    void btnAddClick();
    void btnDeleteClick();
    void btnAllAddClick();
    void btnAllDeleteClick();
    void RzBitBtn6Click();
    void RzBitBtn7Click();
    void tlDescClick();
    void buttonSetClick();
    // The main tree's hooks while the frame is shown.
    virtual void MainTreeFocusedNodeChanged() = 0;
    virtual void MainTreeDblClick() {}

    // The data centre (SysVar.DataCenter unless set).
    TBaseDataCenter *DataCenter = nullptr;

    // ---- controls -------------------------------------------------------------------
    QPushButton *RzBitBtn4 = nullptr;
    QPushButton *btnSaveCon = nullptr;
    QPushButton *btnDeleteCon = nullptr;
    QTabWidget *pcPerson = nullptr;
    QWidget *TabSheet1 = nullptr;
    QGroupBox *gbCondition = nullptr;
    QComboBox *cbPageInfo = nullptr;
    QComboBox *cbItem = nullptr;
    QComboBox *cbSign = nullptr;
    QComboBox *cbRelation = nullptr;
    QPushButton *RzBitBtn3 = nullptr;
    QGroupBox *gbList = nullptr; // holds the condition list
    QTreeWidget *ltvCondition = nullptr;
    QGroupBox *gbShow = nullptr; // the display area
    QComboBox *cbSourcePageInfo = nullptr;
    TreeListModel *tlSource = nullptr;
    QTreeView *tlSourceView = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnAllAdd = nullptr;
    QPushButton *btnAllDelete = nullptr;
    TreeListModel *tlDesc = nullptr;
    QTreeView *tlDescView = nullptr;
    QPushButton *RzBitBtn6 = nullptr;
    QPushButton *RzBitBtn7 = nullptr;
    QComboBox *cbNum = nullptr;
    QLineEdit *editNO = nullptr;
    QCheckBox *cbGroup = nullptr;
    QPushButton *buttonSet = nullptr;
    QLineEdit *edtName = nullptr;

    // ---- state ----------------------------------------------------------------------
    TCurQryInfo CurQryInfo;
    QString CurPageID; // the condition pickers' page and field (IDs)
    QString CurFieldID;

    // Condition list columns.
    enum { ColPage, ColField, ColSign, ColValue, ColRelation, ColPageAddr, ColFieldAddr, ColDelete, ColValueID };
    // Display list columns.
    enum { DescCaption, DescFieldAddr, DescCalculate, DescGroupNo, DescIsGroup };

protected:
    // Called whenever the current field of the condition pickers changed.
    virtual void FieldChanged() {}

    TBaseDataCenter *dc() const;
    TQvPersonPage *findPage(const QString &PageID) const;
    TQvPersonField *findField(const QString &FieldID) const;
    TQvPersonField *currentField() const;
    void addConditionRow(const QStringList &Cells);
    void addDescRow(const QStringList &Cells);
    void refreshMarks();
    // Empties the name, both lists and the marks.
    void clearLists();

    // ---- entering -------------------------------------------------------------------
    // Loads the person pages when none are loaded; false ("未能取得配置信息")
    // when there is none.
    bool loadPagesForEntry();
    // A new query being edited, with no current page or field.
    void resetEditedQuery();
    void fillSavedList(const QString &Table);
    // The page pickers ("配置信息加载错误" when no page), the field picker
    // (false without a message when the page has no field), FieldChanged,
    // and the source list.
    bool fillPickers();
    // Focuses the main tree's first row when none is focused, loads the
    // focused query (MainTreeFocusedNodeChanged) and hooks the tree.
    void loadFocusedAndHook();

    // ---- the statement, saving and loading -----------------------------------------
    // The rows as the statement builder takes them.
    QList<TComplexQuerySql::Condition> statementConditions() const;
    QList<TComplexQuerySql::Column> statementColumns() const;
    // The three checks before a save ("查询名称不能为空", "条件列表不能为空， 请添加",
    // "显示列表不能为空， 请选择"), each focusing its control.
    bool checkBeforeSave();
    // CurQryInfo's Conditions and Results from the lists; FlagColumn >= 0
    // names the condition column whose text goes to [9].
    void collectRows(int FlagColumn);
    // A new query's row in the main tree after its first save: focused and
    // selected without loading it again.
    void addSavedRow(const QString &Name, const QString &Key);
    // The stored rows of Info onto the first page field of the same table and
    // field (rows whose field is gone are dropped); FlagColumn >= 0 takes the
    // stored flag of each condition. Refreshes the marks.
    void loadStoredRows(const TCurQryInfo &Info, int FlagColumn);
    // Deletes the focused row's query after the question "确定要删除" + the
    // name in double quotation marks + QuestionEnd; an empty key shows
    // EmptyKeyText. On success the row goes, the row now focused is loaded
    // and DoneText shown.
    void deleteFocused(const QString &QuestionEnd, const QString &EmptyKeyText, const QString &DoneText,
                       const std::function<bool(const QString &)> &Delete);

    // True while the frame changes the main tree itself (its hooks ignore it).
    bool m_entering = false;
    // Sets m_entering for the time of an entry.
    struct EnteringScope
    {
        explicit EnteringScope(TQueryDesignFrame &Frame) : flag(Frame.m_entering) { flag = true; }
        ~EnteringScope() { flag = false; }
        EnteringScope(const EnteringScope &) = delete;
        EnteringScope &operator=(const EnteringScope &) = delete;
        bool &flag;
    };

private:
    bool fillPageCombos();
    bool fillFieldCombo();
    void fillSource();
    void addSelectedSources();
    void swapDescRows(int From, int To);
    TreeListNode *focusedDesc() const;
};
