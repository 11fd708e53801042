#pragma once

#include "TConnectionText.h"
#include "TestDb.h"

// The connection text of a test schema on the test run's server.
inline QString connectionTextFor(const QString &schema, const QString &password = QString(), int port = 0)
{
    const qvtest::ServerInfo s = qvtest::testServer();
    TConnectionText t;
    t.Driver = QStringLiteral("QMYSQL");
    t.Host = s.host;
    t.Port = port > 0 ? port : s.port;
    t.Database = schema;
    t.User = s.user;
    t.Password = password.isNull() ? s.password : password;
    return t.ToText();
}
