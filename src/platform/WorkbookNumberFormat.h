#pragma once

#include <QString>

// Shows a number the way a spreadsheet shows it under an Excel format code:
// General (15 significant digits, no ".0" on whole numbers), fixed and
// thousands-separated patterns with literals and percent, and dates and times
// (serial day numbers from 1899-12-30). Codes beyond this subset show General.
class WorkbookNumberFormat
{
public:
    static QString display(double value, const QString &code);
    static QString general(double value);
    static bool isDateFormat(const QString &code);
    // The code of a built-in format number of the Office Open XML styles part; empty for General
    // and for numbers without a built-in code.
    static QString builtinCode(int id);
};
