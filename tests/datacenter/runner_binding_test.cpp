// The statement runner's one-round-trip binding and its streamed reads, against
// the test server: every kind of value reaches the server as the server's own
// binding would bring it (also with NO_BACKSLASH_ESCAPES), a statement prepared
// before the connection is opened again is never run on the new one, a
// streamed read gives the same texts as the driver's values and a data packet
// read from the client library's rows the same bytes as the driver's query;
// rows gathered on another thread for a batched insert arrive as bound ones do.

#include "DataCenterSql.h"
#include "DataPacket.h"
#include "EDatabaseError.h"
#include "OperatorsTestSupport.h"
#include "TBaseDataCenter.h"
#include "TBatchInsert.h"
#include "TestDb.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

using qvtest::TestDb;

namespace {

struct BindingFixture
{
    BindingFixture() : db(TestDb::Empty)
    {
        db.exec(QStringLiteral("create table v (n int primary key, s varchar(100), b blob, i bigint, d double, "
                               "dt datetime, dd date) engine=InnoDB default charset=utf8mb4"));
        dc = qvtest::openDataCenter(db);
    }
    // The row n as the server holds it, read on the test's own session.
    QString stored(int n, const char *column) const
    {
        return db.scalar(QStringLiteral("select hex(%1) from v where n=%2").arg(QLatin1String(column)).arg(n)).toString();
    }
    TestDb db;
    std::unique_ptr<TBaseDataCenter> dc;
};

// Values that quoting made by hand gets wrong, and every kind the runner binds.
const QStringList &awkwardTexts()
{
    static const QStringList texts{QStringLiteral("O'Brien"), QStringLiteral("back\\slash \\' \\\\"),
                                   QStringLiteral("\"double\" `tick`"), QStringLiteral("a?b ? c"),
                                   QStringLiteral("-- not a comment"), QStringLiteral("/* nor this */ #"),
                                   QString(QChar(0)) + QStringLiteral("nul\r\n\t\x1a"),
                                   QStringLiteral("张三 𠀀 😀 ¥"), QStringLiteral("'); drop table v; --"),
                                   QStringLiteral(""), QStringLiteral("   ")};
    return texts;
}

void insertAll(TBaseDataCenter &Dc, int First)
{
    const QByteArray bytes("\x00\x27\x5c\x22\xff\xfe\x0a binary", 17);
    int n = First;
    for (const QString &t : awkwardTexts())
        Dc.ExecSql(QStringLiteral("insert into v (n, s, b, i, d, dt, dd) values (?, ?, ?, ?, ?, ?, ?)"),
                   {n++, t, bytes, Q_INT64_C(-9007199254740993), 0.1,
                    QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)), QDate(1899, 12, 30)});
    // Nulls of every kind: an empty variant and null texts, bytes, dates.
    Dc.ExecSql(QStringLiteral("insert into v (n, s, b, i, d, dt, dd) values (?, ?, ?, ?, ?, ?, ?)"),
               {n, QString(), QByteArray(), QVariant(), QVariant(QMetaType(QMetaType::Double)), QDateTime(), QDate()});
}

} // namespace

