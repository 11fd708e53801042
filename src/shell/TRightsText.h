#pragma once

#include <QString>

class TreeListModel;

// The four-part rights text of an operator or role and the ticks it stands
// for, over the three check models of the rights dialogs: the function tree
// (node data TSysFunction), the person pages (column 1 the page code) and the
// other rights (column 1 the right's code). Every node's tick is its own:
// ticking a parent ticks none of its children.
//
// The text is "menu functions;button functions;pages;other rights", each part
// a comma list without a trailing comma.
class TRightsText
{
public:
    TRightsText(TreeListModel &Functions, TreeListModel &Pages, TreeListModel &Others);

    // The two fixed other rights: "新建角色" 00000001 and "新建操作员" 00000002.
    static void FillOtherRights(TreeListModel &Others);

    // Ticks what Text names and unticks nothing: the items of parts 1 and 2
    // tick the functions of that code, those of part 3 the pages, those of
    // part 4 the other rights. A text of fewer parts ticks what it has.
    void Tick(const QString &Text);
    // The text of the ticks: the ticked functions in tree order, those of
    // Flag_Type "0" in part 1 and "1" in part 2, then the pages and the other
    // rights; always four parts.
    QString Text() const;
    // A role was chosen: every function and page unticked, then the role's
    // text ticked. Other rights ticked before stay ticked.
    void ApplyRole(const QString &RoleText);

    // Ticks or unticks every node of a model.
    static void CheckAll(TreeListModel &Model, bool Checked);

private:
    TreeListModel &m_functions;
    TreeListModel &m_pages;
    TreeListModel &m_others;
};
