#pragma once

#include <QString>

// One display item of a report module: which field goes into which cell of
// which sheet. The first fifteen texts are the xsmodulemapping columns of the
// same names; OtherType is the field's OtherType in xstableitem ("1" marks a
// photo field). Texts are trimmed when loaded.
struct TQvReportField
{
    QString ID;
    QString moduleID;
    QString pageName;
    QString fieldKey;   // merge number: columns of one number merge together
    QString tableID;
    QString fieldID;
    QString fieldName;
    QString fieldText;
    QString dicID;
    QString mrow;
    QString mcol;
    QString type;
    QString flag;       // data-set number: items of one number come from one SELECT
    QString cDate;
    QString RecordType; // "0" single record, "1" several records, "-1" none chosen
    QString OtherType;
};
