#pragma once

#include "TArray.h"

#include <QString>
#include <QVariantList>

// One data set of a report module: the items of one data-set number, read by
// one SELECT. The preview sets Columns, Sql and the values Sql binds (unit and
// person IDs, dictionary IDs); FillReportData fills Rows.
struct TQvRportData
{
    TArray Columns;     // result column names in select order
    TArrayWide2 Rows;   // result rows, one text per column
    QString flag;       // the data-set number
    QString RecordType; // that of the first display item of the set
    QString Sql;
    QVariantList Values; // bound to the placeholders of Sql, in order
};
