/*
 * Decides masking from three sources: a statement-wide flag that SetStatement sets before the
 * query, per-column flags recomputed from the field names whenever the query changes, and a
 * per-value test for the stored hash form. Cell and data both go through masked, so both show
 * "***".
 */
#include "TSecretMaskingModel.h"

#include "PasswordHash.h"
#include "TBaseDataCenter.h"

#include <QSqlRecord>

namespace {

const QString &maskText()
{
    static const QString text = QStringLiteral("***");
    return text;
}

} // namespace

void TSecretMaskingModel::SetStatement(const QString &Sql)
{
    m_statementNamesSecret = TBaseDataCenter::NamesSecret(Sql);
}

void TSecretMaskingModel::queryChange()
{
    const QSqlRecord r = record();
    m_secretColumns.clear();
    for (int c = 0; c < r.count(); ++c)
        m_secretColumns << TBaseDataCenter::NamesSecret(r.fieldName(c));
}

bool TSecretMaskingModel::masked(int Column, const QVariant &Value) const
{
    // A null value is never masked, so NULL stays distinguishable from a hidden secret.
    if (Value.isNull())
        return false;
    return m_statementNamesSecret || m_secretColumns.value(Column, false)
           || PasswordHash::IsHashed(Value.toString().trimmed());
}

QVariant TSecretMaskingModel::Cell(int Row, int Column) const
{
    const QVariant v = QSqlQueryModel::data(index(Row, Column), Qt::EditRole);
    return masked(Column, v) ? QVariant(maskText()) : v;
}

QVariant TSecretMaskingModel::data(const QModelIndex &Index, int Role) const
{
    const QVariant v = QSqlQueryModel::data(Index, Role);
    if ((Role == Qt::DisplayRole || Role == Qt::EditRole || Role == Qt::ToolTipRole) && masked(Index.column(), v))
        return maskText();
    return v;
}
