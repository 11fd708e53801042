/*
 * Collects the unit and person IDs of the checked top-level rows, reading them either from the
 * tree's own columns or from the first table of the person-list page.
 */
#include "CheckedPersons.h"

#include "TPersionInfoManager.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

namespace {

// Returns the index of the first name that equals Name after lowering, or -1 when none matches;
// Name must therefore be given in lower case.
int columnNamed(const QStringList &Names, QLatin1String Name)
{
    for (int i = 0; i < Names.size(); ++i)
        if (Names.at(i).toLower() == Name)
            return i;
    return -1;
}

} // namespace

bool CollectCheckedPersons(const TreeListModel *Tree, QStringList &ParentIDs, QStringList &PersonIDs,
                           bool FromColumns)
{
    ParentIDs.clear();
    PersonIDs.clear();
    if (!Tree)
        return false;

    QStringList captions;
    for (const TreeListModel::Column &c : Tree->columns())
        captions << c.caption;
    const TQvPersonTable *listTable = nullptr;
    if (!FromColumns && SysVar.PersionInfoManager && SysVar.PersionInfoManager->ListPage
        && !SysVar.PersionInfoManager->ListPage->Tables.isEmpty())
        listTable = SysVar.PersionInfoManager->ListPage->Tables.first();
    // Without a person-list table the name list is empty, so both indexes are -1.
    const QStringList &names = FromColumns ? captions : (listTable ? listTable->Columns : QStringList());
    const int personColumn = columnNamed(names, QLatin1String("personid"));
    const int unitColumn = columnNamed(names, QLatin1String("parentid"));

    bool anyChecked = false;
    for (int i = 0; i < Tree->topLevelCount(); ++i) {
        const TreeListNode *node = Tree->topLevelNode(i);
        if (node->text(0) != QLatin1String("1"))
            continue;
        anyChecked = true;
        // A checked row still counts when there is no person column; it only adds no IDs. Passing
        // this test also means listTable is non-null below, since the person column was found
        // among its column names.
        if (personColumn < 0)
            continue;
        if (FromColumns) {
            PersonIDs << node->text(personColumn);
            ParentIDs << (unitColumn >= 0 ? node->text(unitColumn) : QString());
            continue;
        }
        // Table rows are matched by top-level position. A row past the loaded ones gives nothing,
        // and value() yields an empty text for a short row.
        if (i >= listTable->Rows.size())
            continue;
        const QStringList &row = listTable->Rows.at(i);
        PersonIDs << row.value(personColumn);
        ParentIDs << (unitColumn >= 0 ? row.value(unitColumn) : QString());
    }
    return anyChecked;
}
