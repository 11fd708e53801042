#pragma once

#include <QString>
#include <QStringList>

// The desktop programs the main window starts: calculator, text editor and
// web browser, and the home-page address. Each is a [sys] setting of
// "config.dat" ("Calculator", "TextEditor", "Browser", "HomePage"); an empty
// or missing program setting takes the first of the usual programs found on
// the machine.
class TDesktopTools
{
public:
    static QString Calculator();
    static QString TextEditor();
    static QString Browser();
    static QString HomePage();

    // The first of Candidates found on the search path; empty when none is.
    static QString FindProgram(const QStringList &Candidates);

    // Starts Program with Arguments, detached; false (after an error message)
    // when it is not set or does not start.
    static bool Start(const QString &Program, const QStringList &Arguments, const QString &What);

private:
    static QString setting(const QString &Key, const QStringList &Candidates);
};
