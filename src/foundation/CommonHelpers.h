#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// Small routines that every window uses. Everything here runs on the
// user-interface thread unless said otherwise.

// A new record key: 36 characters, upper-case hexadecimal digits in groups of
// 8-4-4-4-12 joined by "-", no braces. Safe from any thread.
QString NewGuidText();

// The current local time as "yyyy-MM-dd hh:mm:ss" (24-hour clock).
QString NowText();

// 0 when the trimmed text is empty, else the trimmed text as a decimal integer
// (an optional sign and digits). Anything else throws EConvertError.
int StrToIntOrZero(const QString &Text);

// True when the object is of the class T or one derived from it.
template<class T, class U>
bool IsInstanceOf(const U *Object)
{
    return dynamic_cast<const T *>(Object) != nullptr;
}

// Records the statement in SysVar.SqlRecorder in debug mode. The record
// keeps the latest statements: past SqlRecorderLimit the oldest quarter goes,
// so that a program left running in debug mode does not grow without end.
void TraceSql(const QString &Sql);
inline constexpr qsizetype SqlRecorderLimit = 20000;

// A decimal number's text in its shortest form, from the text itself and
// never through a binary number: "12.50" -> "12.5", "3.000" -> "3",
// "-0.0" -> "0". A text without "." (or with an exponent) stays as it is.
QString ShortestDecimalText(QString Text);

// How a typed date reads, the same for every date field and date condition:
// "yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d" and "yyyyMMdd" (blanks
// around trimmed) name that day; an empty text names no day; any other text,
// a day that does not exist included ("2020-02-30") and a year below 1
// ("-2020-1-1"), is refused.
enum class DateReading { Empty, Day, Refused };
DateReading ReadDateText(const QString &Text, QDate *Day = nullptr);
// "\"Caption\"不是有效日期，请按yyyy-MM-dd输入!"
QString BadDateMessage(const QString &Caption);

// Whether a column type holds numbers: "int", "integer" or "decimal" (any case).
bool IsNumberType(const QString &Type);
// A number as a number column takes it: an optional sign and ASCII digits,
// with a fraction ("1.25") unless Whole. Blanks around are not allowed.
bool IsNumberText(const QString &Text, bool Whole = false);
// Whether Type is a whole-number column ("int", "integer").
bool IsWholeNumberType(const QString &Type);
// "\"Caption\"必须是数字!"
QString BadNumberMessage(const QString &Caption);

// Replaces the full-width forms of the printable ASCII characters (and the
// ideographic space and full stop) by their ASCII characters; the full-width
// full stop U+FF0E and every other character stay as they are.
QString ToHalfWidth(const QString &Text);

// Starts Program with Arguments (no shell, no console window). Without Wait it
// runs on its own; with Wait the call blocks until it ends or TimeoutMs passes
// (then it is killed). A process that cannot be started is ignored. True when
// the process was started (and, with Wait, ended in time).
bool RunHidden(const QString &Program, const QStringList &Arguments, bool Wait, int TimeoutMs = 60000);

// The "SERVER" value of the user's ODBC data source DsnName (empty when
// missing), and its writer: false when the file could not be written (it is
// then as it was), *Error the system's reason.
QString ReadOdbcServer(const QString &DsnName);
bool WriteOdbcServer(const QString &DsnName, const QString &Server, QString *Error = nullptr);
