/*
 * The module frees the items, data sets and groups it owns when destroyed; FindData returns the
 * first data set whose number matches exactly.
 */
#include "TQvReportModule.h"

#include "TQvGroup.h"
#include "TQvReportField.h"
#include "TQvRportData.h"

TQvReportModule::~TQvReportModule()
{
    qDeleteAll(Fields);
    qDeleteAll(Data);
    qDeleteAll(Groups);
}

TQvRportData *TQvReportModule::FindData(const QString &Flag) const
{
    for (TQvRportData *d : Data)
        if (d->flag == Flag)
            return d;
    return nullptr;
}
