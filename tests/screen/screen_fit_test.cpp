// On a screen of 1024 x 768, the smallest the program is made for, every
// frame of the main window and every dialog fits: the window lies within the
// screen, the status bar is shown whole, and no visible button is cut off by
// the widgets it sits in (a scroll area scrolls instead).

#include "MessageRecorder.h"
#include "OperatorWindowsTestSupport.h"
#include "WorkingDayKit.h"

#include "TExchangeUnitDialog.h"
#include "TFormAddBackConfig.h"
#include "TFormBackConfigCalculate.h"
#include "TFormChangeUnit.h"
#include "TFormDebugMsg.h"
#include "TFormDependField.h"
#include "TFormDic.h"
#include "TFormIEPersonReport.h"
#include "TFormLogin.h"
#include "TFormPersonModify.h"
#include "TFormReportPreview.h"
#include "TFrameMainUnit.h"
#include "TformAbout.h"
#include "TformAddEditOperator.h"
#include "TformAddEditOrg.h"
#include "TformAddEditRole.h"
#include "TformAddEditUnit.h"
#include "TformBak.h"
#include "TformChart.h"
#include "TformChartClass.h"
#include "TformDicSet.h"
#include "TformEditPwd.h"
#include "TformExportPerson.h"
#include "TformImportPerson.h"
#include "TformImportUnitFromExcel.h"
#include "TformInfoList.h"
#include "TformMutImportUnit.h"
#include "TformOnlineReport.h"
#include "TformPersonExcelModel.h"
#include "TformSelectPath.h"
#include "TformSelectUnit.h"
#include "TformServerCfg.h"
#include "TformSetSrv.h"
#include "TProgramStart.h"
#include "TUnitInfo.h"
#include "WorkbookDesigner.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using day::S;

// Formats a rectangle as "x,y WxH" for failure messages, e.g. QRect(0, 0, 1024, 768) gives "0,0
// 1024x768".
QString rectText(const QRect &R)
{
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

// Names a widget as class, quoted button text (empty for widgets that are not buttons) and object
// name in parentheses, so a report points at one widget even when captions repeat.
QString nameOf(const QWidget *W)
{
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(W))
        text = b->text();
    return QStringLiteral("%1 \"%2\" (%3)").arg(QString::fromUtf8(W->metaObject()->className()), text, W->objectName());
}

// What does not fit in Window: the window past the screen, a visible button
// outside one of the widgets it sits in, up to the window or to the viewport
// of a scroll area (whose content scrolls).
QStringList misfits(QWidget *Window)
{
    QStringList out;
    const QRect screen = Window->screen()->geometry();
    // The frame geometry includes the title bar and borders, and contains() needs the whole
    // rectangle inside, so a single pixel over an edge is reported.
    if (!screen.contains(Window->frameGeometry()))
        out << QStringLiteral("the window %1 is past the screen %2").arg(rectText(Window->frameGeometry()), rectText(screen));
    const QList<QAbstractButton *> buttons = Window->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        // Skips hidden and zero-sized buttons, which show nothing to cut off, and buttons whose
        // own top-level window is another one, since findChildren also returns children of child
        // windows.
        if (!b->isVisible() || b->window() != Window || b->size().isEmpty())
            continue;
        // geometry() is in the parent's coordinates, which is what the first ancestor's rect()
        // check below expects.
        QRect r = b->geometry();
        // Walks up the ancestors; each step checks r against p and then moves r into the next
        // parent's coordinates, so one rectangle is compared with every enclosing widget in turn.
        for (QWidget *p = b->parentWidget(); p; p = p->parentWidget()) {
            // Once p is the viewport of a scroll area, whatever lies beyond it can be scrolled to,
            // so no further ancestor is checked; the content widget inside the viewport has
            // already been checked.
            if (auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
                break;
            // rect() starts at 0,0, and r is in p's coordinates, so, for example, a button at
            // 300,10 100x30 in a panel 350 wide ends at 400 and is reported.
            if (!p->rect().contains(r)) {
                out << QStringLiteral("%1 at %2 is cut off by %3 of %4")
                           .arg(nameOf(b), rectText(r), nameOf(p), rectText(p->rect()));
                // Only the innermost widget that cuts the button off is reported, one line per
                // button.
                break;
            }
            // The window is the last widget checked; its place on the screen was checked before
            // the loop.
            if (p == Window)
                break;
            // Adds p's offset in its parent, e.g. 300,10 inside a panel at 20,40 becomes 320,50.
            r.translate(p->pos());
        }
    }
    return out;
}

