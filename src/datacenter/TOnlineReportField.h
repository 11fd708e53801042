#pragma once

#include <QString>

// A condition field of an online-report table: an xstableitem row that is
// usable, not a standard column and marked as a transfer key. Multi (TransMuti
// 1) makes it a choice among the items of its dictionary DicID.
struct TOnlineReportField
{
    QString FieldID;
    QString Name;
    QString DicID;
    bool Multi = false;
};
