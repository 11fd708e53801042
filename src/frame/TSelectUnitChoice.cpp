#include "TSelectUnitChoice.h"

#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TNodeData.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TreeListNode.h"

void TSelectUnitChoice::SetSelection(const TNodeData &Data)
{
    UnitID = Data.UnitID;
    OrgID = Data.OrgID;
    UnitName = Data.UnitName;
    OrgName = Data.OrgName;
}

void TSelectUnitChoice::GetSelection(TNodeData &Data) const
{
    Data.UnitID = UnitID;
    Data.OrgID = OrgID;
    Data.UnitName = UnitName;
    Data.OrgName = OrgName;
}

void TSelectUnitChoice::Prepare(TBaseDataCenter &DataCenter, TreeListModel &Tree)
{
    Chosen = false;
    const TUnitInfo none;
    const TUnitInfo &unit = SysVar.UnitInfo ? *SysVar.UnitInfo : none;
    DataCenter.FillUnitTree(Tree, unit.UnitID, unit.ParentID);
}

bool TSelectUnitChoice::Confirm(TBaseDataCenter &DataCenter, const TreeListNode *Focused)
{
    if (Focused) {
        const QString kind = Focused->text(1);
        if (kind == QLatin1String("0")) {
            UnitID = Focused->text(3);
            UnitName = Focused->text(0);
            OrgID.clear();
            OrgName.clear();
        } else if (kind == QLatin1String("1")) {
            // The enclosing unit first: an organisation without one would
            // otherwise be handed on with the unit that came in, and a
            // package would land in a unit the organisation is not part of.
            TNodeData unit;
            if (!DataCenter.UnitOfNode(unit, Focused))
                return false;
            UnitID = unit.UnitID;
            UnitName = unit.UnitName;
            OrgID = Focused->text(3);
            OrgName = Focused->text(0);
        }
    }
    if (UnitID.isEmpty() && OrgID.isEmpty()) {
        ShowMsg(QStringLiteral("请选择单位或机构!"), 2);
        return false;
    }
    Chosen = true;
    return true;
}
