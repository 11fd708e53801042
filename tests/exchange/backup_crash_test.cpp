// A folder backup or restore that is interrupted at any point (its process
// killed, or the database server killed during the engine changes) leaves
// nothing that the next connect of the program does not put right: every
// table InnoDB, every row as before (or, once a restore had put all of the
// archive's files in place, as in the archive), the server running, no work
// folder and no note left.

#include "BackupChild.h"
#include "BackupTestKit.h"
#include "DatabaseFiles.h"
#include "FullFileSystem.h"
#include "MessageRecorder.h"
#include "TCompressClass.h"
#include "TEngineChangeMarker.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

using qvtest::BackupFixture;

using qvtest::killChildAt;

// The child's side: reads what to do from the environment (run alone, never
// by the suite).
TEST(BackupCrashChild, DISABLED_RunsUntilKilled)
{
    const QJsonObject spec = QJsonDocument::fromJson(qgetenv(qvtest::BackupChildVariable)).object();
    ASSERT_FALSE(spec.isEmpty());
    SysVar.ConnectionString = spec.value(QStringLiteral("connection")).toString();
    SysVar.DataBaseServiceName = spec.value(QStringLiteral("service")).toString();
    SysVar.SysPath = spec.value(QStringLiteral("program")).toString();
    SysVar.DBFolder = QStringLiteral("velmdb_c");
    SysVar.DataBaseType = 1;
    const QString point = spec.value(QStringLiteral("point")).toString();
    const bool hold = spec.value(QStringLiteral("hold")).toBool();
    bool held = false;
    const auto stopHere = [&](const QString &Point) {
        if (Point != point || held)
            return;
        std::printf("REACHED %s\n", qUtf8Printable(Point));
        std::fflush(stdout);
        if (!hold)
            for (;;)
                ::pause();
        // Held: goes on once the test writes a line.
        held = true;
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            ::_exit(3);
    };
    DatabaseFiles::SetCopyEveryMove(spec.value(QStringLiteral("copy")).toBool());
    TEngineChangeMarker::StepHook = stopHere;
    TMySQLDataCenter dc;
    QString error;
    dc.Connect(error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    if (spec.value(QStringLiteral("mode")).toInt() == 2) {
        std::printf("FINISHED ok\n");
        return;
    }
    SysVar.DataCenter = &dc;
    SetMessageBoxHook([](bool, const QString &Text) { std::printf("BOX %s\n", qUtf8Printable(Text)); });
    TBakResClass bak;
    bak.SetMode(quint8(spec.value(QStringLiteral("mode")).toInt()));
    bak.ServiceName = SysVar.DataBaseServiceName;
    bak.SetArchiveFile(spec.value(QStringLiteral("archive")).toString());
    bak.Checkpoint = stopHere;
    const bool ok = bak.Run();
    std::printf("FINISHED %s\n", ok ? "ok" : qUtf8Printable(QStringLiteral("failed: ") + bak.ErrorText()));
    std::fflush(stdout);
    SysVar.DataCenter = nullptr;
}

namespace {

QStringList *capturedLines = nullptr;

void captureLine(QtMsgType, const QMessageLogContext &, const QString &Text)
{
    if (capturedLines)
        capturedLines->append(Text);
}

// After the interruption: the program connects as it does at every start.
// Returns the log lines of that connect.
QStringList expectRepaired(BackupFixture &F, const QStringList &Expected, const char *What)
{
    SCOPED_TRACE(What);
    QStringList lines;
    capturedLines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(captureLine);
    F.connect();
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    EXPECT_EQ(F.tables().join(u'\n').toStdString(), Expected.join(u'\n').toStdString())
        << "every table InnoDB, every row as expected";
    EXPECT_EQ(F.engines(), QStringList{QStringLiteral("InnoDB")});
    EXPECT_GT(F.server.pid(), 0) << "the server runs";
    EXPECT_EQ(F.leftovers().join(u' ').toStdString(), "") << "no work folder, no note";
    return lines;
}

} // namespace

TEST(BackupCrash, ABackupKilledAtAnyPointLeavesTheDatabaseAsItWas)
{
    BackupFixture f(false);
    const QStringList before = f.tables();
    ASSERT_EQ(f.engines(), QStringList{QStringLiteral("InnoDB")});
    const QString archive = f.archives.filePath(QStringLiteral("killed.DBJ"));
    for (const char *point : {"myisam:1", "myisam:2", "stopped", "copied", "packed", "started", "innodb:1"}) {
        SCOPED_TRACE(point);
        QString output;
        ASSERT_TRUE(killChildAt(0, archive, QString::fromLatin1(point), &output)) << output.toStdString();
        expectRepaired(f, before, point);
    }
    // And the next backup works as ever.
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    EXPECT_EQ(f.tables(), before);
}

TEST(BackupCrash, ARestoreKilledAtAnyPointLeavesTheOldDatabaseOrTheArchivesWhole)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    const QStringList archived = f.tables();
    QTemporaryDir unpacked;
    ASSERT_TRUE(UnpackFileToFolder(archive, unpacked.path()));
    ASSERT_EQ(QDir(unpacked.path()).entryList(QDir::Files).size(), 10) << "in:10 is the last file moved in";
    // Until the archive's last file is in place the old database comes back;
    // from then on the archive's.
    const struct
    {
        const char *point;
        bool archiveWhole;
    } points[] = {{"registration", false}, {"unpacked", false}, {"myisam:2", false}, {"stopped", false}, {"aside:1", false}, {"aside:7", false}, {"aside", false},
                  {"in:1", false},     {"in:5", false},     {"in:10", false},   {"started", true},
                  {"innodb:1", true}};
    int round = 0;
    for (const auto &p : points) {
        SCOPED_TRACE(p.point);
        // The live database differs from the archive before each restore.
        f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values (?, ?)"),
                     {QStringLiteral("R%1").arg(++round), QString::fromUtf8("第%1次").arg(round)});
        const QStringList before = f.tables();
        ASSERT_NE(before, archived);
        QString output;
        ASSERT_TRUE(killChildAt(1, archive, QString::fromLatin1(p.point), &output)) << output.toStdString();
        expectRepaired(f, p.archiveWhole ? archived : before, p.point);
    }
}

