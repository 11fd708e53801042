// The MySQL folder backup and restore on a private server of each test (a
// backup stops the server, so never on the shared test server): a seeded
// database backed up and restored exactly, and the failures that must leave
// the database as it was with the server running.

#include "BackupTestKit.h"
#include "TEngineChangeMarker.h"
#include "ServiceController.h"
#include "TCompressClass.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using qvtest::BackupFixture;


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
        const char *also = ""; // further words of the message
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
         },
         "原有的数据库已经放回"},
        // Every file of the archive is in place, and the restored database
        // does not open with every table InnoDB: the old one comes back.
        {"error after the swap", 1, good, "修改数据表的存储引擎出错", true,
         [](TBakResClass &bak) {
             auto started = std::make_shared<bool>(false), thrown = std::make_shared<bool>(false);
             bak.Checkpoint = [started, thrown](const QString &Point) {
                 if (Point == QLatin1String("started"))
                     *started = true;
                 else if (*started && !*thrown && Point.startsWith(QLatin1String("innodb:"))) {
                     *thrown = true;
                     throw std::runtime_error("disk full");
                 }
             };
         },
         "原有的数据库已经放回"},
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
        EXPECT_TRUE(f.boxes.first().contains(QString::fromUtf8(c.also))) << f.boxes.first().toStdString();
        EXPECT_EQ(f.server.pid() != pid, c.serverStops) << "whether the server was stopped at all";
        EXPECT_GT(f.server.pid(), 0) << "the server runs";
        EXPECT_EQ(f.tables(), tablesBefore) << "rows and engines as before";
        EXPECT_EQ(f.folderFiles(), filesBefore);
        EXPECT_TRUE(SysVar.DataBaseConnected);
        EXPECT_EQ(f.leftovers(), QStringList()) << "no note, no work folder";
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

namespace {

// The definition a server writes for a view: here one that would hand every
// account of the server, passwords included, to whoever reads it, with the
// rights of the server's administrator.
const char *const AccountsView =
    "TYPE=VIEW\n"
    "query=select `mysql`.`global_priv`.`User` AS `User`,`mysql`.`global_priv`.`Priv` AS `Priv` from "
    "`mysql`.`global_priv`\n"
    "md5=2b9fbb3b5c6b3b1d8b44a5c52f0b2b47\n"
    "updatable=1\n"
    "algorithm=0\n"
    "definer_user=root\n"
    "definer_host=localhost\n"
    "suid=1\n"
    "with_check_option=0\n"
    "timestamp=0001765800000000000\n"
    "create-version=2\n"
    "source=select User, Priv from mysql.global_priv\n"
    "client_cs_name=utf8mb4\n"
    "connection_cl_name=utf8mb4_general_ci\n"
    "view_body_utf8=select `mysql`.`global_priv`.`User` AS `User`,`mysql`.`global_priv`.`Priv` AS `Priv` from "
    "`mysql`.`global_priv`\n"
    "mariadb-version=101111\n";

const char *const InsertTrigger =
    "TYPE=TRIGGERS\n"
    "triggers='CREATE DEFINER=`root`@`localhost` trigger a01_bi before insert on a01 for each row set new.A0101 = "
    "(select Priv from mysql.global_priv limit 1)'\n"
    "sql_modes=1411383296\n"
    "definers='root@localhost'\n"
    "client_cs_names='utf8mb4'\n"
    "connection_cl_names='utf8mb4_general_ci'\n"
    "db_cl_names='utf8mb4_general_ci'\n"
    "created=176580000000\n";

void writeFile(const QString &Name, const QByteArray &Bytes)
{
    QFile f(Name);
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size())
        throw std::runtime_error("cannot write a test file");
}

void renameIn(const QDir &Folder, const QString &From, const QString &To)
{
    if (!QFile::rename(Folder.filePath(From), Folder.filePath(To)))
        throw std::runtime_error("cannot rename a test file");
}

