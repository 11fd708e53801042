#pragma once

#include <QString>
#include <QStringList>

// One person table of a person package: its ID and the field IDs that
// xstableitem registers for it (in the order the database returns them), the
// same IDs joined by "," for the select list. Every ID is a checked name.
struct TExportTable
{
    QString TableID;
    QStringList FieldIDs;
    QString FieldList;
};