// The server itself dies while the tables change engine: the run fails, and
// the next connect (which starts the server again) changes them back.
TEST(BackupCrash, TheServerKilledDuringTheEngineChangesLeavesNothingTheNextConnectDoesNotRepair)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("b.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    const QStringList archived = f.tables();
    f.dc.ExecSql(QStringLiteral("delete from a01 where ID < 'P000005'"));

    const struct
    {
        quint8 mode;
        const char *point;
        bool archiveWhole;
    } cases[] = {{0, "myisam:2", false}, {1, "myisam:1", false}, {1, "innodb:2", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.point);
        const QStringList expected = c.archiveWhole ? archived : f.tables();
        bool killed = false;
        const bool ok = f.run(c.mode, archive, [&](TBakResClass &bak) {
            bak.Checkpoint = [&](const QString &Point) {
                if (killed || Point != QLatin1String(c.point))
                    return;
                killed = true;
                const pid_t pid = f.server.pid();
                ASSERT_GT(pid, 0);
                ASSERT_EQ(::kill(pid, SIGKILL), 0);
                for (int i = 0; i < 2400 && ::kill(pid, 0) == 0; ++i)
                    QThread::msleep(50);
            };
        });
        ASSERT_TRUE(killed);
        EXPECT_FALSE(ok) << "a run whose server died is not reported as done";
        const QStringList lines = expectRepaired(f, expected, c.point);
        // The tables left as MyISAM are named in one line.
        EXPECT_EQ(lines.filter(QStringLiteral("changed back to InnoDB")).size(), 1) << lines.join(u'\n').toStdString();
    }
}

namespace {

// The note a killed restore left.
TEngineChangeMarker::State noteOf(BackupFixture &F)
{
    TEngineChangeMarker::State s;
    TEngineChangeMarker::Read(TEngineChangeMarker::FileFor(F.dc.FConnectionString), &s);
    return s;
}

// Every top-level file of a folder with a digest of its bytes.
QStringList folderDigest(const QString &Folder)
{
    QStringList out;
    for (const QString &file : DatabaseFiles::TopLevelFiles(Folder)) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        out << QFileInfo(file).fileName() + u' '
                   + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
    }
    return out;
}

// The one line a repair writes: which database it ended with.
int endLines(const QStringList &Lines)
{
    return int(Lines.filter(QStringLiteral("was repaired: the database is")).size());
}

} // namespace

