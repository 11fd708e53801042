#pragma once

#include <QString>

// One row of `operator_role` as the roles list shows it.
class TOperatorRole
{
public:
    QString RoleID;   // Role_ID
    QString RoleName; // Role_Name
    QString RoleMemo; // Role_Memo
    QString FunAcl;   // Fun_Acl, the four-part rights text
};
