#pragma once

#include <QStringList>

class TreeListModel;

// The unit and person IDs of the checked rows of a person list, for the
// batch print. A top-level row is checked when its first column holds "1".
// Each checked row gives one unit ID and one person ID, both of that row, so
// the two lists stay aligned:
// - FromColumns: from the row's columns captioned "parentID" and "personID"
//   (the first of each; the caption compared in lower case); a row without a
//   person column gives nothing, one without a unit column an empty unit;
// - otherwise: from the person-list page of the person-page configuration,
//   the row at the same position among its first table's loaded rows, in its
//   columns "parentID" and "personID".
// Both lists are cleared first. True when at least one row was checked.
bool CollectCheckedPersons(const TreeListModel *Tree, QStringList &ParentIDs, QStringList &PersonIDs,
                           bool FromColumns);
