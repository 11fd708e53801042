#pragma once

#include <QString>

// One usable menu function of the logged-in operator's function list, in the
// order the login reads it (by level, then order).
class TUserFunction
{
public:
    QString FunCode;    // Fun_Code
    QString FunName;    // Fun_Name
    QString ParentCode; // Parent_Code
    QString FunLevel;   // Fun_Level
    QString FunUrl;     // Fun_Url
    QString FunIcon;    // Fun_Icon
    QString FunImage;   // Fun_Image, trimmed
};
