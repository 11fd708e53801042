// Pictures of the generated unit form for the documentation, built from the
// database's unit-information page: in mode "all" with the columns of the
// registration page and the unit dialog (18 and 320), and in mode "showonly"
// (13 and 380) filled from the logged-in unit's node. Run under xvfb-run with
// a program folder whose config.dat reaches a database:
//   unit_form_screenshots <program folder> <all.png> <showonly.png> [password]
// It logs in as "admin" (the initial password unless one is given) and saves nothing.
#include "ToolSession.h"
#include "TBuildSettings.h"
#include "TCxCreateControl1.h"
#include "TMessageBoxSink.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>

namespace {

bool shoot(const QString &Mode, int Left, int Right, const char *File)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("单位信息"));
    window.resize(720, 300);
    auto *layout = new QVBoxLayout(&window);
    auto *box = new QScrollArea(&window);
    layout->addWidget(box);
    TCxCreateControl1 form(&window, box, Mode);
    form.LeftColumnX = Left;
    form.RightColumnX = Right;
    form.BuildForm();
    if (Mode != QLatin1String("all")) {
        TreeListModel tree;
        SysVar.DataCenter->FillUnitTree(tree, SysVar.UnitInfo->UnitID, SysVar.UnitInfo->ParentID);
        const QList<TreeListNode *> own = tree.findNodes(3, SysVar.UnitInfo->UnitID);
        if (!own.isEmpty())
            form.FillFromNode(tree, own.first());
    }
    window.show();
    wait(800);
    return window.grab().save(QString::fromLocal8Bit(File));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <all.png> <showonly.png> [password]\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    if (!LoginAsAdmin(argc > 4 ? QString::fromLocal8Bit(argv[4]) : TBuildSettings::InitialOperatorPassword()))
        return 1;
    SysVar.DataCenter->GetParentUnitID(SysVar.UnitInfo->ParentID);
    const bool all = shoot(QStringLiteral("all"), 18, 320, argv[2]);
    const bool show = shoot(QStringLiteral("showonly"), 13, 380, argv[3]);
    return all && show ? 0 : 1;
}
