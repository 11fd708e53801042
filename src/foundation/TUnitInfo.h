#pragma once

#include <QString>

// The current unit of the logged-in operator. The login sets UnitID from the
// operator's record and the main window ParentID when it opens; the other
// three stay empty.
class TUnitInfo
{
public:
    QString UnitID;
    QString UnitCode;
    QString UnitName;
    QString FlagDefine;
    QString ParentID;
};
