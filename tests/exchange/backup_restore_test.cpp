// The MySQL folder backup and restore on a private server of each test (a
// backup stops the server, so never on the shared test server): a seeded
// database backed up and restored exactly, and the failures that must leave
// the database as it was with the server running.

#include "MessageBoxes.h"
#include "PrivateServer.h"
#include "ServiceController.h"
#include "TBakResClass.h"
#include "TCompressClass.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using qvtest::PrivateServer;

namespace {

// A private server with the program's database and a data centre on it, as
// the program has them: DBFolder, the service name and the connection.
struct BackupFixture
{
    explicit BackupFixture(bool FullSchema)
    {
        // The service restarts of a run set the account's rights from this
        // variable, which the test run sets for its own server's schemas.
        qputenv("QV_DB_SCHEMAS", "velmdb_c");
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

    QByteArray savedSchemas = qgetenv("QV_DB_SCHEMAS");
    PrivateServer server;
    TMySQLDataCenter dc;
    QTemporaryDir archives;
    QStringList boxes;
    QString lastError;
    MessageBoxHook previousHook;
};

} // namespace

TEST(BackupRestore, ASeededDatabaseComesBackExactlyAndEveryTableIsInnoDbAgain)
{
    BackupFixture f(true);
    const QStringList before = f.tables();
    ASSERT_GT(before.size(), 20);
    for (const QString &t : before)
        ASSERT_TRUE(t.contains(QLatin1String(":InnoDB:"))) << t.toStdString();

    const QString archive = f.archives.filePath(QString::fromUtf8("备份文件文件(20261215-120000).DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    EXPECT_EQ(f.boxes, QStringList());
    EXPECT_EQ(f.tables(), before) << "every table InnoDB again, the rows unchanged";
    EXPECT_EQ(QDir(f.archives.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(archive).fileName()})
        << "no work folder is left beside the archive";

    // The archive holds the database folder's top-level files as MyISAM files.
    QTemporaryDir unpacked;
    TCompressClass packer;
    ASSERT_TRUE(packer.UnpackFile(archive, unpacked.path())) << packer.errorString().toStdString();
    QStringList expected{QStringLiteral("db.opt")};
    for (const QString &t : before) {
        const QString name = t.section(u':', 0, 0);
        expected << name + QStringLiteral(".MYD") << name + QStringLiteral(".MYI") << name + QStringLiteral(".frm");
    }
    expected.sort();
    QStringList files = QDir(unpacked.path()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files, expected);

    // Later changes: rows deleted, a table dropped, one added.
    f.dc.ExecSql(QStringLiteral("delete from a01 where ID < 'P000100'"));
    f.dc.ExecSql(QStringLiteral("drop table xspictures"));
    f.dc.ExecSql(QStringLiteral("create table later_one (k int primary key) engine=InnoDB"));
    f.dc.ExecSql(QStringLiteral("insert into later_one values (1)"));
    ASSERT_NE(f.tables(), before);

    ASSERT_TRUE(f.run(1, archive)) << f.lastError.toStdString();
    EXPECT_EQ(f.boxes, QStringList());
    EXPECT_EQ(f.tables(), before) << "the rows, the dropped table back, the added one gone, all InnoDB";
    EXPECT_FALSE(f.dc.TableExists(QStringLiteral("later_one")));
    f.dc.OpenSql(QStringLiteral("select A0101 from a01 where ID = 'P000007'"));
    ASSERT_TRUE(f.dc.FQuery.next());
    EXPECT_EQ(f.dc.FQuery.value(0).toString(), QString::fromUtf8("张三丰𠀀7"));
    EXPECT_TRUE(SysVar.DataBaseConnected);
    EXPECT_TRUE(QFileInfo::exists(archive)) << "the archive stays";
}

// Each failure shows its message and leaves the database files, the rows and
// the engines as they were, with the server running.
TEST(BackupRestore, FailuresLeaveTheDatabaseAsItWasWithTheServerRunning)
{
    BackupFixture f(false);
    const QString good = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, good)) << f.lastError.toStdString();
    // After the backup the database differs from the archive: a restore that
    // went through would be seen.
    f.dc.ExecSql(QStringLiteral("create table after_backup (k int primary key) engine=InnoDB"));
    const QStringList tablesBefore = f.tables();
    const QStringList filesBefore = f.folderFiles();

    const QString notPack = f.archives.filePath(QStringLiteral("not-a-pack.DBJ"));
    {
        QFile file(notPack);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const QString cut = f.archives.filePath(QStringLiteral("cut.DBJ"));
    ASSERT_TRUE(QFile::copy(good, cut));
    ASSERT_TRUE(QFile::resize(cut, QFileInfo(good).size() / 2));
    // A pack without any table definition.
    const QString noTables = f.archives.filePath(QStringLiteral("no-tables.DBJ"));
    {
        QTemporaryDir folder;
        QFile text(QDir(folder.path()).filePath(QStringLiteral("readme.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("no tables here");
        text.close();
        ASSERT_TRUE(PackFolderToFile(folder.path(), noTables));
    }
    // A target that cannot be written: a folder stands where the file would go.
    const QString folderTarget = f.archives.filePath(QStringLiteral("taken.DBJ"));
    ASSERT_TRUE(QDir().mkpath(QDir(folderTarget).filePath(QStringLiteral("inside"))));
    // A service whose stop fails.
    const QString failingScript = f.archives.filePath(QStringLiteral("failing-stop.sh"));
    {
        QFile script(failingScript);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n[ \"$1\" = stop ] && { echo 'refused to stop' >&2; exit 1; }\nexec \""
                     + f.server.script.toLocal8Bit() + "\" \"$@\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    struct Case
    {
        const char *name;
        quint8 mode;
        QString archive;
        const char *detail;
        bool serverStops;
        std::function<void(TBakResClass &)> adjust;
    };
    const std::function<void(TBakResClass &)> none;
    const QList<Case> cases{
        {"service that does not stop", 0, f.archives.filePath(QStringLiteral("b1.DBJ")), "数据库服务没有停止", false,
         [&](TBakResClass &) { ServiceController::SetServerScript(failingScript); }},
        {"file that is not a pack", 1, notPack, "备份文件无法解开", false, none},
        {"cut pack", 1, cut, "备份文件无法解开", false, none},
        {"pack without tables", 1, noTables, "备份文件中没有数据表", false, none},
        {"unwritable target", 0, folderTarget, "生成备份文件出错", true, none},
        {"target in a missing folder", 0, f.archives.filePath(QStringLiteral("missing/b.DBJ")), "无法在备份文件所在的文件夹中建立临时文件夹",
         false, none},
        {"archive inside the data directory", 0, QDir(f.dataFolder()).filePath(QStringLiteral("b.DBJ")),
         "备份文件不能放在数据库的数据目录中", false, none},
        {"error while moving files in", 1, good, "放入恢复的数据库文件出错", true,
         [](TBakResClass &bak) {
             int moved = 0;
             bak.BeforeMoveIn = [moved](const QString &) mutable {
                 if (++moved == 3)
                     throw std::runtime_error("disk failed");
             };
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.boxes.clear();
        const pid_t pid = f.server.pid();
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(f.run(c.mode, c.archive, c.adjust));
        ServiceController::SetServerScript(QString());
        ASSERT_EQ(f.boxes.size(), 1) << f.boxes.join(u'|').toStdString();
        const QString head = c.mode == 0 ? QString::fromUtf8("E备份数据出错! \r\n详细:") : QString::fromUtf8("E恢复数据出错! \r\n详细:");
        EXPECT_TRUE(f.boxes.first().startsWith(head + QString::fromUtf8(c.detail))) << f.boxes.first().toStdString();
        EXPECT_EQ(f.server.pid() != pid, c.serverStops) << "whether the server was stopped at all";
        EXPECT_GT(f.server.pid(), 0) << "the server runs";
        EXPECT_EQ(f.tables(), tablesBefore) << "rows and engines as before";
        EXPECT_EQ(f.folderFiles(), filesBefore);
        EXPECT_TRUE(SysVar.DataBaseConnected);
    }
    EXPECT_TRUE(QFileInfo(folderTarget).isDir());
    EXPECT_EQ(QDir(f.archives.path()).entryList({QStringLiteral(".qv-backup-*")}, QDir::AllEntries | QDir::Hidden),
              QStringList())
        << "no work folder is left behind";

    // And the good archive still restores.
    ASSERT_TRUE(f.run(1, good)) << f.lastError.toStdString();
    EXPECT_FALSE(f.dc.TableExists(QStringLiteral("after_backup")));
    EXPECT_EQ(f.engines(), QStringList{QStringLiteral("InnoDB")});
}
