#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qvtest {

// Where the test run's MariaDB listens (written by the server script).
struct ServerInfo
{
    QString host;
    int port = 0;
    QString socket;
    QString user;
    QString password;
    QString dir;
};

ServerInfo testServer();

// Absolute path of a file of the source tree ("db/schema.sql").
QString sourcePath(const QString &relative);

// A schema of its own for one test, created on construction and dropped on
// destruction. Every call that fails throws std::runtime_error with the
// statement and the server's error, so a broken fixture fails loudly.
class TestDb
{
public:
    enum Content { Empty, Schema, SchemaAndSeed };

    explicit TestDb(Content content = Schema);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    const QString &schema() const { return m_schema; }
    const QString &connectionName() const { return m_connection; }
    QSqlDatabase db() const;

    // A further connection on the same schema, closed with this object.
    QSqlDatabase openConnection(const QString &name) const;

    void exec(const QString &sql) const;
    QVariant scalar(const QString &sql) const;
    void loadFile(const QString &path) const;

    static QStringList splitSqlScript(const QString &text);

private:
    QString m_schema;
    QString m_connection;
    mutable QStringList m_extraConnections;
};

} // namespace qvtest