// The repair killed twice, then run to its end, then run again: each run
// goes on from where the one before stopped, and the last finds nothing to do.
TEST(BackupCrash, ARepairRunThreeTimesEndsWithTheOldDatabaseWhole)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values ('later', 'x')"));
    const QStringList before = f.tables();
    QString output;
    ASSERT_TRUE(killChildAt(1, archive, QStringLiteral("in:7"), &output)) << output.toStdString();
    ASSERT_TRUE(killChildAt(2, QString(), QStringLiteral("back-out:4"), &output)) << output.toStdString();
    ASSERT_TRUE(killChildAt(2, QString(), QStringLiteral("back-in:5"), &output)) << output.toStdString();
    const QStringList lines = expectRepaired(f, before, "third run");
    EXPECT_EQ(endLines(lines), 1) << lines.join(u'\n').toStdString();
    const QStringList again = expectRepaired(f, before, "fourth run, nothing left");
    EXPECT_EQ(endLines(again), 0);
}

namespace {

// A put-back that cannot run: the connect stops with the message naming the
// folder (and Words), the database stays closed and the server is neither
// started nor stopped for it; nothing in the database folder is removed and
// the note stays. A second connect says it once more, and a backup or
// restore is refused with the same words.
void expectHeldBack(BackupFixture &F, const QString &Aside, const QString &Words)
{
    const QStringList inFolder = folderDigest(F.dataFolder());
    const pid_t server = F.server.pid();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first connect" : "second connect");
        QString error;
        F.dc.Connect(error);
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(Aside))) << error.toStdString();
        EXPECT_TRUE(error.contains(Words)) << error.toStdString();
        EXPECT_FALSE(SysVar.DataBaseConnected) << "the program does not open the database";
        EXPECT_FALSE(F.dc.FConnection.isOpen());
        EXPECT_EQ(F.server.pid(), server) << "the server is neither started nor stopped for a put-back that cannot run";
        EXPECT_EQ(folderDigest(F.dataFolder()), inFolder) << "nothing in the database folder removed";
        EXPECT_EQ(noteOf(F).Step, TEngineChangeMarker::Phase::In) << "the note stays";
    }
    F.boxes.clear();
    EXPECT_FALSE(F.run(0, F.archives.filePath(QStringLiteral("refused.DBJ"))));
    ASSERT_EQ(F.boxes.size(), 1);
    EXPECT_TRUE(F.boxes.first().contains(QDir::toNativeSeparators(Aside))) << F.boxes.first().toStdString();
    EXPECT_EQ(folderDigest(F.dataFolder()), inFolder);
}

} // namespace

// The old files' folder is not there (a disk not mounted after a power cut),
// or a file is missing from it: nothing in the database folder is removed,
// the server is not stopped for nothing, the note stays, the database is not
// opened and the message names the folder. Once the folder is back, the
// next connect puts the old database back.
TEST(BackupCrash, AMissingOrIncompleteAsideFolderRemovesNothingAndNamesTheFolder)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values ('later', 'x')"));
    const QStringList before = f.tables();
    QString output;
    ASSERT_TRUE(killChildAt(1, archive, QStringLiteral("in:4"), &output)) << output.toStdString();
    const TEngineChangeMarker::State note = noteOf(f);
    ASSERT_EQ(note.Step, TEngineChangeMarker::Phase::In);
    const QString aside = note.AsideFolder;
    const QString away = f.archives.filePath(QStringLiteral("unmounted"));
    const QString oneFile = f.archives.filePath(QStringLiteral("a01.MYD"));

    const struct
    {
        const char *name;
        std::function<void()> hide, show;
        const char *words;
    } cases[] = {
        {"the folder missing", [&] { ASSERT_TRUE(QDir().rename(aside, away)); },
         [&] { ASSERT_TRUE(QDir().rename(away, aside)); }, "找不到全部文件"},
        {"one file missing", [&] { ASSERT_TRUE(QFile::rename(QDir(aside).filePath(QStringLiteral("a01.MYD")), oneFile)); },
         [&] { ASSERT_TRUE(QFile::rename(oneFile, QDir(aside).filePath(QStringLiteral("a01.MYD")))); }, "a01.MYD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.hide();
        expectHeldBack(f, aside, QString::fromUtf8(c.words));
        c.show();
    }
    expectRepaired(f, before, "the folder back");
}

