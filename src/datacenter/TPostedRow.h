#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One field of a row being posted by an editing dataset in the
// "BeforePostChangeSql" mode.
struct TPostedField
{
    enum Kind { Numeric, DateTime, Text, Bcd, Float, Blob };

    QString Name;
    Kind FieldKind = Text;
    bool AutoIncrement = false;
    QVariant OldValue; // null for a row being inserted
    QVariant NewValue; // null = NULL
};

// The row being posted: the dataset's SQL text (the table is taken from it),
// whether the dataset is inserting, and its fields in field order.
struct TPostedRow
{
    QString SqlText;
    bool Inserting = false;
    QList<TPostedField> Fields;
};
