#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class TBaseDataCenter;

// Rows for one table and one column list, written as multi-row INSERTs of
// bound values: a statement goes out when it holds as many rows as the
// dialect and its parameter limit allow (at most MaxRows), or when the
// values gathered pass MaxBytes (photos), and at Flush. Use it inside the
// caller's transaction; a failed statement throws EDatabaseError. Table and
// column names must be valid names (they are checked and quoted).
class TBatchInsert
{
public:
    static constexpr int MaxRows = 1000;
    static constexpr qint64 MaxBytes = 4 * 1024 * 1024;

    TBatchInsert(TBaseDataCenter &Dc, const QString &TableID, const QStringList &Columns);

    // Row holds one value per column, in the columns' order.
    void Add(const QVariantList &Row);
    void Flush();
    const QString &TableID() const { return m_table; }
    const QStringList &Columns() const { return m_columns; }
    // Rows written so far (flushed).
    qint64 Written() const { return m_written; }

private:
    TBaseDataCenter &m_dc;
    QString m_table;
    QStringList m_columns;
    int m_batch = 1;
    int m_rows = 0;
    qint64 m_bytes = 0;
    qint64 m_written = 0;
    QVariantList m_values;
    QString m_sql; // the statement of a full batch, made once
};
