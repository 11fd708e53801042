#pragma once

// The data centre's shared internals: the one statement runner, the one
// transaction scope, the query closer, the error text of an exception and the
// readers of result cells. Every file of the data centre uses these; a new
// operation does too, instead of writing its own copy.
//
// For the next developer:
// - Every multi-statement write goes through one TTransactionScope (get one
//   from TBaseDataCenter::Transaction()): it joins the transaction the caller
//   has open or begins its own, commits only its own, and rolls back unless it
//   was committed. A window that runs several data-centre operations as one
//   user action opens a scope around them, and the operations join it.
//   Table-structure statements (CREATE/ALTER/DROP) commit implicitly in
//   MariaDB: run them before the scope, never inside it.
// - Every statement goes through the runner (TBaseDataCenter::Runner(), or
//   ExecSql/OpenSql and their variants, which use it). Values from outside go
//   in as bound values of the statement, never spliced into its text; names
//   come from the metadata, checked (TBaseDataCenter::CheckName) and quoted.
//   The runner is the one place where the connection's time limits, its
//   reconnect and any statement cache belong.
// - The "UseTransaction" flags of the subject methods have one meaning: a
//   write runs in a transaction either way (the caller's when one is open,
//   else its own), so a failure in the middle never leaves half of it.

#include "TSqlStatement.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>

class DataPacket;
class TBaseDataCenter;
class TRowBatch;
class TSqlRow;
class TColumnCheck;

namespace DataCenterSql {
// How a date-time reads as text. The unit lists and the metadata designer
// show the whole value; the query runs and report data show a value that falls
// on midnight (a birth date, the empty date "1899-12-30") as the date alone.
enum class DateForm { DateTime, DateAtMidnight };
} // namespace DataCenterSql

// Runs the statements of one data centre on its connection. Plain when there
// are no values. Bound values cost one round trip on MariaDB: they are written
// into the statement on the client through the connection's own escaping
// (mysql_real_escape_string, for the connection's character set), never by
// quoting made here; the session's sql_mode is checked for
// NO_BACKSLASH_ESCAPES once per connection, and with it (or on another driver)
// the statement is prepared and bound by the server. A failure throws
// EDatabaseError with the server's message, the statement's text (never the
// values) and the driver's native code. A recorded statement is added once to
// the debug-mode SQL recorder (passwords masked); the data centre's own probes
// and a statement run again only to count its rows are not recorded.
//
// A lost connection (the dialect tells it by the driver's code):
// - outside a transaction the runner connects again once and runs the
//   statement again, unless the server may have run it already (the
//   connection broke during a statement that changes data): that one fails
//   with a text that says so;
// - inside a transaction the action fails (the server has rolled it back, so
//   nothing of it stays) and the next statement outside a transaction
//   connects again first;
// - a statement that got no answer within the connection's read time limit
//   fails as timed out and is not run again; the next one connects again.
// SysVar.DataBaseConnected follows: false once the connection is lost, true
// again after a reconnect. Transactions are known to the runner only when they
// go through Begin/Commit/Rollback (TTransactionScope does).
class TSqlRunner
{
public:
    // How bound values reach the server.
    enum class Binding {
        Automatic, // on the client where the connection allows it, else by the server
        Server,    // always prepared and bound by the server
    };

    explicit TSqlRunner(TBaseDataCenter &Dc) : m_dc(Dc) {}
    TSqlRunner(const TSqlRunner &) = delete;
    TSqlRunner &operator=(const TSqlRunner &) = delete;

    // Runs Statement on Query; the recorder sees TracePrefix + " >> " before it
    // when TracePrefix is not empty.
    void Run(QSqlQuery &Query, const TSqlStatement &Statement, const QString &TracePrefix = QString());
    // The same without a line in the recorder.
    void RunUnrecorded(QSqlQuery &Query, const TSqlStatement &Statement);
    // Runs a statement whose values no server can bind (a table-structure
    // statement's COMMENT): they are written into its text as literals by the
    // client library's escaping for the connection's character set (also
    // under NO_BACKSLASH_ESCAPES), never by quoting made here. A connection
    // without that escaping refuses a statement with values (EDatabaseError).
    void RunWithLiterals(QSqlQuery &Query, const TSqlStatement &Statement, const QString &TracePrefix = QString());

