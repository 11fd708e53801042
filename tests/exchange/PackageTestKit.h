#pragma once

// What the package tests (person files, unit person packages, unit data
// packages) share: a log that records its lines, a data centre connected to a
// test schema, and a statement with bound values run on a test schema.

#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TPackageLog.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <stdexcept>

namespace packagekit {

class RecordedLog : public TPackageLog
{
public:
    void AppendLine(const QString &Line) override { lines << Line; }
    QString text() const { return lines.join(u'\n'); }
    QStringList lines;
};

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
    SysVar.ConnectionString = t.ToText();
    auto dc = std::make_unique<TMySQLDataCenter>();
    QString error;
    dc->Connect(error);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return dc;
}

inline void execBound(const qvtest::TestDb &Db, const QString &Sql, const QVariantList &Values)
{
    QSqlQuery q(Db.db());
    q.prepare(Sql);
    for (const QVariant &v : Values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error((q.lastError().text() + u' ' + Sql).toStdString());
}

} // namespace packagekit
