#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class TBaseDataCenter;
class TColumnCheck;
class TRowBatch;

// Rows for one table and one column list, written as multi-row INSERTs of
// bound values: a statement goes out when it holds as many rows as the
// dialect and its parameter limit allow (at most MaxRows), or when the
// values gathered pass MaxBytes (photos), and at Flush. Use it inside the
// caller's transaction; a failed statement throws EDatabaseError. Table and
// column names must be valid names (they are checked and quoted). Every row
// is held to the table's columns as the server has them (TColumnCheck), in Add
// and in the batches NewBatch gives: a value that does not fit throws
// EValueRefused before it is gathered.
//
// With Gathering::Elsewhere the rows may also be gathered away from the
// connection, so that reading them overlaps the server's work: another thread
// fills a batch (NewBatch, Full; they touch no connection) while this one runs
// the one before (Run). Where the values are written into the statement on the
// client, such a batch is sized by its bytes (about StatementBytes, within the
// server's max_allowed_packet) rather than by a parameter limit.
class TBatchInsert
{
public:
    static constexpr int MaxRows = 1000;
    static constexpr qint64 MaxBytes = 4 * 1024 * 1024;
    static constexpr qint64 StatementBytes = 1024 * 1024;
    enum class Gathering { Here, Elsewhere };

    TBatchInsert(TBaseDataCenter &Dc, const QString &TableID, const QStringList &Columns,
                 Gathering Where = Gathering::Here);
    ~TBatchInsert();

    // Row holds one value per column, in the columns' order.
    void Add(const QVariantList &Row);
    void Flush();
    const QString &TableID() const { return m_table; }
    const QStringList &Columns() const { return m_columns; }
    // Rows written so far (flushed).
    qint64 Written() const { return m_written; }

    // Gathering::Elsewhere only. An empty batch of the form this connection
    // takes, and whether a batch holds a statement's worth (any thread).
    TRowBatch NewBatch() const;
    bool Full(const TRowBatch &Batch) const;
    // Writes Batch as one statement (the connection's thread).
    void Run(const TRowBatch &Batch);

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
    // Gathering::Elsewhere: whether batches are literal, their limits, and
    // the statement's head ("insert into t (a,b) values ").
    bool m_literal = false;
    int m_literalRows = 0;
    qint64 m_literalBytes = 0;
    QString m_head;
    std::shared_ptr<const TColumnCheck> m_check;
};
