#pragma once

#include <QMetaType>
#include <QString>

// Node data of the function tree: one usable `sysfunction` row.
class TSysFunction
{
public:
    QString FunCode;    // Fun_Code
    QString FunName;    // Fun_Name
    QString ParentCode; // Parent_Code ("0" at the first level)
    QString FlagType;   // Flag_Type: "0" a menu function, "1" a button function
    QString FunUrl;     // Fun_Url
    QString FunIcon;    // Fun_Icon

    // The node's image index: Fun_Icon as a number, 0 when it is empty or not a number.
    int ImageIndex() const
    {
        bool ok = false;
        const int v = FunIcon.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
};

Q_DECLARE_METATYPE(TSysFunction)
