/*
 * Locks the receiving unit's org_unit row and recomputes its hasChild flag, both on the caller's
 * data centre inside the receive's transaction; Lock is called before the first write and
 * SetHasChild under that lock.
 */
#include "TReceiveTarget.h"

#include "DataCenterSql.h"
#include "TBaseDataCenter.h"

using DataCenterSql::BindText;

bool TReceiveTarget::Lock(TBaseDataCenter &Dc, const QString &UnitID)
{
    return Dc.LockRowIfThere(QStringLiteral("org_unit"), Dc.QuoteName(QStringLiteral("Unit_ID")) + QStringLiteral(" = ?"),
                             {BindText(UnitID)});
}

void TReceiveTarget::SetHasChild(TBaseDataCenter &Dc, const QString &UnitID)
{
    bool any = false;
    // One child row whose Parent_ID is the unit is enough to set any; with no child rows the unit
    // gets hasChild 0.
    Dc.Runner().ReadRows(Dc.LockedSelectStatement(QStringLiteral("org_unit"), Dc.QuoteName(QStringLiteral("Unit_ID")),
                                                  Dc.QuoteName(QStringLiteral("Parent_ID")) + QStringLiteral(" = ?"),
                                                  {BindText(UnitID)}, false, QString(), true),
                         [&](const TSqlRow &) { any = true; });
    Dc.ExecSql(QStringLiteral("update org_unit set hasChild = ? where Unit_ID = ?"), {any ? 1 : 0, BindText(UnitID)});
}

QString TReceiveTarget::GoneText()
{
    return QStringLiteral("目标单位已被其他操作员删除，不能接收!");
}
