#pragma once

#include "TFrameBase.h"

class QPushButton;
class QTreeView;
class TreeListModel;

// The list of every unit and organisation of the database, with the captions
// of the unit-information page, whatever the operator's own unit; exportable
// to a workbook. The main window's left panel is hidden while it shows.
class TUnitOrgList : public TFrameBase
{
    Q_OBJECT

public:
    explicit TUnitOrgList(QWidget *parent = nullptr);
    ~TUnitOrgList() override;

    // The base entry, the left panel hidden, the list filled again.
    void EnterFrame() override;
    // The base clean-up, the left panel shown again.
    void LeaveFrame() override;

    // Every row of org_unit as a tree by Parent_ID; a database error is shown.
    void FillList();
    // "导出到Excel": the whole list with the title "单位和机构列表"; an error is shown.
    void ExportClick();

    TreeListModel *List() const { return m_list; }

    QPushButton *btnExport = nullptr;
    QTreeView *tvShowList = nullptr;

private:
    TreeListModel *m_list = nullptr;
};
