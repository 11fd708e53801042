#pragma once

#include "TConnectionText.h"
#include "TestDb.h"

namespace qvtest {

// The connection text of a test schema on the test run's server; Port 0 the
// server's own port.
inline QString shellConnectionText(const QString &Schema, int Port = 0)
{
    const ServerInfo s = testServer();
    TConnectionText t;
    t.Driver = QStringLiteral("QMYSQL");
    t.Host = s.host;
    t.Port = Port > 0 ? Port : s.port;
    t.Database = Schema;
    t.User = s.user;
    t.Password = s.password;
    return t.ToText();
}

} // namespace qvtest

#include "TBaseDataCenter.h"
#include "TUserCenter.h"

namespace qvtest {

// The operator may run every usable function of the schema (its menu rights
// and function list, as the login loads them).
inline void GrantEveryFunction(TUserCenter &User, TBaseDataCenter &Dc)
{
    User.FunACL = Dc.UsableFunctionCodes();
    if (!Dc.LoadRights(User))
        throw std::runtime_error("no usable function");
}

} // namespace qvtest
