// The start-up as processes: the single instance, the restart with "R", the
// working folders, the debug argument and a settings failure. Each test runs
// the built program with a program folder, runtime folder and configuration
// folder of its own, in the test mode that ends right after the start-up.
// An instance that a later step needs stays until the test tells it to end
// (a file); every wait is for a sign from the process with a generous bound,
// so that a loaded machine changes how long a test takes, not its outcome.

#include "THiddenScreen.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <utime.h>

namespace {

const QString DebugCode = QStringLiteral("7F3A9C1E5B2D8046E1C7A93F2B5D0E86C4A1F7392E6B8D05");

class StartupProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkdir(QStringLiteral("program"));
        QDir(home.path()).mkdir(QStringLiteral("runtime"));
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeConfig(QStringLiteral("[sys]\nIsInited=1\nDataBaseType=0\n"));
    }
    void TearDown() override
    {
        for (QProcess *p : std::as_const(processes)) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    QString programDir() const { return home.filePath(QStringLiteral("program")); }
    QString runtimeDir() const { return home.filePath(QStringLiteral("runtime")); }
    QString lockFile() const { return QDir(runtimeDir()).filePath(QStringLiteral("Dovrant.lock")); }

    void writeConfig(const QString &text)
    {
        QFile f(QDir(programDir()).filePath(QStringLiteral("config.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // How long any wait for a sign from a program may take at most.
    static constexpr int SignMs = 120000;
    // StayMs for an instance that stays until tell() ends it.
    static constexpr int UntilTold = -2;

    // Starts the program; StayMs is how long it stays after its start-up
    // (UntilTold: until tell(); -1: an ordinary run, not the test mode).
    // Adjust changes the environment last.
    QProcess *start(const QStringList &Arguments, int StayMs,
                    const std::function<void(QProcessEnvironment &)> &Adjust = {})
    {
        auto *p = new QProcess();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QV_PROGRAM_DIR"), programDir());
        env.remove(QStringLiteral("QV_NO_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.remove(QStringLiteral("QV_EXIT_WHEN_FILE"));
        if (StayMs == UntilTold) {
            // The time only bounds a test that dies before it tells.
            env.insert(QStringLiteral("QV_EXIT_AFTER_STARTUP"), QString::number(600000));
            env.insert(QStringLiteral("QV_EXIT_WHEN_FILE"), endFile(processes.size()));
        } else if (StayMs >= 0) {
            env.insert(QStringLiteral("QV_EXIT_AFTER_STARTUP"), QString::number(StayMs));
        } else {
            env.remove(QStringLiteral("QV_EXIT_AFTER_STARTUP"));
        }
        if (Adjust)
            Adjust(env);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QV_QORVEL_BINARY), Arguments);
        processes.append(p);
        return p;
    }

    QString endFile(qsizetype Index) const { return home.filePath(QStringLiteral("end-%1").arg(Index)); }
    // Ends an instance started with UntilTold.
    void tell(QProcess *p)
    {
        QFile end(endFile(processes.indexOf(p)));
        ASSERT_TRUE(end.open(QIODevice::WriteOnly));
    }

    // Waits for the start-up line; empty when the process ended without it.
    static QString waitForStartup(QProcess *p, int TimeoutMs = SignMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < TimeoutMs) {
            if (p->canReadLine())
                return QString::fromUtf8(p->readLine()).trimmed();
            if (p->state() == QProcess::NotRunning && !p->canReadLine())
                return QString();
            p->waitForReadyRead(100);
        }
        return QString();
    }

    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run runToEnd(const QStringList &Arguments)
    {
        QProcess *p = start(Arguments, 0);
        EXPECT_TRUE(p->waitForFinished(SignMs)) << "a start in the test mode did not end within " << SignMs << " ms";
        return {p->exitCode(), QString::fromUtf8(p->readAllStandardOutput()),
                QString::fromUtf8(p->readAllStandardError())};
    }

    QTemporaryDir home;
    QList<QProcess *> processes;
};

TEST_F(StartupProcessTest, SecondOrdinaryStartIsRefusedWhateverItsArgument)
{
    QProcess *first = start({}, UntilTold);
    ASSERT_TRUE(waitForStartup(first).startsWith(QLatin1String("startup"))) << first->readAllStandardError().constData();
    // Only "R", exactly, is a restart.
    for (const QStringList &args : {QStringList(), QStringList{QStringLiteral("r")}, QStringList{QStringLiteral("x")},
                                    QStringList{DebugCode}}) {
        const Run second = runToEnd(args);
        EXPECT_EQ(second.exitCode, 1) << qPrintable(args.join(u' ')); // no screen: the start fails
        EXPECT_FALSE(second.out.contains(QLatin1String("startup"))) << qPrintable(args.join(u' '));
        EXPECT_TRUE(second.err.contains(QStringLiteral("系统已经在运行"))) << qPrintable(second.err);
    }
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(StartupProcessTest, RestartWaitsForTheEndingInstanceThenKeepsTheLock)
{
    QProcess *first = start({}, UntilTold);
    ASSERT_TRUE(waitForStartup(first).startsWith(QLatin1String("startup")));
    QProcess *restart = start({QStringLiteral("R")}, UntilTold);
    ASSERT_TRUE(restart->waitForStarted(SignMs));
    // While the first instance holds the lock the restarted one does not get
    // past it (a loaded machine can only make this look shorter).
    EXPECT_FALSE(restart->waitForReadyRead(1000)) << restart->readAll().constData();
    tell(first);
    const QString line = waitForStartup(restart);
    EXPECT_EQ(line, QStringLiteral("startup VersionType=1 restart=1"));
    // Its start-up finished only when the first instance let go of the lock at its end.
    EXPECT_TRUE(first->waitForFinished(SignMs));
    // The restarted instance holds the lock now: an ordinary start is refused.
    const Run third = runToEnd({});
    EXPECT_FALSE(third.out.contains(QLatin1String("startup")));
    EXPECT_TRUE(third.err.contains(QStringLiteral("系统已经在运行")));
}

// A restart while an instance keeps running (it is not ending): the restart
// waits its bounded time for the lock, then ends as any second start does,
// with "系统已经在运行", and never runs beside the other.
TEST_F(StartupProcessTest, RestartBesideARunningInstanceEndsAsASecondStart)
{
    QProcess *first = start({}, 60000);
    ASSERT_TRUE(waitForStartup(first).startsWith(QLatin1String("startup"))) << first->readAllStandardError().constData();
    QElapsedTimer timer;
    timer.start();
    QProcess *restart = start({QStringLiteral("R")}, 20000);
    ASSERT_TRUE(restart->waitForFinished(40000));
    const qint64 took = timer.elapsed();
    EXPECT_GE(took, 9500); // the wait for the ending instance
    EXPECT_LT(took, 30000);
    EXPECT_EQ(restart->exitCode(), 1); // no screen: the start fails
    EXPECT_FALSE(QString::fromUtf8(restart->readAllStandardOutput()).contains(QLatin1String("startup")));
    EXPECT_TRUE(QString::fromUtf8(restart->readAllStandardError()).contains(QStringLiteral("系统已经在运行")));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(StartupProcessTest, LockIsNeverStaleByAgeButALockOfAKilledProcessIsTakenOver)
{
    QProcess *first = start({}, UntilTold);
    ASSERT_TRUE(waitForStartup(first).startsWith(QLatin1String("startup")));
    ASSERT_TRUE(QFileInfo::exists(lockFile()));
    // An instance that has run for an hour still keeps others out.
    const time_t anHourAgo = time(nullptr) - 3600;
    utimbuf times{anHourAgo, anHourAgo};
    ASSERT_EQ(utime(QFile::encodeName(lockFile()).constData(), &times), 0);
    const Run second = runToEnd({});
    EXPECT_FALSE(second.out.contains(QLatin1String("startup"))) << qPrintable(second.err);

    // A crashed instance does not block the next start.
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(SignMs));
    const Run next = runToEnd({});
    EXPECT_TRUE(next.out.contains(QLatin1String("startup"))) << qPrintable(next.err);
}

TEST_F(StartupProcessTest, WorkingFoldersAreCreatedOnceAndKept)
{
    const QStringList folders = {QStringLiteral("temp"), QStringLiteral("temp/Template"),
                                 QStringLiteral("temp/TemplateCover"), QStringLiteral("temp/UnitTemplate"),
                                 QStringLiteral("temp/other"), QStringLiteral("databak")};
    const QDir root(programDir());
    for (const QString &f : folders)
        ASSERT_FALSE(root.exists(f));
    ASSERT_TRUE(runToEnd({}).out.contains(QLatin1String("startup")));
    for (const QString &f : folders)
        EXPECT_TRUE(root.exists(f)) << qPrintable(f);

    QFile kept(root.filePath(QStringLiteral("temp/other/kept.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("x");
    kept.close();
    ASSERT_TRUE(runToEnd({}).out.contains(QLatin1String("startup")));
    EXPECT_TRUE(kept.exists());
}

TEST_F(StartupProcessTest, OnlyTheExactDebugArgumentSwitchesDebugMode)
{
    // A stored "0" never switches it on.
    writeConfig(QStringLiteral("[sys]\nIsInited=1\nDataBaseType=0\nVersionType=0\n"));
    const struct
    {
        QStringList args;
        const char *versionType;
    } cases[] = {
        {{DebugCode}, "0"},
        {{DebugCode.toLower()}, "1"},
        {{DebugCode + QStringLiteral(" ")}, "1"},
        {{QStringLiteral("R"), DebugCode}, "1"}, // only the first argument counts
        {{}, "1"},
    };
    for (const auto &c : cases) {
        const Run run = runToEnd(c.args);
        EXPECT_TRUE(run.out.contains(QStringLiteral("VersionType=%1").arg(QLatin1String(c.versionType))))
            << qPrintable(c.args.join(QLatin1Char('|'))) << " -> " << qPrintable(run.out + run.err);
    }
}

TEST_F(StartupProcessTest, SqlServerWithoutAddressEndsBeforeAnythingIsCreated)
{
    writeConfig(QStringLiteral("[sys]\nIsInited=1\nDataBaseType=1\n[srvconfig]\nDataBase=\n"));
    const Run run = runToEnd({});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.out.contains(QLatin1String("startup")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("没有数据库地址，请在服务器设置中进行设置"))) << qPrintable(run.err);
    EXPECT_FALSE(QDir(programDir()).exists(QStringLiteral("temp")));
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
}

// Which screens count as hidden (a message box there would wait for ever).
TEST(HiddenScreen, ScreensNobodySees)
{
    const struct
    {
        const char *platform;
        QStringList environment;
        bool hidden;
    } cases[] = {
        {"offscreen", {}, true},
        {"minimal", {}, true},
        {"xcb", {}, false},
        {"wayland", {}, false},
        {"xcb", {QStringLiteral("QV_NO_DISPLAY=1")}, true},
        {"wayland", {QStringLiteral("QV_NO_DISPLAY=1")}, true},
        {"xcb", {QStringLiteral("QV_NO_DISPLAY=")}, false},
        {"xcb", {QStringLiteral("XAUTHORITY=/tmp/xvfb-run.Ab12Cd/Xauthority")}, true},
        {"xcb", {QStringLiteral("XAUTHORITY=/home/op/.Xauthority")}, false},
        {"xcb", {QStringLiteral("XAUTHORITY=/tmp/xvfb-run.Ab12Cd/other")}, false},
    };
    for (const auto &c : cases) {
        QProcessEnvironment env;
        for (const QString &item : c.environment)
            env.insert(item.section(u'=', 0, 0), item.section(u'=', 1));
        EXPECT_EQ(THiddenScreen::IsHidden(QString::fromLatin1(c.platform), env), c.hidden)
            << c.platform << " " << qPrintable(c.environment.join(u' '));
    }
}

// A second ordinary start (not the test mode) while an instance runs: on a
// screen nobody sees it writes "系统已经在运行" to the terminal and ends at once
// with status 1; on a display somebody sees it shows the box and waits for it.
TEST_F(StartupProcessTest, SecondStartOnAHiddenScreenSaysSoOnTheTerminalAndFails)
{
    QProcess *first = start({}, UntilTold);
    ASSERT_TRUE(waitForStartup(first).startsWith(QLatin1String("startup"))) << first->readAllStandardError().constData();

    // "At once" is bounded by the wait: a start that waits for a box nobody
    // sees never ends, one that fails at once ends within it however loaded
    // the machine is.
    const auto second = [this](const std::function<void(QProcessEnvironment &)> &Adjust) {
        QProcess *p = start({}, -1, Adjust);
        EXPECT_TRUE(p->waitForFinished(SignMs)) << "the second start did not end within " << SignMs << " ms";
        Run run{p->exitCode(), QString::fromUtf8(p->readAllStandardOutput()), QString::fromUtf8(p->readAllStandardError())};
        return run;
    };
    const Run offscreen = second({});
    EXPECT_EQ(offscreen.exitCode, 1);
    EXPECT_TRUE(offscreen.err.split(u'\n').contains(QStringLiteral("系统已经在运行"))) << qPrintable(offscreen.err);
    EXPECT_FALSE(offscreen.out.contains(QLatin1String("startup")));

    // An X display of its own: hidden only when ./run says so (its xvfb-run start).
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no Xvfb for the cases on an X display";
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")});
    QString display;
    for (QElapsedTimer t; !t.isValid() || t.elapsed() < SignMs;) {
        if (!t.isValid())
            t.start();
        if (server.waitForReadyRead(200) || server.canReadLine()) {
            display = QString::fromLatin1(server.readLine()).trimmed();
            break;
        }
    }
    if (display.isEmpty()) {
        server.kill();
        server.waitForFinished(5000);
        GTEST_SKIP() << "Xvfb did not start: " << server.readAllStandardError().constData();
    }
    const auto onDisplay = [&display](bool Hidden) {
        return [&display, Hidden](QProcessEnvironment &env) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), u':' + display);
            if (Hidden)
                env.insert(QStringLiteral("QV_NO_DISPLAY"), QStringLiteral("1"));
        };
    };
    const Run hidden = second(onDisplay(true));
    EXPECT_EQ(hidden.exitCode, 1);
    EXPECT_TRUE(hidden.err.split(u'\n').contains(QStringLiteral("系统已经在运行"))) << qPrintable(hidden.err);

    // Seen: the box waits for its click, nothing goes to the terminal.
    QProcess *seen = start({}, -1, onDisplay(false));
    EXPECT_FALSE(seen->waitForFinished(3000)) << seen->readAllStandardError().constData();
    EXPECT_FALSE(QString::fromUtf8(seen->readAllStandardError()).contains(QStringLiteral("系统已经在运行")));
    seen->kill();
    seen->waitForFinished(5000);
    server.kill();
    server.waitForFinished(5000);
    EXPECT_EQ(first->state(), QProcess::Running);
}

} // namespace
