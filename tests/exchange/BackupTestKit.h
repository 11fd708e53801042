#pragma once

// The MySQL folder backup on a private server of each test (a backup stops the
// server, so never on the shared test server).

#include "MessageBoxes.h"
#include "PrivateServer.h"
#include "ServiceController.h"
#include "TBakResClass.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace qvtest {

// A private server with the program's database and a data centre on it, as
// the program has them: DBFolder, the service name and the connection.
struct BackupFixture
{
    explicit BackupFixture(bool FullSchema)
    {
        // The service restarts of a run set the account's rights from this
        // variable, which the test run sets for its own server's schemas.
        qputenv("QV_DB_SCHEMAS", "velmdb_c");
        // The program folder of this test alone: the backup keeps its note there.
        SysVar.SysPath = program.path() + u'/';
        if (!server.ok || !server.createDatabase())
            throw std::runtime_error("the private server did not start");
        SysVar.ConnectionString = server.connectionText(QStringLiteral("velmdb_c"));
        SysVar.DBFolder = QStringLiteral("velmdb_c");
        SysVar.DataBaseServiceName = server.dir.path();
        SysVar.DataBaseType = 1;
        SysVar.DataCenter = &dc;
        connect();
        if (FullSchema) {
            for (const char *file : {"db/schema.sql", "db/seed.sql"}) {
                QFile f(qvtest::sourcePath(QString::fromLatin1(file)));
                if (!f.open(QIODevice::ReadOnly))
                    throw std::runtime_error("no schema file");
                for (const QString &sql : qvtest::TestDb::splitSqlScript(QString::fromUtf8(f.readAll())))
                    dc.ExecSql(sql);
            }
        } else {
            dc.ExecSql(QStringLiteral("create table a01 (ID varchar(36) primary key, A0101 varchar(50)) engine=InnoDB"));
            dc.ExecSql(QStringLiteral("create table c01 (ID varchar(36) primary key, C0101 text) engine=InnoDB"));
            // The designer's table, registered as the restore requires.
            dc.ExecSql(QStringLiteral("create table xstable (tableID varchar(36) primary key, tableType varchar(10))"
                                      " engine=InnoDB"));
            dc.ExecSql(QStringLiteral("insert into xstable values ('c01', '2')"));
        }
        seedPersons(FullSchema ? 300 : 40);
        previousHook = SetMessageBoxHook([this](bool Error, const QString &Text) { boxes << (Error ? u'E' : u'I') + Text; });
    }
    ~BackupFixture()
    {
        SetMessageBoxHook(previousHook);
        ServiceController::SetServerScript(QString());
        SysVar.DataCenter = nullptr;
        SysVar.SysPath = savedSysPath;
        if (savedSchemas.isNull())
            qunsetenv("QV_DB_SCHEMAS");
        else
            qputenv("QV_DB_SCHEMAS", savedSchemas);
    }
    void connect()
    {
        QString error;
        dc.Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
    }
    // Persons with Chinese names, and (with the full schema) their photos.
    void seedPersons(int Count)
    {
        const bool photos = dc.TableExists(QStringLiteral("xspictures"));
        TTransactionScope tx = dc.Transaction();
        for (int i = 0; i < Count; ++i) {
            const QString id = QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0'));
            dc.ExecSql(QStringLiteral("insert into a01 (ID, A0101) values (?, ?)"),
                       {id, QString::fromUtf8("张三丰𠀀%1").arg(i)});
            if (photos && i % 10 == 0) {
                QByteArray jpeg(20000 + i, Qt::Uninitialized);
                for (char &c : jpeg)
                    c = char(QRandomGenerator::global()->bounded(256));
                dc.ExecSql(QStringLiteral("insert into xspictures (ID, personID, pictureContext) values (?, ?, ?)"),
                           {QStringLiteral("F") + id, id, jpeg});
            }
        }
        tx.Commit();
    }
    QString dataFolder() const { return server.dir.filePath(QStringLiteral("data/velmdb_c")); }
    QStringList folderFiles() const
    {
        return QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Every table with its engine and CHECKSUM TABLE, in name order.
    QStringList tables()
    {
        QStringList names, result;
        QSqlQuery q = dc.OpenForwardOnly(QStringLiteral("select table_name, engine from information_schema.TABLES"
                                                        " where table_schema = database() order by table_name"));
        QStringList engines;
        while (q.next()) {
            names << q.value(0).toString();
            engines << q.value(1).toString();
        }
        for (int i = 0; i < names.size(); ++i) {
            QSqlQuery c = dc.OpenForwardOnly(QStringLiteral("checksum table `%1`").arg(names.at(i)));
            c.next();
            result << names.at(i) + u':' + engines.at(i) + u':' + c.value(1).toString();
        }
        return result;
    }
    QStringList engines()
    {
        QStringList result;
        QSqlQuery q = dc.OpenForwardOnly(QStringLiteral("select distinct engine from information_schema.TABLES"
                                                        " where table_schema = database()"));
        while (q.next())
            result << q.value(0).toString();
        return result;
    }
    bool run(quint8 Mode, const QString &Archive, const std::function<void(TBakResClass &)> &Adjust = {})
    {
        TBakResClass bak;
        bak.SetMode(Mode);
        bak.ServiceName = SysVar.DataBaseServiceName;
        bak.SetArchiveFile(Archive);
        if (Adjust)
            Adjust(bak);
        lastError.clear();
        const bool ok = bak.Run();
        lastError = bak.ErrorText();
        return ok;
    }

    // What a run may leave behind: its note in the program's "databak" folder,
    // work folders beside the archives and in the database's folder.
    QStringList leftovers() const
    {
        QStringList found;
        // The run lock's file stays (it is only ever locked, never a run's state).
        for (const QString &n : QDir(program.filePath(QStringLiteral("databak"))).entryList(QDir::Files | QDir::Hidden))
            if (!n.endsWith(QLatin1String(".json.lock")))
                found << n;
        for (const QString &w :
             QDir(archives.path()).entryList({QStringLiteral(".qv-backup-*")}, QDir::AllEntries | QDir::Hidden))
            found << w;
        // A restore works in a folder of its own inside the database's folder.
        for (const QString &w :
             QDir(dataFolder()).entryList({QStringLiteral(".qv-*")}, QDir::AllEntries | QDir::Hidden))
            found << w;
        return found;
    }

    QByteArray savedSchemas = qgetenv("QV_DB_SCHEMAS");
    QString savedSysPath = SysVar.SysPath;
    QTemporaryDir program;
    PrivateServer server;
    TMySQLDataCenter dc;
    QTemporaryDir archives;
    QStringList boxes;
    QString lastError;
    MessageBoxHook previousHook;
};

} // namespace qvtest