namespace {

// Makes Folder read-only by a read-only bind mount of itself; the reason when
// the machine does not allow it.
QString mountReadOnly(const QString &Folder)
{
    const QByteArray path = QFile::encodeName(Folder);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("bind mount refused: ") + qt_error_string(errno);
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        const QString why = QStringLiteral("read-only remount refused: ") + qt_error_string(errno);
        ::umount2(path.constData(), MNT_DETACH);
        return why;
    }
    return QString();
}

// Sets or clears the immutable flag of a file or folder (chattr +i / -i);
// the reason when the machine does not allow it.
QString setImmutable(const QString &Path, bool On)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return qt_error_string(errno);
    int flags = 0;
    QString why;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        why = QStringLiteral("the file system keeps no flags: ") + qt_error_string(errno);
    } else {
        flags = On ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            why = QStringLiteral("chattr +i refused (CAP_LINUX_IMMUTABLE?): ") + qt_error_string(errno);
    }
    ::close(fd);
    return why;
}

} // namespace

// The aside folder read-only or immutable after a restore was killed while
// it moved the archive's files in: every old file is there, but none could
// go back. Nothing is removed from the database folder, the message names
// the folder, and the database is not opened; once the folder is writable
// again the next connect puts the old database back whole. Where the machine
// allows neither a read-only bind mount nor the immutable flag, the test
// skips and says why.
TEST(BackupCrash, AReadOnlyOrImmutableAsideFolderRemovesNothingUntilItIsWritable)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values ('later', 'x')"));
    const QStringList before = f.tables();
    QStringList skipped;
    int tried = 0;
    const struct
    {
        const char *name;
        std::function<QString(const QString &)> lock, unlock;
        int error; // the system's words in the message
    } cases[] = {
        {"read-only", mountReadOnly,
         [](const QString &Folder) {
             return ::umount(QFile::encodeName(Folder).constData()) == 0 ? QString() : qt_error_string(errno);
         },
         EROFS},
        {"immutable", [](const QString &Folder) { return setImmutable(Folder, true); },
         [](const QString &Folder) { return setImmutable(Folder, false); }, EPERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString output;
        ASSERT_TRUE(killChildAt(1, archive, QStringLiteral("in:4"), &output)) << output.toStdString();
        const TEngineChangeMarker::State note = noteOf(f);
        ASSERT_EQ(note.Step, TEngineChangeMarker::Phase::In);
        const QString why = c.lock(note.AsideFolder);
        if (!why.isEmpty()) {
            skipped << QString::fromLatin1(c.name) + QStringLiteral(": ") + why;
        } else {
            ++tried;
            expectHeldBack(f, note.AsideFolder, qt_error_string(c.error));
            ASSERT_EQ(c.unlock(note.AsideFolder), QString());
        }
        expectRepaired(f, before, "the folder writable");
    }
    if (tried == 0)
        GTEST_SKIP() << "the machine allows neither case: " << skipped.join(QStringLiteral("; ")).toStdString();
    for (const QString &s : std::as_const(skipped))
        std::printf("not tried here: %s\n", qUtf8Printable(s));
}

// A move across disks killed after its copy and before the original was
// removed leaves a file in both places. The same bytes: the copy is whole and
// the put-back goes on. Other bytes: which one is old cannot be told, both
// stay and the message names them.
TEST(BackupCrash, AFileLeftInBothPlacesIsResolvedByComparingThem)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values ('later', 'x')"));
    const QStringList before = f.tables();
    QString output;
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the same bytes" : "other bytes");
        ASSERT_TRUE(killChildAt(1, archive, QStringLiteral("aside:4"), &output)) << output.toStdString();
        const TEngineChangeMarker::State note = noteOf(f);
        ASSERT_EQ(note.Step, TEngineChangeMarker::Phase::Aside);
        const QStringList asideNow = DatabaseFiles::TopLevelNames(note.AsideFolder);
        ASSERT_EQ(asideNow.size(), 4);
        const QString name = asideNow.first();
        const QString inDatabase = QDir(f.dataFolder()).filePath(name);
        ASSERT_TRUE(QFile::copy(QDir(note.AsideFolder).filePath(name), inDatabase));
        if (!same) {
            QFile changed(inDatabase);
            ASSERT_TRUE(changed.open(QIODevice::Append));
            changed.write("?");
            changed.close();
            const QStringList inFolder = folderDigest(f.dataFolder());
            QString error;
            f.dc.Connect(error);
            EXPECT_TRUE(error.contains(name)) << error.toStdString();
            EXPECT_FALSE(SysVar.DataBaseConnected) << "the program does not open the database";
            EXPECT_EQ(folderDigest(f.dataFolder()), inFolder) << "both kept";
            EXPECT_TRUE(QFileInfo::exists(QDir(note.AsideFolder).filePath(name)));
            // Whoever looks removes the wrong one; then the put-back goes on.
            ASSERT_TRUE(QFile::remove(inDatabase));
        }
        expectRepaired(f, before, "resolved");
    }
}

