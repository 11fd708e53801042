// One folder backup or restore at a time: a second process (or a program on
// another machine) that connects, backs up or restores while a restore runs
// is refused at once and says so, and the running restore ends as it would
// alone. And what a run needs of the machine: room on the database's disk
// for the MyISAM copy, checked before anything stops, and one watcher of the
// service per program however many runs restart the server.

#include "BackupChild.h"
#include "BackupTestKit.h"
#include "FullFileSystem.h"
#include "ServiceController.h"
#include "TBackupRunLock.h"
#include "TEngineChangeMarker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using qvtest::BackupChild;
using qvtest::BackupFixture;

namespace {

struct HeldPoint
{
    const char *point;
    bool serverUp; // whether the server runs while the restore stands there
};

// For each point: a restore in a child process held there; meanwhile this
// process connects, backs up and restores, and a program with another
// program folder (as on another machine, which cannot see this machine's
// lock) connects while the server is up. Each is refused at once, saying a
// backup or restore is running, and starts, stops and changes nothing; the
// restore then ends as it would alone.
void raceAHeldRestore(const QList<HeldPoint> &Points)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    const QStringList archived = f.tables();
    const QString running = TBackupRunLock::RunningText();
    int round = 0;
    for (const HeldPoint &p : Points) {
        SCOPED_TRACE(p.point);
        f.connect();
        f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values (?, ?)"),
                     {QStringLiteral("H%1").arg(++round), QString::fromUtf8("第%1次").arg(round)});
        ASSERT_NE(f.tables(), archived);
        BackupChild child(1, archive, QString::fromLatin1(p.point), false, true);
        ASSERT_TRUE(child.reached()) << child.output().toStdString();
        const pid_t server = f.server.pid();
        ASSERT_EQ(server > 0, p.serverUp);
        const QStringList inFolder = f.folderFiles();
        const QStringList leftBefore = f.leftovers();

        QString error;
        f.dc.Connect(error);
        EXPECT_EQ(error.toStdString(), running.toStdString()) << "a connect of this machine";
        EXPECT_FALSE(SysVar.DataBaseConnected);
        EXPECT_FALSE(f.dc.FConnection.isOpen());
        if (p.serverUp) {
            const QString program = SysVar.SysPath;
            QTemporaryDir elsewhere;
            SysVar.SysPath = elsewhere.path() + u'/';
            TMySQLDataCenter other;
            other.Connect(error);
            SysVar.SysPath = program;
            EXPECT_EQ(error.toStdString(), running.toStdString()) << "a connect from another machine";
            EXPECT_FALSE(other.FConnection.isOpen());
        }
        for (const quint8 mode : {quint8(0), quint8(1)}) {
            SCOPED_TRACE(mode == 0 ? "a backup" : "a restore");
            f.boxes.clear();
            QElapsedTimer clock;
            clock.start();
            const QString target = mode == 0 ? f.archives.filePath(QStringLiteral("second.DBJ")) : archive;
            EXPECT_FALSE(f.run(mode, target));
            EXPECT_LT(clock.elapsed(), 30000) << "refused at once";
            EXPECT_EQ(f.lastError.toStdString(), running.toStdString());
            ASSERT_EQ(f.boxes.size(), 1);
            EXPECT_TRUE(f.boxes.first().endsWith(running)) << f.boxes.first().toStdString();
            EXPECT_FALSE(QFileInfo::exists(f.archives.filePath(QStringLiteral("second.DBJ"))));
        }
        EXPECT_EQ(f.server.pid(), server) << "the server neither started nor stopped by the second process";
        EXPECT_EQ(f.folderFiles(), inFolder);
        EXPECT_EQ(f.leftovers(), leftBefore) << "nothing of the running restore touched, nothing added";

        EXPECT_TRUE(child.goOn()) << child.output().toStdString();
        f.connect();
        EXPECT_EQ(f.tables(), archived) << "the restore ended as it would alone";
        EXPECT_EQ(f.engines(), QStringList{QStringLiteral("InnoDB")});
        EXPECT_EQ(f.leftovers(), QStringList());
    }
}

} // namespace

TEST(BackupCrash, ASecondProcessIsRefusedWhileARestoreIsHeldWithTheServerRunning)
{
    raceAHeldRestore({{"registration", true}, {"unpacked", true}, {"myisam:1", true}, {"started", true}, {"innodb:1", true}});
}

