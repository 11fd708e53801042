// The server settings dialog ([srvconfig] of config.dat) and the data-source
// server dialog (the ODBC data source's SERVER, tested on a connection of its own).

#include "DataCenterTestSupportShell.h"
#include "HostResolver.h"
#include "MessageRecorder.h"
#include "OdbcIniFile.h"
#include "SysConfig.h"
#include "TSysVar.h"
#include "TformServerCfg.h"
#include "TformSetSrv.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Answers lookups only from the names table; a host that is not in it gets an empty list from
// QHash::value, and the dialog treats that as a failed resolve.
class FakeResolver : public HostResolver
{
public:
    QStringList lookupIPv4(const QString &host) override { return names.value(host); }
    QHash<QString, QStringList> names;
};

// Each test works on a config.dat in its own temporary folder and a fake resolver. The global
// SysVar and the installed resolver are put back afterwards, so one test's saves do not leak into
// the next.
class ServerCfgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests write SysVar through the dialog, so a copy is kept for TearDown.
        saved = SysVar;
        SysVar.SysPath = dir.path() + u'/';
        // Cleared so that the fallback to the last good address has nothing to fall back on until
        // a resolve in the test succeeds.
        SysVar.LastServerIP.clear();
        // install returns the resolver it replaces; TearDown reinstalls that one, so it must run
        // before any form resolves.
        previous = HostResolver::install(&resolver);
    }
    void TearDown() override
    {
        HostResolver::install(previous);
        SysVar = saved;
    }
    // Truncates, so each test starts from exactly the text given. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void writeConfig(const QByteArray &Text)
    {
        QFile f(ConfigFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
    }
    static QString srv(const char *Key)
    {
        return ReadConfigString(QStringLiteral("srvconfig"), QLatin1String(Key), QStringLiteral("<none>"));
    }
    TSysVar saved;
    QTemporaryDir dir;
    FakeResolver resolver;
    HostResolver *previous = nullptr;
    // Captures the message boxes the dialogs raise. Each recorded message has its text and a kind:
    // 2 after a save, 1 after a failure.
    qvtest::MessageRecorder rec;
};

// With only a [sys] section, every field falls back to a built-in default and nothing counts as
// saved.
TEST_F(ServerCfgTest, DefaultsWithoutTheSection)
{
    writeConfig("[sys]\nIsInited=1\n");
    TformServerCfg form;
    form.LoadFields();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("配置"));
    EXPECT_EQ(form.editDBIP->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form.editDBPort->text(), QStringLiteral("1433"));
    EXPECT_EQ(form.editDataIP->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form.editDataPort->text(), QStringLiteral("56880"));
    EXPECT_TRUE(form.labIP->text().isEmpty());
    EXPECT_FALSE(form.Saved);
}

TEST_F(ServerCfgTest, SaveTrimsTheDatabaseHostOnlyAndSaysWhatToDoByMode)
{
    writeConfig("[srvconfig]\nDataBase=old\nServerIP=old\n");
    // Order matters: mode 1 runs first on the file's "old" value. Mode 0 then runs after the first
    // save has already written db.example to both the file and SysVar.
    for (int mode : {1, 0}) {
        rec.clear();
        TformServerCfg form;
        form.Mode = mode;
        form.LoadFields();
        EXPECT_EQ(form.editDBIP->text(), mode == 1 ? QStringLiteral("old") : QStringLiteral("db.example"));
        form.editDBIP->setText(QStringLiteral("  db.example  "));
        form.editDBPort->setText(QStringLiteral(" 1444 "));
        form.editDataIP->setText(QStringLiteral("  report.example "));
        form.editDataPort->setText(QStringLiteral("56881 "));
        form.btnSaveClick();
        EXPECT_TRUE(form.Saved);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        ASSERT_EQ(rec.messages.size(), 1);
        // Only the closing advice differs between the modes; both report the save with kind 2.
        EXPECT_EQ(rec.messages[0].text, mode == 1 ? QStringLiteral("配置保存完成，请重新登陆!")
                                                  : QStringLiteral("配置保存完成，请尝试连接!"));
        EXPECT_EQ(rec.messages[0].kind, 2);
        EXPECT_EQ(srv("DataBase"), QStringLiteral("db.example"));
        // The file keeps the other three as typed (the INI reader trims values at their ends).
        QFile f(ConfigFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("ServerIP=  report.example ")) << text.constData();
        EXPECT_TRUE(text.contains("DataBase=db.example\n") || text.contains("DataBase=db.example\r\n"));
        // In memory every value is trimmed, e.g. " 1444 " becomes 1444 and "56881 " becomes 56881.
        EXPECT_EQ(SysVar.DataBase, QStringLiteral("db.example"));
        EXPECT_EQ(SysVar.DataBasePort, QStringLiteral("1444"));
        EXPECT_EQ(SysVar.ServerIP, QStringLiteral("report.example"));
        EXPECT_EQ(SysVar.ServerPort, QStringLiteral("56881"));
    }
}

