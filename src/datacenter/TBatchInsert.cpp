#include "TBatchInsert.h"

#include "DataCenterSql.h"
#include "TBaseDataCenter.h"
#include "TColumnCheck.h"
#include "TSysVar.h"

TBatchInsert::TBatchInsert(TBaseDataCenter &Dc, const QString &TableID, const QStringList &Columns, Gathering Where)
    : m_dc(Dc), m_table(TableID), m_columns(Columns)
{
    const int perRow = qMax(1, int(Columns.size()));
    m_batch = qMax(1, qMin(qMin(MaxRows, Dc.MaxRowsPerInsert()), Dc.MaxParameters() / perRow));
    // Checks the names now, before any row is gathered.
    m_sql = Dc.InsertRowsSql(TableID, Columns, m_batch);
    m_check = std::make_shared<const TColumnCheck>(Dc, TableID, Columns);
    if (Where == Gathering::Elsewhere && Dc.Runner().BindsOnClient()) {
        m_literal = true;
        m_literalRows = Dc.MaxRowsPerInsert();
        m_head = Dc.InsertRowsSql(TableID, Columns, 0); // "insert into t (a,b) values "
        // A statement stays well within what the server takes in one packet
        // (its texts may grow by their escapes).
        qint64 packet = 0;
        Dc.Runner().ReadRows({QStringLiteral("select @@max_allowed_packet"), {}},
                             [&](const TSqlRow &R) { packet = R.Text(0).toLongLong(); }, QString(), false);
        m_literalBytes = packet > 0 ? qMin(StatementBytes, packet / 4) : StatementBytes;
    }
}

TBatchInsert::~TBatchInsert() = default;

TRowBatch TBatchInsert::NewBatch() const
{
    TRowBatch batch(m_literal);
    batch.SetCheck(m_check);
    // A full batch passes the limit by one row: room for that, so that it is
    // never copied as it grows.
    batch.Reserve(m_literalBytes + 64 * 1024);
    return batch;
}

bool TBatchInsert::Full(const TRowBatch &Batch) const
{
    if (Batch.IsLiteral())
        return Batch.Rows() >= m_literalRows || Batch.Bytes() >= m_literalBytes;
    return Batch.Rows() >= m_batch || Batch.Bytes() >= MaxBytes;
}

void TBatchInsert::Run(const TRowBatch &Batch)
{
    if (Batch.IsEmpty())
        return;
    if (Batch.IsLiteral()) {
        // One row's form stands for the batch in the recorder.
        m_dc.Runner().RunRows(m_head, Batch,
                              SysVar.IsDebugMode() ? m_dc.InsertRowsSql(m_table, m_columns, 1)
                                                         + QStringLiteral(" x %1 rows").arg(Batch.Rows())
                                                   : QString());
    } else {
        m_dc.ExecSql(Batch.Rows() == m_batch ? m_sql : m_dc.InsertRowsSql(m_table, m_columns, Batch.Rows()),
                     Batch.Values());
    }
    m_written += Batch.Rows();
}

void TBatchInsert::Add(const QVariantList &Row)
{
    m_check->Check(Row);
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
