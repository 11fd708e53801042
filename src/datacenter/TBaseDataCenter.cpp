/*
 * Holds the part of the database object that every dialect shares. It opens and closes a Qt SQL
 * connection registered under a name of its own, and runs statements through m_runner, either on
 * the shared queries FQuery to FPublicQuery or on queries of their own. A debug-mode recorder
 * masks password values before tracing. It also carries the shared operations: clearing the system
 * tables, existence checks, cached column rooms, replacing a table from a data packet, and writing
 * an edited row with an explicit statement. Statement texts that differ by server come from the
 * virtual dialect methods (QuoteName and the *Statement methods). OpenConnection must have
 * succeeded before any statement method runs, since the shared queries are bound to the connection
 * only there.
 */
#include "TBaseDataCenter.h"
#include "StatementSeam.h"
#include "CommonHelpers.h"

#include "SqlName.h"

#include "DataPacket.h"
#include "EDatabaseError.h"
#include "ReceiveHeldLimit.h"
#include "TColumnCheck.h"
#include "TConnectionText.h"
#include "TSysVar.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

namespace {

// The one pattern shared by NamesSecret, PostStatement's field check and MaskSecrets' column
// check. It is compiled once on first use and ignores case, so "UserPassWord" matches as well as
// "pwd".
const QRegularExpression &secretWord()
{
    static const QRegularExpression re(QStringLiteral("pwd|passw"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Shows a bound value the way the recorder prints it. NULL prints as NULL, a byte array only as
// its size, and a date in SQL literal form. A string is cut to 200 characters plus "..." and then
// quoted with EscapeMySql, so a 250-character text shows its first 200 characters.
QString renderValue(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::QByteArray: return QStringLiteral("<%1 bytes>").arg(v.toByteArray().size());
    case QMetaType::QString: {
        QString s = v.toString();
        if (s.size() > 200)
            s = s.left(200) + QStringLiteral("...");
        return u'\'' + TBaseDataCenter::EscapeMySql(s) + u'\'';
    }
    case QMetaType::QDateTime: return u'\'' + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\'';
    case QMetaType::QDate: return u'\'' + v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
    default: return v.toString();
    }
}

// Two nulls are equal, and a null never equals a value. Values of one type compare with QVariant's
// ==, and any other pair compares as text, so int 5 and string "5" count as the same.
// PostStatement uses this to leave unchanged fields out of the SET list.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.typeId() == b.typeId())
        return a == b;
    return a.toString() == b.toString();
}

// Splits "a, 'x,y', b" at the top-level commas, keeping quoted texts whole.
QList<std::pair<qsizetype, qsizetype>> topLevelItems(const QString &s, qsizetype from, qsizetype *end)
{
    // Gives the [start, end) offsets of each item of a list that starts at from, and puts the
    // offset of the ")" that closes the list in *end. For "'a,b', 3)" from 0 the items are {0,5}
    // and {6,8}, the second keeping its leading blank, and *end is 8. Without a closing ")" the
    // result is empty and *end is -1.
    QList<std::pair<qsizetype, qsizetype>> items;
    qsizetype start = from, depth = 0;
    QChar quote;
    for (qsizetype i = from; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!quote.isNull()) {
            // Inside quoted text a backslash skips the next character, so \' does not end the
            // text.
            if (c == u'\\') { ++i; continue; }
            if (c == quote) {
                // A doubled quote character is an escaped quote and leaves the text open.
                if (i + 1 < s.size() && s.at(i + 1) == quote) { ++i; continue; }
                quote = QChar();
            }
            continue;
        }
        if (c == u'\'' || c == u'"') quote = c;
        else if (c == u'(') ++depth;
        else if (c == u')') {
            // A ")" at depth 0 closes the list itself, so the last item ends just before it.
            if (depth == 0) {
                items.append({start, i});
                *end = i;
                return items;
            }
            --depth;
        } else if (c == u',' && depth == 0) {
            items.append({start, i});
            start = i + 1;
        }
    }
    *end = -1;
    return {};
}

} // namespace

// The object's address in hex gives each data centre its own entry in Qt's connection registry, so
// two instances never share a QSqlDatabase.
TBaseDataCenter::TBaseDataCenter()
    : m_connectionName(QStringLiteral("qv_datacenter_%1").arg(quintptr(this), 0, 16))
{
}

