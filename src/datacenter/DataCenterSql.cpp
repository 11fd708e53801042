#include "DataCenterSql.h"
#include "StatementSeam.h"
#include "TColumnCheck.h"

#include "DataPacket.h"
#include "EDatabaseError.h"
#include "TBaseDataCenter.h"
#include "TSysVar.h"
#include "TrimText.h"

#include <QVarLengthArray>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>

#include <mysql.h>

#include <charconv>
#include <chrono>
#include <thread>
#include <type_traits>
#include <cmath>

namespace {

// How TSqlRow reads a column of the client library's text rows.
enum ColumnKind { PlainText = 0, DateTimeText, DateText, TimeText, BitField, DecimalText };

int columnKind(const MYSQL_FIELD &Field)
{
    switch (Field.type) {
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP2: return DateTimeText;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return DateText;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2: return TimeText;
    case MYSQL_TYPE_BIT: return BitField;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: return DecimalText;
    default: return PlainText;
    }
}

int digits(const char *P, int N)
{
    int v = 0;
    for (int i = 0; i < N; ++i) {
        if (P[i] < '0' || P[i] > '9')
            return -1;
        v = v * 10 + (P[i] - '0');
    }
    return v;
}

// "yyyy-MM-dd" at P: whether it is a date of the calendar (the zero date and
// its relatives are not; they read as empty, as the driver's values do).
bool validDate(const char *P, unsigned long N)
{
    if (N < 10 || P[4] != '-' || P[7] != '-')
        return false;
    const int y = digits(P, 4), m = digits(P + 5, 2), d = digits(P + 8, 2);
    return y >= 1 && m >= 1 && d >= 1 && QDate::isValid(y, m, d);
}

// "hh:mm:ss" at P, a time of the day.
bool validTime(const char *P, unsigned long N)
{
    if (N < 8 || P[2] != ':' || P[5] != ':')
        return false;
    const int h = digits(P, 2), m = digits(P + 3, 2), s = digits(P + 6, 2);
    return h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60;
}

// The driver's rule for a bound value that goes in as NULL: no value, or a
// null text, byte array, date, time or date-time.
bool isNullValue(const QVariant &V)
{
    if (V.isNull())
        return true;
    switch (V.typeId()) {
    case QMetaType::QString: return static_cast<const QString *>(V.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray *>(V.constData())->isNull();
    case QMetaType::QDateTime: return !static_cast<const QDateTime *>(V.constData())->isValid();
    case QMetaType::QDate: return !static_cast<const QDate *>(V.constData())->isValid();
    case QMetaType::QTime: return !static_cast<const QTime *>(V.constData())->isValid();
    default: return false;
    }
}

// Appends Text as a quoted literal, escaped by the client library for the
// connection's character set (and its NO_BACKSLASH_ESCAPES state).
bool appendQuoted(QByteArray &Out, MYSQL *Mysql, const char *Text, qsizetype Size)
{
    const qsizetype at = Out.size();
    Out.resize(at + 2 * Size + 3);
    char *p = Out.data() + at;
    *p++ = '\'';
    const unsigned long n = mysql_real_escape_string(Mysql, p, Text, (unsigned long)Size);
    if (n == (unsigned long)-1)
        return false;
    p[n] = '\'';
    Out.resize(at + 1 + qsizetype(n) + 1);
    return true;
}

bool appendQuoted(QByteArray &Out, MYSQL *Mysql, const QByteArray &Text)
{
    return appendQuoted(Out, Mysql, Text.constData(), Text.size());
}

void appendDigits(QByteArray &Out, int Value, int Width)
{
    char buf[4];
    for (int i = Width - 1; i >= 0; --i) {
        buf[i] = char('0' + Value % 10);
        Value /= 10;
    }
    Out.append(buf, Width);
}

// Date and time literals written by hand: the locale's formatting costs more
// than the rest of a value (an import writes hundreds of thousands). Years
// outside 1-9999 are left to Qt's form.
bool appendDate(QByteArray &Out, const QDate &D)
{
    const int y = D.year();
    if (y < 1 || y > 9999)
        return false;
    appendDigits(Out, y, 4);
    Out += '-';
    appendDigits(Out, D.month(), 2);
    Out += '-';
    appendDigits(Out, D.day(), 2);
    return true;
}

// "hh:mm:ss", with ".zzz" when there are milliseconds.
void appendTime(QByteArray &Out, const QTime &T)
{
    appendDigits(Out, T.hour(), 2);
    Out += ':';
    appendDigits(Out, T.minute(), 2);
    Out += ':';
    appendDigits(Out, T.second(), 2);
    if (const int ms = T.msec()) {
        Out += '.';
        appendDigits(Out, ms, 3);
    }
}

// What appendLiteral made of a value.
enum class Literal {
    Written, // the literal is appended
    Text,    // a text: written quoted, escaped for the connection (nothing appended)
    None,    // no literal form (nothing appended)
};

// The literal of a value that needs no escaping, appended to Out.
Literal appendLiteral(QByteArray &Out, const QVariant &V)
{
    if (isNullValue(V)) {
        Out += "NULL";
        return Literal::Written;
    }
    switch (V.typeId()) {
    case QMetaType::Bool: Out += V.toBool() ? "1" : "0"; return Literal::Written;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar: Out += QByteArray::number(V.toLongLong()); return Literal::Written;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: Out += QByteArray::number(V.toULongLong()); return Literal::Written;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = V.toDouble();
        if (!std::isfinite(d))
            return Literal::None; // the server decides what it makes of it
        // A double literal (with an exponent), as a value bound as a double is.
        QByteArray t = QByteArray::number(d, 'g', 17);
        if (!t.contains('e'))
            t += "e0";
        Out += t;
        return Literal::Written;
    }
    case QMetaType::QByteArray: {
        // Bytes as a hexadecimal literal: binary, whatever the character set.
        Out += "X'";
        Out += V.toByteArray().toHex();
        Out += '\'';
        return Literal::Written;
    }
    case QMetaType::QDate: {
        const QDate &d = *static_cast<const QDate *>(V.constData());
        Out += '\'';
        if (!appendDate(Out, d))
            Out += d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        Out += '\'';
        return Literal::Written;
    }
    case QMetaType::QTime:
        Out += '\'';
        appendTime(Out, *static_cast<const QTime *>(V.constData()));
        Out += '\'';
        return Literal::Written;
    case QMetaType::QDateTime: {
        const QDateTime &dt = *static_cast<const QDateTime *>(V.constData());
        Out += '\'';
        if (appendDate(Out, dt.date())) {
            Out += ' ';
            appendTime(Out, dt.time());
        } else {
            Out += dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
        }
        Out += '\'';
        return Literal::Written;
    }
    default: return Literal::Text;
    }
}

bool appendValue(QByteArray &Out, MYSQL *Mysql, const QVariant &V)
{
    switch (appendLiteral(Out, V)) {
    case Literal::Written: return true;
    case Literal::None: return false;
    case Literal::Text: break;
    }
    return appendQuoted(Out, Mysql, V.toString().toUtf8());
}

// The statement with its values written in for the server, or false when
// that cannot be done (placeholders and values do not match up, or a value has
// no literal form): then the server binds them. A "?" inside a quoted text, a
// quoted name or a comment is no placeholder.
bool bindOnClient(MYSQL *Mysql, const TSqlStatement &Statement, QByteArray &Out)
{
    const QByteArray sql = Statement.Sql.toUtf8();
    Out.clear();
    Out.reserve(sql.size() + 16 * Statement.Values.size());
    int next = 0;
    const char *p = sql.constData();
    const qsizetype n = sql.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\'' || c == '"' || c == '`') {
            for (++i; i < n; ++i) {
                if (p[i] == '\\' && c != '`') {
                    ++i;
                } else if (p[i] == c) {
                    if (i + 1 < n && p[i + 1] == c)
                        ++i; // a doubled quote stays inside
                    else
                        break;
                }
            }
            if (i >= n)
                return false; // an open quote: leave it to the server
        } else if (c == '#' || (c == '-' && i + 2 < n && p[i + 1] == '-' && (p[i + 2] == ' ' || p[i + 2] == '\t'))) {
            while (i < n && p[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && p[i + 1] == '*') {
            const qsizetype end = sql.indexOf("*/", i + 2);
            if (end < 0)
                return false;
            i = end + 1;
        } else if (c == '?') {
            if (next >= Statement.Values.size())
                return false;
            Out.append(p + copied, i - copied);
            if (!appendValue(Out, Mysql, Statement.Values.at(next++)))
                return false;
            copied = i + 1;
        }
    }
    if (next != Statement.Values.size())
        return false;
    Out.append(p + copied, n - copied);
    return true;
}

[[noreturn]] void failMysql(MYSQL *Mysql, const QString &Sql)
{
    throw EDatabaseError(QString::fromUtf8(mysql_error(Mysql)), Sql, QString::number(mysql_errno(Mysql)));
}

[[noreturn]] void fail(const QSqlError &Error, const QString &Sql)
{
    throw EDatabaseError(Error.text(), Sql, Error.nativeErrorCode());
}

// A failure of the client library as the MySQL driver's query reports it
// (its own words, then the server's message and code), so that a statement
// read here fails with the text it fails with when the driver runs it.
[[noreturn]] void failAsDriver(MYSQL *Mysql, const char *What, const QString &Sql)
{
    fail(QSqlError(QStringLiteral("QMYSQL: ") + QCoreApplication::translate("QMYSQLResult", What),
                   QString::fromUtf8(mysql_error(Mysql)), QSqlError::StatementError,
                   QString::number(mysql_errno(Mysql))),
         Sql);
}

void bindAll(QSqlQuery &Query, const QVariantList &Values)
{
    for (int i = 0; i < Values.size(); ++i)
        Query.bindValue(i, Values.at(i));
}


// ---- data packets from the client library's rows ------------------------------
// The values are those of the MySQL driver (QMYSQL) for a plain statement,
// as DataPacket::fromQuery takes them: the driver's type of each column, its
// conversion of the server's text, NULL as no value. Only the kinds below are
// converted here; any other column (a BIT, a geometry) is left to the driver.

// The driver's type of a column; an invalid type for a kind left to the driver.
QMetaType driverType(const MYSQL_FIELD &F)
{
    const bool isUnsigned = F.flags & UNSIGNED_FLAG;
    switch (F.type) {
    case MYSQL_TYPE_TINY: return QMetaType(isUnsigned ? QMetaType::UChar : QMetaType::Char);
    case MYSQL_TYPE_SHORT: return QMetaType(isUnsigned ? QMetaType::UShort : QMetaType::Short);
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24: return QMetaType(isUnsigned ? QMetaType::UInt : QMetaType::Int);
    case MYSQL_TYPE_LONGLONG: return QMetaType(isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong);
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return QMetaType(QMetaType::Double);
    case MYSQL_TYPE_DATE: return QMetaType(QMetaType::QDate);
    // The driver reads a TIME as text: its range is wider than a day.
    case MYSQL_TYPE_TIME: return QMetaType(QMetaType::QString);
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return QMetaType(QMetaType::QDateTime);
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        return QMetaType((F.flags & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString);
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET: return QMetaType(QMetaType::QString);
    default: return QMetaType();
    }
}

// How a column's cells become values.
// Numbers with places (DECIMAL, DOUBLE) are the server's text: the data
// centre's connection asks the driver for them so (HighPrecision), and
// DataPacket::fromQuery keeps a decimal's text as it is.
enum class PacketCell { Int, UInt, LongLong, ULongLong, Date, DateTime, Text, Bytes };

// A whole number as the driver reads it (QString::toInt and its kin: 0 for
// what is none); the usual digits without making a text.
template <typename T>
T wholeOf(const char *P, unsigned long N)
{
    T v = 0;
    const auto r = std::from_chars(P, P + N, v);
    if (r.ec == std::errc() && r.ptr == P + N)
        return v;
    const QString text = QString::fromUtf8(P, qsizetype(N));
    if constexpr (std::is_same_v<T, int>)
        return text.toInt();
    else if constexpr (std::is_same_v<T, uint>)
        return text.toUInt();
    else if constexpr (std::is_same_v<T, qlonglong>)
        return text.toLongLong();
    else
        return text.toULongLong();
}

// The driver's date of a DATE's text: "yyyy-MM-dd" by hand, anything else
// through Qt's ISO reading as the driver does (the zero date is invalid).
QDate dateOf(const char *P, unsigned long N)
{
    if (N == 10 && P[4] == '-' && P[7] == '-') {
        const int y = digits(P, 4), m = digits(P + 5, 2), d = digits(P + 8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return y > 0 ? QDate(y, m, d) : QDate();
    }
    if (N == 0)
        return QDate();
    return QDate::fromString(QString::fromUtf8(P, qsizetype(N)), Qt::ISODate);
}

// The driver's own reading of a date-time's text, a local time.
QDateTime driverDateTime(const char *P, unsigned long N)
{
    QString val = QString::fromUtf8(P, qsizetype(N));
    if (val.isEmpty())
        return QDateTime();
    if (val.size() == 14)
        val.insert(4, u'-').insert(7, u'-').insert(10, u'T').insert(13, u':').insert(16, u':');
    return QDateTime::fromString(val, Qt::ISODate);
}

// Date-times of days on which the local offset stays the same: their date
// and time are what they read, which is all a data packet keeps of them
// (DataPacket::encode writes date() and time()), so they are made in UTC
// without a time-zone lookup each. A day with a change is read as the driver
// reads it: a local time in the gap of a clock put forward is no date-time.
class PacketDateTimes
{
public:
    QDateTime Of(const char *P, unsigned long N)
    {
        if (N != 19 || P[10] != ' ' || !validTime(P + 11, N - 11))
            return driverDateTime(P, N);
        const QDate date = dateOf(P, 10);
        if (!date.isValid())
            return QDateTime();
        const QTime time(digits(P + 11, 2), digits(P + 14, 2), digits(P + 17, 2));
        const qint64 day = date.toJulianDay();
        auto it = m_steady.constFind(day);
        if (it == m_steady.cend())
            it = m_steady.insert(day, steady(date));
        return *it ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time);
    }

private:
    // Whether the local clock runs the whole day through without a change:
    // midnight and the last millisecond are what they read and a day apart.
    static bool steady(const QDate &Day)
    {
        const QTime first(0, 0), last(23, 59, 59, 999);
        const QDateTime a(Day, first), b(Day, last);
        return a.isValid() && b.isValid() && a.date() == Day && a.time() == first && b.date() == Day
               && b.time() == last && b.toMSecsSinceEpoch() - a.toMSecsSinceEpoch() == 86399999;
    }
    QHash<qint64, bool> m_steady;
};

// The packet's fields, as DataPacket::fieldsOf takes them from the driver's
// record; false when a column is of a kind left to the driver (also numbers
// with places where the driver is not asked for their text).
bool packetColumns(const MYSQL_FIELD *Fields, unsigned int Count, bool NumbersAsText, DataPacket &Out,
                   QVarLengthArray<PacketCell, 64> &Columns)
{
    QSqlRecord rec;
    QVarLengthArray<QMetaType, 64> types(Count);
    for (unsigned int i = 0; i < Count; ++i) {
        const MYSQL_FIELD &f = Fields[i];
        types[i] = driverType(f);
        if (!types[i].isValid() || (types[i].id() == QMetaType::Double && !NumbersAsText))
            return false;
        // As the driver describes the column.
        QSqlField field(QString::fromUtf8(f.name), types[i], QString::fromUtf8(f.table));
        field.setRequired(IS_NOT_NULL(f.flags));
        field.setLength(int(f.length));
        field.setPrecision(int(f.decimals));
        field.setSqlType(int(f.type));
        field.setAutoValue(f.flags & AUTO_INCREMENT_FLAG);
        rec.append(field);
    }
    Out.fields = DataPacket::fieldsOf(rec, true);
    Columns.resize(Count);
    for (unsigned int i = 0; i < Count; ++i) {
        PacketCell &c = Columns[i];
        switch (types[i].id()) {
        case QMetaType::Char:
        case QMetaType::Short:
        case QMetaType::Int: c = PacketCell::Int; break;
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt: c = PacketCell::UInt; break;
        case QMetaType::LongLong: c = PacketCell::LongLong; break;
        case QMetaType::ULongLong: c = PacketCell::ULongLong; break;
        case QMetaType::QDate: c = PacketCell::Date; break;
        case QMetaType::QDateTime: c = PacketCell::DateTime; break;
        case QMetaType::QByteArray: c = PacketCell::Bytes; break;
        default: c = PacketCell::Text; break;
        }
    }
    return true;
}

// Every remaining row of Res into Out.
void packetRows(MYSQL_RES *Res, const QVarLengthArray<PacketCell, 64> &Columns, DataPacket &Out)
{
    const int count = int(Columns.size());
    PacketDateTimes dateTimes;
    while (MYSQL_ROW row = mysql_fetch_row(Res)) {
        const unsigned long *lengths = mysql_fetch_lengths(Res);
        QVariantList cells(count);
        QVariant *cell = cells.data();
        for (int i = 0; i < count; ++i) {
            const char *p = row[i];
            if (!p)
                continue;
            const unsigned long n = lengths[i];
            switch (Columns[i]) {
            case PacketCell::Int: cell[i] = wholeOf<int>(p, n); break;
            case PacketCell::UInt: cell[i] = wholeOf<uint>(p, n); break;
            case PacketCell::LongLong: cell[i] = wholeOf<qlonglong>(p, n); break;
            case PacketCell::ULongLong: cell[i] = wholeOf<qulonglong>(p, n); break;
            case PacketCell::Date: cell[i] = dateOf(p, n); break;
            case PacketCell::DateTime: cell[i] = dateTimes.Of(p, n); break;
            case PacketCell::Bytes: cell[i] = n > 0 ? QByteArray(p, qsizetype(n)) : QByteArray(); break;
            case PacketCell::Text: cell[i] = QString::fromUtf8(p, qsizetype(n)); break;
            }
        }
        Out.rows.append(std::move(cells));
    }
}

} // namespace

// ---- the runner -----------------------------------------------------------------

namespace {

// Whether Sql changes a table's structure (ALTER, CREATE, DROP, RENAME).
bool isStructureStatement(const QString &Sql)
{
    qsizetype i = 0;
    while (i < Sql.size() && Sql.at(i).isSpace())
        ++i;
    const QStringView head = QStringView(Sql).mid(i, 6);
    for (const char *word : {"alter", "create", "drop", "rename"})
        if (head.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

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
        execute(Query, Statement);
    });
}

void TSqlRunner::RunWithLiterals(QSqlQuery &Query, const TSqlStatement &Statement, const QString &TracePrefix)
{
    record(Statement, TracePrefix);
    guarded(Statement.Sql, [&](bool Again) {
        if (Again)
            Query = freshQuery(Query);
        if (Statement.Values.isEmpty()) {
            Execute(Query, Statement);
            return;
        }
        checkConnection();
        QByteArray text;
        if (!m_mysql || !bindOnClient(static_cast<MYSQL *>(m_mysql), Statement, text))
            throw EDatabaseError(QStringLiteral("此连接不能把值写入表结构语句"), Statement.Sql);
        if (!Query.exec(QString::fromUtf8(text)))
            fail(Query.lastError(), Statement.Sql);
    });
}

void TSqlRunner::RunRows(const QString &Head, const TRowBatch &Batch, const QString &Recorded)
{
    if (Batch.IsEmpty())
        return;
    if (!Recorded.isEmpty())
        m_dc.RecordSql(Recorded);
    const QByteArray head = Head.toUtf8();
    guarded(Head, [&](bool) {
        if (!BindsOnClient() || !Batch.IsLiteral())
            throw EDatabaseError(QStringLiteral("此连接不能把值写入语句"), Head);
        MYSQL *mysql = static_cast<MYSQL *>(m_mysql);
        QByteArray text;
        text.reserve(head.size() + Batch.m_data.size() + Batch.m_data.size() / 8
                     + qsizetype(Batch.m_ends.size()) * 3 + 64);
        text += head;
        const char *data = Batch.m_data.constData();
        qsizetype v = 0, from = 0;
        for (int r = 0; r < Batch.m_rows; ++r) {
            text += r == 0 ? "(" : ",(";
            for (int c = 0; c < Batch.m_columns; ++c, ++v) {
                if (c > 0)
                    text += ',';
                const qint64 part = Batch.m_ends.at(v);
                const qsizetype end = qsizetype(part >> 1);
                if (part & 1) {
                    if (!appendQuoted(text, mysql, data + from, end - from))
                        throw EDatabaseError(QStringLiteral("此连接不能把值写入语句"), Head);
                } else {
                    text.append(data + from, end - from);
                }
                from = end;
            }
            text += ')';
        }
        if (mysql_real_query(mysql, text.constData(), (unsigned long)text.size()) != 0)
            failMysql(mysql, Head);
        // An INSERT has no result; one that has is read and dropped.
        if (mysql_field_count(mysql) != 0)
            mysql_free_result(mysql_use_result(mysql));
    });
}

void TSqlRunner::ConnectionOpened()
{
    m_dc.ForgetColumnRooms();
    ++m_generation;
    m_checked = 0;
    m_mysql = nullptr;
    m_clientBinding = false;
    m_prepared.clear();
}

void TSqlRunner::checkConnection()
{
    void *handle = nullptr;
    if (m_dc.FConnection.isOpen()) {
        const QVariant h = m_dc.FConnection.driver()->handle();
        // The driver declares its handle as MYSQL* (a typedef of st_mysql).
        if (h.isValid() && (qstrcmp(h.typeName(), "MYSQL*") == 0 || qstrcmp(h.typeName(), "st_mysql*") == 0))
            handle = *static_cast<MYSQL *const *>(h.constData());
    }
    if (handle != m_mysql) {
        // Opened again behind the data centre's back: a new session all the same.
        if (m_mysql)
            ConnectionOpened();
        m_mysql = handle;
    }
    if (!handle || m_checked == m_generation)
        return;
    m_checked = m_generation;
    m_clientBinding = false;
    // Once per connection: without NO_BACKSLASH_ESCAPES the client library's
    // escaping writes values as the server reads them. (A session that turns
    // it on later is still served right: the library follows the server's
    // status flag when it escapes.)
    MYSQL *mysql = static_cast<MYSQL *>(handle);
    static const char probe[] = "select @@SESSION.sql_mode";
    if (mysql_real_query(mysql, probe, sizeof(probe) - 1) != 0)
        return;
    MYSQL_RES *res = mysql_store_result(mysql);
    if (!res)
        return;
    if (MYSQL_ROW row = mysql_fetch_row(res)) {
        const QByteArray mode = row[0] ? QByteArray(row[0]) : QByteArray();
        m_clientBinding = !mode.toUpper().contains("NO_BACKSLASH_ESCAPES");
    }
    mysql_free_result(res);
}

bool TSqlRunner::ServerTransactionKnown(bool &Open)
{
    checkConnection();
    if (!m_mysql || m_broken || m_reconnecting)
        return false;
    // Every answer of the server carries the session's status; the client
    // library keeps the last one.
    unsigned int status = 0;
    if (mariadb_get_infov(static_cast<MYSQL *>(m_mysql), MARIADB_CONNECTION_SERVER_STATUS, &status) != 0)
        return false;
    Open = (status & SERVER_STATUS_IN_TRANS) != 0;
    return true;
}

bool TSqlRunner::BindsOnClient()
{
    checkConnection();
    return m_binding == Binding::Automatic && m_clientBinding;
}

void TSqlRunner::execute(QSqlQuery &Query, const TSqlStatement &Statement)
{
    if (!Statement.Values.isEmpty() && BindsOnClient()) {
        QByteArray text;
        if (bindOnClient(static_cast<MYSQL *>(m_mysql), Statement, text)) {
            if (!Query.exec(QString::fromUtf8(text)))
                fail(Query.lastError(), Statement.Sql);
            return;
        }
    }
    Execute(Query, Statement);
}

int TSqlRunner::ReadRows(const TSqlStatement &Statement, const std::function<void(const TSqlRow &)> &Row,
                         const QString &TracePrefix, bool Recorded, const std::function<void()> &Meanwhile)
{
    if (Recorded)
        record(Statement, TracePrefix);
    int columns = 0;
    bool delivered = false, meanwhileDone = false;
    const std::function<void()> meanwhile = [&] {
        if (Meanwhile && !meanwhileDone) {
            meanwhileDone = true;
            Meanwhile();
        }
    };
    const std::function<void(const TSqlRow &)> row = [&](const TSqlRow &R) {
        delivered = true;
        Row(R);
    };
    guarded(Statement.Sql, [&](bool Again) {
        // Rows already handed out are not handed out twice.
        if (Again && delivered)
            throw EDatabaseError(QStringLiteral("与数据库的连接在读取结果时断开了（已经重新连接），结果不完整，请再试一次"),
                                 Statement.Sql);
        columns = readRows(Statement, row, meanwhile);
    });
    return columns;
}

void TSqlRunner::handOutRows(void *Result, const std::function<void(const TSqlRow &Row)> &Row)
{
    MYSQL_RES *res = static_cast<MYSQL_RES *>(Result);
    const unsigned int count = mysql_num_fields(res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    QVarLengthArray<int, 64> kinds(count);
    for (unsigned int i = 0; i < count; ++i)
        kinds[i] = columnKind(fields[i]);
    TSqlRow r;
    r.m_count = int(count);
    r.m_kinds = kinds.constData();
    r.m_fields = fields;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        r.m_row = row;
        r.m_lengths = mysql_fetch_lengths(res);
        Row(r);
    }
}

void TSqlRunner::ReadRowsEach(const QList<TSqlStatement> &Statements,
                              const std::function<void(int Statement, const TSqlRow &Row)> &Row)
{
    if (Statements.isEmpty())
        return;
    checkConnection();
    MYSQL *mysql = static_cast<MYSQL *>(m_mysql);
    QList<QByteArray> texts;
    for (const TSqlStatement &s : Statements) {
        QByteArray text;
        const bool direct = mysql
                            && (s.Values.isEmpty() ? (text = s.Sql.toUtf8(), true)
                                                   : BindsOnClient() && bindOnClient(mysql, s, text));
        if (!direct) {
            texts.clear();
            break;
        }
        texts << text;
    }
    if (texts.isEmpty() || m_broken || m_reconnecting) {
        // One after another, each as ReadRows runs it.
        for (int i = 0; i < Statements.size(); ++i)
            ReadRows(Statements.at(i), [&](const TSqlRow &R) { Row(i, R); });
        return;
    }
    for (const TSqlStatement &s : Statements)
        record(s, QString());
    int at = 0;          // the statement whose answer is read next
    int delivered = -1;  // the last statement whose rows were handed out
    // The statements together may take longer than the read time limit: only
    // a wait for one answer that took it counts as a server not answering.
    QElapsedTimer waited;
    guarded(Statements.first().Sql, [&](bool Again) {
        // Rows already handed out are not handed out twice; after a
        // reconnect the statements go on from the one whose answer was lost.
        if (Again && delivered == at)
            throw EDatabaseError(QStringLiteral("与数据库的连接在读取结果时断开了（已经重新连接），结果不完整，请再试一次"),
                                 Statements.at(at).Sql);
        if (Again)
            checkConnection();
        mysql = static_cast<MYSQL *>(m_mysql);
        if (!mysql)
            throw EDatabaseError(QStringLiteral("the connection was opened again without its client handle"),
                                 Statements.at(at).Sql);
        if (mysql_send_query(mysql, texts.at(at).constData(), (unsigned long)texts.at(at).size()) != 0)
            failMysql(mysql, Statements.at(at).Sql);
        for (; at < Statements.size(); ++at) {
            const QString &sql = Statements.at(at).Sql;
            waited.start();
            if (mysql_read_query_result(mysql) != 0)
                failMysql(mysql, sql);
            MYSQL_RES *res = mysql_store_result(mysql);
            if (!res && mysql_field_count(mysql) != 0)
                failMysql(mysql, sql);
            struct Free
            {
                MYSQL_RES *res;
                ~Free()
                {
                    if (res)
                        mysql_free_result(res);
                }
            } free{res};
            const bool next = at + 1 < Statements.size();
            if (next) {
                before(Statements.at(at + 1).Sql);
                if (mysql_send_query(mysql, texts.at(at + 1).constData(), (unsigned long)texts.at(at + 1).size()) != 0)
                    failMysql(mysql, Statements.at(at + 1).Sql);
            }
            if (!res)
                continue;
            try {
                handOutRows(res, [&](const TSqlRow &R) {
                    delivered = at;
                    Row(at, R);
                });
            } catch (...) {
                // The statement sent meanwhile is answered and its answer
                // dropped, so the connection stays usable.
                if (next && mysql_read_query_result(mysql) == 0)
                    mysql_free_result(mysql_use_result(mysql));
                throw;
            }
        }
    }, true, &waited);
}

void TSqlRunner::ReadPacketsEach(const std::function<bool(TSqlStatement &Statement)> &Next,
                                 const std::function<void(int Statement, DataPacket &Result)> &Result)
{
    TSqlStatement current;
    if (!Next(current))
        return;
    checkConnection();
    MYSQL *mysql = static_cast<MYSQL *>(m_mysql);
    // The statement's text with its values written in, where this runner
    // sends it itself.
    const auto direct = [&](const TSqlStatement &S, QByteArray &Text) {
        return mysql && !m_broken && !m_reconnecting
               && (S.Values.isEmpty() ? (Text = S.Sql.toUtf8(), true) : BindsOnClient() && bindOnClient(mysql, S, Text));
    };
    // The driver's query of a statement, its result taken whole.
    const auto driverPacket = [this](const TSqlStatement &S, bool Recorded) {
        QSqlQuery q(m_dc.FConnection);
        q.setForwardOnly(true);
        if (Recorded)
            Run(q, S);
        else
            execute(q, S);
        DataPacket packet;
        QString why;
        if (!DataPacket::fromQuery(q, &packet, &why))
            throw EDatabaseError(why, S.Sql);
        return packet;
    };
    int index = 0;        // the statement whose answer is read next
    int recorded = -1;    // the last statement recorded (once, however often sent)
    QByteArray text;
    const auto send = [&](const TSqlStatement &S, const QByteArray &Text, int I) {
        if (I > recorded) {
            record(S, QString());
            recorded = I;
        }
        if (mysql_send_query(mysql, Text.constData(), (unsigned long)Text.size()) != 0)
            failAsDriver(mysql, "Unable to execute query", S.Sql);
    };
    for (;;) {
        if (!direct(current, text)) {
            // One the driver runs (values the server binds): as Run runs it.
            DataPacket packet = driverPacket(current, true);
            recorded = index;
            Result(index++, packet);
            if (!Next(current))
                return;
            continue;
        }
        // A run of statements sent by this runner, each while the result of
        // the one before is handed out; it ends at the last statement or
        // before one the driver has to run.
        bool finished = false;
        // As in ReadRowsEach, only a wait for one answer counts against the
        // read time limit.
        QElapsedTimer waited;
        guarded(current.Sql, [&](bool Again) {
            if (Again) {
                checkConnection();
                mysql = static_cast<MYSQL *>(m_mysql);
                if (!direct(current, text))
                    throw EDatabaseError(QStringLiteral("the connection was opened again without its client handle"),
                                         current.Sql);
            }
            send(current, text, index);
            for (;;) {
                waited.start();
                if (mysql_read_query_result(mysql) != 0)
                    failAsDriver(mysql, "Unable to execute query", current.Sql);
                MYSQL_RES *res = mysql_store_result(mysql);
                if (!res && mysql_field_count(mysql) != 0)
                    failAsDriver(mysql, "Unable to store result", current.Sql);
                DataPacket packet;
                bool converted = !res; // no result set: an empty packet
                if (res) {
                    struct Free
                    {
                        MYSQL_RES *res;
                        ~Free() { mysql_free_result(res); }
                    } free{res};
                    QVarLengthArray<PacketCell, 64> columns;
                    converted = packetColumns(mysql_fetch_fields(res), mysql_num_fields(res),
                                              m_dc.FConnection.numericalPrecisionPolicy() == QSql::HighPrecision,
                                              packet, columns);
                    if (converted)
                        packetRows(res, columns, packet);
                }
                // A column of a kind left to the driver: the statement is read
                // again through the driver's query (the connection is free).
                if (!converted)
                    packet = driverPacket(current, false);
                // The next statement goes out now; whatever stops it (also
                // the making of it) is thrown once this result is handed out.
                TSqlStatement next;
                QByteArray nextText;
                bool haveNext = false, nextDirect = false, sent = false;
                std::exception_ptr failedNext;
                try {
                    haveNext = Next(next);
                    nextDirect = haveNext && direct(next, nextText);
                    if (nextDirect) {
                        before(next.Sql);
                        send(next, nextText, index + 1);
                        sent = true;
                    }
                } catch (...) {
                    failedNext = std::current_exception();
                }
                try {
                    Result(index, packet);
                } catch (...) {
                    // The statement sent meanwhile is answered and its answer
                    // dropped, so the connection stays usable.
                    if (sent && mysql_read_query_result(mysql) == 0)
                        mysql_free_result(mysql_use_result(mysql));
                    throw;
                }
                ++index;
                if (failedNext) {
                    // Handed out: a reconnect goes on with the next one.
                    if (haveNext) {
                        current = std::move(next);
                        text = std::move(nextText);
                    } else {
                        finished = true;
                    }
                    std::rethrow_exception(failedNext);
                }
                if (!haveNext) {
                    finished = true;
                    return;
                }
                current = std::move(next);
                text = std::move(nextText);
                if (!nextDirect)
                    return;
            }
        }, true, &waited);
        if (finished)
            return;
    }
}

void TSqlRunner::ReadPacket(const TSqlStatement &Statement, DataPacket &Into, const QString &TracePrefix)
{
    record(Statement, TracePrefix);
    guarded(Statement.Sql, [&](bool) {
        // Nothing is handed out before the end: a read again starts afresh.
        DataPacket packet;
        const int columns = readRows(Statement, {}, [] {}, &packet);
        if (columns < 0) {
            QSqlQuery q(m_dc.FConnection);
            q.setForwardOnly(true);
            execute(q, Statement);
            QString why;
            if (!DataPacket::fromQuery(q, &packet, &why))
                throw EDatabaseError(why, Statement.Sql);
        } else if (columns == 0) {
            throw EDatabaseError(QStringLiteral("the query holds no result"), Statement.Sql);
        }
        Into = std::move(packet);
    });
}

int TSqlRunner::readRows(const TSqlStatement &Statement, const std::function<void(const TSqlRow &)> &Row,
                         const std::function<void()> &Meanwhile, DataPacket *Packet)
{
    checkConnection();
    MYSQL *mysql = static_cast<MYSQL *>(m_mysql);
    QByteArray text;
    const bool direct = mysql
                        && (Statement.Values.isEmpty() ? (text = Statement.Sql.toUtf8(), true)
                                                       : BindsOnClient() && bindOnClient(mysql, Statement, text));
    if (!direct) {
        // Another driver, or values the server binds: a forward-only query.
        QSqlQuery q(m_dc.FConnection);
        q.setForwardOnly(true);
        Execute(q, Statement);
        Meanwhile();
        if (Packet) {
            QString why;
            if (!DataPacket::fromQuery(q, Packet, &why))
                throw EDatabaseError(why, Statement.Sql);
            return int(Packet->fields.size());
        }
        TSqlRow r;
        r.m_query = &q;
        r.m_count = q.record().count();
        while (q.next())
            Row(r);
        return r.m_count;
    }
    if (mysql_send_query(mysql, text.constData(), (unsigned long)text.size()) != 0)
        failMysql(mysql, Statement.Sql);
    try {
        Meanwhile();
    } catch (...) {
        // The answer is read and dropped, so the connection stays usable.
        if (mysql_read_query_result(mysql) == 0)
            mysql_free_result(mysql_use_result(mysql));
        throw;
    }
    if (mysql_read_query_result(mysql) != 0)
        failMysql(mysql, Statement.Sql);
    // Rows are read as they arrive (nothing buffered); freeing the result
    // skips what is left of it, also when Row throws.
    MYSQL_RES *res = mysql_use_result(mysql);
    if (!res) {
        if (mysql_field_count(mysql) != 0)
            failMysql(mysql, Statement.Sql);
        return 0; // no result set
    }
    struct Free
    {
        MYSQL_RES *res;
        ~Free() { mysql_free_result(res); }
    } free{res};
    const unsigned int count = mysql_num_fields(res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    if (Packet) {
        QVarLengthArray<PacketCell, 64> columns;
        if (!packetColumns(fields, count, m_dc.FConnection.numericalPrecisionPolicy() == QSql::HighPrecision, *Packet,
                           columns))
            return -1;
        packetRows(res, columns, *Packet);
        if (mysql_errno(mysql) != 0)
            failMysql(mysql, Statement.Sql);
        return int(count);
    }
    handOutRows(res, Row);
    if (mysql_errno(mysql) != 0)
        failMysql(mysql, Statement.Sql);
    return int(count);
}

// ---- rows gathered for an insert ------------------------------------------------

void TRowBatch::Reserve(qint64 Bytes)
{
    if (m_literal)
        m_data.reserve(qsizetype(Bytes));
}

bool TRowBatch::Add(const QVariantList &Row)
{
    if (m_check)
        m_check->Check(Row);
    if (m_columns < 0)
        m_columns = int(Row.size());
    Q_ASSERT(Row.size() == m_columns);
    if (!m_literal) {
        for (const QVariant &v : Row) {
            m_values << v;
            if (v.typeId() == QMetaType::QByteArray)
                m_bytes += 2 * static_cast<const QByteArray *>(v.constData())->size();
            else if (v.typeId() == QMetaType::QString)
                m_bytes += 3 * static_cast<const QString *>(v.constData())->size();
            else
                m_bytes += 8;
        }
        ++m_rows;
        return true;
    }
    const qsizetype dataBefore = m_data.size(), endsBefore = m_ends.size();
    for (const QVariant &v : Row) {
        bool text = false;
        switch (appendLiteral(m_data, v)) {
        case Literal::Written: break;
        case Literal::Text:
            text = true;
            if (v.typeId() == QMetaType::QString)
                m_data += static_cast<const QString *>(v.constData())->toUtf8();
            else
                m_data += v.toString().toUtf8();
            break;
        case Literal::None:
            m_data.truncate(dataBefore);
            m_ends.resize(endsBefore);
            return false;
        }
        m_ends << (qint64(m_data.size()) << 1 | (text ? 1 : 0));
    }
    m_bytes = m_data.size() + m_ends.size() * 2;
    ++m_rows;
    return true;
}

// ---- rows -------------------------------------------------------------------------

bool TSqlRow::IsNull(int Column) const
{
    if (Column < 0 || Column >= m_count)
        return true;
    return m_query ? m_query->isNull(Column) : m_row[Column] == nullptr;
}

QByteArray TSqlRow::Bytes(int Column) const
{
    if (Column < 0 || Column >= m_count)
        return QByteArray();
    if (m_query)
        return m_query->value(Column).toByteArray();
    const char *p = m_row[Column];
    return p ? QByteArray(p, qsizetype(m_lengths[Column])) : QByteArray();
}

qint64 TSqlRow::Integer(int Column, bool *Ok) const
{
    bool ok = false;
    qint64 value = 0;
    if (Column >= 0 && Column < m_count) {
        if (m_query) {
            const QVariant v = m_query->value(Column);
            if (!v.isNull())
                value = v.toLongLong(&ok);
        } else if (const char *p = m_row[Column]) {
            const char *end = p + m_lengths[Column];
            const auto r = std::from_chars(p, end, value);
            ok = r.ec == std::errc() && r.ptr == end;
        }
    }
    if (Ok)
        *Ok = ok;
    return ok ? value : 0;
}

QString TSqlRow::Name(int Column) const
{
    if (Column < 0 || Column >= m_count)
        return QString();
    if (m_query)
        return m_query->record().fieldName(Column);
    const MYSQL_FIELD &f = static_cast<const MYSQL_FIELD *>(m_fields)[Column];
    return QString::fromUtf8(f.name, qsizetype(f.name_length));
}

bool TSqlRow::IsDecimal(int Column) const
{
    if (Column < 0 || Column >= m_count)
        return false;
    if (m_query)
        return m_query->record().field(Column).metaType().id() == QMetaType::Double;
    return m_kinds[Column] == DecimalText;
}

bool TSqlRow::Utf8(int Column, const char *&Data, qsizetype &Size) const
{
    Data = nullptr;
    Size = 0;
    if (Column < 0 || Column >= m_count)
        return true;
    if (m_query)
        return false;
    const char *p = m_row[Column];
    if (!p)
        return true;
    const unsigned long n = m_lengths[Column];
    switch (m_kinds[Column]) {
    case DateTimeText:
        if (n < 19 || !validDate(p, n) || p[10] != ' ' || !validTime(p + 11, n - 11))
            return true;
        Size = 19;
        break;
    case DateText:
        if (!validDate(p, n))
            return true;
        Size = 10;
        break;
    case TimeText:
        if (!validTime(p, n))
            return true;
        Size = 8;
        break;
    case BitField: return false;
    default: Size = qsizetype(n); break;
    }
    Data = p;
    return true;
}

QString TSqlRow::Text(int Column, DataCenterSql::DateForm Form) const
{
    if (Column < 0 || Column >= m_count)
        return QString();
    if (m_query)
        return DataCenterSql::ValueText(m_query->value(Column), Form);
    const char *p = m_row[Column];
    if (!p)
        return QString();
    const unsigned long n = m_lengths[Column];
    switch (m_kinds[Column]) {
    case DateTimeText:
        // "yyyy-MM-dd hh:mm:ss[.ffffff]": the first 19 characters, or the
        // date alone at midnight when asked.
        if (n < 19 || !validDate(p, n) || p[10] != ' ' || !validTime(p + 11, n - 11))
            return QString();
        if (Form == DataCenterSql::DateForm::DateAtMidnight && memcmp(p + 11, "00:00:00", 8) == 0
            && (n == 19 || digits(p + 20, int(n - 20)) == 0))
            return QString::fromLatin1(p, 10);
        return QString::fromLatin1(p, 19);
    case DateText: return validDate(p, n) ? QString::fromLatin1(p, 10) : QString();
    case TimeText: return validTime(p, n) ? QString::fromLatin1(p, 8) : QString();
    case BitField: {
        quint64 v = 0;
        for (unsigned long i = 0; i < n && i < 8; ++i)
            v = (v << 8) | quint8(p[i]);
        return QString::number(v);
    }
    default: return QString::fromUtf8(p, qsizetype(n));
    }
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
        checkConnection();
        m_prepared.remove(Query.result());
        if (!Query.prepare(Sql))
            fail(Query.lastError(), Sql);
        m_prepared.insert(Query.result(), {Sql, m_generation});
    });
}

