#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

// The boxes and dialogs the chart windows open. Each window starts with the
// real ones; tests put answers of their own in their place.
struct TChartPrompts
{
    // A plain box with one OK button: an information box, or an error box.
    std::function<void(QWidget *Owner, const QString &Caption, const QString &Text, bool Error)> Inform;
    // A Yes/No question; true on Yes.
    std::function<bool(QWidget *Owner, const QString &Caption, const QString &Text)> Ask;
    // File dialogs (filter in Qt's form); an empty name when cancelled.
    std::function<QString(QWidget *Owner, const QString &Filter, const QString &DefaultSuffix)> OpenFileName;
    std::function<QString(QWidget *Owner, const QString &Filter, const QString &DefaultSuffix)> SaveFileName;
    // An invalid colour when cancelled.
    std::function<QColor(QWidget *Owner, const QColor &Initial)> PickColor;
    // False when cancelled; Font holds the choice otherwise.
    std::function<bool(QWidget *Owner, QFont &Font)> PickFont;
    // The printer set-up dialog on Printer; false when cancelled.
    std::function<bool(QWidget *Owner, QPrinter *Printer)> SetupPrinter;

    static TChartPrompts Dialogs();
};
