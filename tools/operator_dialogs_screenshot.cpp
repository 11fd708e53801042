// Pictures of the operator and role dialogs for the documentation, filled
// from the database: the operator dialog changing the first operator of the
// logged-in unit other than "admin" (adding one when there is none), the role
// dialog changing the first role (adding one when there is none). Run under
// xvfb-run with a program folder whose config.dat reaches a database:
//   operator_dialogs_screenshot <program folder> <operator.png> <role.png> [password]
// It logs in as "admin" (the initial password unless one is given) and saves nothing.
#include "ToolSession.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TBuildSettings.h"
#include "TFormMain.h"
#include "TMainControl.h"
#include "TMessageBoxSink.h"
#include "TProgramStart.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TformAddEditOperator.h"
#include "TformAddEditRole.h"
#include "TreeListModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {

bool shoot(QWidget &Dialog, const char *File)
{
    Dialog.show();
    wait(800);
    return Dialog.grab().save(QString::fromLocal8Bit(File));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <operator.png> <role.png> [password]\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    if (!LoginAsAdmin(argc > 4 ? QString::fromLocal8Bit(argv[4]) : TBuildSettings::InitialOperatorPassword()))
        return 1;
    TFormMain window; // the menu pictures of the function tree; never shown

    TOperatorClass op;
    bool edit = false;
    for (const TOperatorClass &o : SysVar.DataCenter->OperatorList(SysVar.UnitInfo->UnitID)) {
        if (o.UserName.toLower() != QLatin1String("admin")) {
            op = o;
            edit = true;
            break;
        }
    }
    if (!edit) {
        op.ManagersID = QStringLiteral("0");
        op.UnitID = SysVar.UnitInfo->UnitID;
    }
    TformAddEditOperator operatorForm;
    operatorForm.Prepare(op, edit);
    bool saved = shoot(operatorForm, argv[2]);

    TreeListModel roles;
    SysVar.DataCenter->FillRoleList(roles);
    TformAddEditRole roleForm;
    TreeListNode *first = roles.firstNode();
    roleForm.Prepare(first ? TformAddEditRole::EditMode : TformAddEditRole::AddMode, roles, first);
    saved = shoot(roleForm, argv[3]) && saved;
    return saved ? 0 : 1;
}