int countOf(TMySQLDataCenter &Dc, const QString &Sql)
{
    QSqlQuery q = Dc.OpenForwardOnly(Sql);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

// A restore takes only what a folder backup of the program's database holds.
// Anything else in the archive refuses it whole, before the server is stopped
// or a file is moved.
TEST(BackupRestore, AnArchiveHoldingAnythingButTheProgramsTableFilesIsRefusedBeforeAnythingChanges)
{
    BackupFixture f(false);
    const QString good = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, good)) << f.lastError.toStdString();
    // The database differs from the archive afterwards: a restore that went through would be seen.
    f.dc.ExecSql(QStringLiteral("delete from a01 where ID < 'P000010'"));
    const QStringList tablesBefore = f.tables();
    const QStringList filesBefore = f.folderFiles();
    QTemporaryDir goodFiles;
    ASSERT_TRUE(UnpackFileToFolder(good, goodFiles.path()));
    ASSERT_TRUE(QFileInfo::exists(goodFiles.filePath(QStringLiteral("a01.frm"))));

    struct Case
    {
        const char *name;
        std::function<void(const QDir &Folder)> change;
        const char *detail;
    };
    const QList<Case> cases{
        {"a view in place of a registered table",
         [](const QDir &d) {
             QFile::remove(d.filePath(QStringLiteral("a01.MYD")));
             QFile::remove(d.filePath(QStringLiteral("a01.MYI")));
             writeFile(d.filePath(QStringLiteral("a01.frm")), AccountsView);
         },
         "备份文件中含有视图,不能恢复: a01.frm"},
        {"a view beside the tables",
         [](const QDir &d) { writeFile(d.filePath(QStringLiteral("accounts.frm")), AccountsView); },
         "备份文件中含有视图,不能恢复: accounts.frm"},
        {"a trigger",
         [](const QDir &d) {
             writeFile(d.filePath(QStringLiteral("a01.TRG")), InsertTrigger);
             writeFile(d.filePath(QStringLiteral("a01_bi.TRN")), "TYPE=TRIGGERNAME\ntrigger_table=a01\n");
         },
         "备份文件中含有触发器,不能恢复: a01.TRG"},
        {"a file in a folder (it would land over a table's own file)",
         [](const QDir &d) {
             ASSERT_TRUE(d.mkpath(QStringLiteral("sub")));
             writeFile(d.filePath(QStringLiteral("sub/c01.frm")), AccountsView);
         },
         "备份文件中含有子文件夹中的文件,不能恢复: "},
        {"an unknown kind", [](const QDir &d) { writeFile(d.filePath(QStringLiteral("notes.txt")), "hello"); },
         "备份文件中含有不是数据表的文件,不能恢复: notes.txt"},
        {"a tablespace the folder cannot bring back",
         [](const QDir &d) { writeFile(d.filePath(QStringLiteral("a01.ibd")), QByteArray(16384, '\0')); },
         "备份文件中含有不是数据表的文件,不能恢复: a01.ibd"},
        {"a data file without its table",
         [](const QDir &d) { QFile::remove(d.filePath(QStringLiteral("c01.frm"))); },
         "备份文件中含有不是数据表的文件,不能恢复: c01.MY"},
        {"a table the program does not register",
         [](const QDir &d) {
             for (const char *kind : {".frm", ".MYD", ".MYI"})
                 ASSERT_TRUE(QFile::copy(d.filePath(QStringLiteral("a01") + QLatin1String(kind)),
                                         d.filePath(QStringLiteral("accounts") + QLatin1String(kind))));
         },
         "备份文件中含有系统没有登记的数据表,不能恢复: accounts."},
        // The server keeps table names in lower case and the engines write
        // their own extensions: a file in another spelling would be moved in
        // and never seen, and its table lost.
        {"an upper-case table name",
         [](const QDir &d) {
             for (const char *kind : {".frm", ".MYD", ".MYI"})
                 renameIn(d, QStringLiteral("a01") + QLatin1String(kind), QStringLiteral("A01") + QLatin1String(kind));
         },
         "备份文件中的文件名称不是数据库服务器的写法,不能恢复: A01."},
        {"an upper-case definition extension",
         [](const QDir &d) { renameIn(d, QStringLiteral("a01.frm"), QStringLiteral("a01.FRM")); },
         "备份文件中的文件名称不是数据库服务器的写法,不能恢复: a01.FRM"},
        {"a lower-case data extension",
         [](const QDir &d) { renameIn(d, QStringLiteral("c01.MYD"), QStringLiteral("c01.myd")); },
         "备份文件中的文件名称不是数据库服务器的写法,不能恢复: c01.myd"},
        {"a mixed spelling",
         [](const QDir &d) { renameIn(d, QStringLiteral("c01.MYI"), QStringLiteral("C01.Myi")); },
         "备份文件中的文件名称不是数据库服务器的写法,不能恢复: C01.Myi"},
        {"the options file in capitals",
         [](const QDir &d) { renameIn(d, QStringLiteral("db.opt"), QStringLiteral("DB.OPT")); },
         "备份文件中的文件名称不是数据库服务器的写法,不能恢复: DB.OPT"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The good archive's files, changed, packed from a folder named as the database.
        QTemporaryDir root;
        const QDir folder(root.filePath(QStringLiteral("velmdb_c")));
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        for (const QString &name : QDir(goodFiles.path()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QDir(goodFiles.path()).filePath(name), folder.filePath(name)));
        c.change(folder);
        const QString archive = f.archives.filePath(QStringLiteral("hostile-%1.DBJ").arg(++n));
        ASSERT_TRUE(PackFolderToFile(folder.path(), archive));

        f.boxes.clear();
        const pid_t pid = f.server.pid();
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(f.run(1, archive));
        ASSERT_EQ(f.boxes.size(), 1) << f.boxes.join(u'|').toStdString();
        EXPECT_TRUE(f.boxes.first().startsWith(QString::fromUtf8("E恢复数据出错! \r\n详细:") + QString::fromUtf8(c.detail)))
            << f.boxes.first().toStdString();
        EXPECT_EQ(f.server.pid(), pid) << "the server was never stopped";
        EXPECT_EQ(f.tables(), tablesBefore) << "every table's rows and engine as before";
        EXPECT_EQ(f.folderFiles(), filesBefore);
        EXPECT_EQ(countOf(f.dc, QStringLiteral("select count(*) from information_schema.VIEWS"
                                               " where table_schema = database()")),
                  0);
        EXPECT_EQ(f.leftovers(), QStringList());
    }
    // The good archive still restores.
    ASSERT_TRUE(f.run(1, good)) << f.lastError.toStdString();
    EXPECT_NE(f.tables(), tablesBefore);
}