// The queries and the FConnection handle are let go before removeDatabase, because Qt warns when a
// connection is removed while a handle or query still uses it.
TBaseDataCenter::~TBaseDataCenter()
{
    CloseConnection();
    FConnection = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

void TBaseDataCenter::CloseConnection()
{
    // The queries are cleared before close, so that none is left bound to a closed connection.
    FQuery = QSqlQuery();
    FQuery2 = QSqlQuery();
    FQuery3 = QSqlQuery();
    FPublicQuery = QSqlQuery();
    if (FConnection.isValid())
        FConnection.close();
}

// The first open registers the connection. A later open reuses it when the driver is unchanged, or
// registers it again under the same name when the driver differs. On every failure the text goes
// to ErrorText and, where the server gave one, the code goes to NativeCode.
bool TBaseDataCenter::OpenConnection(QString *ErrorText, QString *NativeCode)
{
    // Cleared first, so that a parse error or a missing driver leaves no stale code behind.
    NativeCode->clear();
    TConnectionText text;
    QString error;
    if (!TConnectionText::Parse(FConnectionString, &text, &error)) {
        *ErrorText = error;
        return false;
    }
    // A reopen after a lost connection also comes through here, so the old session is closed
    // first.
    CloseConnection();
    // The old handle must be dropped before removeDatabase, or the name would still be in use.
    if (!FConnection.isValid() || FConnection.driverName() != text.Driver) {
        FConnection = QSqlDatabase();
        if (QSqlDatabase::contains(m_connectionName))
            QSqlDatabase::removeDatabase(m_connectionName);
        FConnection = QSqlDatabase::addDatabase(text.Driver, m_connectionName);
    }
    // addDatabase gives an invalid handle when the driver plugin cannot be loaded.
    if (!FConnection.isValid()) {
        *ErrorText = QStringLiteral("the database driver %1 is not available").arg(text.Driver);
        return false;
    }
    PrepareConnection(FConnection, text);
    // HighPrecision keeps numeric values exact instead of turning them into doubles.
    FConnection.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!FConnection.open()) {
        const QSqlError e = FConnection.lastError();
        *ErrorText = e.text();
        *NativeCode = e.nativeErrorCode();
        return false;
    }
    m_runner.ConnectionOpened();
    // AfterOpen and SetLockWait run statements of their own. If either fails, the connection is
    // closed again so that a half-prepared session is never used, and the error comes back as
    // text.
    try {
        AfterOpen();
        // A new session (also one opened again during long work) waits for
        // locks as long as the session before it was set to.
        SetLockWait(m_lockWaitSeconds > 0 ? m_lockWaitSeconds : SysVar.LockWaitSeconds);
    } catch (const EDatabaseError &e) {
        *ErrorText = e.Message;
        *NativeCode = e.NativeCode;
        FConnection.close();
        return false;
    }
    // The shared queries get the new connection only once the session is ready. After any failure
    // above they stay as CloseConnection left them, cleared.
    FQuery = QSqlQuery(FConnection);
    FQuery2 = QSqlQuery(FConnection);
    FQuery3 = QSqlQuery(FConnection);
    FPublicQuery = QSqlQuery(FConnection);
    return true;
}

// The native error code is read and dropped; only the text reaches the caller.
bool TBaseDataCenter::ReopenConnection(QString *ErrorText)
{
    QString code;
    return OpenConnection(ErrorText, &code);
}

// ---- statement primitives ---------------------------------------------------------

TStatementRecorded &StatementRecordedSeam()
{
    // A function-local static made on first use. RecordSql calls it only when it is set.
    static TStatementRecorded seam;
    return seam;
}

void TBaseDataCenter::RecordSql(const QString &Sql, const QVariantList &Values, bool HasSecrets)
{
    if (const TStatementRecorded &seam = StatementRecordedSeam())
        seam(*this, Sql, Values);
    // Outside debug mode only the seam sees the statement: nothing is masked or traced.
    if (!SysVar.IsDebugMode())
        return;
    QString text = MaskSecrets(Sql);
    if (!Values.isEmpty()) {
        // Masking covers every value at once, not a single column, when the caller flagged secrets
        // or the statement text names a password anywhere.
        const bool mask = HasSecrets || NamesSecret(Sql);
        QStringList shown;
        // At most 20 values are shown. With 25 values the list ends with "... (25 values)".
        for (int i = 0; i < Values.size() && i < 20; ++i)
            shown << (mask ? QStringLiteral("'***'") : renderValue(Values.at(i)));
        if (Values.size() > 20)
            shown << QStringLiteral("... (%1 values)").arg(Values.size());
        text += QStringLiteral(" <- ") + shown.join(QStringLiteral(", "));
    }
    TraceSql(text);
}

