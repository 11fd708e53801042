#pragma once

#include "BenchServer.h"
#include "StatementSeam.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <memory>
#include <stdexcept>

// The program's connection text for Database (by default the benchmark
// database) on the benchmark server.
inline QString BenchConnectionText(const BenchServer &Server, const QString &Database = QString())
{
    TConnectionText text;
    text.Driver = QStringLiteral("QMYSQL");
    text.Host = Server.host;
    text.Port = Server.port;
    text.Database = Database.isEmpty() ? Server.database : Database;
    text.User = Server.user;
    text.Password = Server.password;
    return text.ToText();
}

// The data centre of a benchmark, connected to the benchmark server the way the
// program connects: through SysVar.ConnectionString. Null with ErrorText set
// when the connection fails.
inline std::unique_ptr<TMySQLDataCenter> ConnectBenchDataCenter(const BenchServer &Server, QString &ErrorText)
{
    SysVar.ConnectionString = BenchConnectionText(Server);
    auto dc = std::make_unique<TMySQLDataCenter>();
    dc->Connect(ErrorText);
    if (!ErrorText.isEmpty())
        dc.reset();
    return dc;
}

// A global status counter of the server, -1 when it cannot be read.
inline qint64 GlobalStatus(QSqlDatabase &Db, const char *Name)
{
    QSqlQuery q(Db);
    if (!q.exec(QStringLiteral("show global status like '%1'").arg(QLatin1String(Name))) || !q.next())
        return -1;
    return q.value(1).toLongLong();
}

// Waits (at most 30 s) until InnoDB has purged the rows deleted before, and
// then (at most 10 s more) until it has written out most of its dirty pages,
// so that this work is not done in the background of the next timed part.
// On an idle server the pages go out at the server's idle rate, and other
// clients of a shared server add their own: hence the limits. With Pages
// false only the purge is waited for.
inline void SettleInnoDb(QSqlDatabase &Db, bool Pages = true)
{
    const auto waitBelow = [&Db](const char *Counter, qint64 Limit, int Ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms) {
            const qint64 n = GlobalStatus(Db, Counter);
            if (n >= 0 && n < Limit)
                return;
            QThread::msleep(200);
        }
    };
    waitBelow("Innodb_history_list_length", 1000, 30000);
    if (Pages)
        waitBelow("Innodb_buffer_pool_pages_dirty", 2000, 10000);
}

// A value as a literal for the mariadb client.
inline QString BenchLiteral(const QVariant &Value)
{
    if (Value.isNull())
        return QStringLiteral("NULL");
    switch (Value.typeId()) {
    case QMetaType::QByteArray: return QStringLiteral("X'") + QString::fromLatin1(Value.toByteArray().toHex()) + u'\'';
    case QMetaType::QDateTime:
        return u'\'' + Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + u'\'';
    case QMetaType::QDate: return u'\'' + Value.toDate().toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
    case QMetaType::Bool: return Value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return Value.toString();
    default: return u'\'' + TBaseDataCenter::EscapeMySql(Value.toString()) + u'\'';
    }
}

// A statement with its bound values written in where its "?" stand (a "?"
// inside a quoted text of the statement is left alone), ending in ";".
inline QString BenchLiteralSql(const QString &Sql, const QVariantList &Values)
{
    QString out;
    out.reserve(Sql.size() + Values.size() * 40);
    qsizetype v = 0;
    QChar quote;
    bool escaped = false;
    for (const QChar c : Sql) {
        if (!quote.isNull()) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
        } else if (c == u'?' && v < Values.size()) {
            out += BenchLiteral(Values.at(v++));
            continue;
        }
        out += c;
    }
    return out + u';';
}

