#pragma once

#include "BenchServer.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"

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
