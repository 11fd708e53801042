/*
 * Entry points that open the report preview for a person or for units, plus a batch print that
 * runs the preview steps without showing a window. Inputs are checked first, and each failed check
 * ends in a message. showPreview builds and shows the modal window, while PrintPersonReports
 * drives TReportPreviewSteps directly and prints each loaded report from a callback. Exceptions in
 * the batch are shown as kind 1, using an EDatabaseError's own message when there is one.
 */
#include "ReportPreviewEntries.h"

#include "CheckedPersons.h"
#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "TFormReportPreview.h"
#include "TIdName.h"
#include "TReportPreviewHooks.h"
#include "TReportPreviewSteps.h"
#include "TSysVar.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QSet>

#include <memory>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

void showPreview(const QString &UnitID, const QStringList &UnitReportIDs, const QString &PersonIDs,
                 const QString &ModuleID, int Kind, const QString &Title)
{
    // The window is parented to the active window and owned here, so it is destroyed when the
    // modal show returns.
    auto window = std::make_unique<TFormReportPreview>(QApplication::activeWindow());
    window->Steps.UnitIDs = UnitID;
    window->Steps.UnitReportIDs = UnitReportIDs;
    window->Steps.PersonIDs = PersonIDs;
    window->Steps.ModuleID = ModuleID;
    window->Steps.Mode = Kind;
    // Kind 1 always gets the fixed caption; Title is used only for other kinds.
    window->Steps.Caption = Kind == 1 ? u8("人员基本信息") : Title;
    ReportPreviewHooks().ShowModal(*window);
}

} // namespace

void ShowPersonInfoReport(const QString &UnitID, const QString &PersonID)
{
    // The IDs are checked untrimmed here and silently. An ID of spaces only passes on and gets
    // ShowPersonReport's message instead.
    if (UnitID.isEmpty() || PersonID.isEmpty())
        return;
    ShowPersonReport(UnitID, PersonID, QStringLiteral("00000001"), QString(), 1);
}

void ShowPersonReport(const QString &UnitID, const QString &PersonID, const QString &ModuleID,
                      const QString &Title, int Kind)
{
    const QString unit = UnitID.trimmed();
    const QString person = PersonID.trimmed();
    const QString module = ModuleID.trimmed();
    if (unit.isEmpty()) {
        ShowMsg(u8("单位ID为空"), 2);
        return;
    }
    if (person.isEmpty()) {
        ShowMsg(u8("人员ID为空"), 2);
        return;
    }
    if (module.isEmpty()) {
        ShowMsg(u8("模块ID为空"), 2);
        return;
    }
    showPreview(unit, {}, person, module, Kind, Title);
}

void ShowUnitReport(const QStringList &UnitIDs, const QString &ModuleID, int Kind, const QString &Title)
{
    // Keys are kept as given, untrimmed; only those that are blank after trimming are dropped.
    QStringList units;
    for (const QString &id : UnitIDs)
        if (!id.trimmed().isEmpty())
            units << id;
    const QString module = ModuleID.trimmed();
    if (units.isEmpty()) {
        ShowMsg(u8("单位ID为空"), 2);
        return;
    }
    if (module.isEmpty()) {
        ShowMsg(u8("模块ID为空"), 2);
        return;
    }
    // The first unit becomes the window's unit, and the whole list its unit reports.
    showPreview(units.first(), units, QString(), module, Kind, Title);
}

void PrintCheckedPersons(const TreeListModel *Tree, const QComboBox *ReportCombo, bool FromColumns)
{
    TIdName module;
    bool chosen = false;
    // The module record is the chosen item's user-role data; an item without a TIdName counts as
    // no choice.
    if (ReportCombo && ReportCombo->currentIndex() >= 0) {
        const QVariant v = ReportCombo->itemData(ReportCombo->currentIndex(), Qt::UserRole);
        if (v.canConvert<TIdName>()) {
            module = v.value<TIdName>();
            chosen = true;
        }
    }
    // No module gets the same message as no checked person.
    PrintCheckedPersons(Tree, chosen ? &module : nullptr, FromColumns);
}