TEST(BackupCrash, ASecondProcessIsRefusedWhileARestoreIsHeldWithTheServerStopped)
{
    raceAHeldRestore({{"stopped", false}, {"aside:3", false}, {"aside", false}, {"in:3", false}});
}

// Two restores at once: the second is refused at once and leaves nothing
// (no work folder, no copy of the registration, the first one's note as it
// was); the first ends as it would alone and leaves nothing either.
TEST(BackupCrash, OfTwoRestoresAtOnceOneIsRefusedAndNothingIsLeftOver)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    const QStringList archived = f.tables();
    int round = 0;
    for (const char *point : {"registration", "in:2"}) {
        SCOPED_TRACE(point);
        f.connect();
        f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values (?, ?)"),
                     {QStringLiteral("T%1").arg(++round), QStringLiteral("x")});
        BackupChild first(1, archive, QString::fromLatin1(point), false, true);
        ASSERT_TRUE(first.reached()) << first.output().toStdString();
        TEngineChangeMarker::State note;
        ASSERT_TRUE(TEngineChangeMarker::Read(TEngineChangeMarker::FileFor(f.dc.FConnectionString), &note));
        const QStringList left = f.leftovers();
        ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString() << ": the first one's note and work folder";
        QElapsedTimer clock;
        clock.start();
        f.boxes.clear();
        EXPECT_FALSE(f.run(1, archive));
        EXPECT_LT(clock.elapsed(), 30000) << "refused at once";
        EXPECT_EQ(f.lastError, TBackupRunLock::RunningText());
        EXPECT_EQ(f.leftovers(), left) << "the second one made nothing";
        TEngineChangeMarker::State still;
        ASSERT_TRUE(TEngineChangeMarker::Read(TEngineChangeMarker::FileFor(f.dc.FConnectionString), &still));
        EXPECT_EQ(still.Step, note.Step);
        EXPECT_EQ(still.WorkFolder, note.WorkFolder);

        EXPECT_TRUE(first.goOn()) << first.output().toStdString();
        f.connect();
        EXPECT_EQ(f.tables(), archived);
        EXPECT_EQ(f.leftovers(), QStringList());
        QSqlQuery q = f.dc.OpenForwardOnly(QStringLiteral("select count(*) from information_schema.TABLES"
                                                          " where table_schema = database() and table_name like 'qv%'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0) << "no copy of a registration left";
    }
}

// The database's folder on a disk without room for the MyISAM copy of its
// largest table: a backup and a restore are refused before anything is
// changed or stopped, in bounded time, and the message names the free and
// the needed space.
TEST(BackupRestore, ADiskTooSmallForTheMyIsamCopyIsRefusedBeforeAnythingStops)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    qvtest::FullFileSystem disk(QByteArrayLiteral("96m"));
    QV_REQUIRE_FULL_FILE_SYSTEM(disk);

    // The database's folder moves onto the small disk, the server stopped.
    const QString service = SysVar.DataBaseServiceName;
    const QString folder = f.dataFolder(), real = folder + QStringLiteral(".real");
    ASSERT_TRUE(ServiceController::Stop(service, 120000));
    struct stat owner {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &owner), 0);
    ASSERT_EQ(::chown(QFile::encodeName(disk.path()).constData(), owner.st_uid, owner.st_gid), 0);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QString to = disk.filePath(name);
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(name), to));
        ASSERT_EQ(::chown(QFile::encodeName(to).constData(), owner.st_uid, owner.st_gid), 0);
    }
    ASSERT_TRUE(QDir().rename(folder, real));
    ASSERT_TRUE(QFile::link(disk.path(), folder));
    ASSERT_TRUE(ServiceController::Start(service, 180000));
    f.connect();
    const QStringList before = f.tables();
    ASSERT_EQ(f.engines(), QStringList{QStringLiteral("InnoDB")});
    // Some MB stay free: the restore's unpacked archive fits, the copy does not.
    ASSERT_TRUE(disk.fill()) << disk.reason().toStdString();
    const QString filler = disk.filePath(QStringLiteral(".filler"));
    ASSERT_TRUE(QFile::resize(filler, qMax<qint64>(0, QFileInfo(filler).size() - 24 * 1024 * 1024)));

    const pid_t server = f.server.pid();
    for (const quint8 mode : {quint8(0), quint8(1)}) {
        SCOPED_TRACE(mode == 0 ? "backup" : "restore");
        f.boxes.clear();
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(f.run(mode, mode == 0 ? f.archives.filePath(QStringLiteral("b.DBJ")) : archive));
        EXPECT_LT(clock.elapsed(), 60000) << "refused in bounded time";
        ASSERT_EQ(f.boxes.size(), 1);
        const QString box = f.boxes.first();
        EXPECT_TRUE(box.contains(QString::fromUtf8("数据库所在的磁盘空间不足，备份或恢复没有开始"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QRegularExpression(QString::fromUtf8("只有 [0-9.]+ MB 可用")))) << box.toStdString();
        EXPECT_TRUE(box.contains(QRegularExpression(QString::fromUtf8("需要 [0-9.]+ MB")))) << box.toStdString();
        EXPECT_EQ(f.server.pid(), server) << "nothing stopped";
        EXPECT_EQ(f.tables(), before) << "nothing changed";
        EXPECT_EQ(f.leftovers(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(f.archives.filePath(QStringLiteral("b.DBJ"))));
    }
    // The folder back on its own disk.
    QFile::remove(filler);
    ASSERT_TRUE(ServiceController::Stop(service, 120000));
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir(real).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &name : QDir(disk.path()).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(disk.filePath(name), QDir(folder).filePath(name)));
    ::chown(QFile::encodeName(folder).constData(), owner.st_uid, owner.st_gid);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        ::chown(QFile::encodeName(QDir(folder).filePath(name)).constData(), owner.st_uid, owner.st_gid);
}

