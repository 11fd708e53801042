/*
 * Helpers for the data-centre metadata tests: text lists built from UTF-8 literals, the texts of a
 * tree-list node, and MetaFixture, which gives each test its own schema and a connected MySQL data
 * centre. The fixture swaps the global connection text and version type for its own and puts both
 * back in its destructor, after the data centre is released.
 */
#pragma once

#include "MessageRecorder.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"
#include "TreeListNode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>

// Readable failures for texts.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace metatest {

// Each literal is decoded as UTF-8, so Chinese expected values can be written as plain literals.
inline QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

inline QVariantList vtexts(std::initializer_list<const char *> list)
{
    QVariantList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

// The texts of a tree-list node's values.
inline QStringList nodeTexts(const TreeListNode *node)
{
    QStringList out;
    for (const QVariant &v : node->values())
        out << v.toString();
    return out;
}

// A data centre connected to a fresh schema of its own, with the message
// routine recorded and the SQL recorder on (debug mode).
struct MetaFixture
{
    // The saved SysVar values let the destructor restore them; a connect error is thrown as
    // std::runtime_error with its text.
    explicit MetaFixture(qvtest::TestDb::Content content = qvtest::TestDb::Schema) : db(content)
    {
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        savedConnection = SysVar.ConnectionString;
        savedVersion = SysVar.VersionType;
        SysVar.ConnectionString = t.ToText();
        SysVar.VersionType = QStringLiteral("0");
        // The SQL recorder starts empty so a test sees only the statements of its own data centre.
        SysVar.SqlRecorder.clear();
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    }
    ~MetaFixture()
    {
        // The data centre goes first, while the connection settings it was opened with are still
        // in place.
        dc.reset();
        SysVar.ConnectionString = savedConnection;
        SysVar.VersionType = savedVersion;
        SysVar.SqlRecorder.clear();
    }

    // Both read a single value of a statement run through db on the test schema, not through the
    // data centre.
    int count(const QString &sql) const { return db.scalar(sql).toInt(); }
    QString text(const QString &sql) const { return db.scalar(sql).toString(); }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    std::unique_ptr<TMySQLDataCenter> dc;
    QString savedConnection;
    QString savedVersion;
};

} // namespace metatest