TEST(RunnerBinding, EveryValueArrivesAsTheServersOwnBindingBringsIt)
{
    BindingFixture f;
    ASSERT_TRUE(f.dc->Runner().BindsOnClient());
    insertAll(*f.dc, 0);
    f.dc->Runner().SetBinding(TSqlRunner::Binding::Server);
    insertAll(*f.dc, 100);
    f.dc->Runner().SetBinding(TSqlRunner::Binding::Automatic);
    const int rows = int(awkwardTexts().size()) + 1;
    for (int n = 0; n < rows; ++n)
        for (const char *c : {"s", "b", "i", "d", "dt", "dd"})
            EXPECT_EQ(f.stored(n, c), f.stored(100 + n, c)) << "row " << n << " column " << c;
    // The texts are exactly those given.
    for (int n = 0; n < int(awkwardTexts().size()); ++n)
        EXPECT_EQ(f.db.scalar(QStringLiteral("select s from v where n=%1").arg(n)).toString(), awkwardTexts().at(n));
    EXPECT_EQ(f.db.scalar(QStringLiteral("select count(*) from v where s is null and b is null and i is null and d is "
                                         "null and dt is null and dd is null"))
                  .toInt(),
              2);

    // Looking up by such a value finds exactly its row; a "?" inside a quoted
    // text or a comment of the statement is no placeholder.
    for (int n = 0; n < int(awkwardTexts().size()); ++n) {
        f.dc->OpenSql(QStringLiteral("select count(*), '?' /* ? */ from v where s = ? and n < 100 -- ?\n and n >= ?"),
                      {awkwardTexts().at(n), 0});
        ASSERT_TRUE(f.dc->FQuery.next());
        EXPECT_EQ(f.dc->FQuery.value(0).toInt(), awkwardTexts().at(n).trimmed().isEmpty() ? 2 : 1) << n;
        EXPECT_EQ(f.dc->FQuery.value(1).toString(), QStringLiteral("?"));
    }
    // Too few or too many values fail as the server's binding fails: an error, nothing run.
    EXPECT_THROW(f.dc->ExecSql(QStringLiteral("delete from v where n = ? or n = ?"), {1}), EDatabaseError);
    EXPECT_THROW(f.dc->ExecSql(QStringLiteral("delete from v where n = ?"), {1, 2}), EDatabaseError);
    EXPECT_EQ(f.db.scalar(QStringLiteral("select count(*) from v")).toInt(), 2 * rows);
}

