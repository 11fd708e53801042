#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTreeView;
class TreeListModel;

// "单位列表" / "机构列表": the child units or child organisations of one node,
// printable through a workbook.
class TformInfoList : public QDialog
{
    Q_OBJECT

public:
    // ListKind "0" child units, "1" child organisations of UnitID; NodeName and
    // NodeKindWord ("单位" or "机构") name the node in the label.
    TformInfoList(const QString &NodeName, const QString &NodeKindWord, const QString &UnitID, const QString &ListKind,
                  QWidget *parent = nullptr);

    // The list shown modally.
    static void ShowInfoList(const QString &NodeName, const QString &NodeKindWord, const QString &UnitID,
                             const QString &ListKind);

    // Fills the grid; a database error is shown.
    void FillList();
    // "打印列表": the grid into a workbook with the label as its title; an error is shown.
    void PrintClick();

    TreeListModel *List() const { return m_list; }

    QLabel *labList = nullptr;
    QTreeView *tvShowList = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;

private:
    QString m_unitID;
    QString m_listKind;
    TreeListModel *m_list = nullptr;
};
