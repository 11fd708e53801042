#pragma once

#include <QString>
#include <QStringList>

// The unit or organisation chosen in a unit tree, as the unit picker, the
// unit-of-node operation and the exchange dialogs hand it to the package
// operations; the Source members are read from a person file.
struct TNodeData
{
    QString UnitID;
    QString OrgID;
    QString UnitName;
    QString OrgName;
    QStringList PersonIDs; // persons chosen for a person-file export; empty: all
    QString FileName;
    QString SourceUnitID;
    QString SourceOrgID;
    QString SourceUnitName;
    QString SourceOrgName;
};