namespace {

// The watchers of the server folder Dir that scripts/db-server.sh runs
// ("keep"), one per session (each is a session of its own; its subshells
// share it).
int watchersOf(const QString &Dir)
{
    QSet<QString> sessions;
    const QByteArray dir = QFile::encodeName(QDir(Dir).canonicalPath());
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        e.toInt(&number);
        if (!number)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(e));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmd.readAll().split('\0');
        if (!args.contains("keep") || !args.contains(dir))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(e));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 3)
            sessions.insert(QString::fromLatin1(fields.at(3)));
    }
    return int(sessions.size());
}

} // namespace

// Every backup stops and starts the server; a start by the program leaves a
// watcher that stops the server once the program has ended. Three backups
// leave one watcher, which still ends the server with the program.
TEST(BackupRestore, ThreeBackupsLeaveOneWatcherOfTheService)
{
    BackupFixture f(false);
    // The program: a process of an executable named as the program's, which
    // runs until the test lets it end, and whose service starts go through
    // the project's script as the program's do.
    QTemporaryDir fake;
    const QString program = fake.filePath(QStringLiteral("qorvel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/bash"), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    QProcess instance;
    instance.start(program, {QStringLiteral("-c"), QStringLiteral("read line")});
    ASSERT_TRUE(instance.waitForStarted(30000));
    const QString wrapper = fake.filePath(QStringLiteral("service.sh"));
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!" + QFile::encodeName(program) + "\n\"" + QFile::encodeName(f.server.script) + "\" \"$@\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    }
    ServiceController::SetServerScript(wrapper);
    ASSERT_EQ(watchersOf(f.server.dir.path()), 0);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(f.run(0, f.archives.filePath(QStringLiteral("b%1.DBJ").arg(i)))) << f.lastError.toStdString();
    // A watcher a later start spawned ends as soon as it finds the first
    // one's lock: on a loaded machine it may not have got there yet. Without
    // the lock each stays, so the count never falls to one.
    QElapsedTimer settle;
    settle.start();
    while (watchersOf(f.server.dir.path()) > 1 && settle.elapsed() < 60000)
        QThread::msleep(100);
    EXPECT_EQ(watchersOf(f.server.dir.path()), 1);
    ServiceController::SetServerScript(QString());

    // The program ends: its watcher stops the server and ends too.
    instance.write("\n");
    ASSERT_TRUE(instance.waitForFinished(30000));
    QElapsedTimer clock;
    clock.start();
    while ((watchersOf(f.server.dir.path()) > 0 || f.server.pid() > 0) && clock.elapsed() < 120000)
        QThread::msleep(100);
    EXPECT_EQ(watchersOf(f.server.dir.path()), 0);
    EXPECT_EQ(f.server.pid(), 0) << "the watcher stopped the server with the program";
}