    // Runs a SELECT and hands its rows to Row one at a time, as the server
    // sends them (forward-only; on MariaDB nothing is buffered first). The
    // connection is busy until the last row: Row must not run statements. An
    // exception from Row ends the read (the rest of the result is skipped) and
    // passes on. Returns the result's column count. Meanwhile, when given, runs
    // once the statement is on its way and before the first row is read, so
    // that work of the caller's (dropping an old tree) overlaps the server's.
    int ReadRows(const TSqlStatement &Statement, const std::function<void(const TSqlRow &Row)> &Row,
                 const QString &TracePrefix = QString(), bool Recorded = true,
                 const std::function<void()> &Meanwhile = {});
    // Runs SELECTs one after another and hands the rows of each to Row with
    // its index in Statements, as ReadRows would one statement after the
    // other (the same rows in the same order). On MariaDB, where the values
    // are written in on the client, each result is taken whole into the client
    // and the next statement sent before its rows are handed out, so that the
    // server runs the next while Row works on these: for many short reads in
    // a row (a package's tables, part by part). One result at a time is held.
    void ReadRowsEach(const QList<TSqlStatement> &Statements,
                      const std::function<void(int Statement, const TSqlRow &Row)> &Row);

    // Runs SELECTs one after another, as long as Next fills one more, and
    // hands the result of each, whole, to Result with its number (0 for the
    // first): the same fields and values as
    // ReadPacket gives, in order. Each is recorded, announced and run as Run
    // runs it, and fails with the same text the driver's query gives. On
    // MariaDB, where the values are written in on the client, the next
    // statement is made and sent before a result is handed out, so that the
    // server runs it while Result works on this one; a failure of that
    // statement (also of Next, or before it is sent) is thrown only after
    // Result is done with the one before. An exception from Result ends the
    // reading: the statement sent meanwhile is answered and its answer
    // dropped, and it passes on. One statement and one result are held.
    void ReadPacketsEach(const std::function<bool(TSqlStatement &Statement)> &Next,
                         const std::function<void(int Statement, DataPacket &Result)> &Result);

    // Runs a SELECT and takes its fields and rows into Into, the same fields and
    // values as DataPacket::fromQuery gives for the statement's query (the
    // driver's types, widths and conversions). On MariaDB the rows come
    // straight from the client library as the server sends them, converted
    // here (date-times without a time-zone lookup where the day has no
    // change of the local offset); elsewhere, and for a column kind not
    // converted here, through the driver's query. Recorded as Run records.
    void ReadPacket(const TSqlStatement &Statement, DataPacket &Into, const QString &TracePrefix = QString());

    // A statement prepared once and run for many sets of values (the batched
    // inserts of an import). Recorded is what the recorder sees for each run
    // (empty: nothing). A query prepared before the connection was opened
    // again is refused: it is never run on the new connection.
    void Prepare(QSqlQuery &Query, const QString &Sql);
    void RunPrepared(QSqlQuery &Query, const TSqlStatement &Statement, const QString &Recorded);

    // Runs one multi-row INSERT: Head ("insert into t (a,b) values ") and the
    // rows of Batch, whose values were made literal (TRowBatch) where no
    // connection was at hand; their texts are escaped here, as they are written
    // into the statement. Only where the runner binds on the client
    // (BindsOnClient); Recorded is what the recorder sees (empty: nothing).
    void RunRows(const QString &Head, const TRowBatch &Batch, const QString &Recorded);
    // Runs statements that change rows one after another (the batched
    // inserts of an import): Next fills the next statement and the recorder's
    // line for it (empty: none) and returns false when there is none; Done,
    // when given, runs after each statement has been run. Inside a
    // transaction on a connection that writes values in on the client, each
    // statement is sent and the next one made while the server runs it;
    // otherwise each runs in turn (bound by the server, a text that repeats
    // prepared once). A failure throws as Run's does and nothing more is sent;
    // an exception from Next passes on once the statement in flight is done.
    void RunSequence(const std::function<bool(TSqlStatement &Statement, QString &Recorded)> &Next,
                     const std::function<void()> &Done = {});