TEST(RunnerBinding, RowsGatheredOnAnotherThreadArriveAsBoundOnes)
{
    BindingFixture f;
    insertAll(*f.dc, 0); // the reference: bound one statement at a time
    const QStringList columns{QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("i"),
                              QStringLiteral("d"), QStringLiteral("dt"), QStringLiteral("dd")};
    const QByteArray bytes("\x00\x27\x5c\x22\xff\xfe\x0a binary", 17);
    const auto gather = [&](const TBatchInsert &Insert, int First) {
        QList<TRowBatch> batches{Insert.NewBatch()};
        std::thread other([&] {
            int n = First;
            for (const QString &t : awkwardTexts())
                EXPECT_TRUE(batches.last().Add({n++, t, bytes, Q_INT64_C(-9007199254740993), 0.1,
                                                QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)),
                                                QDate(1899, 12, 30)}));
            EXPECT_TRUE(batches.last().Add(
                {n, QString(), QByteArray(), QVariant(), QVariant(QMetaType(QMetaType::Double)), QDateTime(), QDate()}));
            // A value no statement text can carry: refused, the batch as it
            // was (the server, binding it, refuses it itself).
            if (batches.last().IsLiteral()) {
                EXPECT_FALSE(batches.last().Add({n + 1, QStringLiteral("x"), bytes, 1,
                                                 std::numeric_limits<double>::infinity(), QDateTime(), QDate()}));
            }
        });
        other.join();
        return batches.last();
    };
    const int rows = int(awkwardTexts().size()) + 1;
    {
        TBatchInsert insert(*f.dc, QStringLiteral("v"), columns, TBatchInsert::Gathering::Elsewhere);
        const TRowBatch batch = gather(insert, 100);
        EXPECT_TRUE(batch.IsLiteral());
        EXPECT_EQ(batch.Rows(), rows);
        EXPECT_FALSE(insert.Full(batch));
        insert.Run(batch);
        EXPECT_EQ(insert.Written(), rows);
        // A statement the server refuses fails with its code; the connection goes on.
        try {
            insert.Run(batch);
            ADD_FAILURE() << "duplicate keys were written";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.NativeCode, QStringLiteral("1062"));
            EXPECT_FALSE(e.Statement.contains(QStringLiteral("O'Brien")));
        }
    }
    // Where the server binds (NO_BACKSLASH_ESCAPES), the batch keeps the values for it.
    f.dc->ExecSql(QStringLiteral("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    f.dc->Runner().ConnectionOpened();
    {
        TBatchInsert insert(*f.dc, QStringLiteral("v"), columns, TBatchInsert::Gathering::Elsewhere);
        const TRowBatch batch = gather(insert, 200);
        EXPECT_FALSE(batch.IsLiteral());
        insert.Run(batch);
    }
    for (int n = 0; n < rows; ++n)
        for (const char *c : {"s", "b", "i", "d", "dt", "dd"}) {
            EXPECT_EQ(f.stored(n, c), f.stored(100 + n, c)) << "row " << n << " column " << c;
            EXPECT_EQ(f.stored(n, c), f.stored(200 + n, c)) << "row " << n << " column " << c;
        }
    EXPECT_EQ(f.db.scalar(QStringLiteral("select count(*) from v")).toInt(), 3 * rows);

    // A batch is full at a statement's worth of bytes, well below the server's packet limit.
    f.dc->ExecSql(QStringLiteral("set session sql_mode = replace(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')"));
    f.dc->Runner().ConnectionOpened();
    TBatchInsert literal(*f.dc, QStringLiteral("v"), {QStringLiteral("n"), QStringLiteral("s")},
                         TBatchInsert::Gathering::Elsewhere);
    TRowBatch big = literal.NewBatch();
    ASSERT_TRUE(big.IsLiteral());
    int n = 1000;
    while (!literal.Full(big))
        ASSERT_TRUE(big.Add({n++, QString(90, QChar(u'\\'))}));
    EXPECT_LE(big.Bytes(), TBatchInsert::StatementBytes + 200);
    literal.Run(big); // each backslash doubled by its escape, still one packet
    EXPECT_EQ(f.db.scalar(QStringLiteral("select count(*) from v where n >= 1000 and s = repeat(char(92), 90)")).toInt(),
              big.Rows());
}

TEST(RunnerBinding, NoBackslashEscapesIsCheckedOncePerConnectionAndHonoured)
{
    BindingFixture f;
    ASSERT_TRUE(f.dc->Runner().BindsOnClient()); // the connection is checked here
    f.dc->ExecSql(QStringLiteral("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    // Still the connection checked before: the client library follows the
    // server's flag when it escapes.
    EXPECT_TRUE(f.dc->Runner().BindsOnClient());
    f.dc->ExecSql(QStringLiteral("insert into v (n, s) values (?, ?)"), {1, QStringLiteral("a\\'b''c\\")});
    // Checked again (as after a reconnect): this session binds on the server.
    f.dc->Runner().ConnectionOpened();
    EXPECT_FALSE(f.dc->Runner().BindsOnClient());
    f.dc->ExecSql(QStringLiteral("insert into v (n, s) values (?, ?)"), {2, QStringLiteral("a\\'b''c\\")});
    f.dc->OpenSql(QStringLiteral("select s from v where s = ? order by n"), {QStringLiteral("a\\'b''c\\")});
    int found = 0;
    while (f.dc->FQuery.next()) {
        EXPECT_EQ(f.dc->FQuery.value(0).toString(), QStringLiteral("a\\'b''c\\"));
        ++found;
    }
    EXPECT_EQ(found, 2);
    // A new connection is checked anew: its default mode binds on the client.
    QString error;
    f.dc->Connect(error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(f.dc->Runner().BindsOnClient());
}

TEST(RunnerBinding, AStatementPreparedBeforeAReconnectIsNotUsedAfterIt)
{
    BindingFixture f;
    QSqlQuery q(f.dc->FConnection);
    f.dc->Runner().Prepare(q, QStringLiteral("insert into v (n, s) values (?, ?)"));
    f.dc->Runner().RunPrepared(q, {QStringLiteral("insert into v (n, s) values (?, ?)"), {1, QStringLiteral("one")}}, {});
    QString error;
    f.dc->Connect(error); // the connection is opened again
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    try {
        f.dc->Runner().RunPrepared(q, {QStringLiteral("insert into v (n, s) values (?, ?)"), {2, QStringLiteral("two")}},
                                   {});
        ADD_FAILURE() << "the old statement ran";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("重新打开"))) << e.Message.toStdString();
    }
    EXPECT_EQ(f.db.scalar(QStringLiteral("select group_concat(n order by n) from v")).toString(), QStringLiteral("1"));
    // Prepared again on the new connection it runs.
    QSqlQuery again(f.dc->FConnection);
    f.dc->Runner().Prepare(again, QStringLiteral("insert into v (n, s) values (?, ?)"));
    f.dc->Runner().RunPrepared(again, {QStringLiteral("insert into v (n, s) values (?, ?)"), {3, QStringLiteral("three")}},
                               {});
    EXPECT_EQ(f.db.scalar(QStringLiteral("select group_concat(n order by n) from v")).toString(), QStringLiteral("1,3"));
}

TEST(RunnerStreamedRead, TextsAreThoseOfTheDriversValuesAndFailuresLeaveTheConnectionUsable)
{
    TestDb db(TestDb::Empty);
    db.exec(QStringLiteral("create table r (n int primary key, dt datetime, f datetime(6), d date, t time, "
                           "bt bit(9), bl blob, dec1 decimal(10,2), s varchar(20)) engine=InnoDB"));
    db.exec(QStringLiteral("set session sql_mode = ''"));
    db.exec(QStringLiteral(
        "insert into r values (1, '2024-02-29 23:59:58', '2024-02-29 00:00:00.250000', '2024-02-29', '12:34:56', "
        "b'100000001', 'bytes', 12.50, ' padded '), (2, '1899-12-30 00:00:00', '1899-12-30 00:00:00', '0000-00-00', "
        "'00:00:00', b'0', '', 0, ''), (3, '0000-00-00 00:00:00', '2020-00-10 10:00:00', null, null, null, null, null, "
        "null)"));
    auto dc = qvtest::openDataCenter(db);
    using DataCenterSql::DateForm;
    const QString sql = QStringLiteral("select * from r where n >= ? order by n");
    for (DateForm form : {DateForm::DateTime, DateForm::DateAtMidnight}) {
        QList<QStringList> streamed, driver;
        bool meanwhile = false;
        const int columns = dc->Runner().ReadRows(
            {sql, {1}},
            [&](const TSqlRow &Row) {
                EXPECT_TRUE(meanwhile);
                QStringList row;
                for (int c = 0; c < Row.Count(); ++c)
                    row << Row.Text(c, form);
                streamed << row;
            },
            QString(), false, [&] { meanwhile = true; });
        EXPECT_EQ(columns, 9);
        QSqlQuery q(dc->FConnection);
        dc->Runner().RunUnrecorded(q, {sql, {1}});
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < 9; ++c)
                row << DataCenterSql::CellText(q, c, form);
            driver << row;
        }
        // A BIT reads as its number (the driver gives it so for a prepared
        // statement and as raw bytes for a plain one); every other column as the driver does.
        ASSERT_EQ(streamed.size(), 3);
        EXPECT_EQ(streamed.at(0).at(5), QStringLiteral("257"));
        EXPECT_EQ(streamed.at(1).at(5), QStringLiteral("0"));
        for (QStringList *rows : {&streamed.first(), &streamed[1], &driver.first(), &driver[1]})
            rows->removeAt(5);
        EXPECT_EQ(streamed, driver);
    }

    // An exception from the row handler ends the read; the connection goes on.
    int seen = 0;
    EXPECT_THROW(dc->Runner().ReadRows({sql, {0}},
                                       [&](const TSqlRow &) {
                                           if (++seen == 1)
                                               throw std::runtime_error("stop");
                                       }),
                 std::runtime_error);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(dc->OpenSql(QStringLiteral("select n from r where n = ?"), {2}), 1);
    // A statement the server refuses: its error and native code; a statement without rows reads none.
    try {
        dc->Runner().ReadRows({QStringLiteral("select nosuch from r"), {}}, [](const TSqlRow &) {});
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.NativeCode, QStringLiteral("1054"));
        EXPECT_EQ(e.Statement, QStringLiteral("select nosuch from r"));
    }
    EXPECT_EQ(dc->Runner().ReadRows({QStringLiteral("update r set s = ? where n = 99"), {QStringLiteral("x")}},
                                    [](const TSqlRow &) { ADD_FAILURE(); }),
              0);
    EXPECT_EQ(dc->OpenSql(QStringLiteral("select n from r")), 3);
}

