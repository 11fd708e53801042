#pragma once

// What the tools that picture the program's windows with their data share:
// starting the program's shared objects from a program folder with its
// database connected.
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TMainControl.h"
#include "TProgramStart.h"
#include "TSysVar.h"
#include "TUserCenter.h"
#include "ToolWait.h"

#include <QDir>

#include <cstdio>
#include <memory>

// Reads config.dat of Folder, makes the shared objects and connects; null
// (with the reason on standard error) when that fails. The shared objects
// live as long as the result.
inline std::unique_ptr<TMainControl> StartProgramSession(const QString &Folder)
{
    SetProgramPathOverride(QDir(Folder).filePath(QStringLiteral("qorvel")));
    if (!LoadSysConfig().isEmpty())
        return nullptr;
    SysVar.AppTitle = TProgramStart::ApplicationTitle();
    auto control = std::make_unique<TMainControl>(QString());
    QString error;
    SysVar.DataCenter->Connect(error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "no database: %s\n", error.toUtf8().constData());
        return nullptr;
    }
    return control;
}

// Logs "admin" in with Password as the login window does: the password is
// checked, then the operator's rights and usable functions are loaded, so
// that a main window shows the operator's functions. False (with the reason
// on standard error) when the login fails.
inline bool LoginAsAdmin(const QString &Password)
{
    TUserCenter *user = SysVar.UserCenter;
    user->UserLoginName = QStringLiteral("admin");
    user->UserPassWord = Password;
    if (!user->Login()) {
        std::fprintf(stderr, "login: %s\n", SysVar.LastErrorMsg.toUtf8().constData());
        return false;
    }
    if (user->LoadRights() < 0) {
        std::fprintf(stderr, "the operator's rights were not loaded\n");
        return false;
    }
    return true;
}
