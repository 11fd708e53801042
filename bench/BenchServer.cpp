/*
 * Works out how the benchmarks reach their MariaDB database and runs work against it in two ways.
 * fromOptions fills the public fields either from an explicit host or by starting the private
 * server of a folder through scripts/db-server.sh and reading the port and password files that the
 * script leaves there. open makes Qt SQL connections from those fields, while clientArgs and
 * clientEnv give the same credentials to a separate mariadb client process. runClient pipes a
 * script into that client, and serverTimedScriptMs wraps a script in server-side timestamps.
 * fromOptions must succeed before any connecting method is used, because port stays 0 until then.
 */
#include "BenchServer.h"

#include "SqlName.h"

#include <QTemporaryFile>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace {

// Returns an empty string both when the file cannot be opened and when it holds only whitespace.
// trimmed() drops the script's trailing line break, so a port file holding "3307\n" gives 3307
// from toInt().
QString readTrimmed(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

} // namespace

// The environment variable overrides the folder under the compiled-in build directory;
// bench_backup sets it before fromOptions to get a folder of its own.
QString BenchServer::defaultServerDir()
{
    return qEnvironmentVariable("QV_BENCH_DB_DIR", QStringLiteral(QV_BINARY_DIR "/benchdb"));
}

// Joins a repository-relative path to the compiled-in source directory, so scripts are found
// whatever the working directory is.
QString BenchServer::sourcePath(const QString &relative)
{
    return QStringLiteral(QV_SOURCE_DIR "/") + relative;
}

// The defaults for user and database named in the help texts come from the member initializers,
// which fromOptions keeps when an option is absent.
void BenchServer::addOptions(QCommandLineParser &parser)
{
    parser.addOption({QStringLiteral("server-dir"),
                      QStringLiteral("Folder of a private MariaDB (scripts/db-server.sh); started when not running. "
                                     "Default: build/benchdb (or $QV_BENCH_DB_DIR)."),
                      QStringLiteral("dir")});
    parser.addOption({QStringLiteral("host"), QStringLiteral("Server host (instead of a private server)."), QStringLiteral("host")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Server port."), QStringLiteral("port")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("Database account (default qorvel)."), QStringLiteral("user")});
    parser.addOption({QStringLiteral("password-file"), QStringLiteral("File holding the account's password."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("database"), QStringLiteral("Database name (default qv_bench)."), QStringLiteral("name")});
}

bool BenchServer::fromOptions(const QCommandLineParser &parser, QString *errorText)
{
    if (parser.isSet(QStringLiteral("database")))
        database = parser.value(QStringLiteral("database"));
    // The name is checked after any --database override, so the default name goes through the same
    // check; it is later put into QV_DB_SCHEMAS and into unbound statements such as bench_backup's
    // probe query.
    if (!IsSqlName(database)) {
        *errorText = QStringLiteral("invalid database name: ") + database;
        return false;
    }
    if (parser.isSet(QStringLiteral("user")))
        user = parser.value(QStringLiteral("user"));
    // An explicit host skips the private server entirely: serverDir keeps its value, and password
    // stays empty unless a file is named.
    if (parser.isSet(QStringLiteral("host"))) {
        host = parser.value(QStringLiteral("host"));
        port = parser.value(QStringLiteral("port")).toInt();
        // A missing or non-numeric --port converts to 0, which falls back to the standard port
        // 3306.
        if (port <= 0)
            port = 3306;
        if (parser.isSet(QStringLiteral("password-file")))
            password = readTrimmed(parser.value(QStringLiteral("password-file")));
        return true;
    }
    serverDir = parser.isSet(QStringLiteral("server-dir")) ? parser.value(QStringLiteral("server-dir")) : defaultServerDir();
    // Made absolute because the folder is passed to the script and later joined into paths such as
    // the port file and bench_backup's data folder.
    serverDir = QDir(serverDir).absolutePath();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A bulk-load friendly server: large buffer pool and redo log, no flush per
    // commit. Only used when the folder is created for the first time.
    if (!env.contains(QStringLiteral("QV_DB_EXTRA")))
        env.insert(QStringLiteral("QV_DB_EXTRA"),
                   QStringLiteral("--innodb-buffer-pool-size=4G --innodb-log-file-size=1G "
                                  "--innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0"));
    // The account may use the benchmark's databases only.
    env.insert(QStringLiteral("QV_DB_SCHEMAS"), (QStringList{database} + extraDatabases).join(u' '));
    p.setProcessEnvironment(env);
    // The script's error output reaches this process's stderr directly; its standard output is
    // captured but never read.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {sourcePath(QStringLiteral("scripts/db-server.sh")), QStringLiteral("start"), serverDir});
    // The limit is 300000 ms, five minutes, because a first start creates and sets up the folder.
    // A timeout, a crash and a non-zero exit all count as failure.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *errorText = QStringLiteral("could not start the private server in ") + serverDir;
        return false;
    }
    // The port is checked only after both files are read, so a missing password file alone is not
    // an error; the password is then empty.
    port = readTrimmed(serverDir + QStringLiteral("/port")).toInt();
    password = readTrimmed(serverDir + QStringLiteral("/password"));
    if (port <= 0) {
        *errorText = QStringLiteral("no port file in ") + serverDir;
        return false;
    }
    return true;
}

// On failure the handle is cleared before removeDatabase, so no QSqlDatabase still refers to
// connectionName and the name can be added again.
QSqlDatabase BenchServer::open(const QString &connectionName, bool withDatabase) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(user);
    db.setPassword(password);
    if (withDatabase)
        db.setDatabaseName(database);
    // A 10-second connect timeout keeps an unreachable host from stalling the benchmark.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
    if (!db.open()) {
        const QString err = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw std::runtime_error((QStringLiteral("cannot connect: ") + err).toStdString());
    }
    QSqlQuery q(db);
    // Matches the --default-character-set that client processes get from clientArgs; the outcome
    // of this statement is not checked.
    q.exec(QStringLiteral("SET NAMES utf8mb4"));
    return db;
}

QStringList BenchServer::clientArgs(bool withDatabase) const
{
    // --no-defaults must come first for the mariadb client, so no option file changes its
    // behaviour. TCP is forced so the client reaches the server by host and port, as the Qt
    // connection does.
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"), QStringLiteral("-h"), host,
                     QStringLiteral("-P"), QString::number(port), QStringLiteral("-u"), user,
                     QStringLiteral("--default-character-set=utf8mb4")};
    if (withDatabase)
        args << database;
    return args;
}

