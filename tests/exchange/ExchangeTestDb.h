/*
 * Connects a new MySQL data centre to the given test schema on the shared test server. Any connect
 * error is thrown as std::runtime_error.
 */
#pragma once

// A MySQL data centre on a test schema, for the package tests.

#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <memory>
#include <stdexcept>

namespace exchangekit {

inline std::unique_ptr<TMySQLDataCenter> connectTo(const qvtest::TestDb &Db)
{
    const qvtest::ServerInfo s = qvtest::testServer();
    TConnectionText t;
    t.Driver = QStringLiteral("QMYSQL");
    t.Host = s.host;
    t.Port = s.port;
    t.Database = Db.schema();
    t.User = s.user;
    t.Password = s.password;
    // The connection text is left in the global settings record after the call returns.
    SysVar.ConnectionString = t.ToText();
    auto dc = std::make_unique<TMySQLDataCenter>();
    QString error;
    dc->Connect(error);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return dc;
}

} // namespace exchangekit
