#pragma once

#include <QString>

class QDialog;
class Workbook;

// What the report preview hands to the desktop: printing and previewing a
// sheet, the export's save dialog, overwrite question and plain message
// boxes, and showing the window modally. The installed hooks decide; tests
// install their own (a PDF printer, a recorder) in place of the defaults.
class TReportPreviewHooks
{
public:
    virtual ~TReportPreviewHooks() = default;

    // Prints the sheet on the workbook's printer (the system's default when it has none).
    // False when it failed, the reason in the workbook's errorString().
    virtual bool PrintSheet(Workbook &Book, int Sheet);
    // Shows the print preview of the sheet (modal); false when a print from it failed.
    virtual bool PrintPreview(Workbook &Book, int Sheet);
    // The save dialog: the chosen file name, empty when cancelled.
    virtual QString ChooseExportFile(QDialog *Parent, const QString &Title, const QString &Filter);
    // "提示" with the question icon and OK / Cancel: true only for OK.
    virtual bool ConfirmOverwrite(QDialog *Parent, const QString &Text);
    // A plain information box, caption "提示".
    virtual void ShowPlainInfo(QDialog *Parent, const QString &Text);
    // Shows the window modally and returns when it is closed.
    virtual void ShowModal(QDialog &Window);
};

// The hooks in use: the installed ones, or the defaults.
TReportPreviewHooks &ReportPreviewHooks();
// Installs hooks (not owned; null restores the defaults) and returns the previous ones.
TReportPreviewHooks *SetReportPreviewHooks(TReportPreviewHooks *Hooks);
