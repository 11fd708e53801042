// Pictures of the unit frame and its dialogs for the documentation: the main
// window with the frame on a unit and on an organisation, the unit dialog and
// the organisation dialog modifying a node, and the list of a unit's child
// units. Run under xvfb-run with a program folder whose config.dat reaches a
// database:
//   unit_frame_screenshots <program folder> <output folder> [password]
// It logs in as "admin" (the initial password unless one is given). A few
// sample units and organisations go below the logged-in unit in a
// transaction that is rolled back at the end: it saves nothing.
#include "ToolSession.h"
#include "CommonHelpers.h"
#include "TBuildSettings.h"
#include "TFormMain.h"
#include "TFrameMainUnit.h"
#include "TMainTreeView.h"
#include "TMessageBoxSink.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TformAddEditOrg.h"
#include "TformAddEditUnit.h"
#include "TformInfoList.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>

#include <cstdio>

namespace {

bool save(QWidget &W, const QDir &Out, const char *File)
{
    const QString path = Out.filePath(QString::fromUtf8(File));
    if (W.grab().save(path))
        return true;
    std::fprintf(stderr, "cannot save %s\n", path.toUtf8().constData());
    return false;
}

// The sample rows: two units and an organisation with one of its own.
void addSamples(TBaseDataCenter &Dc, const QString &Top)
{
    struct Sample
    {
        const char *key, *parent, *kind, *name, *code, *address, *tel;
        int level;
    };
    const QString prefix = NewGuidText().left(8);
    const Sample samples[] = {
        {"U1", "", "0", "第一分公司", "S01", "北京市海淀区学院路 12 号", "010-62345678", 1},
        {"U2", "", "0", "第二分公司", "S02", "天津市河西区友谊路 8 号", "022-23456789", 1},
        {"O1", "", "1", "人力资源部", "S03", "", "", 1},
        {"O2", "O1", "1", "薪酬科", "S04", "", "", 2},
    };
    for (const Sample &s : samples) {
        const QString parent = *s.parent ? prefix + QString::fromUtf8(s.parent) : Top;
        Dc.ExecSql(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, B0175, "
                                  "unit_adress, unit_tel, flag, flag1, FLevel, hasChild, cDate) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 0, ?)"),
                   {prefix + QString::fromUtf8(s.key), parent, QString::fromUtf8(s.kind), QString::fromUtf8(s.name),
                    QString::fromUtf8(s.code), QStringLiteral("110"), QString::fromUtf8(s.address),
                    QString::fromUtf8(s.tel), s.level, QDateTime::currentDateTime()});
    }
    Dc.ExecSql(QStringLiteral("update org_unit set hasChild=1 where Unit_ID in (?, ?)"), {Top, prefix + QStringLiteral("O1")});
}

TreeListNode *firstOfKind(const TreeListModel &Tree, const char *Kind)
{
    TreeListNode *found = nullptr;
    Tree.forEachNode([&](TreeListNode *n) {
        if (n->parent() && n->text(1) == QLatin1String(Kind))
            found = n;
        return !found;
    });
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program folder> <output folder> [password]\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    if (!LoginAsAdmin(argc > 3 ? QString::fromLocal8Bit(argv[3]) : TBuildSettings::InitialOperatorPassword()))
        return 1;
    const QDir out(QString::fromLocal8Bit(argv[2]));
    TBaseDataCenter &dc = *SysVar.DataCenter;
    TTransactionScope samples = dc.Transaction(); // never committed
    addSamples(dc, SysVar.UnitInfo->UnitID);

    bool ok = true;
    {
        TFormMain window;
        window.resize(1024, 768);
        window.show();
        window.FormShow();
        window.FindActionByName(QStringLiteral("actUnit"))->trigger();
        wait(1000);
        TMainTreeView *tree = window.MainTreeView();
        TreeListNode *unit = firstOfKind(*tree->Tree(), "0");
        TreeListNode *org = firstOfKind(*tree->Tree(), "1");
        if (!unit || !org) {
            std::fprintf(stderr, "no unit or organisation below the logged-in unit\n");
            return 1;
        }
        tree->SetFocusedNode(unit);
        wait(600);
        ok = save(window, out, "unit-frame-unit.png") && ok;
        tree->SetFocusedNode(org);
        wait(600);
        ok = save(window, out, "unit-frame-org.png") && ok;

        {
            TformAddEditUnit d(1, *tree->Tree(), unit);
            d.show();
            wait(600);
            ok = save(d, out, "unit-dialog.png") && ok;
        }
        {
            TformAddEditOrg d(1, *tree->Tree(), org);
            d.show();
            wait(600);
            ok = save(d, out, "org-dialog.png") && ok;
        }
        {
            TreeListNode *top = tree->Tree()->firstNode();
            TformInfoList d(top->text(0), QStringLiteral("单位"), top->text(3), QStringLiteral("0"));
            d.show();
            wait(600);
            ok = save(d, out, "unit-child-list.png") && ok;
        }
        window.HideCurrentFrame();
    }
    return ok ? 0 : 1;
}
