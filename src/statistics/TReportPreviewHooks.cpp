/*
 * Supplies the default desktop behaviour of the report preview hooks and one process-wide pointer
 * that can replace it. ReportPreviewHooks hands out the installed object when one is set and the
 * static defaults otherwise, so installing or clearing hooks takes effect on the next call.
 */
#include "TReportPreviewHooks.h"
#include "MessageBoxes.h"

#include "Workbook.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {

TReportPreviewHooks g_defaults;
// Not owned by this file; null means the static defaults answer.
TReportPreviewHooks *g_installed = nullptr;

} // namespace

bool TReportPreviewHooks::PrintSheet(Workbook &Book, int Sheet)
{
    return Book.PrintSheet(0, Sheet);
}

bool TReportPreviewHooks::PrintPreview(Workbook &Book, int Sheet)
{
    return Book.PrintPreview(0, Sheet);
}

QString TReportPreviewHooks::ChooseExportFile(QDialog *Parent, const QString &Title, const QString &Filter)
{
    // DontConfirmOverwrite leaves the overwrite question to ConfirmOverwrite, so it is asked once
    // and installed hooks can answer it.
    return QFileDialog::getSaveFileName(Parent, Title, QString(), Filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool TReportPreviewHooks::ConfirmOverwrite(QDialog *Parent, const QString &Text)
{
    return ShowMessageBox(Parent, QMessageBox::Question, QString::fromUtf8("提示"), Text,
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
           == QMessageBox::Ok;
}

void TReportPreviewHooks::ShowPlainInfo(QDialog *Parent, const QString &Text)
{
    ShowMessageBox(Parent, QMessageBox::Information, QString::fromUtf8("提示"), Text);
}

void TReportPreviewHooks::ShowModal(QDialog &Window)
{
    Window.exec();
}

TReportPreviewHooks &ReportPreviewHooks()
{
    return g_installed ? *g_installed : g_defaults;
}

TReportPreviewHooks *SetReportPreviewHooks(TReportPreviewHooks *Hooks)
{
    TReportPreviewHooks *previous = g_installed;
    g_installed = Hooks;
    return previous;
}