QProcessEnvironment BenchServer::clientEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // MYSQL_PWD is added to a copy of this process's environment; everything else is passed on
    // unchanged.
    env.insert(QStringLiteral("MYSQL_PWD"), password);
    return env;
}

bool BenchServer::runClient(const QByteArray &input, QString *errorText, QByteArray *output, const QStringList &extraArgs) const
{
    QProcess p;
    p.setProcessEnvironment(clientEnv());
    QStringList args = clientArgs();
    // Extra argument i goes to index 1 + i, so the extras keep their order. For example,
    // {"--batch", "--force"} gives --no-defaults, --batch, --force, --protocol=TCP, and so on.
    for (qsizetype i = 0; i < extraArgs.size(); ++i)
        args.insert(1 + i, extraArgs.at(i)); // after --no-defaults, which must come first
    p.start(QStringLiteral("mariadb"), args);
    if (!p.waitForStarted(10000)) {
        *errorText = QStringLiteral("cannot start the mariadb client");
        return false;
    }
    p.write(input);
    // Closing the write channel gives the client end of input, so it exits after the last
    // statement.
    p.closeWriteChannel();
    // A script may take up to one hour; on timeout the client is killed and reaped before
    // returning.
    if (!p.waitForFinished(3600000)) {
        p.kill();
        p.waitForFinished();
        *errorText = QStringLiteral("the mariadb client did not finish");
        return false;
    }
    // Standard output is handed over even when the exit status then reports a failure; only
    // standard error goes into errorText.
    const QByteArray out = p.readAllStandardOutput();
    if (output)
        *output = out;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *errorText = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

double BenchServer::serverTimedClientMs(const QByteArray &Untimed, const QStringList &Timed, int Repeat,
                                        QString *errorText) const
{
    QByteArray once;
    for (const QString &s : Timed) {
        once += s.toUtf8();
        // Adds a semicolon and line break unless the statement already ends in a semicolon. For
        // Timed {"SELECT 1", "DO 2;"}, once becomes "SELECT 1;\nDO 2;\n".
        once += s.trimmed().endsWith(u';') ? "\n" : ";\n";
    }
    QByteArray timed;
    for (int i = 0; i < Repeat; ++i)
        timed += once;
    // For Repeat 3 the script holds once three times and the total is divided by 3; a negative
    // result is an error and is passed on undivided.
    const double ms = serverTimedScriptMs(Untimed, timed, errorText);
    return ms < 0 ? ms : ms / Repeat;
}

double BenchServer::serverTimedScriptMs(const QByteArray &Untimed, const QByteArray &Timed, QString *errorText) const
{
    QByteArray script;
    // The 200 spare bytes cover the two timing statements added around Timed.
    script.reserve(Untimed.size() + Timed.size() + 200);
    script += Untimed;
    // The start time is taken on the server, with microsecond precision, after Untimed has run.
    // The client's start, the connection and the untimed set-up therefore stay outside the
    // measurement.
    script += "SET @qv_t0 = NOW(6);\n";
    script += Timed;
    script += "SELECT 'qv-elapsed', TIMESTAMPDIFF(MICROSECOND, @qv_t0, NOW(6));\n";
    // Result rows of the timed statements go to a file that is removed when out goes out of scope,
    // instead of into this process's memory.
    QTemporaryFile out(QDir::tempPath() + QStringLiteral("/qvbench-client-XXXXXX"));
    if (!out.open()) {
        *errorText = QStringLiteral("cannot make the client's output file");
        return -1;
    }
    QProcess p;
    p.setProcessEnvironment(clientEnv());
    QStringList args = clientArgs();
    // --batch prints tab-separated rows and --skip-column-names drops the header, so the final row
    // is exactly the marker, a tab and the number.
    args.insert(1, QStringLiteral("--batch"));
    args.insert(2, QStringLiteral("--skip-column-names"));
    p.setStandardOutputFile(out.fileName());
    p.start(QStringLiteral("mariadb"), args);
    if (!p.waitForStarted(10000)) {
        *errorText = QStringLiteral("cannot start the mariadb client");
        return -1;
    }
    p.write(script);
    p.closeWriteChannel();
    if (!p.waitForFinished(3600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        *errorText = QStringLiteral("the mariadb client failed: ") + QString::fromUtf8(p.readAllStandardError());
        return -1;
    }
    // The last line holds the time.
    out.seek(qMax<qint64>(0, out.size() - 200));
    // Only the last 200 bytes are read, which is enough for the short final row; the first line
    // read may be cut off, but only the last one is used.
    const QList<QByteArray> lines = out.readAll().trimmed().split('\n');
    const QList<QByteArray> last = lines.isEmpty() ? QList<QByteArray>() : lines.last().split('\t');
    // Anything other than exactly two fields starting with the marker, such as empty output,
    // counts as no time.
    if (last.size() != 2 || last.at(0) != "qv-elapsed") {
        *errorText = QStringLiteral("the client's output has no time");
        return -1;
    }
    // Converts microseconds to milliseconds: 1534 from the server gives 1.534.
    return last.at(1).trimmed().toDouble() / 1000.0;
}

QString BenchServer::recordedAsLiteral(const QString &Recorded)
{
    // Splits at the first " <- " and fills each "?" of the SQL part with the next value, the
    // values being split at every ", ". So "insert into t values (?, ?) <- 1, 'a'" becomes "insert
    // into t values (1, 'a')". Text without the arrow is returned unchanged, and any "?" beyond
    // the last value stays as it is.
    const qsizetype arrow = Recorded.indexOf(QStringLiteral(" <- "));
    if (arrow < 0)
        return Recorded;
    const QStringList values = Recorded.mid(arrow + 4).split(QStringLiteral(", "));
    QString out;
    int v = 0;
    for (const QChar c : Recorded.left(arrow)) {
        if (c == u'?' && v < values.size())
            out += values.at(v++);
        else
            out += c;
    }
    return out;
}