namespace {

// A database, its archive on another disk (a file system the test mounts; or,
// where none can be mounted, moves forced to copy), and kills one after another: each case
// kills a restore at one step and then, when given, the first repair at one
// step of its own; the program then connects. Before each case the live
// database differs from the archive.
struct KillSeries
{
    struct Case
    {
        QString restore, repair;
    };
    void run(const QList<Case> &Cases)
    {
        const bool otherDisk = disk.mounted();
        const QString archive = otherDisk ? disk.filePath(QStringLiteral("good.DBJ"))
                                          : f.archives.filePath(QStringLiteral("good.DBJ"));
        ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
        int round = 0;
        for (const Case &c : Cases) {
            const std::string trace = (c.restore + QStringLiteral(" / ") + c.repair).toStdString();
            SCOPED_TRACE(trace);
            f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values (?, ?)"),
                         {QStringLiteral("K%1").arg(++round), QString::fromUtf8("第%1次").arg(round)});
            const QStringList before = f.tables();
            const bool copy = !otherDisk || round % 2 == 0;
            QString output;
            ASSERT_TRUE(killChildAt(1, archive, c.restore, &output, copy)) << output.toStdString();
            if (!c.repair.isEmpty()) {
                ASSERT_TRUE(killChildAt(2, QString(), c.repair, &output, copy)) << output.toStdString();
            }
            const QStringList lines = expectRepaired(f, before, trace.c_str());
            EXPECT_EQ(endLines(lines), 1) << lines.join(u'\n').toStdString();
        }
    }
    BackupFixture f{false};
    qvtest::FullFileSystem disk{QByteArrayLiteral("64m")};
};

// The archive holds ten files; the database folder as many.
constexpr int FileSteps = 10;

} // namespace

// A restore killed at each move of an old file aside, then at each move of
// an archive's file in; the next connect puts the old database back.
TEST(BackupCrash, ARestoreKilledAtEachMoveAsideLeavesTheOldDatabaseWhole)
{
    KillSeries s;
    QList<KillSeries::Case> cases;
    for (int i = 1; i <= FileSteps; ++i)
        cases.append({QStringLiteral("aside:%1").arg(i), QString()});
    s.run(cases);
}

TEST(BackupCrash, ARestoreKilledAtEachMoveInLeavesTheOldDatabaseWhole)
{
    KillSeries s;
    QList<KillSeries::Case> cases;
    for (int i = 1; i <= FileSteps; ++i)
        cases.append({QStringLiteral("in:%1").arg(i), QString()});
    s.run(cases);
}

// Then the first repair killed at each of its steps: each removal of an
// archive's file, each old file put back; the connect after it ends the work.

TEST(BackupCrash, TheFirstRepairKilledAtEachRemovalOfAnArchivesFileLeavesTheOldDatabaseWhole)
{
    KillSeries s;
    QList<KillSeries::Case> cases;
    for (int i = 1; i <= FileSteps; ++i)
        cases.append({QStringLiteral("in:%1").arg(FileSteps), QStringLiteral("back-out:%1").arg(i)});
    s.run(cases);
}

TEST(BackupCrash, TheFirstRepairKilledAtEachOldFilePutBackLeavesTheOldDatabaseWhole)
{
    KillSeries s;
    QList<KillSeries::Case> cases;
    for (int i = 1; i <= FileSteps; ++i)
        cases.append({(i % 2 ? QStringLiteral("in:%1") : QStringLiteral("aside:%1")).arg(FileSteps), QStringLiteral("back-in:%1").arg(i)});
    s.run(cases);
}

// Kills at steps in the middle of both.
TEST(BackupCrash, ARestoreAndItsFirstRepairKilledInTheMiddleLeaveTheOldDatabaseWhole)
{
    KillSeries s;
    s.run({{QStringLiteral("aside:3"), QStringLiteral("back-in:1")},
           {QStringLiteral("aside:9"), QStringLiteral("back-in:4")},
           {QStringLiteral("aside"), QStringLiteral("back-in:10")},
           {QStringLiteral("in:1"), QStringLiteral("back-out:1")},
           {QStringLiteral("in:1"), QStringLiteral("back-in:1")},
           {QStringLiteral("in:6"), QStringLiteral("back-out:3")},
           {QStringLiteral("in:6"), QStringLiteral("back-in:7")}});
}

