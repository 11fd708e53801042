#pragma once

#include <QList>
#include <QString>

class TQvReportModule;

// The report-module cache: every module loaded so far, and the current one.
// A module stays cached until ClearModules, so later changes of its rows are
// not seen in between; the data centre clears the cache whenever it saves or
// deletes a module or a display item. User-interface thread only.
class TQvReportPreview
{
public:
    TQvReportPreview() = default;
    virtual ~TQvReportPreview();
    TQvReportPreview(const TQvReportPreview &) = delete;
    TQvReportPreview &operator=(const TQvReportPreview &) = delete;

    // Frees every module with its items, data sets and groups; no current module.
    void ClearModules();
    // Loads the module through the data centre of the settings record (from
    // the cache when it is there) and makes it current: its index, or -1.
    int LoadModule(const QString &ModuleID);

    QList<TQvReportModule *> Modules; // owned
    TQvReportModule *CurrentModule = nullptr;
};

// The one cache of the program, created at start-up and freed at exit (null
// before and after).
extern TQvReportPreview *ReportPreview;
