#pragma once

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

// Records the statement in SysVar.SqlRecorder in debug mode.
void TraceSql(const QString &Sql);

// Replaces the full-width forms of the printable ASCII characters (and the
// ideographic space and full stop) by their ASCII characters; the full-width
// full stop U+FF0E and every other character stay as they are.
QString ToHalfWidth(const QString &Text);