// Closing after an edit writes neither the file nor SysVar and shows no message.
TEST_F(ServerCfgTest, CloseChangesNothing)
{
    writeConfig("[srvconfig]\nServerIP=keep\n");
    SysVar.ServerIP = QStringLiteral("keep");
    TformServerCfg form;
    form.LoadFields();
    form.editDataIP->setText(QStringLiteral("other"));
    form.btnCloseClick();
    EXPECT_FALSE(form.Saved);
    EXPECT_EQ(srv("ServerIP"), QStringLiteral("keep"));
    EXPECT_EQ(SysVar.ServerIP, QStringLiteral("keep"));
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(ServerCfgTest, ResolveTestShowsTheAnswerOrTheLastGoodOne)
{
    writeConfig("[srvconfig]\n");
    TformServerCfg form;
    form.LoadFields();
    form.editDataIP->setText(QStringLiteral(" nowhere "));
    form.btnTestClick();
    // The host is trimmed before lookup, so " nowhere " is reported as nowhere. With no earlier
    // success there is no address to show.
    EXPECT_EQ(rec.lastText(), QStringLiteral("域名nowhere解析不成功，请重试"));
    EXPECT_TRUE(form.labIP->text().isEmpty());

    resolver.names.insert(QStringLiteral("report.example"), {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
    form.editDataIP->setText(QStringLiteral("report.example "));
    form.btnTestClick();
    EXPECT_EQ(rec.lastText(), QStringLiteral("域名report.example解析为：10.0.0.2"));
    EXPECT_EQ(form.labIP->text(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(srv("LastServerIP"), QStringLiteral("10.0.0.2"));

    // A later failure falls back to the earlier good address.
    form.editDataIP->setText(QStringLiteral("nowhere"));
    form.btnTestClick();
    // The failing host is named, but the reported address is the stored 10.0.0.2.
    EXPECT_EQ(rec.lastText(), QStringLiteral("域名nowhere解析为：10.0.0.2"));
}

// ---- the data-source server dialog ------------------------------------------

class SetSrvTest : public ::testing::Test
{
protected:
    // ODBCINI points the ODBC ini file into the temporary folder. It is seeded with old.server so
    // every restore can be checked against a known value.
    void SetUp() override
    {
        saved = SysVar;
        savedOdbcIni = qgetenv("ODBCINI");
        odbcIni = dir.filePath(QStringLiteral("odbc.ini"));
        qputenv("ODBCINI", odbcIni.toLocal8Bit());
        ASSERT_TRUE(OdbcIniFile::writeServer(Dsn, QStringLiteral("old.server"), odbcIni));
        // The dialog's connection test uses this text, aimed at a schema the test account can
        // open.
        SysVar.ConnectionString = qvtest::shellConnectionText(db.schema());
    }
    void TearDown() override
    {
        // qgetenv gives an empty array both for an unset and for an empty variable; either case is
        // restored as unset.
        if (savedOdbcIni.isEmpty())
            qunsetenv("ODBCINI");
        else
            qputenv("ODBCINI", savedOdbcIni);
        SysVar = saved;
    }
    // A dialog whose service restarts and program restarts are only counted.
    std::unique_ptr<TformSetSrv> open()
    {
        // The restart hooks only record their calls, so no real service or process is touched.
        auto form = std::make_unique<TformSetSrv>(Dsn);
        form->RestartService = [this](const QString &Service) { restartedServices << Service; };
        form->RestartProgram = [this] { ++programRestarts; };
        return form;
    }
    QString server() const { return OdbcIniFile::readServer(Dsn, odbcIni); }

    const QString Dsn = QStringLiteral("qorvel_dsn");
    // A schema the test account may open (it has no rights on the server's own).
    qvtest::TestDb db{qvtest::TestDb::Empty};
    QTemporaryDir dir;
    QString odbcIni;
    QByteArray savedOdbcIni;
    TSysVar saved;
    QStringList restartedServices;
    int programRestarts = 0;
    qvtest::MessageRecorder rec;
};

TEST_F(SetSrvTest, ApplyNeedsASuccessfulTestAndRestartsTheProgram)
{
    auto form = open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("设置远程服务器"));
    EXPECT_EQ(form->labOldSrv->text(), QStringLiteral("old.server"));
    // Apply starts disabled and stays so until a test succeeds.
    EXPECT_FALSE(form->btnApply->isEnabled());
    form->editSrv->setText(QStringLiteral("127.0.0.1"));
    // Calling the slot directly bypasses the disabled button, so this checks that the dialog
    // itself refuses.
    form->btnApplyClick(); // disabled: nothing happens
    EXPECT_EQ(programRestarts, 0);
    EXPECT_EQ(server(), QStringLiteral("old.server"));

    form->btnTestClick();
    EXPECT_EQ(rec.lastText(), QStringLiteral("连接成功!"));
    // A successful test restarts the service named by the data source, here the DSN, exactly once.
    EXPECT_EQ(restartedServices, QStringList{Dsn});
    EXPECT_TRUE(form->btnApply->isEnabled());
    // The test writes the new server to odbc.ini before Apply. Every exit without Apply must
    // therefore write the old one back.
    EXPECT_EQ(server(), QStringLiteral("127.0.0.1")); // the test already writes it
    form->btnApplyClick();
    EXPECT_EQ(programRestarts, 1);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(server(), QStringLiteral("127.0.0.1"));
}

TEST_F(SetSrvTest, AnEditAfterTheTestWaitsForTheNextSuccessfulTest)
{
    auto form = open();
    form->editSrv->setText(QStringLiteral("127.0.0.1"));
    form->btnTestClick();
    ASSERT_TRUE(form->btnApply->isEnabled());

    // Typed after the test: the box no longer names the tested server.
    form->editSrv->setFocus();
    form->editSrv->end(false);
    // Real key events are used because they count as user edits, which setText does not.
    QTest::keyClick(form->editSrv, Qt::Key_Backspace);
    QTest::keyClicks(form->editSrv, QStringLiteral("2"));
    EXPECT_EQ(form->editSrv->text(), QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(form->btnApply->isEnabled());
    form->btnApplyClick();
    EXPECT_EQ(programRestarts, 0);
    // Typed back to the tested text: still waiting for a test.
    QTest::keyClick(form->editSrv, Qt::Key_Backspace);
    QTest::keyClicks(form->editSrv, QStringLiteral("1"));
    // Typing back the tested text does not re-enable Apply; only another test does.
    EXPECT_FALSE(form->btnApply->isEnabled());
    // Even a button enabled by other means applies nothing untested.
    form->editSrv->setText(QStringLiteral("untested.server"));
    form->btnApply->setEnabled(true);
    form->btnApplyClick();
    EXPECT_EQ(programRestarts, 0);
    EXPECT_NE(form->result(), QDialog::Accepted);

    // setText to the tested value followed by a fresh successful test is what enables Apply again.
    form->editSrv->setText(QStringLiteral("127.0.0.1"));
    form->btnTestClick();
    ASSERT_TRUE(form->btnApply->isEnabled());
    form->btnApplyClick();
    EXPECT_EQ(programRestarts, 1);
    EXPECT_EQ(server(), QStringLiteral("127.0.0.1"));
}

// Each block destroys its dialog at the closing brace. The check reads odbc.ini after the cancel.
TEST_F(SetSrvTest, EveryWayOutWithoutApplyPutsTheOldServerBack)
{
    // Cancel after a successful test.
    {
        auto form = open();
        form->editSrv->setText(QStringLiteral("127.0.0.1"));
        form->btnTestClick();
        ASSERT_TRUE(form->btnApply->isEnabled());
        form->btnCancelClick();
        EXPECT_EQ(server(), QStringLiteral("old.server"));
    }
    // A failed test disables "应用" again, and closing the window restores.
    {
        auto form = open();
        form->editSrv->setText(QStringLiteral("127.0.0.1"));
        form->btnTestClick();
        ASSERT_TRUE(form->btnApply->isEnabled());
        rec.clear();
        SysVar.ConnectionString = qvtest::shellConnectionText(db.schema(), 1); // nothing listens there
        // The box holds the same server as before; only the connection text, on a port nothing
        // listens on, makes this test fail.
        form->editSrv->setText(QStringLiteral("127.0.0.1"));
        form->btnTestClick();
        ASSERT_EQ(rec.messages.size(), 1);
        // The failure message is the fixed prefix followed by the driver's error detail, hence the
        // length check.
        EXPECT_TRUE(rec.messages[0].text.startsWith(QStringLiteral("连接失败!\r\n"))) << qPrintable(rec.lastText());
        EXPECT_GT(rec.messages[0].text.size(), QStringLiteral("连接失败!\r\n").size());
        EXPECT_EQ(rec.messages[0].kind, 1);
        EXPECT_FALSE(form->btnApply->isEnabled());
        // After a failure the text of the box is left selected for retyping.
        EXPECT_EQ(form->editSrv->selectedText(), QStringLiteral("127.0.0.1"));
        form->reject(); // the window's close button or Escape
        EXPECT_EQ(server(), QStringLiteral("old.server"));
        EXPECT_EQ(programRestarts, 0);
    }
}

TEST_F(SetSrvTest, AnEmptyServerIsRefused)
{
    auto form = open();
    form->btnTestClick();
    // An empty box is refused before anything else: no service restart and no write to odbc.ini.
    EXPECT_EQ(rec.lastText(), QStringLiteral("请输入服务器信息!"));
    EXPECT_TRUE(restartedServices.isEmpty());
    EXPECT_EQ(server(), QStringLiteral("old.server"));
}

TEST_F(SetSrvTest, TheTestConnectionIsItsOwnAndNamesTheNewServer)
{
    QString error;
    // TestConnection is static, returns whether a connection to the named server opened, and puts
    // the reason in error otherwise.
    EXPECT_TRUE(TformSetSrv::TestConnection(QStringLiteral("127.0.0.1"), error)) << qPrintable(error);
    EXPECT_FALSE(TformSetSrv::TestConnection(QStringLiteral("no-such-host.invalid"), error));
    EXPECT_FALSE(error.isEmpty());
    // Nothing is left behind.
    for (const QString &name : QSqlDatabase::connectionNames())
        EXPECT_FALSE(name.startsWith(QLatin1String("qv_settest_"))) << qPrintable(name);
    // A connection text that cannot be parsed fails the test with an error, even for a reachable
    // server.
    SysVar.ConnectionString = QStringLiteral("Driver=QMYSQL;Host");
    EXPECT_FALSE(TformSetSrv::TestConnection(QStringLiteral("127.0.0.1"), error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

#include "ServiceController.h"

#include <QDir>

namespace {

// The default service restart goes through the service controller: stop, then
// start, of the data source's service; a name the controller refuses is never
// passed on, and the connection test still shows the outcome.
TEST(SetSrvService, TheTestRestartsTheServiceThroughTheController)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("fake.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The fake controller script appends its arguments, each followed by |, and then a newline to
    // a calls file beside it. Each invocation therefore becomes one line.
    f.write("#!/bin/sh\nprintf '%s|' \"$@\" >> \"$(dirname \"$0\")/calls\"\necho >> \"$(dirname \"$0\")/calls\"\nexit 0\n");
    f.close();
    // Owner execute permission lets the controller run the script.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ServiceController::SetServerScript(script);
    const QByteArray savedOdbcIni = qgetenv("ODBCINI");
    qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toLocal8Bit());
    const TSysVar saved = SysVar;
    const qvtest::TestDb db(qvtest::TestDb::Empty);
    SysVar.ConnectionString = qvtest::shellConnectionText(db.schema());
    qvtest::MessageRecorder rec;

    // The service name is an existing directory path; the expected lines begin with the verb and
    // then this path.
    const QString service = dir.filePath(QStringLiteral("server"));
    QDir().mkpath(service);
    const auto calls = [&] {
        QFile c(dir.filePath(QStringLiteral("calls")));
        return c.open(QIODevice::ReadOnly) ? QString::fromUtf8(c.readAll()) : QString();
    };
    {
        TformSetSrv form(service);
        form.editSrv->setText(QStringLiteral("127.0.0.1"));
        form.btnTestClick();
        EXPECT_EQ(rec.lastText(), QStringLiteral("连接成功!"));
    }
    // SkipEmptyParts drops the empty piece after the last newline, so two calls give exactly two
    // lines: stop first, then start.
    const QStringList lines = calls().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << qPrintable(calls());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("stop|") + service)) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("start|") + service)) << qPrintable(lines[1]);

    QFile::remove(dir.filePath(QStringLiteral("calls")));
    {
        // A name starting with '-' never reaches the script, yet the connection test still reports
        // success.
        TformSetSrv form(QStringLiteral("-bad name"));
        form.editSrv->setText(QStringLiteral("127.0.0.1"));
        form.btnTestClick();
        EXPECT_EQ(rec.lastText(), QStringLiteral("连接成功!"));
    }
    EXPECT_TRUE(calls().isEmpty());

    // An empty script path clears the override, so later tests use the default controller.
    ServiceController::SetServerScript(QString());
    qputenv("ODBCINI", savedOdbcIni);
    SysVar = saved;
}

} // namespace

#include "CommonHelpers.h"
#include "HiddenText.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TestDb.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>

namespace {

// A second private server of this test on another loopback address, on the
// same port and with the same account as the test run's server, so that only
// the host of a connection tells the two apart.
struct SecondServer
{
    // The password is written to an owner-only file in the server's folder. If that fails, the
    // constructor returns early and ok stays false, which the test asserts on.
    explicit SecondServer(const qvtest::ServerInfo &First)
    {
        QFile pw(dir.filePath(QStringLiteral("password")));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(First.password.toUtf8()) < 0)
            return;
        pw.close();
        pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // Started on the first server's port; only the host set in run differs.
        ok = run({QStringLiteral("start"), dir.path(), QString::number(First.port)});
    }
    // The stop is attempted even when start failed.
    ~SecondServer() { run({QStringLiteral("stop"), dir.path()}); }
    bool run(const QStringList &Args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The second host reaches the script through the environment, as QV_DB_BIND, for both
        // start and stop.
        env.insert(QStringLiteral("QV_DB_BIND"), Host);
        p.setProcessEnvironment(env);
        p.start(qvtest::sourcePath(QStringLiteral("scripts/db-server.sh")), Args);
        // Waits up to three minutes; success needs a normal exit with code 0.
        return p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    const QString Host = QStringLiteral("127.0.0.2");
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qvsrv2-XXXXXX")};
    bool ok = false;
};

// The program's start and first connection, as after a restart: the settings
// from "config.dat" of the program folder, then the data centre's connect; the
// data folder of the server it reached, or the connect error.
QString connectedServer()
{
    // LoadSysConfig returns an error text, empty on success.
    if (!LoadSysConfig().isEmpty())
        return QStringLiteral("<settings not loaded>");
    TMySQLDataCenter dc;
    QString error;
    dc.Connect(error);
    if (!error.isEmpty())
        return error;
    // MySQL's @@datadir names the data folder of whichever server answered. Made canonical so it
    // compares equal to the canonical folders taken in the test; an empty string means no row.
    dc.OpenSql(QStringLiteral("select @@datadir"));
    return dc.FQuery.next() ? QFileInfo(dc.FQuery.value(0).toString()).canonicalFilePath() : QString();
}

} // namespace

// "应用" moves the program's own connection to the new server; "取消" leaves it
// where it was. The connection text keeps its other items and its stored form.
TEST(SetSrvApply, TheRestartedProgramConnectsToTheAppliedServerAndAfterCancelToTheOldOne)
{
    const qvtest::ServerInfo first = qvtest::testServer();
    qvtest::TestDb schema(qvtest::TestDb::Empty);
    SecondServer second(first);
    ASSERT_TRUE(second.ok) << "the second private server did not start";
    {
        // The schema is created on the second server too, so the connection's Database item opens
        // on either host.
        QProcess p;
        p.start(qvtest::sourcePath(QStringLiteral("scripts/db-server.sh")),
                {QStringLiteral("client"), second.dir.path(), QStringLiteral("-e"),
                 QStringLiteral("CREATE DATABASE ") + schema.schema()});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
    }
    // Canonical paths resolve links, so they compare equal to the canonical @@datadir.
    const QString firstData = QFileInfo(first.dir + QStringLiteral("/data")).canonicalFilePath();
    const QString secondData = QFileInfo(second.dir.filePath(QStringLiteral("data"))).canonicalFilePath();

    const TSysVar saved = SysVar;
    const QByteArray savedOdbcIni = qgetenv("ODBCINI"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir program;
    qputenv("ODBCINI", program.filePath(QStringLiteral("odbc.ini")).toLocal8Bit());
    // The program path override makes config.dat be read from the temporary program folder.
    // ODBCINI and XDG_CONFIG_HOME are redirected there too.
    qputenv("XDG_CONFIG_HOME", program.filePath(QStringLiteral("cfg")).toLocal8Bit());
    SetProgramPathOverride(program.filePath(QStringLiteral("qorvel")));
    const QString dsn = QStringLiteral("qorvel_dsn");
    qvtest::MessageRecorder rec;

    // The items around the host, in an order and spelling of their own.
    const QString text = QStringLiteral("Driver=QMYSQL;Port=%1;User=%2;Password=%3; host=%4 ;Database=%5;"
                                        "Options={MYSQL_OPT_CONNECT_TIMEOUT=5}")
                             .arg(first.port)
                             .arg(first.user, first.password, first.host, schema.schema());
    QString moved;
    // moved is the exact text expected in config.dat after a successful Apply.
    ASSERT_TRUE(TConnectionText::ReplaceHost(text, second.Host, &moved));
    const auto storedText = [] { return ReadConfigString(QStringLiteral("sys"), QStringLiteral("ConnectionString"), QString()); };

    // Four rounds: plain or encrypted stored text, each with Apply and with Cancel. Every round
    // rewrites config.dat and odbc.ini to the first server, so the rounds do not depend on each
    // other.
    for (const bool hidden : {false, true}) {
        for (const bool apply : {true, false}) {
            const QString stored = hidden ? EncryptText(text) : text;
            {
                QFile cfg(program.filePath(QStringLiteral("config.dat")));
                ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
                cfg.write("[sys]\nIsInited=1\nDataBaseType=0\nDataBaseServiceName=-none\nConnectionString="
                          + stored.toUtf8() + "\n");
            }
            ASSERT_TRUE(OdbcIniFile::writeServer(dsn, first.host, program.filePath(QStringLiteral("odbc.ini"))));
            // Baseline: before the dialog runs, the program reaches the first server.
            ASSERT_EQ(connectedServer(), firstData) << hidden;

            int restarts = 0;
            {
                TformSetSrv form(dsn);
                // The service restart is a no-op so that only the settings decide where the next
                // connection goes.
                form.RestartService = [](const QString &) {};
                form.RestartProgram = [&restarts] { ++restarts; };
                form.editSrv->setText(second.Host);
                form.btnTestClick();
                ASSERT_EQ(rec.lastText(), QStringLiteral("连接成功!")) << hidden;
                if (apply)
                    form.btnApplyClick();
                else
                    form.btnCancelClick();
            }
            EXPECT_EQ(restarts, apply ? 1 : 0);
            EXPECT_EQ(ReadOdbcServer(dsn), apply ? second.Host : first.host);
            if (apply) {
                // An encrypted store must stay encrypted, so it differs from moved; a plain store
                // equals moved. The next check expects DecryptText to turn either form into moved.
                EXPECT_EQ(storedText() != moved, hidden) << "the stored form is kept";
                EXPECT_EQ(DecryptText(storedText()), moved) << hidden;
                EXPECT_EQ(connectedServer(), secondData) << hidden;
            } else {
                EXPECT_EQ(storedText(), stored) << hidden;
                EXPECT_EQ(connectedServer(), firstData) << hidden;
            }
        }
    }

    // A SQL Server text is not the MySQL host's: it stays as it is.
    const QString sqlServer = QStringLiteral("Driver=QODBC;Port=1433;Database=x;User=sa;Password=p;Host=");
    ASSERT_TRUE(WriteConfigString(QStringLiteral("sys"), QStringLiteral("ConnectionString"), sqlServer));
    QString error;
    EXPECT_TRUE(TformSetSrv::WriteConnectionHost(second.Host, error)) << qPrintable(error);
    EXPECT_EQ(storedText(), sqlServer);
    // A text that cannot be read fails the apply: no restart, nothing written.
    const QString broken = QStringLiteral("Driver=QMYSQL;Password={x");
    ASSERT_TRUE(WriteConfigString(QStringLiteral("sys"), QStringLiteral("ConnectionString"), broken));
    {
        // The test connection uses this working SysVar text, while Apply reads the broken text
        // from config.dat. The test therefore passes and only the Apply fails.
        SysVar.ConnectionString = text;
        TformSetSrv form(dsn);
        int restarts = 0;
        form.RestartService = [](const QString &) {};
        form.RestartProgram = [&restarts] { ++restarts; };
        form.editSrv->setText(second.Host);
        form.btnTestClick();
        // Cleared so that only the message from Apply is counted.
        rec.clear();
        form.btnApplyClick();
        EXPECT_EQ(restarts, 0);
        ASSERT_EQ(rec.messages.size(), 1);
        EXPECT_TRUE(rec.messages[0].text.startsWith(QStringLiteral("配置保存失败："))) << qPrintable(rec.lastText());
        EXPECT_EQ(rec.messages[0].kind, 1);
        EXPECT_EQ(storedText(), broken);
        // Cancel puts the old server back into odbc.ini, which the test had changed.
        form.btnCancelClick();
    }

    SetProgramPathOverride(QString());
    // Restored as in the fixtures: an empty saved value is restored as unset.
    for (const auto &[name, value] : {std::pair{"ODBCINI", savedOdbcIni}, std::pair{"XDG_CONFIG_HOME", savedConfig}}) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    SysVar = saved;
}