int TBaseDataCenter::ExecSql(const QString &Sql, const QVariantList &Values)
{
    m_runner.Run(FQuery, {Sql, Values});
    return FQuery.numRowsAffected();
}

int TBaseDataCenter::ExecSqlOn(const QString &Sql, QSqlQuery &Query, const QString &TracePrefix, const QVariantList &Values)
{
    m_runner.Run(Query, {Sql, Values}, TracePrefix);
    return Query.numRowsAffected();
}

int TBaseDataCenter::ExecStatement(const TSqlStatement &Statement, QSqlQuery &Query, const QString &TracePrefix)
{
    m_runner.Run(Query, Statement, TracePrefix);
    return Query.numRowsAffected();
}

int TBaseDataCenter::OpenSql(const QString &Sql, const QVariantList &Values)
{
    return OpenSqlOn(Sql, FQuery, Values);
}

int TBaseDataCenter::OpenSqlOn(const QString &Sql, QSqlQuery &Query, const QVariantList &Values)
{
    m_runner.Run(Query, {Sql, Values});
    return RecordCount(Query);
}

// Uses a query of its own, returned to the caller, so FQuery and its rows stay as they were.
QSqlQuery TBaseDataCenter::OpenForwardOnly(const QString &Sql, const QVariantList &Values)
{
    QSqlQuery q(FConnection);
    q.setForwardOnly(true);
    m_runner.Run(q, {Sql, Values});
    return q;
}

// Selects the constant 1 under the dialect's locking read. Reading any row at all sets found, and
// so also takes the lock.
bool TBaseDataCenter::LockRowIfThere(const QString &TableName, const QString &Where, const QVariantList &Values,
                                     bool Exclusive)
{
    bool found = false;
    m_runner.ReadRows(LockedSelectStatement(TableName, QStringLiteral("1"), Where, Values, Exclusive),
                      [&](const TSqlRow &) { found = true; });
    return found;
}

// Uses the exclusive lock, the default of LockRowIfThere.
void TBaseDataCenter::LockRowOrRefuse(const QString &TableName, const QString &Where, const QVariantList &Values,
                                      const QString &GoneText)
{
    if (!LockRowIfThere(TableName, Where, Values))
        throw ERowGone(GoneText);
}

void TBaseDataCenter::SetLockWait(int Seconds)
{
    // 0 or a negative value becomes 1 second. An empty dialect statement runs nothing, but the
    // bound is still stored, so a later open sets it again.
    const int seconds = qMax(1, Seconds);
    const QString sql = LockWaitSql(seconds);
    if (!sql.isEmpty()) {
        QSqlQuery q(FConnection);
        m_runner.RunUnrecorded(q, {sql, {}});
    }
    // Stored only after the statement succeeded; a throwing statement leaves the old bound in
    // place.
    m_lockWaitSeconds = seconds;
}

QString TBaseDataCenter::RecordDeletedText()
{
    return QStringLiteral("该记录已被其他操作员删除，请重新读取!");
}

QString TBaseDataCenter::AlreadyDeletedText(const QString &What)
{
    return u'该' + What + QStringLiteral("已被其他操作员删除!");
}

bool TBaseDataCenter::TransactionOpen()
{
    if (m_runner.InTransaction())
        return true;
    if (!FConnection.isOpen())
        return false;
    // On MariaDB the last answer says so: no statement needed.
    if (bool open = false; m_runner.ServerTransactionKnown(open))
        return open;
    // The runner's view of the session and the server's last answer are asked first. Only then is
    // the server asked with a statement, and a failure of that statement counts as no transaction.
    QSqlQuery q(FConnection);
    try {
        m_runner.RunUnrecorded(q, {TransactionOpenSql(), {}});
    } catch (const EDatabaseError &) {
        return false;
    }
    // Open when the first value of the answer is greater than 0.
    return q.next() && q.value(0).toInt() > 0;
}

// The driver's size is used when it gives one (0 or more). A scrollable result is counted by
// moving to its last row: a last row at position 2 gives 3. A forward-only result is counted by
// reading it through, and is then run again.
int TBaseDataCenter::RecordCount(QSqlQuery &Query, bool DriverSize)
{
    if (!Query.isActive() || !Query.isSelect())
        return 0;
    const int size = DriverSize ? Query.size() : -1;
    if (size >= 0)
        return size;
    if (!Query.isForwardOnly()) {
        int count = 0;
        if (Query.last())
            count = Query.at() + 1;
        // Moving back before the first row lets the caller read from the first row with next().
        Query.seek(QSql::BeforeFirstRow);
        return count;
    }
    // A forward-only result can be counted only by reading it: run it again.
    const QString sql = Query.lastQuery();
    const QVariantList values = Query.boundValues();
    int count = 0;
    while (Query.next())
        ++count;
    // The recorder has seen the statement already.
    TSqlRunner::Execute(Query, {sql, values});
    return count;
}

