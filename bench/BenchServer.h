#pragma once

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// Where the benchmark database lives: a server given by host, port, user and
// password file, or by default the private MariaDB of a folder (started with
// scripts/db-server.sh when it is not running). Shared by the generator and
// the benchmarks so that both reach the same database the same way.
class BenchServer
{
public:
    QString serverDir;   // private server folder; empty when host/port are given
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString user = QStringLiteral("qorvel");
    QString password;
    QString database = QStringLiteral("qv_bench");
    // Further databases the account may use (set before fromOptions).
    QStringList extraDatabases;

    static void addOptions(QCommandLineParser &parser);
    // Reads the options; starts the private server when needed. False with
    // errorText on failure.
    bool fromOptions(const QCommandLineParser &parser, QString *errorText);

    // An open connection (QMYSQL, utf8mb4) to the database, or to no database
    // when withDatabase is false. Throws std::runtime_error on failure.
    QSqlDatabase open(const QString &connectionName, bool withDatabase = true) const;

    // Arguments and environment for the mariadb client (the password travels
    // in the environment, never on the command line).
    QStringList clientArgs(bool withDatabase = true) const;
    QProcessEnvironment clientEnv() const;
    // Runs the client with Sql (or the file Path) on its standard input.
    bool runClient(const QByteArray &input, QString *errorText, QByteArray *output = nullptr,
                   const QStringList &extraArgs = {}) const;

    // The raw side of a data benchmark: Untimed, then Timed Repeat times, go
    // through one mariadb client process (its output into a scratch file);
    // the time is taken on the server, from before the first timed statement
    // to after the last, so that starting the client and connecting do not
    // count. Returns milliseconds per repeat, or -1 with errorText.
    double serverTimedClientMs(const QByteArray &Untimed, const QStringList &Timed, int Repeat,
                               QString *errorText) const;
    // The same for a script of statements ready for the client (each ending
    // in ";" and a line break), run once: milliseconds, or -1 with errorText.
    double serverTimedScriptMs(const QByteArray &Untimed, const QByteArray &Timed, QString *errorText) const;

    static QString defaultServerDir();
    static QString sourcePath(const QString &relative);

    // A statement of the SQL recorder ("sql <- v1, v2") with its values
    // written in where its "?" stand, for the mariadb client.
    static QString recordedAsLiteral(const QString &Recorded);
};
