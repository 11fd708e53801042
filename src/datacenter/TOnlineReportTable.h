#pragma once

#include <QString>

// A table that the online report uploads: an xstable row of type 1, 2 or 4.
struct TOnlineReportTable
{
    QString TableID;
    QString TableName;
    QString TableType;
};
