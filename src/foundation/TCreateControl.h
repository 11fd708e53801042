#pragma once

#include <QList>
#include <QString>

// One field of the unit-information page as the unit forms build their
// controls from it; Value is written by the forms just before they save.
struct TCreateControl
{
    QString tableID;
    QString fieldID;
    QString textName;
    QString dicID;
    QString CheckType;
    QString saveRequired;
    QString Value;
    // The column's type as the metadata gives it ("int", "decimal", ...): a
    // number column takes only a number.
    QString fieldType;
};

// The unit-information page's fields, loaded once per run by the data centre
// (LoadUnitFieldDefs) and never reloaded: page changes reach the unit forms at
// the next start.
extern QList<TCreateControl> UnitFieldDefs;
