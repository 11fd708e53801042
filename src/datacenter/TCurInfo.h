#pragma once

#include <QString>

// The record the person editor works on.
struct TCurInfo
{
    QString unitID;   // the organisation inside the unit; empty for persons of the unit itself
    QString parentID; // the unit
    QString personID;
};
