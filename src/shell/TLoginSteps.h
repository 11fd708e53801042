#pragma once

#include <QString>

#include <functional>

class TUserCenter;

// What the login window does, without its widgets: the pre-checks (database
// connection, online state), the steps of OK in their order with their
// messages, and the credential check. The window passes its boxes' texts in,
// shows the status texts and the meter through the hooks, and puts the focus
// where the result says.
class TLoginSteps
{
public:
    enum class Focus { None, Year, Name, Password };
    struct Result
    {
        bool LoggedIn = false;
        Focus FocusOn = Focus::None;
    };

    // The status line (ShowLoginStatus), the meter, the hidden online label.
    std::function<void(const QString &Text)> Status;
    std::function<void(int Position, int Maximum)> Meter;
    std::function<void(const QString &Text)> OnlineText;
    // The server settings dialog in mode 1; true when it saved.
    std::function<bool()> ServerConfig;
    // Asks the application to end (after the server settings were saved).
    std::function<void()> Terminate;
    // The first-run step of a new installation (the login window's); true
    // when it ends this OK press. Without one the login goes on.
    std::function<bool()> FirstRun;

    // Made while the password is checked, once the operator's rights and
    // unit are loaded (the program's main window, with its first frame and
    // unit tree, made but not shown); DiscardPrepared drops it when the
    // login fails. Messages given meanwhile are held: shown at the end of a
    // good login, dropped after a failed one. Empty: nothing is prepared.
    std::function<void()> PrepareWhileChecking;
    std::function<void()> DiscardPrepared;

    TLoginSteps();

    bool PreChecksDone = false;
    int MeterPosition = 0;
    int MeterMaximum = 100;

    // Connects the database when it is not connected and checks the online
    // state; true (and PreChecksDone) when both passed.
    bool RunPreChecks();
    // OK: year, name, password, the grant of every function when asked for,
    // the login, rights, unit, and the settings written. YearCount is the
    // number of entries the year list offers.
    Result Ok(const QString &YearText, int YearCount, const QString &Name, const QString &Password);
    // Checks the trimmed name and password; on failure the status and message
    // "登陆失败，" + the reason, and the box that should take the focus.
    // Meanwhile runs while the password is checked (see TBaseDataCenter::Login).
    bool DoLogin(const QString &Name, const QString &Password, Focus &FocusOn,
                 const std::function<void()> &Meanwhile = {});

    void SetMeter(int Position);
    void StepMeter() { SetMeter(MeterPosition + 1); }

private:
    void ShowStatus(const QString &Text);
    TUserCenter *User() const;
};