// Statements read in turn, the next sent while the rows of one are handed
// out: the rows of each, in order, as ReadRows gives them one statement after
// the other; an exception from the handler or a statement the server refuses
// ends the reads and leaves the connection usable.
TEST(RunnerStreamedRead, StatementsReadInTurnGiveWhatReadRowsGivesForEach)
{
    TestDb db(TestDb::Empty);
    db.exec(QStringLiteral("create table r (n int primary key, s varchar(20), dt datetime, bl blob) engine=InnoDB"));
    db.exec(QStringLiteral("insert into r values (1, 'a''b', '2024-02-29 23:59:58', 'x'), (2, null, null, null), "
                           "(3, '\u4e2d', '1899-12-30 00:00:00', '')"));
    auto dc = qvtest::openDataCenter(db);
    const QList<TSqlStatement> statements{
        {QStringLiteral("select * from r where n >= ? order by n"), {2}},
        {QStringLiteral("select * from r where n > 9"), {}},
        {QStringLiteral("select s, n from r where s = ? or n = 3 order by n desc"), {QStringLiteral("a'b")}},
        {QStringLiteral("select count(*) from r"), {}},
    };
    const auto texts = [](const TSqlRow &Row) {
        QStringList row;
        for (int c = 0; c < Row.Count(); ++c)
            row << (Row.IsNull(c) ? QStringLiteral("<null>") : Row.Text(c));
        return row;
    };
    QList<QPair<int, QStringList>> each, one;
    dc->Runner().ReadRowsEach(statements, [&](int S, const TSqlRow &Row) { each.append({S, texts(Row)}); });
    for (int i = 0; i < statements.size(); ++i)
        dc->Runner().ReadRows(statements.at(i), [&](const TSqlRow &Row) { one.append({i, texts(Row)}); });
    EXPECT_EQ(each, one);
    ASSERT_EQ(each.size(), 5);
    EXPECT_EQ(each.at(2), (QPair<int, QStringList>{2, {QStringLiteral("\u4e2d"), QStringLiteral("3")}}));
    EXPECT_EQ(each.at(3), (QPair<int, QStringList>{2, {QStringLiteral("a'b"), QStringLiteral("1")}}));
    EXPECT_EQ(each.at(4), (QPair<int, QStringList>{3, {QStringLiteral("3")}}));

    // The handler throws while the next statement is on its way.
    int seen = 0;
    EXPECT_THROW(dc->Runner().ReadRowsEach(statements,
                                           [&](int, const TSqlRow &) {
                                               if (++seen == 1)
                                                   throw std::runtime_error("stop");
                                           }),
                 std::runtime_error);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(dc->OpenSql(QStringLiteral("select n from r where n = ?"), {2}), 1);

    // A refused statement after one that gave rows: its own error; the rows
    // before it were handed out, none after it.
    QList<int> from;
    try {
        dc->Runner().ReadRowsEach({statements.at(0), {QStringLiteral("select nosuch from r"), {}}, statements.at(3)},
                                  [&](int S, const TSqlRow &) { from << S; });
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.NativeCode, QStringLiteral("1054"));
        EXPECT_EQ(e.Statement, QStringLiteral("select nosuch from r"));
    }
    EXPECT_EQ(from, (QList<int>{0, 0}));
    EXPECT_EQ(dc->OpenSql(QStringLiteral("select n from r")), 3);
}

