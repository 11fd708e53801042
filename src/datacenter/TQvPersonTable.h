#pragma once

#include "TArray.h"

#include <QString>
#include <QVariantList>

#include <cstddef>

// One table used by a person page, with the rows last read for the person
// shown (empty until a read).
class TQvPersonTable
{
public:
    QString tableID;
    TArray Columns;
    TArrayWide2 Rows;

    // The statement that reads the table's rows for one person, made at the
    // first read: a loaded page does not change (a new configuration brings
    // new tables). Made for one dialect (Dialect: its type's hash); the
    // keys of the unit and the person are bound after Values.
    struct TReadStatement
    {
        std::size_t Dialect = 0;
        QString Sql;   // up to its WHERE conditions
        QString Order; // its ORDER BY, after them
        QVariantList Values;
        bool Empty = false;    // the page shows nothing of the table
        bool ByPerson = false; // the person's key follows the unit's (else the unit's alone)
    };
    TReadStatement Read;
};
