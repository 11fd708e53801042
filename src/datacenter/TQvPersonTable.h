#pragma once

#include "TArray.h"

#include <QString>

// One table used by a person page, with the rows last read for the person
// shown (empty until a read).
class TQvPersonTable
{
public:
    QString tableID;
    TArray Columns;
    TArrayWide2 Rows;
};
