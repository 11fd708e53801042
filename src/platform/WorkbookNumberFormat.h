#pragma once

#include <QString>

// Shows a number the way a spreadsheet program shows it under an Excel format
// code: General (15 significant digits, no ".0" on whole numbers), fixed and
// thousands-separated patterns with literals, percent, currency symbols
// ("[$¥-804]"), colours, scientific notation, fractions ("# ?/?", "?/?",
// "# ?/8"), and dates and times (serial day numbers from 1899-12-30) with
// month and weekday names, elapsed hours, minutes and seconds ("[h]:mm:ss"),
// fractions of a second and AM/PM. A code or section beyond these (conditions,
// East Asian numerals, letters of no format) shows General.
class WorkbookNumberFormat
{
public:
    static QString display(double value, const QString &code);
    // The cell's value as the imports take it, whatever the code shows: a date
    // cell (any date or time code) as "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or
    // "hh:mm:ss" by what its code holds (elapsed time as hours past 24, as
    // "36:00:00"), every other number as it shows (display) where that is a
    // plain number ("000123", "7.00"), else as General.
    static QString valueText(double value, const QString &code);
    static QString general(double value);
    // Whether the code (its first section) shows a date or a time.
    static bool isDateFormat(const QString &code);
    // The code of a built-in format number of the Office Open XML styles part; empty for General
    // and for numbers without a built-in code.
    static QString builtinCode(int id);
};
