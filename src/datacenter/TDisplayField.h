#pragma once

#include <QList>
#include <QString>

// One display column of a searcher prepared for running.
struct TDisplayField
{
    QString tableID;
    QString name; // the field's caption: the column's header
    QString fieldID;
    QString dicID;
    QString fieldType;
};

using TarrDisplayField = QList<TDisplayField>;
