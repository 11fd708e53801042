#pragma once

#include <QString>

// The one check of a name that stands in statement text or in a file name as
// an identifier (a table, field, alias or database): a letter or "_", then at
// most 63 letters, digits or "_", and nothing else. The whole text must match:
// a line end after the name is refused too, so a name that was never trimmed
// cannot carry one into a statement or a file name.
bool IsSqlName(const QString &Name);
