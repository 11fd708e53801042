#pragma once

#include <QString>

// One organisation of a unit's organisation subtree, as OrganisationSubtree
// lists them: depth first in tree order, Depth 1 directly below the unit.
struct TOrgSubtreeNode
{
    QString UnitID;
    QString ParentID;
    int Depth = 1;
};
