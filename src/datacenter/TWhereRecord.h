#pragma once

#include <QList>
#include <QString>

// One condition of a searcher prepared for running. Everything but value comes
// from the stored condition (xsQueryWhere and the field's xstableitem row);
// the caller sets value from the condition editors before running.
struct TWhereRecord
{
    QString tableID;
    QString name;      // the field's caption
    QString fieldID;
    QString dicID;     // empty for a field without dictionary
    QString fieldType; // varchar, int, integer, datetime, decimal, ...
    QString querySign; // operator word: "等于", "大于", ..., "包括"
    QString relation;  // "并且" or "或者"
    QString flag;      // "1" the invoice-number condition, "0" an ordinary one
    QString value;     // typed at run time; empty takes no part
};

using TarrWhereRecord = QList<TWhereRecord>;
