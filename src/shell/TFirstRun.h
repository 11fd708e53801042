#pragma once

#include <QString>

#include <functional>

class TCxCreateControl1;

// The first run of a new installation (IsInited not true), without the login
// window's widgets: the question asked on showing, the layout the window
// takes, and what OK does by InitWay: register the top unit with its first
// operator (1), download the system tables (3), or let the login go on.
class TFirstRun
{
public:
    enum class Layout {
        Login,    // the ordinary login (initialised, or InitWay 2 and unknown ways)
        Register, // the registration page fills the window
        Download, // name and password boxes hidden until the download succeeded
    };
    enum class Outcome {
        Continue,   // the login goes on at once
        Stopped,    // refused or failed (already reported): the press ends, the window stays as it is
        Registered, // the top unit and "admin" are in the database, the settings written
        Downloaded, // the system tables are in the database, the installation initialised
    };

    TFirstRun();

    // The status line of the login window.
    std::function<void(const QString &Text)> Status;
    // The download of the system tables; the web data centre's by default.
    std::function<bool()> Download;

    // Showing, first step: a new installation with ShowConfigLabel "1" is
    // asked "是否要在本机初始一个新的单位信息"; No marks it initialised without
    // registering (IsInited, and [sys] IsInited "1").
    void Ask();
    // The layout of the showing for the settings as they are now.
    static Layout ShowLayout();

    // OK of a new installation; Page is the registration page (InitWay 1
    // stops without one). An initialised installation continues.
    Outcome Ok(TCxCreateControl1 *Page);
    // The registration: the page's checks, then the top unit, the first
    // operator and (RegUnitType 0) the first person in one transaction; only
    // after its commit RegUnitType, IsInited and IsRootUnit are set and
    // written. False when anything failed (shown), with nothing of it kept.
    bool Register(TCxCreateControl1 &Page);

    // The first operator's login name and the texts that tell the initial password.
    static QString InitUserName() { return QStringLiteral("admin"); }
    static QString RememberText();
    static QString RegisteredText();
    static QString DownloadedText();

private:
    void ShowStatus(const QString &Text) const;
};
