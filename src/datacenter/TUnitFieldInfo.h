#pragma once

#include <QList>
#include <QString>

// One configured field of a unit page: its table, its field (also the column
// name), the caption, and for a dictionary field the dictionary and check kind
// ("select" and "3" both mean a dictionary field).
class TUnitFieldInfo
{
public:
    QString tableID;
    QString fieldID;
    QString textName;
    QString dicID;
    QString checkType;

    bool IsDictionaryField() const
    {
        return checkType == QLatin1String("select") || checkType == QLatin1String("3");
    }
};

// The fields of a page in page order (each entry's fieldID is its key).
using TUnitFieldList = QList<TUnitFieldInfo>;
