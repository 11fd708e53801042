/*
 * Gives each test a MariaDB schema of its own on the test run's shared server. testServer reads
 * the port, socket and password files that sit in the server's folder, and the local connect opens
 * a named Qt connection with those values, throwing when it cannot. The constructor creates a
 * uniquely named schema over a short-lived admin connection, then opens the test's own connection
 * on it and loads the SQL scripts statement by statement through splitSqlScript. The destructor
 * closes the extra connections, drops the schema over the main connection, and only then removes
 * the connection names.
 */
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>
#include <stdexcept>

namespace qvtest {

namespace {

// An unreadable file gives an empty string, so a missing port file turns into port 0 through
// toInt.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// An empty schema connects with no default database, which is what the admin connection needs
// before the schema exists.
QSqlDatabase connect(const QString &name, const QString &schema)
{
    const ServerInfo s = testServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    if (!schema.isEmpty())
        db.setDatabaseName(schema);
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
    if (!db.open()) {
        const QString err = db.lastError().text();
        // The handle is emptied before removeDatabase so that no QSqlDatabase still refers to the
        // named connection when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw std::runtime_error((QStringLiteral("cannot connect to the test server: ") + err).toStdString());
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET NAMES utf8mb4"));
    return db;
}

void run(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    // Only the first 2000 characters of the statement go into the message, so a long script
    // statement does not swamp the error.
    if (!q.exec(sql))
        throw std::runtime_error((QStringLiteral("statement failed: ") + q.lastError().text() + u'\n' + sql.left(2000)).toStdString());
}

} // namespace

ServerInfo testServer()
{
    ServerInfo s;
    // QV_TESTDB_DIR, when set, replaces the folder built into the tests.
    s.dir = qEnvironmentVariable("QV_TESTDB_DIR", QStringLiteral(QV_DEFAULT_TESTDB_DIR));
    s.host = QStringLiteral("127.0.0.1");
    s.port = readText(s.dir + QStringLiteral("/port")).toInt();
    s.socket = readText(s.dir + QStringLiteral("/socket"));
    s.user = QStringLiteral("qorvel");
    s.password = readText(s.dir + QStringLiteral("/password"));
    return s;
}

QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(QV_SOURCE_DIR)).filePath(relative);
}

TestDb::TestDb(Content content)
{
    // The UUID tag keeps names apart across processes, and the counter keeps them apart within one
    // process, so the first schema looks like "t_" plus 12 hex digits plus "_0".
    static std::atomic<int> counter{0};
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_schema = QStringLiteral("t_%1_%2").arg(tag).arg(counter++);
    m_connection = QStringLiteral("test_") + m_schema;
    {
        const QString adminName = m_connection + QStringLiteral("_admin");
        {
            QSqlDatabase admin = connect(adminName, QString());
            run(admin, QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET utf8mb4").arg(m_schema));
            admin.close();
        }
        QSqlDatabase::removeDatabase(adminName);
    }
    // The returned handle is dropped on purpose: the connection stays registered under
    // m_connection, and db() fetches it by that name.
    connect(m_connection, m_schema);
    if (content != Empty)
        loadFile(sourcePath(QStringLiteral("db/schema.sql")));
    // The seed is loaded after schema.sql, because it needs the tables that schema.sql creates.
    if (content == SchemaAndSeed)
        loadFile(sourcePath(QStringLiteral("db/seed.sql")));
}

TestDb::~TestDb()
{
    for (const QString &name : std::as_const(m_extraConnections)) {
        // Passing false keeps database() from reopening a connection that is already closed.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        // The schema is dropped only while the main connection is still open, and the result is
        // not checked, so the destructor never throws.
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_schema));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase TestDb::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlDatabase TestDb::openConnection(const QString &name) const
{
    m_extraConnections << name;
    return connect(name, m_schema);
}

void TestDb::exec(const QString &sql) const
{
    run(db(), sql);
}

QVariant TestDb::scalar(const QString &sql) const
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        throw std::runtime_error((QStringLiteral("query failed: ") + q.lastError().text() + u'\n' + sql).toStdString());
    // Returns the first column of the first row, or an empty QVariant when the query returns no
    // rows.
    return q.next() ? q.value(0) : QVariant();
}

void TestDb::loadFile(const QString &path) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error((QStringLiteral("cannot read ") + path).toStdString());
    const QStringList statements = splitSqlScript(QString::fromUtf8(f.readAll()));
    // Statements run in order, and the first failure throws. Statements that ran before it stay
    // applied.
    for (const QString &s : statements)
        run(db(), s);
}

// Splits a script at the semicolons that end statements, leaving those inside
// quotes, backticks and comments alone.
QStringList TestDb::splitSqlScript(const QString &text)
{
    QStringList out;
    QString cur;
    enum { Normal, Single, Double, Back, LineComment, BlockComment } state = Normal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (state) {
        case Normal:
            if (c == u'\'') state = Single;
            else if (c == u'"') state = Double;
            else if (c == u'`') state = Back;
            else if (c == u'#' || (c == u'-' && next == u'-')) { state = LineComment; continue; }
            else if (c == u'/' && next == u'*') { state = BlockComment; ++i; continue; }
            else if (c == u';') {
                // The semicolon itself is dropped, and blank pieces are skipped: "a; ;b" gives
                // ["a", "b"].
                if (!cur.trimmed().isEmpty())
                    out << cur.trimmed();
                cur.clear();
                continue;
            }
            break;
        case Single:
        case Double:
        case Back: {
            const QChar quote = state == Single ? u'\'' : state == Double ? u'"' : u'`';
            // Inside single or double quotes, a backslash is copied together with the next
            // character, so 'it\'s;' stays one statement. In backticks a backslash is plain text.
            if (c == u'\\' && state != Back) {
                cur += c;
                if (i + 1 < text.size())
                    cur += text.at(++i);
                continue;
            }
            // A doubled quote such as 'it''s' also works: the first quote returns to Normal, and
            // the second one enters the quote again.
            if (c == quote)
                state = Normal;
            break;
        }
        case LineComment:
            if (c == u'\n') { state = Normal; cur += c; }
            continue;
        case BlockComment:
            if (c == u'*' && next == u'/') { state = Normal; ++i; cur += u' '; }
            continue;
        }
        cur += c;
    }
    // A last statement with no closing semicolon is still returned.
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

} // namespace qvtest