    // The connection was opened (again): everything known about the old one
    // (its sql_mode, its handle, the statements prepared on it) is dropped.
    // The data centre calls it after every open.
    void ConnectionOpened();

    void SetBinding(Binding B) { m_binding = B; }
    Binding GetBinding() const { return m_binding; }
    // Whether bound values go into the statement text on this connection
    // (checks the connection once).
    bool BindsOnClient();

    // The bare step under the runs above: plain or bound, EDatabaseError on a
    // failure, nothing recorded. Only the runner calls it, and the row count of
    // a forward-only result that runs its statement again.
    static void Execute(QSqlQuery &Query, const TSqlStatement &Statement);

    // Transaction control of the connection; TTransactionScope uses these.
    void Begin();
    void Commit();
    void Rollback() noexcept;

    // A seam for tests: called with the statement's text before each
    // statement, begin and commit; what it throws ends that step as the
    // step's own failure would.
    std::function<void(const QString &Sql)> BeforeStatement;

    // Whether a transaction begun here is open.
    bool InTransaction() const { return m_inTransaction; }
    // How many actions that run again on a lock conflict are under way on
    // this connection (TTransactionScope::Run).
    int RetryingActions = 0;
    // Whether the session has a transaction open, however it was begun, as
    // the server said in its last answer on MariaDB's own connection: true
    // with Open set when that is known without asking the server, false
    // otherwise (another driver, no connection, a connection known broken).
    bool ServerTransactionKnown(bool &Open);
    // How many times the connection was opened again.
    int Reconnects() const { return m_reconnects; }

private:
    void before(const QString &Sql);
    void record(const TSqlStatement &Statement, const QString &TracePrefix);
    // Hands every row of a result of the client library to Row.
    static void handOutRows(void *Result, const std::function<void(const TSqlRow &Row)> &Row);
    // Runs Attempt(false); on a lost connection handles it as said above and,
    // where allowed, runs Attempt(true) once on the new connection.
    // Announce: whether the BeforeStatement seam sees this step (reading the
    // answer of a statement sent earlier is no statement of its own).
    // Waited, when given, is the clock of the attempt's own waits for the
    // server (the attempt restarts it before each): a loss counts as the read
    // time limit when that wait, not the whole attempt, took the limit.
    void guarded(const QString &Sql, const std::function<void(bool Again)> &Attempt, bool Announce = true,
                 QElapsedTimer *Waited = nullptr);
    bool reconnect(QString *Error);
    QSqlQuery freshQuery(const QSqlQuery &Old) const;
    static bool readsOnly(const QString &Sql);

    void execute(QSqlQuery &Query, const TSqlStatement &Statement);
    void checkConnection();
    // With Packet, the rows go into it (see ReadPacket) and Row is not called;
    // -1 when a column's kind needs the driver's query.
    int readRows(const TSqlStatement &Statement, const std::function<void(const TSqlRow &)> &Row,
                 const std::function<void()> &Meanwhile, DataPacket *Packet = nullptr);

    TBaseDataCenter &m_dc;
    Binding m_binding = Binding::Automatic;
    // What is known about the open connection; reset by ConnectionOpened.
    quint64 m_generation = 1;
    quint64 m_checked = 0;      // the generation whose connection was checked
    void *m_mysql = nullptr;    // the client library's handle of that connection
    bool m_clientBinding = false;
    // Queries prepared through Prepare: their statement and connection.
    struct PreparedOn
    {
        QString Sql;
        quint64 Generation = 0;
    };
    QHash<const void *, PreparedOn> m_prepared;
    bool m_inTransaction = false;
    bool m_broken = false;
    bool m_reconnecting = false;
    int m_reconnects = 0;
};

// The rows of one multi-row INSERT, gathered away from the connection: it
// touches no data centre, so another thread may fill it while the connection
// runs the batch before. Literal (the runner binds on the client) keeps each
// value as it goes into the statement, a literal or a text's UTF-8 bytes that
// TSqlRunner::RunRows escapes; otherwise the values are kept for the server to
// bind.
class TRowBatch
{
public:
    explicit TRowBatch(bool Literal = false) : m_literal(Literal) {}

