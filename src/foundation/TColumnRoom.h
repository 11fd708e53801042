#pragma once

#include <QString>

// What one column of the server takes from a value the operator types, as the
// server describes the column. Every typed number and text is read against it
// before anything is written, so that no value is rounded, cut or clipped by
// the server without a word, whatever the session's SQL mode.
struct TColumnRoom
{
    enum class Kind { Other, Text, Whole, Decimal, Date };
    Kind kind = Kind::Other;
    // Text: the most characters (Chars) or, for the TEXT family, the most
    // bytes of UTF-8 (Bytes); -1 where the server names no limit.
    qint64 Chars = -1;
    qint64 Bytes = -1;
    // Decimal: digits in all and digits after the point.
    int Digits = 0;
    int Places = 0;
    // Decimal: "unsigned", no value below zero.
    bool Unsigned = false;
    // Whole: the range of the integer type.
    qint64 Min = 0;
    qint64 Max = 0;

    // From the server's information schema: DATA_TYPE, CHARACTER_MAXIMUM_LENGTH,
    // CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE (negative when
    // null) and whether COLUMN_TYPE says "unsigned" (integer and decimal
    // types). Date and date-time types are Date; unknown types are Other.
    static TColumnRoom FromServer(const QString &DataType, qint64 CharLength, qint64 OctetLength, int Precision,
                                  int Scale, bool Unsigned = false);
    // The column of the program's sort numbers and other integers ("int").
    static TColumnRoom Integer();

    // The message that refuses Text for this column (Caption names the field),
    // empty when it fits; an empty text always fits. A number is read as
    // IsNumberText reads it (blanks around trimmed): not a number
    // "\"%1\"必须是数字!"; a fraction for an integer column "\"%1\"必须是整数!";
    // more places than the column holds (trailing zeros do not count)
    // "\"%1\"最多%2位小数!"; more than the column's range "\"%1\"超出数值范围!".
    // A text longer than the column "\"%1\"最多%2个字符!". A date column takes
    // a day as ReadDateText reads one or "yyyy-MM-dd hh:mm:ss", refused
    // otherwise as BadDateMessage says.
    QString Refusal(const QString &Text, const QString &Caption) const;
};