// Only EDatabaseError becomes text; any other exception passes on.
void TBaseDataCenter::ExecSqlGetError(const QString &Sql, QString &ErrorText, const QVariantList &Values)
{
    ErrorText.clear();
    try {
        ExecSql(Sql, Values);
    } catch (const EDatabaseError &e) {
        ErrorText = e.Message;
    }
}

QString TBaseDataCenter::EscapeMySql(const QString &Value)
{
    QString v = Value;
    v.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    v.replace(QStringLiteral("'"), QStringLiteral("\\'"));
    return v;
}

bool TBaseDataCenter::NamesSecret(const QString &Text)
{
    return Text.contains(secretWord());
}

QString TBaseDataCenter::MaskSecrets(const QString &Sql)
{
    // A quoted literal in single or double quotes, with backslash escapes and doubled-quote
    // escapes inside.
    static const QString literal = QStringLiteral("('(?:[^'\\\\]|\\\\.|'')*'|\"(?:[^\"\\\\]|\\\\.|\"\")*\")");
    // A column whose name contains pwd or passw, with an optional closing `, ] or " after it, then
    // =, <> or !=, then a literal. The name and operator stay (group 1) and the literal becomes
    // '***'. Bound "?" values are not literals; RecordSql masks those.
    static const QRegularExpression assign(
        QStringLiteral("(\\b[A-Za-z0-9_]*(?:pwd|passw)[A-Za-z0-9_]*[`\\]\"]?\\s*(?:=|<>|!=)\\s*)") + literal,
        QRegularExpression::CaseInsensitiveOption);
    // IDENTIFIED BY 'x', with or without PASSWORD before the literal.
    static const QRegularExpression identified(QStringLiteral("(\\bIDENTIFIED\\s+BY\\s+(?:PASSWORD\\s+)?)") + literal,
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression function(QStringLiteral("(\\bPASSWORD\\s*\\(\\s*)") + literal,
                                             QRegularExpression::CaseInsensitiveOption);
    // Captures the column list of an INSERT or REPLACE and ends at the "(" that opens the first
    // row of values.
    static const QRegularExpression insert(
        QStringLiteral("^\\s*(?:insert|replace)\\s+(?:into\\s+)?[^(]+\\(([^)]*)\\)\\s*values\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    QString s = Sql;
    s.replace(assign, QStringLiteral("\\1'***'"));
    s.replace(identified, QStringLiteral("\\1'***'"));
    s.replace(function, QStringLiteral("\\1'***'"));
    // Positional values of an INSERT whose column list names a password column.
    const QRegularExpressionMatch m = insert.match(s);
    if (m.hasMatch()) {
        // The column list is split at every comma, and each secret column is kept by its position:
        // "(name,pwd)" gives [1].
        const QStringList columns = m.captured(1).split(u',');
        QList<int> secret;
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).contains(secretWord()))
                secret << i;
        if (!secret.isEmpty()) {
            qsizetype from = m.capturedEnd(0);
            QString out = s.left(from);
            // Copies each row of values item by item, writing '***' at the secret positions.
            // "values ('a','x'),('b','y')" becomes "values ('a','***'),('b','***')".
            while (from >= 0 && from < s.size()) {
                qsizetype end = -1;
                const auto items = topLevelItems(s, from, &end);
                // A row with no closing ")" is copied unchanged from where it starts.
                if (end < 0) {
                    out += s.mid(from);
                    break;
                }
                for (int i = 0; i < items.size(); ++i) {
                    if (i > 0)
                        out += u',';
                    const QString item = s.mid(items.at(i).first, items.at(i).second - items.at(i).first);
                    out += secret.contains(i) ? QStringLiteral("'***'") : item;
                }
                out += u')';
                // Further rows: ", (" ... ")".
                static const QRegularExpression next(QStringLiteral("\\G\\s*,\\s*\\("));
                // \G anchors the match just after the ")", so only a row that follows at once
                // continues the loop.
                const QRegularExpressionMatch n = next.match(s, end + 1);
                // Anything after the last row is copied as it stands.
                if (!n.hasMatch()) {
                    out += s.mid(end + 1);
                    break;
                }
                out += n.captured(0);
                from = n.capturedEnd(0);
            }
            s = out;
        }
    }
    return s;
}

bool TBaseDataCenter::IsValidName(const QString &Name)
{
    return IsSqlName(Name);
}

// Every name that reaches statement text passes through here; a refused name throws
// EDatabaseError, which names it.
void TBaseDataCenter::CheckName(const QString &Name)
{
    if (!IsValidName(Name))
        throw EDatabaseError(QStringLiteral("名称 \"%1\" 不能用作表名或字段名").arg(Name));
}

// ---- shared operations ------------------------------------------------------------

QStringList TBaseDataCenter::ClearSystemTablesSql() const
{
    // Runs in this order: sysfunction, then operators, then operator_role.
    return {QStringLiteral("delete from ") + QuoteName(QStringLiteral("sysfunction")),
            QStringLiteral("delete from ") + QuoteName(QStringLiteral("operators")),
            QStringLiteral("delete from ") + QuoteName(QStringLiteral("operator_role"))};
}

void TBaseDataCenter::ClearSystemTables()
{
    // All three tables or none: a failure in the middle never leaves the
    // functions gone and the operators still there.
    TTransactionScope transaction(*this);
    // Commit is reached only after all three deletes ran; an exception from any of them skips it.
    for (const QString &sql : ClearSystemTablesSql())
        ExecSql(sql);
    transaction.Commit();
}

// The table exists when the dialect's statement returns at least one row.
bool TBaseDataCenter::TableExists(const QString &TableName)
{
    const TSqlStatement s = TableExistsStatement(TableName);
    return OpenSql(s.Sql, s.Values) > 0;
}

bool TBaseDataCenter::FieldExists(const QString &TableName, const QString &FieldName)
{
    const TSqlStatement s = FieldExistsStatement(TableName, FieldName);
    return OpenSql(s.Sql, s.Values) > 0;
}

// Table names are checked, lower-cased and read once each; a table already kept, or named twice,
// is skipped. Every table read gets an entry even when the server returns no columns for it, so a
// table the server does not have is remembered and not read again.
void TBaseDataCenter::readColumnRooms(const QStringList &Tables)
{
    QStringList names;
    for (const QString &table : Tables) {
        CheckName(table);
        const QString key = table.toLower();
        if (!m_columnRooms.contains(key) && !names.contains(key))
            names << key;
    }
    if (names.isEmpty())
        return;
    QHash<QString, QHash<QString, TColumnRoom>> read;
    for (const QString &name : std::as_const(names))
        read.insert(name, {});
    const TSqlStatement s = ColumnRoomsStatement(names);
    QSqlQuery q = OpenForwardOnly(s.Sql, s.Values);
    // A NULL length, precision or scale becomes -1.
    const auto number = [&q](int Column) { return q.value(Column).isNull() ? qint64(-1) : q.value(Column).toLongLong(); };
    while (q.next())
        read[q.value(0).toString().toLower()].insert(
            q.value(1).toString().toLower(),
            TColumnRoom::FromServer(q.value(2).toString(), number(3), number(4), int(number(5)), int(number(6)),
                                    q.value(7).toString().contains(QLatin1String("unsigned"), Qt::CaseInsensitive)));
    // Kept only once the whole read succeeded.
    m_columnRooms.insert(read);
}

// Keys are "table.column" in lower case. A table that is neither kept nor read adds nothing.
QHash<QString, TColumnRoom> TBaseDataCenter::ColumnRooms(const QStringList &Tables)
{
    readColumnRooms(Tables);
    QHash<QString, TColumnRoom> rooms;
    for (const QString &table : Tables) {
        const auto kept = m_columnRooms.constFind(table.toLower());
        if (kept == m_columnRooms.cend())
            continue;
        for (auto c = kept->cbegin(); c != kept->cend(); ++c)
            rooms.insert(ColumnRoomKey(kept.key(), c.key()), c.value());
    }
    return rooms;
}

// Gives a default TColumnRoom when the table or the column is not kept.
TColumnRoom TBaseDataCenter::ColumnRoomOf(const QString &TableID, const QString &FieldID)
{
    readColumnRooms({TableID});
    const auto kept = m_columnRooms.constFind(TableID.toLower());
    if (kept == m_columnRooms.cend())
        return TColumnRoom();
    return kept->value(FieldID.toLower());
}

QString TBaseDataCenter::ValueRefusal(const QString &TableID, const QString &FieldID, const QString &Text,
                                      const QString &Caption)
{
    return ColumnRoomOf(TableID, FieldID).Refusal(Text, Caption);
}

QString TBaseDataCenter::ColumnRoomKey(const QString &TableID, const QString &FieldID)
{
    // ("A01", "A0101") gives "a01.a0101".
    return TableID.toLower() + u'.' + FieldID.toLower();
}

QString TBaseDataCenter::DeleteAllSql(const QString &TableName) const
{
    CheckName(TableName);
    return QStringLiteral("delete from ") + QuoteName(TableName);
}

QString TBaseDataCenter::EmptySelectSql(const QString &TableName) const
{
    CheckName(TableName);
    return QStringLiteral("select * from ") + QuoteName(TableName) + QStringLiteral(" where 1=0");
}

// For table t, columns a and b and 2 rows it gives: insert into <t> (<a>,<b>) values (?,?),(?,?).
// The names are checked and quoted.
QString TBaseDataCenter::InsertRowsSql(const QString &TableName, const QStringList &Columns, int RowCount) const
{
    CheckName(TableName);
    QStringList names;
    for (const QString &c : Columns) {
        CheckName(c);
        names << QuoteName(c);
    }
    QString row = u'(' + QStringList(Columns.size(), QStringLiteral("?")).join(u',') + u')';
    QString sql = QStringLiteral("insert into ") + QuoteName(TableName) + QStringLiteral(" (") + names.join(u',')
                  + QStringLiteral(") values ");
    // Reserves room for RowCount copies of the row marks, each with its comma.
    sql.reserve(sql.size() + RowCount * (row.size() + 1));
    for (int r = 0; r < RowCount; ++r) {
        if (r > 0)
            sql += u',';
        sql += row;
    }
    return sql;
}

void TBaseDataCenter::ImportTableFromStream(QIODevice &Stream, const QString &TableName)
{
    // Only a device that allows seeking is rewound; a sequential one is read from where it stands.
    if (!Stream.isSequential())
        Stream.seek(0);
    const QByteArray bytes = Stream.readAll();
    if (bytes.isEmpty())
        return; // nothing to load
    // The packet and its rows are held together within the budget of a
    // received file.
    DataPacket packet;
    QString error;
    // The decoded rows may use what the limit leaves after the raw bytes. With a 100 MB limit and
    // a 30 MB file they get 70 MB; a file larger than the limit gets 0.
    if (!DataPacket::decode(bytes, &packet, &error, std::max<qint64>(0, ReceiveHeldLimit() - bytes.size())))
        // The budget's refusal names the packet itself; any other is damage.
        throw EDatabaseError(error.startsWith(QStringLiteral("数据包")) ? error : QStringLiteral("数据包已损坏：") + error);
    if (packet.rows.isEmpty())
        return;
    // An empty stream or a packet with no rows returns before the name is checked or the table is
    // touched.
    CheckName(TableName);

    // The table's columns, from an empty result of it.
    QSqlQuery probe(FConnection);
    OpenSqlOn(EmptySelectSql(TableName), probe);
    const QSqlRecord record = probe.record();
    probe.finish();
    QStringList columns;
    QList<int> packetIndex;
    QList<DataPacket::FieldType> types;
    // Packet fields are matched to the table's columns by name. A field is passed over when the
    // table has no such column, the column is auto-valued or no valid name, or an earlier field
    // already took the column. packetIndex maps each kept column to its packet field.
    for (int f = 0; f < packet.fields.size(); ++f) {
        const int c = record.indexOf(packet.fields.at(f).name);
        if (c < 0 || record.field(c).isAutoValue() || !IsValidName(record.fieldName(c)))
            continue;
        if (columns.contains(record.fieldName(c), Qt::CaseInsensitive))
            continue;
        columns << record.fieldName(c);
        packetIndex << f;
        types << packet.fields.at(f).type;
    }
    if (columns.isEmpty())
        throw EDatabaseError(QStringLiteral("数据包的字段与表 %1 的列都不相同").arg(TableName));

    const int perRow = int(columns.size());
    // Every row is held to the columns before the table is emptied: a value
    // that does not fit refuses the table with its rows as they were.
    {
        const TColumnCheck check(*this, TableName, columns);
        QVariantList values(perRow);
        for (const QVariantList &row : std::as_const(packet.rows)) {
            for (int k = 0; k < perRow; ++k)
                values[k] = packetIndex.at(k) < row.size() ? row.at(packetIndex.at(k)) : QVariant();
            check.Check(values);
        }
    }
    // With ImportBatchRows 2000, MaxRowsPerInsert 1000, MaxParameters 65535 and 100 columns:
    // min(2000, 1000) = 1000 and 65535 / 100 = 655, so batches hold 655 rows. When one row has
    // more columns than MaxParameters the batch is still 1 row.
    const int batch = qMax(1, qMin(qMin(ImportBatchRows, MaxRowsPerInsert()), MaxParameters() / perRow));
    TTransactionScope transaction(*this);
    ExecSql(DeleteAllSql(TableName));
    const qsizetype total = packet.rows.size();
    // The number of batches, rounded up: 2500 rows at 1000 a batch make 3 steps.
    FProgressCount = int((total + batch - 1) / batch);
    FProgressStep = 0;
    qsizetype first = 0;
    int madeRows = 0;
    // The runner sends each batch and has the next one made while the server
    // runs it.
    const auto next = [&](TSqlStatement &Statement, QString &Recorded) {
        // Fills Statement with the next batch and returns true; returns false once every row is
        // sent.
        if (first >= total) {
            // The last batch is on its way: the decoded rows go meanwhile.
            packet.rows.clear();
            packet.rows.squeeze();
            return false;
        }
        const int rows = int(qMin<qsizetype>(batch, total - first));
        // The SQL text is rebuilt only when the row count changes, for the first batch and for a
        // shorter last one. 2500 rows at 1000 build it twice, for 1000 and for 500 rows.
        if (rows != madeRows) {
            Statement.Sql = InsertRowsSql(TableName, columns, rows);
            madeRows = rows;
        }
        Statement.Values.clear();
        Statement.Values.reserve(rows * perRow);
        for (int r = 0; r < rows; ++r) {
            const QVariantList &row = packet.rows.at(first + r);
            for (int k = 0; k < perRow; ++k) {
                const int f = packetIndex.at(k);
                const QVariant &v = f < row.size() ? row.at(f) : QVariant();
                // A value whose text is empty leaves the column NULL.
                const bool empty =
                    v.isNull()
                    || ((types.at(k) == DataPacket::Text || types.at(k) == DataPacket::Memo) && v.toString().isEmpty())
                    || (types.at(k) == DataPacket::Blob && v.toByteArray().isEmpty());
                Statement.Values << (empty ? QVariant() : v);
            }
        }
        first += rows;
        // One row's form stands for the batch in the recorder.
        Recorded = SysVar.IsDebugMode() ? InsertRowsSql(TableName, columns, 1) + QStringLiteral(" x %1 rows").arg(rows)
                                        : QString();
        return true;
    };
    // Runs after each batch: it advances FProgressStep and reports it with the count when
    // FProgress is set.
    m_runner.RunSequence(next, [&] {
        ++FProgressStep;
        if (FProgress)
            FProgress(FProgressStep, FProgressCount);
    });
    // The delete and every insert commit together; if a batch fails, Commit is never reached.
    transaction.Commit();
}

// ---- posting rows with explicit statements ----------------------------------------

QString TBaseDataCenter::PostedTableName(const QString &SqlText)
{
    // Takes the word after the first "from" in the lower-cased text: "SELECT * FROM A01 where x"
    // gives "a01", and "select * from A01;" gives "a01" too. Without "from" the result is empty.
    const QString text = SqlText.toLower().trimmed();
    const qsizetype from = text.indexOf(QStringLiteral("from"));
    if (from < 0)
        return QString();
    QString name = text.mid(from + 4).trimmed();
    const qsizetype blank = name.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank >= 0)
        name.truncate(blank);
    if (name.endsWith(u';'))
        name.chop(1);
    return name;
}

