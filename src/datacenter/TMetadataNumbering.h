#pragma once

#include <QString>
#include <QStringList>

// The IDs the metadata designer gives new tables, fields and pages. Each
// function takes the IDs already stored and returns the new one, or an empty
// text with Error set when no ID can be given.
//
// Numbers are compared as numbers, not as text, so that c99 is followed by
// c100 and never by a repeat of an existing ID.
class TMetadataNumbering
{
public:
    // Table IDs: one letter and a number of at least two digits; the first
    // ID of a type is "a01" (1), "c01" (2), "org_unit" (3), "xspictures" (4).
    // TypeIDs: the IDs of the tables of TableType; AllIDs: every table ID
    // (a new ID that is already taken, in any case, is refused).
    static QString NextTableID(const QString &TableType, const QStringList &TypeIDs,
                               const QStringList &AllIDs, QString &Error);
    // Whether ID has the form of a table ID the designer gives (one letter
    // and two to nine digits).
    static bool IsDesignerTableID(const QString &ID);

    // Field IDs: the table ID and two digits, "01" to "99". Only the table's
    // own fields of that form count (so "c0105dateSign" does not); a table
    // that has field 99 takes no further field.
    static QString NextFieldID(const QString &TableID, const QStringList &FieldIDs, QString &Error);

    // Page codes: ten digits, "0000000001" upward.
    static QString NextPageCode(const QStringList &PageCodes, QString &Error);

    static QString FirstTableID(const QString &TableType);
};
