#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// How the exchange dialogs ask for files and folders. The program's chooser
// opens the file dialogs; tests install one that hands back given paths and
// records what was asked.
class TExchangeFileChooser
{
public:
    struct Request
    {
        QString StartFolder;   // empty: the dialog's own choice
        QString Filter;        // Qt form: "数据文件(*.dps);;数据文件(*.dpsn)"
        QString DefaultSuffix; // without the dot
        QString ProposedName;  // a save dialog's file name
    };

    virtual ~TExchangeFileChooser() = default;
    // Each returns the chosen path(s), empty when the operator cancelled.
    virtual QString SaveFile(QWidget *Parent, const Request &What) = 0;
    virtual QString OpenFile(QWidget *Parent, const Request &What) = 0;
    virtual QStringList OpenFiles(QWidget *Parent, const Request &What) = 0;
    virtual QString Folder(QWidget *Parent) = 0;

    // The desktop folder, where several dialogs start.
    static QString DesktopFolder();
};

// The chooser the exchange dialogs use: the file dialogs unless another one
// is installed. SetExchangeFileChooser installs Chooser (not owned; null
// restores the file dialogs) and returns the one installed before.
TExchangeFileChooser &ExchangeFileChooser();
TExchangeFileChooser *SetExchangeFileChooser(TExchangeFileChooser *Chooser);
