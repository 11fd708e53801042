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
};
