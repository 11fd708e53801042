#pragma once

#include <QString>

// One xsmodulegroup row of a report module, loaded with the module.
struct TQvGroup
{
    QString ID;
    QString moduleID;
    QString ParentGroupNo;
    QString ParentField;
    QString ParentFieldName;
    QString GroupNo;
    QString GroupField;
    QString GroupFieldName;
    QString mdate;
    QString flag;
};
