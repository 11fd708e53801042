#pragma once

#include <QString>
#include <QVariantList>

// A statement with its bound values, as the dialects build them.
struct TSqlStatement
{
    QString Sql;
    QVariantList Values;
    // True when a bound value is a secret (a password): the SQL recorder masks it.
    bool HasSecrets = false;

    bool IsEmpty() const { return Sql.isEmpty(); }
};
