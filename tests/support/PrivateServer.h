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
    // The server's process: the mariadbd whose data folder is this server's.
    pid_t pid() const
    {
        const QByteArray datadir = "--datadir=" + QDir(dir.filePath(QStringLiteral("data"))).canonicalPath().toLocal8Bit();
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &e : entries) {
            bool number = false;
            const pid_t p = pid_t(e.toLongLong(&number));
            if (!number)
                continue;
            QFile f(QStringLiteral("/proc/%1/cmdline").arg(e));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> args = f.readAll().split('\0');
            if (args.isEmpty() || !args.first().endsWith("mariadbd"))
                continue;
            for (const QByteArray &a : args)
                if (a == datadir)
                    return p;
        }
        return 0;
    }
    // The state letter of a process ('T' stopped), 0 when it is gone.
    static char state(pid_t p)
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(p));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray stat = f.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
    }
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
        // A loaded machine can take its time to tear the process down.
        for (int i = 0; i < 1200 && ::kill(p, 0) == 0; ++i)
            QThread::msleep(100);
        return run({QStringLiteral("start"), dir.path(), QString::number(port)}, 180000);
    }
    // Stops the server's process (it keeps its connections but answers
    // nothing); true once it is stopped.
    bool freeze()
    {
        frozen = pid();
        if (frozen <= 0 || ::kill(frozen, SIGSTOP) != 0)
            return false;
        for (int i = 0; i < 3000; ++i) {
            if (state(frozen) == 'T')
                return true;
            QThread::msleep(20);
        }
        return false;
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
