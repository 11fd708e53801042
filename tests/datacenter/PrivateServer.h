#pragma once

#include "TConnectionText.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace qvtest {

// A private MariaDB server of one test alone, started by the project's script
// in a temporary folder, stopped and removed at the end (also when the test
// has frozen or killed it).
struct PrivateServer
{
    PrivateServer()
    {
        script = sourcePath(QStringLiteral("scripts/db-server.sh"));
        ok = run({QStringLiteral("start"), dir.path(), QStringLiteral("auto")}, 180000);
        port = readText(QStringLiteral("port")).toInt();
        password = readText(QStringLiteral("password"));
    }
    ~PrivateServer()
    {
        resume();
        run({QStringLiteral("stop"), dir.path()}, 60000);
    }
    bool run(const QStringList &args, int timeoutMs)
    {
        QProcess p;
        // The program's account gets its rights on the program's database here,
        // whatever the test run's server uses.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_DB_SCHEMAS"), QStringLiteral("velmdb_c"));
        p.setProcessEnvironment(env);
        p.start(script, args);
        return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString readText(const QString &name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }
    pid_t pid() const { return pid_t(readText(QStringLiteral("mariadb.pid")).toLongLong()); }
    // As an administrator: creates the program's database "velmdb_c", the one
    // the program's account has its rights on.
    bool createDatabase()
    {
        return run({QStringLiteral("client"), dir.path(), QStringLiteral("-e"),
                    QStringLiteral("create database if not exists velmdb_c")},
                   60000);
    }
    // The server dies at once (no shutdown), then starts again on its port.
    bool killAndRestart()
    {
        const pid_t p = pid();
        if (p <= 0 || ::kill(p, SIGKILL) != 0)
            return false;
        for (int i = 0; i < 100 && ::kill(p, 0) == 0; ++i)
            QThread::msleep(100);
        return run({QStringLiteral("start"), dir.path(), QString::number(port)}, 180000);
    }
    void freeze()
    {
        frozen = pid();
        if (frozen > 0)
            ::kill(frozen, SIGSTOP);
    }
    void resume()
    {
        if (frozen > 0)
            ::kill(frozen, SIGCONT);
        frozen = 0;
    }
    QString connectionText(const QString &database, const QString &options = QString()) const
    {
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = QStringLiteral("127.0.0.1");
        t.Port = port;
        t.Database = database;
        t.User = QStringLiteral("qorvel");
        t.Password = password;
        t.Options = options;
        return t.ToText();
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qvsrv-XXXXXX")};
    QString script;
    QString password;
    int port = 0;
    bool ok = false;
    pid_t frozen = 0;
};

} // namespace qvtest