// A restore killed once every file of the archive was in place, whose tables
// then cannot all become InnoDB at the next connect: the old database, still
// aside, comes back, and the program says so.
TEST(BackupCrash, ARestoredDatabaseThatCannotBecomeInnoDbAtTheRepairIsReplacedByTheOldOne)
{
    BackupFixture f(false);
    const QString archive = f.archives.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    int round = 0;
    for (const char *point : {"started", "innodb:2"}) {
        SCOPED_TRACE(point);
        f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values (?, ?)"),
                     {QStringLiteral("S%1").arg(++round), QStringLiteral("x")});
        const QStringList before = f.tables();
        QString output;
        ASSERT_TRUE(killChildAt(1, archive, QString::fromLatin1(point), &output)) << output.toStdString();
        ASSERT_EQ(noteOf(f).Step, TEngineChangeMarker::Phase::Swapped);
        bool thrown = false;
        TEngineChangeMarker::StepHook = [&thrown](const QString &Point) {
            if (Point == QLatin1String("repair:innodb") && !thrown) {
                thrown = true;
                throw std::runtime_error("Row size too large");
            }
        };
        qvtest::MessageRecorder messages;
        const QStringList lines = expectRepaired(f, before, point);
        TEngineChangeMarker::StepHook = nullptr;
        EXPECT_TRUE(thrown);
        EXPECT_EQ(endLines(lines), 1) << lines.join(u'\n').toStdString();
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_TRUE(messages.lastText().contains(QString::fromUtf8("原有的数据库已经放回"))) << messages.lastText().toStdString();
    }
}

// A note written before the notes named their files, with the old files
// aside on another disk (beside the archive, as restores once kept them):
// killed in the middle of the archive's moves, then its first put-back
// killed after one file was back. The next connect removes only the files
// whose old counterpart is still aside, copies the rest back whole, and ends
// with the old database.
TEST(BackupCrash, AnOlderNoteWithTheOldFilesOnAnotherDiskIsPutBackAfterASecondKill)
{
    BackupFixture f(false);
    qvtest::FullFileSystem disk(QByteArrayLiteral("64m"));
    QV_REQUIRE_FULL_FILE_SYSTEM(disk);
    const QString archive = disk.filePath(QStringLiteral("good.DBJ"));
    ASSERT_TRUE(f.run(0, archive)) << f.lastError.toStdString();
    f.dc.ExecSql(QStringLiteral("insert into c01 (ID, C0101) values ('later', 'x')"));
    const QStringList before = f.tables();
    QString output;
    ASSERT_TRUE(killChildAt(1, archive, QStringLiteral("in:5"), &output)) << output.toStdString();

    // What such a restore left: the old files beside the archive, a note without names.
    TEngineChangeMarker::State note = noteOf(f);
    ASSERT_EQ(note.Step, TEngineChangeMarker::Phase::In);
    const QString oldWork = disk.filePath(QStringLiteral(".qv-backup-Older"));
    const QString oldAside = QDir(oldWork).filePath(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(oldAside));
    for (const QString &name : DatabaseFiles::TopLevelNames(note.AsideFolder)) {
        ASSERT_TRUE(QFile::copy(QDir(note.AsideFolder).filePath(name), QDir(oldAside).filePath(name)));
        ASSERT_TRUE(QFile::remove(QDir(note.AsideFolder).filePath(name)));
    }
    ASSERT_TRUE(QDir(note.WorkFolder).removeRecursively());
    note.WorkFolder = oldWork;
    note.AsideFolder = oldAside;
    note.OldFiles.clear();
    note.ArchiveFiles.clear();
    {
        TEngineChangeMarker older(f.dc.FConnectionString);
        QString error;
        ASSERT_TRUE(older.Write(note, &error)) << error.toStdString();
    }
    ASSERT_TRUE(killChildAt(2, QString(), QStringLiteral("back-in:1"), &output)) << output.toStdString();
    const QStringList lines = expectRepaired(f, before, "after the second kill");
    EXPECT_EQ(endLines(lines), 1) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(oldWork));
}
