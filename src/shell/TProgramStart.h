#pragma once

#include "THeldMessages.h"

#include <QString>

#include <memory>

class QApplication;
class QWidget;
class TLoginSteps;

// The program's start-up: settings, single instance, shared objects, login,
// main window and message loop, then the shared objects freed again.
//
// Environment variables for tests and tools (never needed in ordinary use):
//   QV_PROGRAM_DIR         the program folder (config.dat, working folders) in
//                          place of the executable's folder
//   QV_EXIT_AFTER_STARTUP  a number of milliseconds: right after the shared
//                          objects and folders are made, print one line
//                          "startup VersionType=<v> restart=<0|1>" to standard
//                          output, wait that long and end with exit code 0,
//                          without login; messages of the start-up go to
//                          standard error in place of message boxes
//   QV_EXIT_WHEN_FILE      with QV_EXIT_AFTER_STARTUP: a file name; the run
//                          also ends as soon as that file exists (the time
//                          then only bounds a test that never makes it)
//   QV_SCREENSHOT          a PNG file: the main window's picture is saved there
//                          1.5 s after it is shown, and the run ends
// The single-instance lock lives in XDG_RUNTIME_DIR (see TSingleInstance).
class TProgramStart
{
public:
    // The application title: names the single-instance lock and heads the
    // main window's caption.
    static QString ApplicationTitle();
    // How long a restart ("R") waits for the ending instance's lock.
    static constexpr int RestartWaitMs = 10000;
    static constexpr int HintPauseMs = 100;
    static constexpr int HintHidePauseMs = 2000;

    // Step 1 of the main block: the application's title, and Qt's own texts
    // (standard buttons, edit menus, the file dialog's type names) and the
    // default locale (dates and numbers of Qt's widgets) in Simplified Chinese. The catalogue
    // comes from Qt's translations folder; false when it is not there (Qt's
    // texts then stay English).
    static bool InitApplication();

    // The main block; its result is the process's exit code.
    static int Run(QApplication &App);

    // Starts the program file again with the single argument "R" (log-out,
    // data-source change). False when it could not be started.
    static bool StartAgain();
    // Asks the application to end: every running event loop returns and no
    // main window is opened any more.
    static void RequestTerminate();
    static bool TerminateRequested();

    // Whether the start-up runs in the test mode of QV_EXIT_AFTER_STARTUP.
    static bool TestExitMode();

    // The main window of a logged-in run, with the dialogs the start-up owns.
    static QWidget *CreateMainWindow();

    // The main window made while the password is checked, and what making it
    // said: held, since nothing may be shown before the login has succeeded.
    struct PreparedMainWindow
    {
        std::unique_ptr<QWidget> Window;
        THeldMessages Said{THeldMessages::Questions::Refuse};
        // The window goes, and nothing it says while it goes is shown.
        void Discard();
    };
    // Sets Steps up so that the main window is made while the password is
    // checked, with what its first showing does (the operator's menu, the
    // first frame and its unit tree) done but nothing shown: Prepared
    // receives it, and loses it again when the login fails. A preparation
    // that fails, or that would ask a question, leaves no window: it is made
    // after the login as usual.
    static void PrepareMainWindowDuringLogin(TLoginSteps &Steps, PreparedMainWindow &Prepared);
    // After a good login: the prepared main window (a new one when none was
    // prepared) shown, then what its preparation said, as a window made after
    // the login would have said it.
    static std::unique_ptr<QWidget> ShowMainWindow(PreparedMainWindow &Prepared);
};
