/*
 * Holds the shared list of unit-information page fields.
 */
#include "TCreateControl.h"

QList<TCreateControl> UnitFieldDefs;
