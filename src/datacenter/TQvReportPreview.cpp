/*
 * Holds the program-wide cache pointer and the cache's cleanup; loading is handed whole to the
 * settings record's data centre.
 */
#include "TQvReportPreview.h"

#include "TBaseDataCenter.h"
#include "TQvReportModule.h"
#include "TSysVar.h"

TQvReportPreview *ReportPreview = nullptr;

TQvReportPreview::~TQvReportPreview()
{
    ClearModules();
}

void TQvReportPreview::ClearModules()
{
    // Cleared first, so the current pointer never points at a freed module.
    CurrentModule = nullptr;
    qDeleteAll(Modules);
    Modules.clear();
}

int TQvReportPreview::LoadModule(const QString &ModuleID)
{
    if (!SysVar.DataCenter)
        return -1;
    return SysVar.DataCenter->LoadReportModule(ModuleID, *this);
}
