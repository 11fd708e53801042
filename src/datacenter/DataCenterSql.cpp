#include "DataCenterSql.h"

#include "EDatabaseError.h"
#include "TBaseDataCenter.h"
#include "TrimText.h"

#include <QDateTime>
#include <QSqlError>

namespace {

[[noreturn]] void fail(const QSqlError &Error, const QString &Sql)
{
    throw EDatabaseError(Error.text(), Sql, Error.nativeErrorCode());
}

void bindAll(QSqlQuery &Query, const QVariantList &Values)
{
    for (int i = 0; i < Values.size(); ++i)
        Query.bindValue(i, Values.at(i));
}

} // namespace

// ---- the runner -----------------------------------------------------------------

void TSqlRunner::before(const QString &Sql)
{
    if (BeforeStatement)
        BeforeStatement(Sql);
}

void TSqlRunner::record(const TSqlStatement &Statement, const QString &TracePrefix)
{
    m_dc.RecordSql(TracePrefix.isEmpty() ? Statement.Sql : TracePrefix + QStringLiteral(" >> ") + Statement.Sql,
                   Statement.Values, Statement.HasSecrets);
}

void TSqlRunner::Run(QSqlQuery &Query, const TSqlStatement &Statement, const QString &TracePrefix)
{
    record(Statement, TracePrefix);
    RunUnrecorded(Query, Statement);
}

void TSqlRunner::RunUnrecorded(QSqlQuery &Query, const TSqlStatement &Statement)
{
    before(Statement.Sql);
    Execute(Query, Statement);
}

void TSqlRunner::Execute(QSqlQuery &Query, const TSqlStatement &Statement)
{
    bool ok;
    if (Statement.Values.isEmpty()) {
        ok = Query.exec(Statement.Sql);
    } else {
        ok = Query.prepare(Statement.Sql);
        if (ok) {
            bindAll(Query, Statement.Values);
            ok = Query.exec();
        }
    }
    if (!ok)
        fail(Query.lastError(), Statement.Sql);
}

void TSqlRunner::Prepare(QSqlQuery &Query, const QString &Sql)
{
    before(Sql);
    if (!Query.prepare(Sql))
        fail(Query.lastError(), Sql);
}

void TSqlRunner::RunPrepared(QSqlQuery &Query, const TSqlStatement &Statement, const QString &Recorded)
{
    if (!Recorded.isEmpty())
        m_dc.RecordSql(Recorded);
    before(Statement.Sql);
    bindAll(Query, Statement.Values);
    if (!Query.exec())
        fail(Query.lastError(), Statement.Sql);
}

void TSqlRunner::Begin()
{
    const QString what = QStringLiteral("begin transaction");
    before(what);
    if (!m_dc.FConnection.transaction())
        fail(m_dc.FConnection.lastError(), what);
}

void TSqlRunner::Commit()
{
    const QString what = QStringLiteral("commit");
    before(what);
    if (!m_dc.FConnection.commit()) {
        const QSqlError e = m_dc.FConnection.lastError();
        Rollback();
        fail(e, what);
    }
}

void TSqlRunner::Rollback() noexcept
{
    // Nothing more can be done when the rollback fails too: the server ends
    // the transaction with the connection.
    m_dc.FConnection.rollback();
}

// ---- the transaction scope ------------------------------------------------------

TTransactionScope::TTransactionScope(TBaseDataCenter &Dc) : m_dc(Dc), m_own(!Dc.TransactionOpen())
{
    if (m_own)
        m_dc.Runner().Begin();
}

TTransactionScope::~TTransactionScope()
{
    if (m_own && !m_done)
        m_dc.Runner().Rollback();
}

void TTransactionScope::Commit()
{
    if (m_done)
        return;
    // A commit that throws leaves m_done false: the destructor rolls back.
    if (m_own)
        m_dc.Runner().Commit();
    m_done = true;
}

// ---- texts ------------------------------------------------------------------------

namespace DataCenterSql {

QString ErrorText(const std::exception &Error)
{
    if (const auto *db = dynamic_cast<const EDatabaseError *>(&Error))
        return db->Message;
    return QString::fromUtf8(Error.what());
}

QString ValueText(const QVariant &Value, DateForm Form)
{
    if (Value.isNull())
        return QString();
    switch (Value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = Value.toDateTime();
        if (Form == DateForm::DateAtMidnight && dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate: return Value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default: return Value.toString();
    }
}

QString CellText(const QSqlQuery &Query, int Column, DateForm Form)
{
    return ValueText(Query.value(Column), Form);
}

QString TrimmedCell(const QSqlQuery &Query, int Column, DateForm Form)
{
    return TrimText(ValueText(Query.value(Column), Form));
}

QString BindText(const QString &Text)
{
    return Text.isNull() ? QStringLiteral("") : Text;
}

QVariant IntOrNull(const QString &Text)
{
    const QString t = TrimText(Text);
    if (t.isEmpty())
        return QVariant(QMetaType(QMetaType::Int));
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(t);
}

QVariant IntOrZero(const QString &Text)
{
    const QString t = TrimText(Text);
    return t.isEmpty() ? QVariant(0) : IntOrNull(t);
}

} // namespace DataCenterSql