    // Adds a row (one value per column, the same count in every row). False,
    // with nothing added, when a value has no form a statement can carry (a
    // float that is not finite); EValueRefused, with nothing added, when a
    // value does not fit its column (see SetCheck).
    bool Add(const QVariantList &Row);
    // The columns every row is held to (TBatchInsert::NewBatch sets them).
    void SetCheck(std::shared_ptr<const TColumnCheck> Check) { m_check = std::move(Check); }
    // Room for about Bytes of values, made once.
    void Reserve(qint64 Bytes);
    int Rows() const { return m_rows; }
    bool IsEmpty() const { return m_rows == 0; }
    bool IsLiteral() const { return m_literal; }
    // About the bytes the values take in the statement.
    qint64 Bytes() const { return m_bytes; }
    // The values of every row, in order (kept only when not Literal).
    const QVariantList &Values() const { return m_values; }

private:
    friend class TSqlRunner;
    bool m_literal;
    int m_rows = 0;
    int m_columns = -1;
    qint64 m_bytes = 0;
    QByteArray m_data;   // literals and texts, back to back
    QList<qint64> m_ends; // per value: its end in m_data times 2, plus 1 for a text
    QVariantList m_values;
    std::shared_ptr<const TColumnCheck> m_check;
};

// One row of a result that ReadRows hands out; valid only during the call.
class TSqlRow
{
public:
    int Count() const { return m_count; }
    bool IsNull(int Column) const;
    // The cell as text, as DataCenterSql::ValueText gives it: NULL empty,
    // dates "yyyy-MM-dd", date-times "yyyy-MM-dd hh:mm:ss" (see DateForm),
    // anything else as the server sends it. Date-times are converted from the
    // server's text by hand: no time-zone lookup per value.
    QString Text(int Column, DataCenterSql::DateForm Form = DataCenterSql::DateForm::DateTime) const;
    // The same text as UTF-8 bytes in the client library's row, without a
    // copy (valid during the call): writers that produce bytes read cells
    // this way. False where it is not at hand (another driver, a bit field):
    // Text gives it then.
    bool Utf8(int Column, const char *&Data, qsizetype &Size) const;
    // The cell's bytes as the server sent them (a picture); empty for NULL.
    QByteArray Bytes(int Column) const;
    // The cell as a whole number, read without making a text; 0 with Ok
    // false for NULL and for a value that is no whole number.
    qint64 Integer(int Column, bool *Ok = nullptr) const;
    // The column's name in the result (its alias where it has one).
    QString Name(int Column) const;
    // Whether the column holds decimal or floating-point numbers (their text
    // is the server's, "3.50" for a DECIMAL(10,2)).
    bool IsDecimal(int Column) const;

private:
    friend class TSqlRunner;
    int m_count = 0;
    // The client library's row (MariaDB), or the query of another driver.
    char **m_row = nullptr;
    const unsigned long *m_lengths = nullptr;
    const int *m_kinds = nullptr; // per column: see DataCenterSql.cpp
    const void *m_fields = nullptr; // the client library's column descriptions
    const QSqlQuery *m_query = nullptr;
};

// A transaction of the operation's own, or the caller's when one is already
// open: a joined scope neither commits nor rolls back, so the caller's commit
// decides and a failure inside leaves the caller's transaction for the caller
// to roll back. An own scope rolls back on destruction unless Commit ran; a
// failed begin or commit throws EDatabaseError (a failed commit rolls back
// first), so a failure is never reported as success.
class TTransactionScope
{
public:
    explicit TTransactionScope(TBaseDataCenter &Dc);
    ~TTransactionScope();
    TTransactionScope(const TTransactionScope &) = delete;
    TTransactionScope &operator=(const TTransactionScope &) = delete;

    void Commit();
    // Whether this scope began the transaction (false: it joined the caller's).
    bool Owns() const { return m_own; }

