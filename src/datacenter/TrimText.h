#pragma once

#include <QString>

// Removes every character up to U+0020 (blanks and control characters) from
// both ends. Unlike QString::trimmed it keeps other whitespace such as the
// ideographic space U+3000 or U+00A0, which may belong to a stored value.
QString TrimText(const QString &Text);

// The same at the end only: a memo is measured against its column without its
// trailing blanks and line ends, its leading ones kept.
QString TrimTrailingText(const QString &Text);
