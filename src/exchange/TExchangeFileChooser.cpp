/*
 * Supplies the default file chooser, which is built on QFileDialog, and a process-wide pointer
 * that lets another chooser take its place. ExchangeFileChooser returns the installed chooser when
 * there is one and the QFileDialog one otherwise. SetExchangeFileChooser swaps that pointer and
 * returns the previous one, so a caller can put it back. Each dialog method builds a modal dialog
 * from the Request and runs it through run.
 */
#include "TExchangeFileChooser.h"

#include <QDialog>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

class TFileDialogChooser : public TExchangeFileChooser
{
public:
    QString SaveFile(QWidget *Parent, const Request &What) override
    {
        QFileDialog dialog(Parent, QString(), What.StartFolder, What.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(What.DefaultSuffix);
        if (!What.ProposedName.isEmpty())
            dialog.selectFile(What.ProposedName);
        // When the dialog is cancelled, run returns an empty list and value(0) turns that into an
        // empty path.
        return run(dialog).value(0);
    }
    QString OpenFile(QWidget *Parent, const Request &What) override
    {
        QFileDialog dialog(Parent, QString(), What.StartFolder, What.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(What.DefaultSuffix);
        return run(dialog).value(0);
    }
    QStringList OpenFiles(QWidget *Parent, const Request &What) override
    {
        QFileDialog dialog(Parent, QString(), What.StartFolder, What.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setDefaultSuffix(What.DefaultSuffix);
        return run(dialog);
    }
    // This one takes no Request, so it opens in the default folder of getExistingDirectory.
    QString Folder(QWidget *Parent) override { return QFileDialog::getExistingDirectory(Parent); }

private:
    // Waits in a modal loop. It returns the selected paths on accept and an empty list on any
    // other result.
    static QStringList run(QFileDialog &Dialog)
    {
        return Dialog.exec() == QDialog::Accepted ? Dialog.selectedFiles() : QStringList();
    }
};

// A static instance, so ExchangeFileChooser always has a chooser to return even when nothing is
// installed.
TFileDialogChooser g_fileDialogs;
TExchangeFileChooser *g_chooser = nullptr;

} // namespace

QString TExchangeFileChooser::DesktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

TExchangeFileChooser &ExchangeFileChooser()
{
    return g_chooser ? *g_chooser : g_fileDialogs;
}

TExchangeFileChooser *SetExchangeFileChooser(TExchangeFileChooser *Chooser)
{
    TExchangeFileChooser *previous = g_chooser;
    g_chooser = Chooser;
    return previous;
}
