#pragma once

#include "TArray.h"

#include <QString>
#include <QStringList>

class TQvPersonPage;
class TQvPersonField;

// The complex query or searcher being edited, exchanged between the query
// frames and the data centre's save and load operations. The data centre
// does not touch the first four fields.
struct TCurQryInfo
{
    const TQvPersonPage *Page = nullptr;
    const TQvPersonField *Field = nullptr;
    int PageIndex = -1;
    int FieldIndex = -1;
    QString QueryID; // empty for a query never saved
    QString QueryName;
    QStringList Description; // the description lines
    QString SqlText;
    // Condition rows of 10 texts: 0 queryID, 1 tableID, 2 fieldID, 3 dicID,
    // 4 fieldValue, 5 fieldType, 6 querySign, 7 relation, 8 fieldText,
    // 9 flag (searchers only; empty for complex queries).
    TArrayWide2 Conditions;
    // Result rows of 8 texts: 0 queryID, 1 tableID, 2 fieldID, 3 dicID,
    // 4 fieldType, 5 FCalculate, 6 FGroupID, 7 FIsGroup.
    TArrayWide2 Results;
};