// The statements a data centre records while the capture lives, every value
// written in (the data centre's StatementRecordedSeam, each as its connection
// sends it): what a raw side replays is then what the operation ran, derived
// from its code path, not a copy written beside it.
class BenchStatementCapture
{
public:
    explicit BenchStatementCapture(TBaseDataCenter &Dc) : m_dc(Dc)
    {
        StatementRecordedSeam() = [this](TBaseDataCenter &From, const QString &Recorded, const QVariantList &Values) {
            if (&From != &m_dc)
                return;
            // A trace prefix ("BeforePost >> ...") is the recorder's, not the statement's.
            static const QRegularExpression prefix(QStringLiteral("^[A-Za-z]+ >> "));
            QString sql = Recorded;
            sql.remove(prefix);
            const QString bound = BoundStatementText(m_dc, {sql, Values});
            Statements << (bound.isEmpty() ? BenchLiteralSql(sql, Values) : bound + u';');
        };
    }
    ~BenchStatementCapture() { StatementRecordedSeam() = nullptr; }
    BenchStatementCapture(const BenchStatementCapture &) = delete;
    BenchStatementCapture &operator=(const BenchStatementCapture &) = delete;

    QStringList Statements;

private:
    TBaseDataCenter &m_dc;
};

// A statement of a benchmark's set-up; throws with the server's error.
inline void BenchExec(QSqlDatabase &Db, const QString &Sql)
{
    QSqlQuery q(Db);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql.left(300)).toStdString());
}

// The first column of a query's rows; throws with the server's error.
inline QStringList BenchColumn(QSqlDatabase &Db, const QString &Sql)
{
    QSqlQuery q(Db);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + QStringLiteral("\n") + Sql).toStdString());
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// A second database beside Db's: every table of it, empty, with the metadata
// and dictionaries (the xs tables but the photos) copied.
inline void MakeBenchSecondDatabase(QSqlDatabase &Db, const QString &Second)
{
    BenchExec(Db, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(Second));
    BenchExec(Db, QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET utf8mb4").arg(Second));
    const QStringList tables = BenchColumn(Db, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                              "table_schema = DATABASE() AND table_type = 'BASE TABLE'"));
    for (const QString &t : tables) {
        BenchExec(Db, QStringLiteral("CREATE TABLE `%1`.`%2` LIKE `%2`").arg(Second, t));
        const QString lower = t.toLower();
        if (lower.startsWith(QLatin1String("xs")) && lower != QLatin1String("xspictures"))
            BenchExec(Db, QStringLiteral("INSERT INTO `%1`.`%2` SELECT * FROM `%2`").arg(Second, t));
    }
}

// A top-level unit of a benchmark's own in org_unit: the program refuses
// to write persons into, or move them to, a unit that is not there.
inline void MakeBenchUnit(QSqlDatabase &Db, const QString &UnitID, const QString &Name)
{
    QSqlQuery q(Db);
    const QString id = u'\'' + TBaseDataCenter::EscapeMySql(UnitID) + u'\'';
    if (!q.exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID = %1").arg(id))
        || !q.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, "
                                  "flag1, FLevel, Flag_Order, hasChild) VALUES (%1, '-1', '0', %1, '%2', 0, 0, 1, 99, 0)")
                       .arg(id, TBaseDataCenter::EscapeMySql(Name))))
        throw std::runtime_error((QStringLiteral("cannot make the unit ") + UnitID + QStringLiteral(": ")
                                  + q.lastError().text())
                                     .toStdString());
}

inline void DropBenchUnit(QSqlDatabase &Db, const QString &UnitID)
{
    QSqlQuery q(Db);
    q.exec(QStringLiteral("DELETE FROM org_unit WHERE Unit_ID = '%1'").arg(TBaseDataCenter::EscapeMySql(UnitID)));
}

// Ends a benchmark's data centre (and the global pointers to what it uses)
// before the application object goes, whichever way main returns: a data
// centre left to a static destructor outlives the SQL driver, and a
// benchmark that stopped on an error then crashed at exit instead of ending
// with its message and status.
class BenchDataCenterEnd
{
public:
    explicit BenchDataCenterEnd(std::unique_ptr<TMySQLDataCenter> &Dc) : m_dc(Dc) {}
    ~BenchDataCenterEnd()
    {
        if (SysVar.DataCenter == m_dc.get())
            SysVar.DataCenter = nullptr;
        SysVar.PersionInfoManager = nullptr;
        m_dc.reset();
    }
    BenchDataCenterEnd(const BenchDataCenterEnd &) = delete;
    BenchDataCenterEnd &operator=(const BenchDataCenterEnd &) = delete;

private:
    std::unique_ptr<TMySQLDataCenter> &m_dc;
};