class ScreenFit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every expected size in these tests is for exactly this screen, so a different screen
        // stops the test at once instead of failing every check.
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768))
            << "the test runs on a screen of 1024 x 768 (see its CMakeLists.txt)";
        inst.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql")));
        // The session works on the installation, so it is made only after the seed is loaded into
        // it.
        session = std::make_unique<day::Session>(inst);
        // On a failed login, the last recorded message is printed with the failure.
        ASSERT_TRUE(session->login(S("admin"), S("735"))) << rec.lastText().toStdString();
    }
    // The session ends here; the window is destroyed afterwards with the fixture's members.
    void TearDown() override { session.reset(); }

    // The main window as the start-up shows it: maximized on the screen.
    TFormMain &showMain(const char *MenuType)
    {
        // The menu type is set before the window is created.
        SysVar.MainMenuType = S(MenuType);
        // reset() deletes any window a previous call made before holding the new one.
        window.reset(static_cast<TFormMain *>(TProgramStart::CreateMainWindow()));
        window->show();
        // Waits before the caller reads any geometry.
        wait(300);
        return *window;
    }

    day::Installation inst{"screen"};
    qvtest::MessageRecorder rec;
    std::unique_ptr<day::Session> session;
    std::unique_ptr<TFormMain> window;
};

// Each action is expected to show a frame in the main window; the test checks CurrentFrame after
// triggering it.
const char *const FrameActions[] = {"actUnit", "actUnitOrgList", "actPersonEdit", "actQueryConfig",
                                    "actQueryConfigSet", "actComplexQuery", "actBackConfig",
                                    "actDataExportConfig", "actGuideExplain", "actOperator", "actRole"};

} // namespace

TEST_F(ScreenFit, EveryFrameOfTheMainWindowFitsWithItsStatusBar)
{
    // Both menu types are run through the same frames, each with a newly created window.
    for (const char *menuType : {"0", "3"}) {
        SCOPED_TRACE(std::string("MainMenuType ") + menuType);
        TFormMain &w = showMain(menuType);
        for (const char *name : FrameActions) {
            SCOPED_TRACE(name);
            QAction *action = w.FindActionByName(S(name));
            ASSERT_TRUE(action);
            action->trigger();
            wait(200);
            // Without a visible frame nothing of the frame would be measured, so the rest of this
            // case is stopped.
            ASSERT_TRUE(w.CurrentFrame && w.CurrentFrame->isVisible()) << "the frame is not shown";
            const QStringList found = misfits(&w);
            EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
            // The status bar's rectangle in window coordinates: its top left mapped into the
            // window, with its own size.
            const QRect bar(w.statusBar()->mapTo(&w, QPoint(0, 0)), w.statusBar()->size());
            EXPECT_TRUE(w.statusBar()->isVisible());
            // The whole bar must lie in the window, so a frame that makes the window taller than
            // the screen pushes the bar out and fails here.
            EXPECT_TRUE(w.rect().contains(bar)) << rectText(bar).toStdString() << " in " << rectText(w.rect()).toStdString();
        }
        // Leaving every frame again gives the window back its size.
        EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(w.frameGeometry())) << rectText(w.frameGeometry()).toStdString();
        // Destroys this window before the next menu type builds its own.
        window.reset();
    }
}

