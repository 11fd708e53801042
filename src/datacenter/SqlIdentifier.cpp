/*
 * Checks table and column names against a letter-or-underscore-first, at most 64-character rule,
 * and quotes valid ones for MySQL or SQL Server.
 */
#include "SqlIdentifier.h"

bool SqlIdentifier::IsValid(const QString &Name)
{
    if (Name.isEmpty() || Name.size() > 64)
        return false;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // A digit fails only at index 0: "_1" passes, but "1a" does not.
        if (!(letter || (i > 0 && digit)))
            return false;
    }
    return true;
}

QString SqlIdentifier::Quote(const QString &Name, Dialect D)
{
    if (!IsValid(Name))
        return QString();
    if (D == SqlServer)
        return u'[' + Name + u']';
    return u'`' + Name + u'`';
}
