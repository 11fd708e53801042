#pragma once

#include "TRightsText.h"

#include <QGroupBox>
#include <QIcon>
#include <QList>

class QCheckBox;
class QTreeView;
class TFlatListView;
class TreeListModel;

// The group "功能模块" of the operator and role dialogs: the function check
// tree with its "全选" box, the person pages "指标项功能" with theirs, and the
// other rights "其它系统权限". The rights text is read and written through
// Rights().
class TRightsPanel : public QGroupBox
{
    Q_OBJECT

public:
    explicit TRightsPanel(QWidget *parent = nullptr);

    // Fills the function tree and the pages from the data centre of the
    // settings record and puts in the two other rights; every tick off.
    // Database errors pass to the caller.
    void Fill();
    // The tree's images (the main window's menu images).
    void SetImages(const QList<QIcon> &Images);

    TRightsText &Rights() { return m_rights; }
    TreeListModel *FunctionModel() const { return m_functions; }
    TreeListModel *PageModel() const { return m_pages; }
    TreeListModel *OtherModel() const { return m_others; }

    QTreeView *ctSysFunction = nullptr;
    QCheckBox *cb0 = nullptr;
    TFlatListView *lvSheet = nullptr;
    QCheckBox *cb1 = nullptr;
    TFlatListView *lvOther = nullptr;

private:
    TreeListModel *m_functions;
    TreeListModel *m_pages;
    TreeListModel *m_others;
    TRightsText m_rights;
};
