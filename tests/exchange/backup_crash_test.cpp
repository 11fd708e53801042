// A folder backup or restore that is interrupted at any point (its process
// killed, or the database server killed during the engine changes) leaves
// nothing that the next connect of the program does not put right: every
// table InnoDB, every row as before (or, once a restore had put all of the
// archive's files in place, as in the archive), the server running, no work
// folder and no note left.

#include "BackupTestKit.h"
#include "TCompressClass.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using qvtest::BackupFixture;

namespace {

const char *const ChildVariable = "QV_BACKUP_CHILD";

// Runs a backup (Mode 0) or restore (1) of Archive in a child process that
// stops at Point and says so; the child is then killed with SIGKILL. False
// when the child never reached the point.
bool killChildAt(int Mode, const QString &Archive, const QString &Point, QString *Output)
{
    QJsonObject spec;
    spec.insert(QStringLiteral("mode"), Mode);
    spec.insert(QStringLiteral("archive"), Archive);
    spec.insert(QStringLiteral("point"), Point);
    spec.insert(QStringLiteral("connection"), SysVar.ConnectionString);
    spec.insert(QStringLiteral("service"), SysVar.DataBaseServiceName);
    spec.insert(QStringLiteral("program"), SysVar.SysPath);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(ChildVariable), QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact)));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BackupCrashChild.DISABLED_RunsUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForStarted(120000))
        return false;
    QByteArray out;
    const QByteArray wanted = "REACHED " + Point.toUtf8() + '\n';
    bool reached = false;
    while (!reached && child.state() == QProcess::Running && child.waitForReadyRead(120000)) {
        out += child.readAll();
        reached = out.contains(wanted);
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(120000);
    out += child.readAll();
    *Output = QString::fromUtf8(out);
    return reached;
}

} // namespace

// The child's side: reads what to do from the environment (run alone, never
// by the suite).
TEST(BackupCrashChild, DISABLED_RunsUntilKilled)
{
    const QJsonObject spec = QJsonDocument::fromJson(qgetenv(ChildVariable)).object();
    ASSERT_FALSE(spec.isEmpty());
    SysVar.ConnectionString = spec.value(QStringLiteral("connection")).toString();
    SysVar.DataBaseServiceName = spec.value(QStringLiteral("service")).toString();
    SysVar.SysPath = spec.value(QStringLiteral("program")).toString();
    SysVar.DBFolder = QStringLiteral("velmdb_c");
    SysVar.DataBaseType = 1;
    TMySQLDataCenter dc;
    QString error;
    dc.Connect(error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    SysVar.DataCenter = &dc;
    SetMessageBoxHook([](bool, const QString &Text) { std::printf("BOX %s\n", qUtf8Printable(Text)); });
    const QString point = spec.value(QStringLiteral("point")).toString();
    TBakResClass bak;
    bak.SetMode(quint8(spec.value(QStringLiteral("mode")).toInt()));
    bak.ServiceName = SysVar.DataBaseServiceName;
    bak.SetArchiveFile(spec.value(QStringLiteral("archive")).toString());
    bak.Checkpoint = [&point](const QString &Point) {
        if (Point != point)
            return;
        std::printf("REACHED %s\n", qUtf8Printable(Point));
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
    bak.Run();
    std::printf("FINISHED\n");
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
    } points[] = {{"unpacked", false}, {"myisam:2", false}, {"stopped", false}, {"aside", false},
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
