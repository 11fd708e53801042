#include "SqlName.h"

#include <QRegularExpression>

bool IsSqlName(const QString &Name)
{
    // anchoredPattern ends in \z: "$" alone would also match before a final "\n".
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]{0,63}")));
    return re.match(Name).hasMatch();
}