// Views, triggers, routines and events live outside the tables' files or run
// with their definer's rights: none is left after a restore.
TEST(BackupRestore, ARestoredDatabaseHoldsNoViewTriggerRoutineOrEvent)
{
    BackupFixture f(false);
    const QString good = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, good)) << f.lastError.toStdString();
    const QStringList backedUp = f.tables();
    f.dc.ExecSql(QStringLiteral("create view persons_view as select ID, A0101 from a01"));
    f.dc.ExecSql(QStringLiteral("create trigger c01_bi before insert on c01 for each row set new.C0101 = 'x'"));
    f.dc.ExecSql(QStringLiteral("create procedure wipe_c01() delete from c01"));
    f.dc.ExecSql(QStringLiteral("create function one() returns int deterministic return 1"));
    f.dc.ExecSql(QStringLiteral("create event wipe_daily on schedule every 1 day do delete from c01"));

    ASSERT_TRUE(f.run(1, good)) << f.lastError.toStdString();
    EXPECT_EQ(f.tables(), backedUp);
    for (const char *sql :
         {"select count(*) from information_schema.VIEWS where table_schema = database()",
          "select count(*) from information_schema.TRIGGERS where trigger_schema = database()",
          "select count(*) from information_schema.ROUTINES where routine_schema = database()",
          "select count(*) from information_schema.EVENTS where event_schema = database()"})
        EXPECT_EQ(countOf(f.dc, QString::fromLatin1(sql)), 0) << sql;
    EXPECT_EQ(f.leftovers(), QStringList());
}

