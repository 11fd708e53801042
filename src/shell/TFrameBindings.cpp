/*
 * Registers the program's own frames and dialogs on the main window, keyed by action name. Each
 * SetFrameFactory line ties an action to a frame class name and to a factory that builds that
 * frame under the parent it is given. Each SetDialog line ties an action to an opener whose bool
 * result the window reads as success. Actions with no line here keep the window's placeholder. The
 * start page is the only frame that gets hooks back into the window, so its buttons can trigger
 * other actions and ask whether the operator may run them.
 */
#include "TFrameBindings.h"

#include "TFormDebugMsg.h"
#include "TFormMain.h"
#include "TFrameBackConfig.h"
#include "TFrameComplexQuery.h"
#include "TFrameDataExportConfig.h"
#include "TFrameGuideExplain.h"
#include "TformQueryConfig.h"
#include "TframeQuery.h"
#include "TUnitOrgList.h"
#include "TFrameMainUnit.h"
#include "TFramePersonEdit.h"
#include "TFormIEPersonReport.h"
#include "TformAllExportPerson.h"
#include "TformAllImportPerson.h"
#include "TformBak.h"
#include "TformChart.h"
#include "TformAbout.h"
#include "TformDicSet.h"
#include "TformEditPwd.h"
#include "TformExportPerson.h"
#include "TformImportPerson.h"
#include "TformOnlineReport.h"
#include "TframeOperator.h"
#include "TframeRole.h"
#include "TSysVar.h"
#include "TUnitInfo.h"

#include <QAction>

void TFrameBindings::Bind(TFormMain &Window)
{
    // The second argument is the class name the window keeps in its FrameEntry; it is the name
    // passed to ActivateFrame with the factory.
    Window.SetFrameFactory(QStringLiteral("actBackConfig"), QStringLiteral("TFrameBackConfig"),
                           [](QWidget *Parent) { return new TFrameBackConfig(Parent); });
    Window.SetFrameFactory(QStringLiteral("actDataExportConfig"), QStringLiteral("TFrameDataExportConfig"),
                           [](QWidget *Parent) { return new TFrameDataExportConfig(Parent); });
    Window.SetFrameFactory(QStringLiteral("actComplexQuery"), QStringLiteral("TFrameComplexQuery"),
                           [](QWidget *Parent) { return new TFrameComplexQuery(Parent); });
    Window.SetFrameFactory(QStringLiteral("actQueryConfigSet"), QStringLiteral("TformQueryConfig"),
                           [](QWidget *Parent) { return new TformQueryConfig(Parent); });
    Window.SetFrameFactory(QStringLiteral("actQueryConfig"), QStringLiteral("TframeQuery"),
                           [](QWidget *Parent) { return new TframeQuery(Parent); });
    Window.SetFrameFactory(QStringLiteral("actUnitOrgList"), QStringLiteral("TUnitOrgList"),
                           [](QWidget *Parent) { return new TUnitOrgList(Parent); });
    Window.SetFrameFactory(QStringLiteral("actUnit"), QStringLiteral("TFrameMainUnit"),
                           [](QWidget *Parent) { return new TFrameMainUnit(Parent); });
    Window.SetFrameFactory(QStringLiteral("actPersonEdit"), QStringLiteral("TFramePersonEdit"),
                           [](QWidget *Parent) { return new TFramePersonEdit(Parent); });
    Window.SetFrameFactory(QStringLiteral("actOperator"), QStringLiteral("TframeOperator"),
                           [](QWidget *Parent) { return new TframeOperator(Parent); });
    Window.SetFrameFactory(QStringLiteral("actRole"), QStringLiteral("TframeRole"),
                           [](QWidget *Parent) { return new TframeRole(Parent); });
    // The debug console's own return value is passed through as the opener's result.
    Window.SetDialog(QStringLiteral("actDebug"), [] { return TFormDebugMsg::ShowDebugConsole(); });
    // The start-page lambdas capture the window by raw pointer, so they depend on the window
    // outliving the page they build.
    TFormMain *window = &Window;
    Window.SetFrameFactory(QStringLiteral("actGuideExplain"), QStringLiteral("TFrameGuideExplain"), [window](QWidget *Parent) {
        // The runner looks the action up by name and triggers it, so a guide button behaves like
        // choosing that function in the menu; an unknown name does nothing.
        auto *page = new TFrameGuideExplain(
            [window](const QString &Name) {
                if (QAction *a = window->FindActionByName(Name))
                    a->trigger();
            },
            Parent);
        // MayRun is set after construction, so the page can only check permissions at click time
        // and in EnterFrame, not in its constructor.
        page->MayRun = [window](const QString &Name) { return window->ActionAllowed(Name); };
        return page;
    });
    // The comma operator calls the dialog, drops whatever it returns and yields false. The window
    // therefore never counts these openers as a success, and no tree reload follows them.
    Window.SetDialog(QStringLiteral("actAbout"), [] { return TformAbout::ShowAbout(), false; });
    Window.SetDialog(QStringLiteral("actEditPwd"), [] { return TformEditPwd::ShowEditPassword(), false; });
    // These openers pass the dialog's own result through. A true result from an import is what
    // makes the window reload the unit tree.
    Window.SetDialog(QStringLiteral("actDicSet"), [] { return TformDicSet::ShowDicSet(); });
    Window.SetDialog(QStringLiteral("actOnlineReport"), [] { return TformOnlineReport::ShowOnlineReport(); });
    Window.SetDialog(QStringLiteral("actPictureShow"), [] { return TformChart::ShowChartPicker(); });
    Window.SetDialog(QStringLiteral("actExportToWeb"), [] { return TformExportPerson::ShowExportPerson(), false; });
    Window.SetDialog(QStringLiteral("actImportFormWeb"), [] { return TformImportPerson::ShowImportPerson(); });
    Window.SetDialog(QStringLiteral("actPersonExport"), [] { return TformAllExportPerson::ShowAllExportPerson(), false; });
    Window.SetDialog(QStringLiteral("actPersonImport"), [] { return TformAllImportPerson::ShowAllImportPerson(); });
    // The same report dialog serves both actions; only the argument differs (0 for one action, 1
    // for the other). Both report false.
    Window.SetDialog(QStringLiteral("actIDPersonReport"), [] { return TFormIEPersonReport::ShowIEPersonReport(0), false; });
    Window.SetDialog(QStringLiteral("actInPersonReport"), [] { return TFormIEPersonReport::ShowIEPersonReport(1), false; });
    // The backup and restore window, for the current unit, from seven actions.
    const auto backup = [] {
        // With no current unit, the dialog still opens, with an empty unit ID and name.
        return SysVar.UnitInfo ? TformBak::ShowBackupRestore(SysVar.UnitInfo->UnitID, SysVar.UnitInfo->UnitName)
                               : TformBak::ShowBackupRestore(QString(), QString());
    };
    // One opener is shared by all seven actions, so each of them opens the same window for the
    // current unit and returns its result.
    Window.SetDialog(QStringLiteral("actExportStruct"), backup);
    Window.SetDialog(QStringLiteral("actImportStruct"), backup);
    Window.SetDialog(QStringLiteral("actExportData"), backup);
    Window.SetDialog(QStringLiteral("actImportData"), backup);
    Window.SetDialog(QStringLiteral("actSysBackUpRestore"), backup);
    Window.SetDialog(QStringLiteral("actMultipleReceive"), backup);
    Window.SetDialog(QStringLiteral("act2008Data"), backup);
}
