#pragma once

#include "BenchServer.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

#include <memory>

// The data centre of a benchmark, connected to the benchmark server the way the
// program connects: through SysVar.ConnectionString. Null with ErrorText set
// when the connection fails.
inline std::unique_ptr<TMySQLDataCenter> ConnectBenchDataCenter(const BenchServer &Server, QString &ErrorText)
{
    TConnectionText text;
    text.Driver = QStringLiteral("QMYSQL");
    text.Host = Server.host;
    text.Port = Server.port;
    text.Database = Server.database;
    text.User = Server.user;
    text.Password = Server.password;
    SysVar.ConnectionString = text.ToText();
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