TEST_F(ScreenFit, EveryDialogFits)
{
    TFormMain &w = showMain("0");
    // Opening the unit frame fills the main tree, whose first node the unit and organisation
    // dialogs below are built on.
    w.FindActionByName(S("actUnit"))->trigger();
    wait(200);
    TreeListModel &tree = *w.MainTreeView()->Tree();
    TreeListNode *top = tree.firstNode();
    ASSERT_TRUE(top);
    const QString unitID = SysVar.UnitInfo->UnitID;
    // The template path lies in a folder that is removed when the test ends; the path is only
    // passed to the dialog.
    QTemporaryDir folder;
    const QString templateFile = folder.filePath(S("模板.xlsx"));

    // A dialog to check: the name for the trace, and a factory called once in the loop.
    struct Dialog
    {
        const char *name;
        std::function<QWidget *()> make;
    };
    // The lambdas capture tree, top, unitID and templateFile by reference, which holds because
    // each is called in the loop below while these locals still exist.
    const Dialog dialogs[] = {
        {"TFormLogin", [] { return new TFormLogin; }},
        {"TformAbout", [] { return new TformAbout; }},
        {"TformEditPwd", [] { return new TformEditPwd; }},
        {"TformServerCfg", [] { return new TformServerCfg; }},
        {"TformSetSrv", [] { return new TformSetSrv(S("qorvel")); }},
        // The debug console's size; the compact message window shows its
        // message panel only, the rest is cut off until "查看详细 ".
        {"TFormDebugMsg", [] {
             auto *d = new TFormDebugMsg;
             // Sized as the debug console, so the whole console's layout is checked rather than
             // the compact message panel.
             d->resize(843, 603);
             return d;
         }},
        {"TformDicSet", [] { return new TformDicSet; }},
        {"TformAddEditOperator", [] { return new TformAddEditOperator; }},
        {"TformAddEditRole", [] { return new TformAddEditRole; }},
        {"TformAddEditUnit", [&] { return new TformAddEditUnit(1, tree, top); }},
        {"TformAddEditOrg", [&] { return new TformAddEditOrg(0, tree, top); }},
        {"TformInfoList", [&] { return new TformInfoList(top->text(0), S("单位"), unitID, S("0")); }},
        {"TformMutImportUnit", [&] { return new TformMutImportUnit(unitID, 1); }},
        {"TformImportUnitFromExcel", [&] { return new TformImportUnitFromExcel(unitID, QString()); }},
        {"TformPersonExcelModel", [&] { return new TformPersonExcelModel(templateFile); }},
        {"TFormPersonModify", [] { return new TFormPersonModify; }},
        {"TFormChangeUnit", [] { return new TFormChangeUnit; }},
        {"TformSelectUnit", [] { return new TformSelectUnit; }},
        {"TFormDic", [] { return new TFormDic; }},
        {"TFormAddBackConfig", [] { return new TFormAddBackConfig; }},
        {"TFormBackConfigCalculate", [] { return new TFormBackConfigCalculate; }},
        {"TFormDependField", [] { return new TFormDependField; }},
        {"TFormReportPreview", [] { return new TFormReportPreview; }},
        {"TformChart", [] { return new TformChart(true); }},
        {"TformChartClass", [] { return new TformChartClass; }},
        {"WorkbookDesigner", [] { return new WorkbookDesigner; }},
        {"TformExportPerson", [] { return new TformExportPerson; }},
        {"TformImportPerson", [] { return new TformImportPerson; }},
        {"TExchangeUnitDialog", [] { return new TExchangeUnitDialog; }},
        {"TFormIEPersonReport export", [] { return new TFormIEPersonReport(0); }},
        {"TFormIEPersonReport import", [] { return new TFormIEPersonReport(1); }},
        {"TformBak", [] { return new TformBak; }},
        {"TformSelectPath", [] { return new TformSelectPath; }},
        {"TformOnlineReport", [] { return new TformOnlineReport; }},
    };
    for (const Dialog &d : dialogs) {
        SCOPED_TRACE(d.name);
        // Each dialog is deleted at the end of its iteration, so only one is open at a time.
        std::unique_ptr<QWidget> dialog(d.make());
        dialog->show();
        wait(150);
        const QStringList found = misfits(dialog.get());
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    }
}

