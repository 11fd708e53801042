#pragma once

#include <QString>
#include <QStringList>

// The shared objects of one run. Creating it makes, in this order, the
// current-unit record, the data centre of the configured database type, the
// logged-in operator, the online state, the command manager and the
// person-page manager, stores each in SysVar, then the report-module cache
// (the global ReportPreview), and makes the working folders; destroying it
// frees them again. One instance per run, held by the start-up from just
// before the login to the end of the run.
class TMainControl
{
public:
    // FirstArgument: the first command-line argument (empty when none); it
    // equal to the debug access code switches debug mode on for the run.
    explicit TMainControl(const QString &FirstArgument);
    ~TMainControl();
    TMainControl(const TMainControl &) = delete;
    TMainControl &operator=(const TMainControl &) = delete;

    // The working folders under the program folder, in the order of creation.
    static QStringList WorkFolders();
    // Creates those of them that are missing under SysPath; failures are ignored.
    static void CreateWorkFolders(const QString &SysPath);

private:
    void CreateSharedObjects(const QString &FirstArgument);
    void FreeSharedObjects();
};
