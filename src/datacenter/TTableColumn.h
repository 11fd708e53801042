#pragma once

#include <QString>

// A column of a physical table as a receive writes it: its name as the table
// spells it and whether it holds text. An empty value goes into a text column
// as an empty text and into any other column (numbers, dates, binary) as
// NULL, since a strict server refuses '' there.
struct TTableColumn
{
    QString Name;
    bool IsText = true;
    // A binary column: the most bytes it holds as the server reports it (a
    // BLOB 65,535); 0 when not known or not binary.
    qint64 MaxBytes = 0;
};