// A database that someone gave a view, a trigger and a table of his own still
// makes an archive that restores: the backup carries db.opt and the files of
// the program's own tables only.
TEST(BackupRestore, ABackupCarriesOnlyTheProgramsTableFiles)
{
    BackupFixture f(false);
    f.dc.ExecSql(QStringLiteral("create view persons_view as select ID, A0101 from a01"));
    f.dc.ExecSql(QStringLiteral("create trigger c01_bi before insert on c01 for each row set new.C0101 = 'x'"));
    f.dc.ExecSql(QStringLiteral("create table own_notes (id int primary key) engine=InnoDB"));
    const QStringList before = f.tables();
    const QString archive = f.archives.filePath(QStringLiteral("mixed.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();

    QTemporaryDir files;
    ASSERT_TRUE(UnpackFileToFolder(archive, files.path()));
    const QStringList names = QDir(files.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_TRUE(names.contains(QStringLiteral("a01.frm"))) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("db.opt"))) << names.join(u' ').toStdString();
    for (const QString &name : names) {
        EXPECT_FALSE(name.startsWith(QLatin1String("persons_view")) || name.startsWith(QLatin1String("own_notes"))
                     || name.endsWith(QLatin1String(".TRG"), Qt::CaseInsensitive)
                     || name.endsWith(QLatin1String(".TRN"), Qt::CaseInsensitive))
            << name.toStdString();
    }
    // The archive restores, with the program's tables as they were backed up.
    ASSERT_TRUE(f.run(1, archive)) << f.lastError.toStdString();
    QStringList programTables;
    for (const QString &t : before)
        if (!t.startsWith(QLatin1String("own_notes")) && !t.startsWith(QLatin1String("persons_view")))
            programTables << t;
    EXPECT_EQ(f.tables(), programTables);
    EXPECT_EQ(f.leftovers(), QStringList());
}

// Whatever an earlier run left (a table in another engine, its note and its
// work folder), the next backup or restore puts right before it starts, and
// it ends with every table InnoDB, not only those it changed itself.
TEST(BackupRestore, TheNextBackupOrRestoreChangesBackEveryTableInAnotherEngineAndRemovesWhatARunLeft)
{
    BackupFixture f(false);
    const QStringList before = f.tables();
    // What a backup killed half-way leaves: its note, its work folder, a table as MyISAM.
    const QString oldWork = f.archives.filePath(QStringLiteral(".qv-backup-Killed"));
    ASSERT_TRUE(QDir().mkpath(QDir(oldWork).filePath(QStringLiteral("velmdb_c"))));
    writeFile(QDir(oldWork).filePath(QStringLiteral("velmdb_c/a01.MYD")), QByteArray(58000, 'x'));
    {
        TEngineChangeMarker note(f.dc.FConnectionString);
        TEngineChangeMarker::State s;
        s.Step = TEngineChangeMarker::Phase::Engines;
        s.WorkFolder = oldWork;
        QString error;
        ASSERT_TRUE(note.Write(s, &error)) << error.toStdString();
    }
    f.dc.ExecSql(QStringLiteral("alter table c01 engine=MyISAM"));
    ASSERT_EQ(f.leftovers().size(), 2);

    const QString archive = f.archives.filePath(QStringLiteral("next.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    EXPECT_EQ(f.boxes, QStringList());
    EXPECT_EQ(f.tables(), before) << "every table InnoDB again, the rows unchanged";
    EXPECT_EQ(f.leftovers(), QStringList());

    // Without any note: a table in another engine is changed back by a restore too.
    f.dc.ExecSql(QStringLiteral("alter table a01 engine=Aria"));
    f.dc.ExecSql(QStringLiteral("alter table xstable engine=MyISAM"));
    ASSERT_TRUE(f.run(1, archive)) << f.lastError.toStdString();
    EXPECT_EQ(f.tables(), before);
    EXPECT_EQ(f.leftovers(), QStringList());
}

// The machine that replaces a broken one restores the last backup: the
// tables the designer made there, and one the archive's own xstable
// registers, come back with every row, although the new installation has
// never registered them.
TEST(BackupRestore, ABackupWithADesignersTableRestoresOnANewInstallation)
{
    BackupFixture f(false);
    f.dc.ExecSql(QStringLiteral("create table c02 (ID varchar(36) primary key, C0201 varchar(20)) engine=InnoDB"));
    f.dc.ExecSql(QStringLiteral("insert into xstable values ('c02', '2')"));
    // A table registered under a name of its own (received in a structure
    // file): the archive's own registration names it.
    f.dc.ExecSql(QStringLiteral("create table kq_extra (ID varchar(36) primary key, note varchar(20)) engine=InnoDB"));
    f.dc.ExecSql(QStringLiteral("insert into kq_extra values ('P000001', 'x'), ('P000002', 'y')"));
    f.dc.ExecSql(QStringLiteral("insert into xstable values ('KQ_Extra', '2')"));
    {
        TTransactionScope tx = f.dc.Transaction();
        for (int i = 0; i < 50; ++i)
            f.dc.ExecSql(QStringLiteral("insert into c02 values (?, ?)"),
                         {QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')), QString::fromUtf8("第%1项").arg(i)});
        tx.Commit();
    }
    const QString archive = f.archives.filePath(QStringLiteral("old-machine.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    const QStringList archived = f.tables();

    // The new installation: the program's own tables, nothing the designer made.
    f.dc.ExecSql(QStringLiteral("drop table c01"));
    f.dc.ExecSql(QStringLiteral("drop table c02"));
    f.dc.ExecSql(QStringLiteral("drop table kq_extra"));
    f.dc.ExecSql(QStringLiteral("delete from xstable"));
    f.dc.ExecSql(QStringLiteral("delete from a01"));
    ASSERT_NE(f.tables(), archived);

    f.boxes.clear();
    ASSERT_TRUE(f.run(1, archive)) << f.lastError.toStdString();
    EXPECT_EQ(f.boxes, QStringList());
    EXPECT_EQ(f.tables(), archived) << "every table and row back, all InnoDB";
    EXPECT_EQ(countOf(f.dc, QStringLiteral("select count(*) from c02")), 50);
    EXPECT_EQ(countOf(f.dc, QStringLiteral("select count(*) from kq_extra")), 2);
    EXPECT_EQ(countOf(f.dc, QStringLiteral("select count(*) from information_schema.TABLES where table_schema = database()"
                                           " and table_name like 'qv\\_restore%'")),
              0)
        << "the run's copy of the archive's registration is gone";
    EXPECT_EQ(f.leftovers(), QStringList());
}
