#pragma once

#include "DataCenterSql.h"

#include <QString>

class TBaseDataCenter;
struct TFieldColumn;

// What the metadata designer asks before it changes a field's column: the
// designer's lock of the field's table, and how many values the column
// already holds that the new definition would not keep as they are.
class TFieldChange
{
public:
    // The designer's lock of an information table around a field's table
    // statement and its metadata: the table's xstable row, locked to the end
    // of the open transaction (the designer's delete of the table waits for
    // it). ERowGone (RecordDeletedText()) when the table is no longer
    // registered, so that a table deleted meanwhile is never made again.
    static void LockTable(TBaseDataCenter &Dc, const QString &TableID);

    // How many rows of the field's table hold a value in its column that
    // Column's kind and length would not keep as it is: rounded, cut, or not
    // converted (a text that is no number or date, a date where a number
    // goes, a picture where text goes). 0 when the table or column is missing.
    static qint64 UnfitRows(TBaseDataCenter &Dc, const TFieldColumn &Column);

    // The count's statement in Dc's dialect for the column as the server
    // holds it (DataType: its DATA_TYPE in the information schema).
    static TSqlStatement UnfitStatement(const TBaseDataCenter &Dc, const TFieldColumn &Column,
                                        const QString &DataType);
};