void TSqlRunner::RunPrepared(QSqlQuery &Query, const TSqlStatement &Statement, const QString &Recorded)
{
    if (!Recorded.isEmpty())
        m_dc.RecordSql(Recorded);
    // A statement prepared on a connection that has since been opened again
    // belongs to the old session: it is never run on the new one.
    checkConnection();
    const auto it = m_prepared.constFind(Query.result());
    if (it == m_prepared.constEnd() || it->Generation != m_generation || it->Sql != Query.lastQuery())
        throw EDatabaseError(QStringLiteral("语句是在数据库连接重新打开之前准备的，不能再执行"), Statement.Sql);
    guarded(Statement.Sql, [&](bool Again) {
        if (Again) {
            // The statement prepared on the lost connection is gone with it:
            // prepared anew on the new one.
            Query = freshQuery(Query);
            Execute(Query, Statement);
            checkConnection();
            m_prepared.insert(Query.result(), {Statement.Sql, m_generation});
            return;
        }
        bindAll(Query, Statement.Values);
        if (!Query.exec())
            fail(Query.lastError(), Statement.Sql);
    });
}

void TSqlRunner::RunSequence(const std::function<bool(TSqlStatement &, QString &)> &Next,
                             const std::function<void()> &Done)
{
    TSqlStatement statement;
    QString recorded;
    bool more = Next(statement, recorded);
    if (!more)
        return;
    checkConnection();
    MYSQL *mysql = static_cast<MYSQL *>(m_mysql);
    QSqlQuery query(m_dc.FConnection);
    QString prepared;
    // One statement in turn, as the other runs do.
    const auto runOne = [&] {
        if (!recorded.isEmpty())
            m_dc.RecordSql(recorded);
        if (statement.Values.isEmpty() || BindsOnClient()) {
            RunUnrecorded(query, statement);
        } else {
            if (statement.Sql != prepared) {
                Prepare(query, statement.Sql);
                prepared = statement.Sql;
            }
            RunPrepared(query, statement, QString());
        }
        if (Done)
            Done();
    };
    if (!mysql || !m_inTransaction || !BindsOnClient()) {
        do
            runOne();
        while (Next(statement, recorded));
        return;
    }
    // Outside a transaction a lost connection would be opened again and the
    // statement run again; inside one the action fails, so a statement in
    // flight never has to be sent twice.
    QByteArray text;
    QByteArray following;
    bool bound = bindOnClient(mysql, statement, text);
    while (more) {
        if (!bound) {
            runOne();
            more = Next(statement, recorded);
            bound = more && bindOnClient(mysql, statement, text);
            continue;
        }
        if (!recorded.isEmpty())
            m_dc.RecordSql(recorded);
        const QString sent = statement.Sql;
        guarded(sent, [&](bool) {
            if (mysql_send_query(mysql, text.constData(), (unsigned long)text.size()) != 0)
                failMysql(mysql, sent);
        });
        // The next statement is made, and its values written in, while the
        // server runs this one (escaping needs only the handle's character
        // set, nothing from the server).
        try {
            more = Next(statement, recorded);
            bound = more && bindOnClient(mysql, statement, following);
        } catch (...) {
            // The answer is read and dropped, so the connection stays usable.
            if (mysql_read_query_result(mysql) == 0 && mysql_field_count(mysql) != 0)
                mysql_free_result(mysql_use_result(mysql));
            throw;
        }
        guarded(
            sent,
            [&](bool) {
                if (mysql_read_query_result(mysql) != 0)
                    failMysql(mysql, sent);
                if (mysql_field_count(mysql) != 0)
                    mysql_free_result(mysql_use_result(mysql));
            },
            false);
        text.swap(following);
        if (Done)
            Done();
    }
}

