#pragma once

#include "TQueryDesignFrame.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TreeListNode;

// The searcher configuration frame: the operator defines searchers, simple
// queries of conditions without values (each "等于", joined by "并且"; the
// values are typed when the searcher runs) and display columns, with a name,
// a one-line description and optionally the person page whose search bar
// runs it. The pickers and lists are those every query definition shares
// (TQueryDesignFrame); one condition may be marked as the invoice number.
class TformQueryConfig : public TQueryDesignFrame
{
    Q_OBJECT

public:
    explicit TformQueryConfig(QWidget *parent = nullptr);
    ~TformQueryConfig() override;

    void EnterFrame() override;
    void LeaveFrame() override;

    // ---- handlers (the clicks call these; tests call them directly) ----------------
    void RzBitBtn4Click();
    void btnSaveConClick();
    void btnDeleteConClick();
    void RzBitBtn3Click();
    void cbSetClick();
    void MainTreeFocusedNodeChanged() override;
    void MainTreeDblClick() override;

    // The statement stored with the searcher, for reference only.
    QString BuildStoredSql();

    // ---- controls beyond the shared ones ------------------------------------------
    QLineEdit *editMemo = nullptr;
    QCheckBox *cbSet = nullptr;
    QComboBox *cbPageSheet = nullptr;
    QCheckBox *cbFlag = nullptr;
    QLabel *labConditionHead = nullptr;
    QLabel *labDisplayHead = nullptr;

    // ---- state ----------------------------------------------------------------------
    // The page codes at the positions of cbPageSheet's items.
    QStringList PageCodes;

    // The condition list's last column: "1" for the invoice-number condition.
    enum { ColFlag = ColValueID + 1 };

private:
    void loadSearcher(TreeListNode *Node);
};