void PrintCheckedPersons(const TreeListModel *Tree, const TIdName *Module, bool FromColumns)
{
    if (!Module) {
        ShowMsg(u8("请勾选要打印的人员信息"), 2);
        return;
    }
    QStringList units;
    QStringList persons;
    CollectCheckedPersons(Tree, units, persons, FromColumns);
    if (persons.isEmpty()) {
        ShowMsg(u8("请勾选要打印的人员信息"), 2);
        return;
    }
    if (!ShowMsg(u8("确定要批量打印吗"), 3))
        return;
    // Units and persons arrive aligned one to one from CollectCheckedPersons, and the caption is
    // left empty.
    PrintPersonReports(Module->Id, units, persons, QString());
}

void PrintPersonReports(const QString &ModuleID, const QStringList &UnitIDs, const QStringList &PersonIDs,
                        const QString &Caption)
{
    if (PersonIDs.isEmpty()) {
        ShowMsg(u8("没有要打印的人员"), 2);
        return;
    }
    if (ModuleID.trimmed().isEmpty()) {
        ShowMsg(u8("模块ID为空"), 2);
        return;
    }
    // The window of the batch is never shown: its steps alone do the work.
    TReportPreviewSteps steps;
    steps.ModuleID = ModuleID;
    steps.Caption = Caption;
    steps.ReuseTemplate = true;
    TReportPreviewHooks &hooks = ReportPreviewHooks();
    const bool debug = SysVar.IsDebugMode();
    try {
        if (!steps.LoadModule())
            return;
        // Every job is named after the report and the person (and the sheet when there are
        // several), each name once in the batch: a PDF printer writes a file per name.
        const QHash<QString, QString> names = steps.PersonNames(PersonIDs);
        QSet<QString> used;
        // The job name uses the person held in steps.PersonIDs at the time of printing. That ID is
        // looked up in names, with the ID itself as fallback. Example: a second "Report-Sheet1"
        // becomes "Report-Sheet1(2)" and a third "Report-Sheet1(3)".
        const auto jobName = [&](int Sheet) {
            const QString person = steps.PersonIDs;
            QString name = steps.PrintJobName(names.value(person, person));
            if (steps.Cell1.GetTotalSheets() > 1)
                name += u'-' + steps.Cell1.GetSheetLabel(Sheet);
            QString unique = name;
            for (int n = 2; used.contains(unique); ++n)
                unique = name + QStringLiteral("(%1)").arg(n);
            used.insert(unique);
            return unique;
        };
        const auto print = [&] {
            for (int s = 0; s < steps.Cell1.GetTotalSheets(); ++s) {
                steps.Cell1.setPrintJobName(jobName(s));
                // A printer that cannot be opened would fail every report
                // after this one too: the batch ends with the reason.
                const bool done = debug ? hooks.PrintPreview(steps.Cell1, s) : hooks.PrintSheet(steps.Cell1, s);
                if (!done) {
                    TReportPreviewSteps::ShowPrintFailure(steps.Cell1);
                    return false;
                }
            }
            return true;
        };
        // Returning false from print stops the loop. Stopped then needs no message, because the
        // failure has already been shown.
        switch (steps.LoadReportDataEach(UnitIDs, PersonIDs, print)) {
        case TReportPreviewSteps::EachResult::NoTemplate: ShowMsg(u8("模板加载失败"), 2); break;
        case TReportPreviewSteps::EachResult::NoData: ShowMsg(u8("数据加载失败"), 2); break;
        case TReportPreviewSteps::EachResult::Done:
        case TReportPreviewSteps::EachResult::Stopped: break;
        }
    } catch (const std::exception &e) {
        // A database error carries its own message; any other exception shows its what() text.
        const auto *db = dynamic_cast<const EDatabaseError *>(&e);
        ShowMsg(db ? db->Message : QString::fromUtf8(e.what()), 1);
    }
}
