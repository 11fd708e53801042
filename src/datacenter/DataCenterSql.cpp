#include "DataCenterSql.h"

#include "EDatabaseError.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TrimText.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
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
    guarded(Statement.Sql, [&](bool Again) {
        if (Again)
            Query = freshQuery(Query);
        Execute(Query, Statement);
    });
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
    guarded(Sql, [&](bool Again) {
        if (Again)
            Query = freshQuery(Query);
        if (!Query.prepare(Sql))
            fail(Query.lastError(), Sql);
    });
}

void TSqlRunner::RunPrepared(QSqlQuery &Query, const TSqlStatement &Statement, const QString &Recorded)
{
    if (!Recorded.isEmpty())
        m_dc.RecordSql(Recorded);
    guarded(Statement.Sql, [&](bool Again) {
        if (Again) {
            // The statement prepared on the lost connection is gone with it.
            Query = freshQuery(Query);
            Execute(Query, Statement);
            return;
        }
        bindAll(Query, Statement.Values);
        if (!Query.exec())
            fail(Query.lastError(), Statement.Sql);
    });
}

void TSqlRunner::Begin()
{
    const QString what = QStringLiteral("begin transaction");
    guarded(what, [&](bool) {
        if (!m_dc.FConnection.transaction())
            fail(m_dc.FConnection.lastError(), what);
    });
    m_inTransaction = true;
}

void TSqlRunner::Commit()
{
    const QString what = QStringLiteral("commit");
    try {
        guarded(what, [&](bool) {
            if (!m_dc.FConnection.commit())
                fail(m_dc.FConnection.lastError(), what);
        });
    } catch (...) {
        Rollback();
        throw;
    }
    m_inTransaction = false;
}

void TSqlRunner::Rollback() noexcept
{
    // Nothing more can be done when the rollback fails too: the server ends
    // the transaction with the connection.
    m_inTransaction = false;
    if (m_dc.FConnection.isOpen())
        m_dc.FConnection.rollback();
}

QSqlQuery TSqlRunner::freshQuery(const QSqlQuery &Old) const
{
    QSqlQuery q(m_dc.FConnection);
    q.setForwardOnly(Old.isForwardOnly());
    return q;
}

bool TSqlRunner::reconnect(QString *Error)
{
    m_broken = false;
    m_reconnecting = true;
    const bool ok = m_dc.ReopenConnection(Error);
    m_reconnecting = false;
    ++m_reconnects;
    m_broken = !ok;
    SysVar.DataBaseConnected = ok;
    return ok;
}

void TSqlRunner::guarded(const QString &Sql, const std::function<void(bool Again)> &Attempt)
{
    if (m_reconnecting) {
        before(Sql);
        Attempt(false);
        return;
    }
    // A connection lost earlier is opened again before the next statement
    // that runs outside a transaction.
    if (m_broken && !m_inTransaction) {
        QString error;
        if (!reconnect(&error))
            throw EDatabaseError(QStringLiteral("与数据库的连接已经断开，重新连接没有成功：") + error, Sql);
    }
    before(Sql);
    QElapsedTimer clock;
    clock.start();
    try {
        Attempt(false);
        return;
    } catch (const EDatabaseError &e) {
        const TBaseDataCenter::ConnectionLoss loss = m_dc.LossOf(e.NativeCode);
        if (loss == TBaseDataCenter::ConnectionLoss::None)
            throw;
        SysVar.DataBaseConnected = false;
        const int limit = m_dc.FReadTimeoutSeconds;
        if (limit > 0 && clock.elapsed() >= qint64(limit) * 1000 - 500) {
            // The server did not answer in time: it may be frozen, so the
            // statement is not tried again; the next one reconnects.
            m_broken = true;
            throw EDatabaseError(QStringLiteral("数据库服务器在 %1 秒内没有应答，操作没有完成：").arg(limit)
                                     + e.Message,
                                 e.Statement, e.NativeCode);
        }
        if (m_inTransaction) {
            // The server has rolled the transaction back with the connection:
            // nothing of the action stays. The next action reconnects.
            m_broken = true;
            throw EDatabaseError(QStringLiteral("与数据库的连接断开了，这次操作没有完成，所做的修改都没有保存：")
                                     + e.Message,
                                 e.Statement, e.NativeCode);
        }
        QString error;
        if (!reconnect(&error))
            throw EDatabaseError(QStringLiteral("与数据库的连接断开了，重新连接没有成功：") + error, e.Statement,
                                 e.NativeCode);
        // A statement the server may have run before the connection broke is
        // run again only when running it twice changes nothing.
        if (loss == TBaseDataCenter::ConnectionLoss::DuringStatement && !readsOnly(Sql))
            throw EDatabaseError(QStringLiteral("与数据库的连接在执行语句时断开了（已经重新连接），"
                                                "不能确定这条语句是否已经执行，请检查后再试：")
                                     + e.Message,
                                 e.Statement, e.NativeCode);
    }
    Attempt(true);
}

bool TSqlRunner::readsOnly(const QString &Sql)
{
    static const QRegularExpression read(QStringLiteral("^\\s*(select|show|describe|desc|explain|set\\s+names)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return Sql == QLatin1String("begin transaction") || read.match(Sql).hasMatch();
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

QString ParameterMarks(qsizetype Count)
{
    QString s;
    s.reserve(Count * 2);
    for (qsizetype i = 0; i < Count; ++i) {
        if (i > 0)
            s += u',';
        s += u'?';
    }
    return s;
}

QList<QStringList> KeyPieces(const QStringList &Keys, int MaxParameters, int Reserved)
{
    const qsizetype size = qMax(1, MaxParameters - Reserved);
    QList<QStringList> out;
    for (qsizetype first = 0; first < Keys.size(); first += size)
        out.append(Keys.mid(first, size));
    return out;
}

} // namespace DataCenterSql