QString BoundStatementText(TBaseDataCenter &Dc, const TSqlStatement &Statement)
{
    if (Statement.Values.isEmpty())
        return Statement.Sql;
    TSqlRunner &runner = Dc.Runner();
    if (!runner.BindsOnClient())
        return QString();
    const QVariant h = Dc.FConnection.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return QString();
    QByteArray text;
    if (!bindOnClient(*static_cast<MYSQL *const *>(h.constData()), Statement, text))
        return QString();
    return QString::fromUtf8(text);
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

void TSqlRunner::guarded(const QString &Sql, const std::function<void(bool Again)> &Attempt, bool Announce,
                         QElapsedTimer *Waited)
{
    // A structure statement changes what the columns take: the rooms kept
    // are read again after it, whether it ran whole or not.
    struct RoomsAfterStructure
    {
        TBaseDataCenter *Dc;
        ~RoomsAfterStructure()
        {
            if (Dc)
                Dc->ForgetColumnRooms();
        }
    } rooms{isStructureStatement(Sql) ? &m_dc : nullptr};
    if (m_reconnecting) {
        if (Announce)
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
    if (Announce)
        before(Sql);
    QElapsedTimer own;
    QElapsedTimer &clock = Waited ? *Waited : own;
    clock.start();
    try {
        Attempt(false);
        return;
    } catch (const EDatabaseError &e) {
        // The server's words on a lock conflict mean nothing to a clerk.
        if (m_dc.IsLockConflict(e.NativeCode))
            throw EDatabaseError(m_dc.IsDeadlock(e.NativeCode) ? TTransactionScope::BusyText()
                                                               : TTransactionScope::LockWaitText(),
                                 e.Statement, e.NativeCode);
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

QString TTransactionScope::BusyText()
{
    return QStringLiteral("其他操作员正在修改同一批数据，本次操作没有完成，所做的修改都没有保存，请稍后再试一次");
}

QString TTransactionScope::LockWaitText()
{
    return QStringLiteral("其他操作员的操作正占用着这些数据，本次操作没有完成，所做的修改都没有保存，"
                          "请等其完成后再试一次");
}

void TTransactionScope::PassOnLockConflict(TBaseDataCenter &Dc, const std::exception &Handled)
{
    const auto *db = dynamic_cast<const EDatabaseError *>(&Handled);
    if (db && Dc.Runner().RetryingActions > 0 && Dc.IsLockConflict(db->NativeCode))
        throw;
}

bool TTransactionScope::Run(TBaseDataCenter &Dc, const std::function<bool(TTransactionScope &Tx)> &Body,
                            const std::function<void(const QString &Error)> &Failed)
{
    TSqlRunner &runner = Dc.Runner();
    for (int attempt = 1;; ++attempt) {
        bool own = false;
        bool joinedRetrying = false;
        try {
            TTransactionScope tx(Dc);
            own = tx.Owns();
            joinedRetrying = !own && runner.RetryingActions > 0;
            struct Counted
            {
                TSqlRunner &R;
                bool On;
                explicit Counted(TSqlRunner &Runner, bool Own) : R(Runner), On(Own) { R.RetryingActions += On; }
                ~Counted() { R.RetryingActions -= On; }
            } counted(runner, own);
            return Body(tx);
        } catch (const EDatabaseError &e) {
            if (!Dc.IsLockConflict(e.NativeCode)) {
                Failed(e.Message);
                return false;
            }
            if (joinedRetrying)
                throw; // the action that began the transaction runs again whole
            // A lock wait that timed out has waited its whole time already:
            // told at once, not waited for again.
            if (!Dc.IsDeadlock(e.NativeCode)) {
                Failed(e.Message);
                return false;
            }
            if (!own || attempt >= Attempts) {
                Failed(BusyText());
                return false;
            }
        } catch (const std::exception &e) {
            Failed(DataCenterSql::ErrorText(e));
            return false;
        }
        // The other connection's transaction gets ahead meanwhile; the pause
        // grows and differs between clerks, so they do not meet again in step.
        const int ms = int(QRandomGenerator::global()->bounded(10, 40)) * attempt;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// ---- long work's lock wait ----------------------------------------------------------

TLongLockWait::TLongLockWait(TBaseDataCenter &Dc) : m_dc(Dc), m_before(Dc.LockWaitSeconds())
{
    if (m_before < SysVar.LongLockWaitSeconds)
        m_dc.SetLockWait(SysVar.LongLockWaitSeconds);
}

TLongLockWait::~TLongLockWait()
{
    if (m_before <= 0 || m_dc.LockWaitSeconds() == m_before)
        return;
    try {
        m_dc.SetLockWait(m_before);
    } catch (const std::exception &e) {
        // The connection is broken: the next open sets the session again.
        qWarning("the session's lock wait was not set back: %s", e.what());
    }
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