// Builds an INSERT for a new row. For an edited row it builds an UPDATE that sets the changed
// fields and finds the row by its key and by the old values.
TSqlStatement TBaseDataCenter::PostStatement(const TPostedRow &Row, const QStringList &KeyColumns) const
{
    TSqlStatement s;
    const QString table = PostedTableName(Row.SqlText);
    // A blank statement text or no table name gives an empty statement.
    if (Row.SqlText.trimmed().isEmpty() || table.isEmpty())
        return s;
    CheckName(table);
    for (const TPostedField &f : Row.Fields) {
        CheckName(f.Name);
        // Any field named like a password has the recorder mask all the values of the statement.
        if (f.Name.contains(secretWord()))
            s.HasSecrets = true;
    }
    // Auto-increment fields and NULL values are left out, so they take the column defaults; a row
    // with nothing left gives an empty statement.
    if (Row.Inserting) {
        QStringList names, marks;
        for (const TPostedField &f : Row.Fields) {
            if (f.AutoIncrement || f.NewValue.isNull())
                continue;
            names << QuoteName(f.Name);
            marks << QStringLiteral("?");
            s.Values << f.NewValue;
        }
        if (names.isEmpty())
            return TSqlStatement();
        s.Sql = QStringLiteral("insert into ") + QuoteName(table) + QStringLiteral(" (") + names.join(u',')
                + QStringLiteral(") values (") + marks.join(u',') + u')';
        return s;
    }
    if (KeyColumns.isEmpty())
        throw EDatabaseError(QStringLiteral("表 %1 没有主键，不能保存").arg(table));
    QStringList sets;
    QVariantList setValues;
    for (const TPostedField &f : Row.Fields) {
        if (f.AutoIncrement)
            continue;
        // A Bcd field is always set, even when sameValue finds it unchanged.
        if (f.FieldKind != TPostedField::Bcd && sameValue(f.OldValue, f.NewValue))
            continue;
        // NULL is written as a literal, not bound.
        if (f.NewValue.isNull()) {
            sets << QuoteName(f.Name) + QStringLiteral("=NULL");
        } else {
            sets << QuoteName(f.Name) + QStringLiteral("=?");
            setValues << f.NewValue;
        }
    }
    if (sets.isEmpty())
        return TSqlStatement(); // nothing changed: nothing runs
    // The row is found by its key; the old values of the other fields make sure
    // it has not been changed by someone else since it was read.
    QStringList where;
    QVariantList whereValues;
    // Each key column is matched to its field ignoring case, and the last match wins. A key
    // without an old value cannot find the row, so the save is refused.
    for (const QString &key : KeyColumns) {
        const TPostedField *field = nullptr;
        for (const TPostedField &f : Row.Fields)
            if (f.Name.compare(key, Qt::CaseInsensitive) == 0)
                field = &f;
        if (!field || field->OldValue.isNull())
            throw EDatabaseError(QStringLiteral("表 %1 的主键 %2 没有值，不能保存").arg(table, key));
        where << QuoteName(field->Name) + QStringLiteral("=?");
        whereValues << field->OldValue;
    }
    // The other fields join the WHERE with their old values. NULL old values are left out, since
    // "= NULL" never matches in SQL. Bcd, Float and Blob fields are also left out of the
    // comparison.
    for (const TPostedField &f : Row.Fields) {
        if (KeyColumns.contains(f.Name, Qt::CaseInsensitive) || f.OldValue.isNull())
            continue;
        if (f.FieldKind == TPostedField::Bcd || f.FieldKind == TPostedField::Float || f.FieldKind == TPostedField::Blob)
            continue;
        where << QuoteName(f.Name) + QStringLiteral("=?");
        whereValues << f.OldValue;
    }
    s.Sql = QStringLiteral("update ") + QuoteName(table) + QStringLiteral(" set ") + sets.join(u',')
            + QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // Values follow the order of the "?" marks: the SET values first, then the WHERE values. A
    // name changed from a to b, with key ID 7 and memo m unchanged, gives: update t set name=?
    // where ID=? and name=? and memo=?, with b, 7, a, m.
    s.Values = setValues + whereValues;
    return s;
}

// Read through Qt's primaryIndex, in the index's order; empty when the table has no primary key.
QStringList TBaseDataCenter::PrimaryKeyColumns(const QString &TableName)
{
    CheckName(TableName);
    QStringList keys;
    const QSqlIndex index = FConnection.primaryIndex(TableName);
    for (int i = 0; i < index.count(); ++i)
        keys << index.fieldName(i);
    return keys;
}

// Inserts need no key columns. An update must change exactly one row: 0 rows means the row was
// changed or deleted since it was read, and that throws.
void TBaseDataCenter::PostAsSql(const TPostedRow &Row)
{
    const QString table = PostedTableName(Row.SqlText);
    if (table.isEmpty())
        return;
    CheckName(table);
    const QStringList keys = Row.Inserting ? QStringList() : PrimaryKeyColumns(table);
    const TSqlStatement s = PostStatement(Row, keys);
    if (s.IsEmpty())
        return;
    QSqlQuery query(FConnection);
    const int rows = ExecStatement(s, query, QStringLiteral("BeforePost"));
    if (!Row.Inserting && rows != 1)
        throw EDatabaseError(QStringLiteral("记录已被其他用户修改或删除，保存失败"), s.Sql);
}