// A sequence of statements in a transaction: on MariaDB each is sent and the
// next one made while the server runs it. It stores what the server's binding
// stores, runs each statement once, and a failure or an exception while one is
// in flight leaves the connection usable with nothing of the sequence kept.
TEST(RunnerSequence, StoresWhatTheServersBindingStoresAndStopsCleanly)
{
    BindingFixture f;
    TSqlRunner &runner = f.dc->Runner();
    const QString sql = QStringLiteral("insert into v (n, s, dt, dd) values (?, ?, ?, ?), (?, ?, ?, ?)");
    // Statement k holds the rows 2k and 2k+1 (plus First); Fail makes one of them repeat a key.
    const auto sequence = [&](int First, int Count, int Fail, bool ThrowInstead) {
        int k = 0;
        return [=](TSqlStatement &Statement, QString &Recorded) mutable {
            if (k == Count)
                return false;
            if (ThrowInstead && k == Fail)
                throw std::runtime_error("made no statement");
            const int a = First + 2 * k, b = k == Fail ? First : a + 1;
            Statement.Sql = sql;
            Statement.Values = {a, awkwardTexts().at((2 * k) % awkwardTexts().size()),
                                QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, k % 2 ? 0 : 250)), QDate(1, 1, 1 + k),
                                b, QString(), QDateTime(), QDate(9999, 12, 31)};
            Recorded = QStringLiteral("row pair %1").arg(k);
            ++k;
            return true;
        };
    };
    QStringList seen;
    runner.BeforeStatement = [&](const QString &Sql) { seen << Sql; };
    int done = 0;
    for (const auto binding : {TSqlRunner::Binding::Automatic, TSqlRunner::Binding::Server}) {
        runner.SetBinding(binding);
        const int first = binding == TSqlRunner::Binding::Server ? 100 : 0;
        seen.clear();
        done = 0;
        {
            TTransactionScope tx(*f.dc);
            runner.RunSequence(sequence(first, 5, -1, false), [&] { ++done; });
            tx.Commit();
        }
        // The server's binding prepares the repeated text once (a step of its own).
        const int prepares = binding == TSqlRunner::Binding::Server ? 1 : 0;
        EXPECT_EQ(done, 5);
        EXPECT_EQ(seen.count(sql), prepares + 5) << "each statement is run once";
        for (const bool throwInstead : {false, true}) {
            seen.clear();
            done = 0;
            try {
                TTransactionScope tx(*f.dc);
                runner.RunSequence(sequence(first + 50, 5, 2, throwInstead), [&] { ++done; });
                tx.Commit();
                ADD_FAILURE() << "the sequence did not fail";
            } catch (const EDatabaseError &e) {
                EXPECT_FALSE(throwInstead);
                EXPECT_EQ(e.Statement, sql);
            } catch (const std::runtime_error &) {
                EXPECT_TRUE(throwInstead);
            }
            if (!throwInstead) {
                EXPECT_EQ(done, 2);
            }
            EXPECT_EQ(seen.count(sql), prepares + (throwInstead ? 2 : 3)) << "nothing is sent after the failure";
            // The connection answers the next statement, and nothing of the failed sequence stays.
            f.dc->OpenSql(QStringLiteral("select count(*) from v where n >= ? and n < ?"), {first + 50, first + 100});
            ASSERT_TRUE(f.dc->FQuery.next());
            EXPECT_EQ(f.dc->FQuery.value(0).toInt(), 0);
        }
    }
    runner.BeforeStatement = nullptr;
    runner.SetBinding(TSqlRunner::Binding::Automatic);
    EXPECT_EQ(f.db.scalar(QStringLiteral("select count(*) from v")).toInt(), 20);
    for (int n = 0; n < 10; ++n)
        for (const char *c : {"s", "dt", "dd"})
            EXPECT_EQ(f.stored(n, c), f.stored(100 + n, c)) << "row " << n << " column " << c;
    EXPECT_EQ(f.db.scalar(QStringLiteral("select concat(dt, ' ', dd) from v where n = 2")).toString(),
              QStringLiteral("2024-02-29 23:59:58 0001-01-02"));
}

