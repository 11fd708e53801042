#pragma once

#include <QSqlQueryModel>

// The debug console's result: a query model that never shows a stored
// password, the way the SQL recorder masks them. A column is masked ("***")
// when its name names a password (the recorder's test: "pwd" or "passw" in
// any case), every column when the statement itself names one (an alias or
// an expression may carry it under another name), and any value in the
// stored hash form wherever it appears. NULL stays NULL. The grid and the
// saved result read the same masked values.
class TSecretMaskingModel : public QSqlQueryModel
{
public:
    using QSqlQueryModel::QSqlQueryModel;

    // The statement of the next query (before setQuery).
    void SetStatement(const QString &Sql);
    // What the grid shows of a cell: the masked value, null when NULL.
    QVariant Cell(int Row, int Column) const;

    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;

protected:
    void queryChange() override;

private:
    bool masked(int Column, const QVariant &Value) const;

    bool m_statementNamesSecret = false;
    QList<bool> m_secretColumns;
};