// The dialogs as the operator opens them, with what they show filled in: the
// main window's functions, and the unit frame's and person editor's buttons
// on the logged-in unit.
TEST_F(ScreenFit, EveryDialogFitsAsTheOperatorOpensIt)
{
    TFormMain &w = showMain("0");
    // Each check arms the watcher before Open because Open blocks while the modal dialog runs; the
    // watcher measures the dialog and rejects it, which lets Open return.
    auto check = [&](const char *What, const std::function<void()> &Open) {
        SCOPED_TRACE(What);
        QStringList found;
        auto seen = qvtest::onNextModal<QDialog>([&](QDialog *D) {
            // Waits before measuring, as the other tests do after showing a window.
            wait(200);
            found = misfits(D);
            // Closing the dialog is what ends the modal loop inside Open.
            D->reject();
        });
        Open();
        wait(50);
        // seen stays false when no modal QDialog appeared within the watcher's 5 seconds, e.g.
        // when the action only showed a message.
        EXPECT_TRUE(*seen) << "no dialog opened; last message: " << rec.lastText().toStdString();
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    };
    for (const char *name : {"actEditPwd", "actAbout", "actDicSet", "actServerCfg", "actOnlineReport", "actPictureShow",
                             "actExportToWeb", "actImportFormWeb", "actPersonExport", "actPersonImport",
                             "actIDPersonReport", "actInPersonReport", "actSysBackUpRestore"})
        check(name, [&] { w.FindActionByName(S(name))->trigger(); });

    // Returns the frame the action shows, or null when none is current.
    auto open = [&](const char *Action) {
        w.FindActionByName(S(Action))->trigger();
        wait(200);
        return w.CurrentFrame;
    };
    // dynamic_cast gives null when the action showed another kind of frame, so the clicks below
    // are never made on the wrong type.
    auto *unitFrame = dynamic_cast<TFrameMainUnit *>(open("actUnit"));
    ASSERT_TRUE(unitFrame);
    TreeListModel &tree = *w.MainTreeView()->Tree();
    // The unit buttons act on the focused node, so the first unit is focused before them.
    w.MainTreeView()->SetFocusedNode(tree.firstNode());
    wait(200);
    check("增加单位", [&] { unitFrame->AddUnitClick(); });
    check("修改单位", [&] { unitFrame->EditUnitClick(); });
    check("增加机构", [&] { unitFrame->AddOrgClick(); });
    check("批量导入单位", [&] { unitFrame->ImportUnitsClick(); });

    auto *persons = dynamic_cast<TFramePersonEdit *>(open("actPersonEdit"));
    ASSERT_TRUE(persons);
    w.MainTreeView()->SetFocusedNode(tree.firstNode());
    wait(300);
    check("增加 on the basic page", [&] { persons->btnPageAddClick(); });

    // The operators' and roles' dialogs, by their frames' buttons.
    auto click = [&](const char *Caption) {
        for (QPushButton *b : w.CurrentFrame->findChildren<QPushButton *>())
            if (b->isVisible() && b->text() == S(Caption))
                return b->click();
        ADD_FAILURE() << "no button " << Caption;
    };
    // open() returns null when no frame is current, which would leave click() without a frame to
    // search.
    ASSERT_TRUE(open("actOperator"));
    check("添加用户", [&] { click("添加用户"); });
    ASSERT_TRUE(open("actRole"));
    check("添加角色", [&] { click("添加角色"); });
}
