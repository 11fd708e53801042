#pragma once

// What the tools that picture the program's windows with their data share:
// starting the program's shared objects from a program folder with its
// database connected.
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TMainControl.h"
#include "TProgramStart.h"
#include "TSysVar.h"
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
