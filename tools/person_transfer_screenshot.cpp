// A picture of the person transfer window ("人员调整") for the documentation:
// the logged-in unit's tree, its first organisation (else its second node)
// chosen. Run under xvfb-run with a program folder whose config.dat reaches a
// database:
//   person_transfer_screenshot <program folder> <picture.png> [password]
// It logs in as "admin" (the initial password unless one is given) and moves
// nothing.
#include "ToolSession.h"
#include "TBuildSettings.h"
#include "TFormChangeUnit.h"
#include "TMessageBoxSink.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program folder> <picture.png> [password]\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    if (!LoginAsAdmin(argc > 3 ? QString::fromLocal8Bit(argv[3]) : TBuildSettings::InitialOperatorPassword()))
        return 1;
    // As the main window does when it opens.
    SysVar.DataCenter->GetParentUnitID(SysVar.UnitInfo->ParentID);

    TFormChangeUnit form;
    form.show();
    TreeListModel *tree = form.Tree();
    TreeListNode *chosen = nullptr;
    for (TreeListNode *n = tree->firstNode(); n && !chosen; n = n->next())
        if (n->text(1) == QLatin1String("1"))
            chosen = n;
    if (!chosen && tree->firstNode())
        chosen = tree->firstNode()->next();
    form.SetFocusedNode(chosen);
    wait(800);
    return form.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
