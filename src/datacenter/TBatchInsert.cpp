#include "TBatchInsert.h"

#include "TBaseDataCenter.h"

TBatchInsert::TBatchInsert(TBaseDataCenter &Dc, const QString &TableID, const QStringList &Columns)
    : m_dc(Dc), m_table(TableID), m_columns(Columns)
{
    const int perRow = qMax(1, int(Columns.size()));
    m_batch = qMax(1, qMin(qMin(MaxRows, Dc.MaxRowsPerInsert()), Dc.MaxParameters() / perRow));
    // Checks the names now, before any row is gathered.
    m_sql = Dc.InsertRowsSql(TableID, Columns, m_batch);
}

void TBatchInsert::Add(const QVariantList &Row)
{
    for (const QVariant &v : Row) {
        m_values << v;
        if (v.typeId() == QMetaType::QByteArray)
            m_bytes += v.toByteArray().size();
        else if (v.typeId() == QMetaType::QString)
            m_bytes += 2 * v.toString().size();
    }
    ++m_rows;
    if (m_rows >= m_batch || m_bytes >= MaxBytes)
        Flush();
}

void TBatchInsert::Flush()
{
    if (m_rows == 0)
        return;
    const QString sql = m_rows == m_batch ? m_sql : m_dc.InsertRowsSql(m_table, m_columns, m_rows);
    m_dc.ExecSql(sql, m_values);
    m_written += m_rows;
    m_rows = 0;
    m_bytes = 0;
    m_values.clear();
}
