/*
 * Shared helpers of the query frames: saved-query lists in the main tree, the module chooser, and
 * cell merges of a query result in a workbook. Data-centre errors are caught and shown as kind 1
 * through DataCenterSql::ErrorText.
 */
#include "QueryFrameCommon.h"

#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TMainTreeView.h"
#include "TreeListModel.h"
#include "Workbook.h"

#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>

#include <exception>

QPushButton *MakeQueryButton(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *b = new QPushButton(Caption, Parent);
    b->setObjectName(Name);
    return b;
}

void FillSavedQueryList(TMainTreeView *Tree, TBaseDataCenter *DataCenter, const QString &Table)
{
    if (!Tree)
        return;
    try {
        TreeListModel *tree = Tree->Tree();
        // The columns are rebuilt on every call, so whatever the tree showed before is replaced by
        // a name column and a hidden key column.
        tree->clearColumns();
        tree->addColumn(QString(), 200);
        tree->addColumn(QString(), 100, false);
        if (DataCenter)
            DataCenter->FillQueryList(*tree, Table);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
}

void FillModuleChooser(QComboBox *Chooser, TBaseDataCenter *DataCenter)
{
    if (!DataCenter)
        return;
    try {
        // The chooser's model must be a QStandardItemModel; the cast is not checked.
        DataCenter->FillModuleCombo(static_cast<QStandardItemModel *>(Chooser->model()));
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
    // This runs even after a read error, choosing the first of any items that were filled.
    if (Chooser->count() > 0)
        Chooser->setCurrentIndex(0);
}

void ClearModuleChooser(QComboBox *Chooser)
{
    static_cast<QStandardItemModel *>(Chooser->model())->clear();
}

void MergeQueryResult(Workbook &Cell, const QStringList &GroupIDs)
{
    const int rows = Cell.GetRows(0);
    // Returns before beginUpdate, so begin and end stay paired.
    if (rows <= 3)
        return;
    Cell.beginUpdate();
    const int count = int(GroupIDs.size());
    for (int i = 1; i <= count; ++i) {
        const QString &mi = GroupIDs.at(i - 1);
        // The first column has no column before it.
        if ((i > 1 && mi == GroupIDs.at(i - 2)) || mi == QStringLiteral("0"))
            continue;
        // v is the text of the current run and s its first row. Example: rows 2 to 4 read A, A, B.
        // At row 4, B differs, so rows 2 to 3 are merged in column i and in each later column
        // numbered mi; then v becomes B and s becomes 4.
        QString v = Cell.GetCellString(i, 2, 0);
        int s = 2;
        for (int r = 3; r <= rows; ++r) {
            const QString x = Cell.GetCellString(i, r, 0);
            if (v.isEmpty() || x == v)
                continue;
            for (int j = i; j <= count; ++j) {
                if (j != i && GroupIDs.at(j - 1) != mi)
                    continue;
                // A run of one row is not merged but is still aligned.
                if (r - 1 > s)
                    Cell.MergeCells(j, s, j, r - 1);
                Cell.SetCellAlign(j, s, 0, 36);
            }
            v = x;
            s = r;
        }
    }
    Cell.endUpdate();
}
