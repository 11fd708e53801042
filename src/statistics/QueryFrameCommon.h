#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QPushButton;
class QWidget;
class TBaseDataCenter;
class TMainTreeView;
class Workbook;

// What the query frames share beyond their controls: the list of saved
// queries in the main tree, the hidden report-module chooser, and the merge
// of a result by merge numbers.

// A push button with an object name (the frames' handlers are found by it in tests and tools).
QPushButton *MakeQueryButton(const QString &Name, const QString &Caption, QWidget *Parent);

// The saved queries of Table ("xscomplex", "xsQuery") in the main tree: the
// name, and the key in a hidden column. A read error is shown (kind 1);
// without a data centre the list stays empty.
void FillSavedQueryList(TMainTreeView *Tree, TBaseDataCenter *DataCenter, const QString &Table);

// The report modules into a chooser whose model is a QStandardItemModel, the
// first one chosen when there is one. A read error is shown (kind 1);
// without a data centre the chooser stays empty.
void FillModuleChooser(QComboBox *Chooser, TBaseDataCenter *DataCenter);
// Empties it again (the module records go with the items).
void ClearModuleChooser(QComboBox *Chooser);

// The merge of a query result in sheet 0 (header in row 1, data from row 2,
// empty rows below): GroupIDs[i - 1] is the merge number of sheet column i.
// Nothing happens unless the sheet has more than 3 rows. A column whose
// number is "0", or equals the number of the column before, is skipped; every
// other column has its runs of equal non-empty texts merged and centred, and
// so does every later column of the same number over the same rows.
void MergeQueryResult(Workbook &Cell, const QStringList &GroupIDs);
