/*
 * Fills a TChartPrompts with lambdas that open the real Qt dialogs, so chart windows call only the
 * function members. Both file prompts share one helper that differs only in accept mode. The font
 * prompt writes back into its argument only when the dialog is accepted.
 */
#include "TChartPrompts.h"
#include "MessageBoxes.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace {

QString runFileDialog(QWidget *Owner, QFileDialog::AcceptMode Mode, const QString &Filter, const QString &Suffix)
{
    QFileDialog dialog(Owner);
    dialog.setAcceptMode(Mode);
    // Opening insists on an existing file; saving accepts a new name.
    dialog.setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(Filter);
    dialog.setDefaultSuffix(Suffix);
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // The chart window asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // A rejected dialog and an accepted one with no selection both give an empty string, which
    // callers read as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

TChartPrompts TChartPrompts::Dialogs()
{
    TChartPrompts p;
    p.Inform = [](QWidget *Owner, const QString &Caption, const QString &Text, bool Error) {
        if (Error)
            ShowMessageBox(Owner, QMessageBox::Critical, Caption, Text);
        else
            ShowMessageBox(Owner, QMessageBox::Information, Caption, Text);
    };
    p.Ask = [](QWidget *Owner, const QString &Caption, const QString &Text) {
        // No is the default button, so pressing Enter answers false.
        return ShowMessageBox(Owner, QMessageBox::Question, Caption, Text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No)
               == QMessageBox::Yes;
    };
    p.OpenFileName = [](QWidget *Owner, const QString &Filter, const QString &Suffix) {
        return runFileDialog(Owner, QFileDialog::AcceptOpen, Filter, Suffix);
    };
    p.SaveFileName = [](QWidget *Owner, const QString &Filter, const QString &Suffix) {
        return runFileDialog(Owner, QFileDialog::AcceptSave, Filter, Suffix);
    };
    p.PickColor = [](QWidget *Owner, const QColor &Initial) { return QColorDialog::getColor(Initial, Owner); };
    p.PickFont = [](QWidget *Owner, QFont &Font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, Font, Owner);
        // On cancel Font keeps the value it was passed, whatever getFont returned.
        if (ok)
            Font = chosen;
        return ok;
    };
    p.SetupPrinter = [](QWidget *Owner, QPrinter *Printer) {
        QPrintDialog dialog(Printer, Owner);
        return dialog.exec() == QDialog::Accepted;
    };
    return p;
}
