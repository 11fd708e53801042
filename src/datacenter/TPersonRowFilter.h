#pragma once

#include <QString>
#include <QStringList>

// Which person rows of a table a package reads ("where 1=1" and these, every
// value bound): ParentID the unit when not empty; OrgID the organisation when
// not empty; OwnPersonsOnly the persons of the unit itself (UnitID "0", NULL
// or empty) in place of OrgID; PersonIDs the chosen persons (an OR of them,
// bracketed) when the list is not empty and its first entry is not empty.
struct TPersonRowFilter
{
    QString ParentID;
    QString OrgID;
    bool OwnPersonsOnly = false;
    QStringList PersonIDs;
};
