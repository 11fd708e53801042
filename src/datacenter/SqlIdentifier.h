#pragma once

#include <QString>

// Table and column names reach statements only from the metadata tables, and
// only after this check: a letter or "_", then letters, digits or "_", at
// most 64 characters in all. Anything else (blanks, quotes, semicolons,
// comment marks) is refused before a statement is built.
class SqlIdentifier
{
public:
    enum Dialect { MySql, SqlServer };

    static bool IsValid(const QString &Name);

    // The name quoted for the dialect (`name` or [name]); an empty text when
    // the name is not valid, so that a caller that skipped the check builds a
    // statement that fails instead of one that runs foreign text.
    static QString Quote(const QString &Name, Dialect D);
};