    // Runs Body, one whole user action, in a scope (Body commits it, as a
    // plain scope is committed) and gives what Body gives. A failure shows
    // through Failed with its text and gives false.
    // A deadlock (TBaseDataCenter::IsDeadlock: the server finds it at once)
    // is tried again when this scope began the transaction: rolled back, a
    // short random pause, and Body runs again from its start, Attempts times
    // in all; when the last fails too, Failed gets BusyText. A lock wait that
    // timed out (the other kind of TBaseDataCenter::IsLockConflict) is not
    // tried again: Failed gets LockWaitText at once, so that no action waits
    // longer than the session's one lock wait. Joined to an action that
    // itself runs this way, a conflict passes on to that action, which
    // decides as above; joined to any other transaction, Failed gets it at
    // once.
    // So Body reads what it decides by inside the transaction and keeps
    // nothing from an earlier run.
    static bool Run(TBaseDataCenter &Dc, const std::function<bool(TTransactionScope &Tx)> &Body,
                    const std::function<void(const QString &Error)> &Failed);
    static constexpr int Attempts = 5;
    // For a handler of an operation that reports its failures itself (a text
    // it returns, a message): called in the handler, it throws the handled
    // exception on when it is a lock conflict inside an action that runs
    // again on one (Run), so that the action does, instead of failing.
    static void PassOnLockConflict(TBaseDataCenter &Dc, const std::exception &Handled);
    // What the clerk is told when the last try met a deadlock too.
    static QString BusyText();
    // What the clerk is told when a lock wait timed out: another operator's
    // work holds the rows, nothing of the action was saved.
    static QString LockWaitText();

private:
    TBaseDataCenter &m_dc;
    bool m_own = false;
    bool m_done = false;
};

// Long work (a receive, an import, a first-run download) waits for rows
// another operator's work holds as long as SysVar.LongLockWaitSeconds while
// this lives, then the session waits as long as before again. Made before the
// work's transaction begins; nested ones leave it to the outermost.
class TLongLockWait
{
public:
    explicit TLongLockWait(TBaseDataCenter &Dc);
    ~TLongLockWait();
    TLongLockWait(const TLongLockWait &) = delete;
    TLongLockWait &operator=(const TLongLockWait &) = delete;

private:
    TBaseDataCenter &m_dc;
    int m_before;
};

// Frees the server's result of a query when the operation ends, also when an
// error passes on, and gives the query back the forward-only setting it had.
class TQueryCloser
{
public:
    explicit TQueryCloser(QSqlQuery &Query) : m_query(Query), m_forwardOnly(Query.isForwardOnly()) {}
    ~TQueryCloser()
    {
        m_query.finish();
        m_query.setForwardOnly(m_forwardOnly);
    }
    TQueryCloser(const TQueryCloser &) = delete;
    TQueryCloser &operator=(const TQueryCloser &) = delete;

private:
    QSqlQuery &m_query;
    bool m_forwardOnly;
};

namespace DataCenterSql {

// The text an operation reports for an exception: a database error's message,
// otherwise what the exception says.
QString ErrorText(const std::exception &Error);


// A stored value as text: NULL empty, dates "yyyy-MM-dd", date-times
// "yyyy-MM-dd hh:mm:ss" (see DateForm), anything else as the driver gives it.
QString ValueText(const QVariant &Value, DateForm Form = DateForm::DateTime);
QString CellText(const QSqlQuery &Query, int Column, DateForm Form = DateForm::DateTime);
// The same with the blanks and control characters at both ends removed (TrimText).
QString TrimmedCell(const QSqlQuery &Query, int Column, DateForm Form = DateForm::DateTime);

// A text to bind: never NULL, also when it is a null QString.
QString BindText(const QString &Text);
// Integer columns are bound as numbers; an empty text goes in as NULL
// (IntOrZero: as 0) and any other text as it is (the server refuses what is
// no number).
QVariant IntOrNull(const QString &Text);
QVariant IntOrZero(const QString &Text);

// Count "?" marks joined by ",", for an IN list of bound values.
QString ParameterMarks(qsizetype Count);
// A key list in pieces that each fit the dialect's parameter limit (Reserved
// parameters of the statement are not keys); no piece for an empty list.
QList<QStringList> KeyPieces(const QStringList &Keys, int MaxParameters, int Reserved);

} // namespace DataCenterSql
