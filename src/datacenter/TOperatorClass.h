#pragma once

#include <QString>

// One operator as the operator windows pass it around. The password is the
// one typed in the dialog (plain) on its way to the data centre; the data
// centre never hands a stored password back (lists leave it empty).
class TOperatorClass
{
public:
    QString ManagersID; // Managers_ID
    QString UnitID;     // Unit_ID
    QString UnitName;   // org_unit.Unit_Name
    QString UserName;   // Managers_Name, also the login name Managers_LoginName
    QString PassWord;   // typed password; empty in every list
    QString Memo;       // Managers_Memo
    QString FunAcl;     // Fun_Acl, the four-part rights text
    QString RoleID;     // Operator_ID
    QString RoleName;   // operator_role.Role_Name
};
