#pragma once

#include <QHash>
#include <QString>

// The period filter of one person table, from xsPagePeriod: the column that
// holds the report year and the one that holds the report period (either may
// be empty).
struct TPagePeriod
{
    QString YearRelation;
    QString DetailRelation;
};

// The filters by table ID in lower case.
using TPagePeriodList = QHash<QString, TPagePeriod>;