namespace {

// Sets the process's time zone for a test and gives the old one back.
class LocalZone
{
public:
    explicit LocalZone(const char *Zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", Zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// The packet holding only record R of P, encoded: its bytes, or the reason it cannot be.
QString encodedRow(const DataPacket &P, qsizetype R)
{
    DataPacket one;
    one.fields = P.fields;
    one.rows = {P.rows.at(R)};
    QByteArray bytes;
    QString why;
    return one.encode(&bytes, &why) ? QString::fromLatin1(bytes.toHex()) : QStringLiteral("error: ") + why;
}

} // namespace

// The upload's data sets are read straight from the client library: for every
// column kind they encode byte for byte as the driver's query taken by
// DataPacket::fromQuery, also in a zone whose clocks were put forward (China,
// 17 April 1988, 02:00 to 03:00) and back (11 September 1988, 01:00 to 02:00),
// for the zero dates, the ends of the calendar and NULL in every column.
TEST(RunnerDataPacket, EncodesAsTheDriversQueryForEveryColumnKind)
{
    LocalZone zone("Asia/Shanghai");
    // The gap is there: a local time in it is no date-time (the driver's value).
    ASSERT_FALSE(QDateTime(QDate(1988, 4, 17), QTime(2, 30)).isValid());

    TestDb db(TestDb::Empty);
    db.exec(QStringLiteral(
        "create table k (n int primary key, i int, bi bigint, ti tinyint, tu tinyint unsigned, si smallint, "
        "iu int unsigned, bu bigint unsigned, dec1 decimal(10,2), big decimal(30,6), d double, f float, "
        "s varchar(20), sb varchar(10) collate utf8mb4_bin, ch char(3), e enum('a','b'), tx text, lt longtext, "
        "dd date, dt datetime, dt6 datetime(6), ts timestamp null, t time, bl blob, vb varbinary(8), bt bit(9)) "
        "engine=InnoDB default charset=utf8mb4"));
    db.exec(QStringLiteral("set session sql_mode = ''"));
    db.exec(QStringLiteral(
        "insert into k values "
        "(1, -2147483648, -9223372036854775808, -128, 255, -32768, 4294967295, 9223372036854775807, -12345678.90, "
        "123456789012345678901234.123456, 0.1, 1.5, '张三 😀 ¥', 'Ab', 'abc', 'b', 'long\\ntext', repeat('长', 70000), "
        "'2024-02-29', '1988-04-17 03:30:00', '2024-02-29 00:00:00.250000', '2024-02-29 23:59:58', '-838:59:59', "
        "'bytes\\0', x'00ff', b'100000001'), "
        "(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.0, 0, '', '', '', '', '', '', '0000-00-00', '0000-00-00 00:00:00', "
        "'2020-00-10 10:00:00', null, '00:00:00', '', '', b'0'), "
        "(3, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, "
        "null, null, null, null, null, null, null, null), "
        "(4, 2147483647, 9223372036854775807, 127, 0, 32767, 1, 1, 99999999.99, -0.000001, 1e308, -3.4e38, "
        "'  padded  ', 'z', 'a', 'a', '', 'x', '0001-01-01', '0001-01-01 00:00:00', '9999-12-31 23:59:59.999999', "
        "'1988-09-11 01:30:00', '838:59:59', 'x', 'y', null), "
        "(5, 7, 7, 7, 7, 7, 7, 7, -0.05, 0.5, -1.25e-300, 3.25, 'x', 'x', 'x', 'a', 'x', 'x', '1988-04-17', "
        "'1988-04-17 03:00:00', '1988-04-17 01:59:59.500000', '1988-09-11 00:59:59', '12:34:56.789', 'x', 'x', null), "
        "(6, 8, 8, 8, 8, 8, 8, 18446744073709551615, 0.01, 1, 2.5, 1, 'x', 'x', 'x', 'b', 'x', 'x', '2024-01-00', '1988-04-17 02:30:00', "
        "'1988-04-17 02:00:00', '2038-01-19 03:14:08', '-00:00:01', 'x', 'x', null)"));
    auto dc = qvtest::openDataCenter(db);

    const QString columns = QStringLiteral(
        "n, i, bi, ti, tu, si, iu, bu, dec1, big, d, f, s, sb, ch, e, tx, lt, dd, dt, dt6, ts, t, bl, vb");
    auto driver = [&](const TSqlStatement &St) {
        QSqlQuery q(dc->FConnection);
        q.setForwardOnly(true);
        dc->Runner().RunUnrecorded(q, St);
        DataPacket p;
        EXPECT_TRUE(DataPacket::fromQuery(q, &p));
        return p;
    };
    const QList<TSqlStatement> statements{
        {QStringLiteral("select %1 from k order by n").arg(columns), {}},
        {QStringLiteral("select %1 from k where n >= ? order by n").arg(columns), {0}},
        {QStringLiteral("select %1, bt from k order by n").arg(columns), {}}, // a BIT: the driver's query
        {QStringLiteral("select %1 from k where n > 99").arg(columns), {}},   // no rows: the fields
    };
    for (const TSqlStatement &st : statements) {
        SCOPED_TRACE(st.Sql.toStdString());
        const DataPacket want = driver(st);
        DataPacket got;
        dc->Runner().ReadPacket(st, got);
        ASSERT_EQ(got.fields.size(), want.fields.size());
        for (qsizetype c = 0; c < want.fields.size(); ++c) {
            EXPECT_EQ(got.fields.at(c).name, want.fields.at(c).name);
            EXPECT_EQ(got.fields.at(c).type, want.fields.at(c).type) << c;
            EXPECT_EQ(got.fields.at(c).width, want.fields.at(c).width) << c;
            EXPECT_EQ(got.fields.at(c).decimals, want.fields.at(c).decimals) << c;
        }
        ASSERT_EQ(got.rows.size(), want.rows.size());
        for (qsizetype r = 0; r < want.rows.size(); ++r) {
            EXPECT_EQ(encodedRow(got, r), encodedRow(want, r)) << "record " << r + 1;
            // What the upload reads of each cell, the text of every value.
            for (qsizetype c = 0; c < want.fields.size(); ++c) {
                const DataPacket::FieldType t = want.fields.at(c).type;
                EXPECT_EQ(got.rows.at(r).at(c).isNull(), want.rows.at(r).at(c).isNull()) << r + 1 << "/" << c;
                EXPECT_EQ(DataPacket::valueText(got.rows.at(r).at(c), t),
                          DataPacket::valueText(want.rows.at(r).at(c), t))
                    << r + 1 << "/" << c;
            }
        }
        QByteArray a, b;
        EXPECT_EQ(got.encode(&a), want.encode(&b));
        EXPECT_EQ(a, b);
    }
    // Records with every value of its kind encode; a time in the gap is none.
    const DataPacket all = driver(statements.first());
    for (qsizetype r : {0, 2, 3, 4})
        EXPECT_FALSE(encodedRow(all, r).startsWith(QStringLiteral("error"))) << r + 1;
    EXPECT_EQ(DataPacket::valueText(all.rows.at(0).at(19), DataPacket::DateTime), QStringLiteral("1988-04-17 03:30:00"));
    EXPECT_FALSE(all.rows.at(5).at(19).toDateTime().isValid());
}
