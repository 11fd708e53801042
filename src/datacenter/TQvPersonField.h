#pragma once

#include <QString>

// One configured field of a person page: the page item (xslistnation) joined
// with its column description (xstableitem). Every value is trimmed when
// loaded.
class TQvPersonField
{
public:
    QString ID;           // xslistnation ID, the tag of the controls made for the field
    QString tableID;      // table of the field
    QString fieldID;      // column of the field
    QString textName;     // caption
    QString type;         // "3" rows per unit, "4" picture, other ordinary
    QString saveflag;     // "1" written on save, "0" shown only
    QString DispType;     // xstableitem type: varchar, int, datetime, mediumtext, blob, decimal
    QString dicID;        // dictionary of a coded field
    QString formula;      // cross-check rule "kind;tableID;fieldID"
    QString saveRequired; // "1" required; "0" otherwise (an empty column loads as "0")
    QString checkType;    // input-format rule number
    QString OtherType;    // "1" picture field
    QString defaultValue; // value of a new record
    QString Calculate;    // formula of a computed field, operands as "[fieldID]"
    QString FVisible;     // "1" caption shown
    QString DependField;  // field this one depends on
    QString DependValue;  // values of DependField that enable this field
};
