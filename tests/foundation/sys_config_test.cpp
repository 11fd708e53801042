/*
 * Checks LoadSysConfig and the config.dat helpers against a config file in a temporary program
 * folder. SetUp saves the global SysVar record and replaces it with defaults. It also points
 * XDG_CONFIG_HOME at a temporary folder, overrides the program path so config.dat lives in dir,
 * and installs a FakeResolver for host lookups; TearDown undoes each of these. Tests write raw GBK
 * bytes with writeConfig and call LoadSysConfig or a helper. They then check SysVar fields,
 * recorded messages, the hosts asked and the exact bytes left in the file by readConfig.
 */
#include "HiddenText.h"
#include "HostResolver.h"
#include "MainExeNameStore.h"
#include "MessageRecorder.h"
#include "SysConfig.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Short helper so UTF-8 byte literals can be compared as QString.
QString u8(const char *s) { return QString::fromUtf8(s); }

class FakeResolver : public HostResolver
{
public:
    // Records each host asked, in order, and answers from names. An unknown host gets an empty
    // list, which the code under test treats as no answer.
    QStringList lookupIPv4(const QString &host) override
    {
        asked.append(host);
        return names.value(host);
    }
    QHash<QString, QStringList> names;
    QStringList asked;
};

// A program folder of its own with a config.dat, a recorder, a fake name
// service and a fresh settings record; everything is put back afterwards.
class SysConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SysVar is global, so its value is kept here and replaced with a default-constructed
        // record. That way no earlier test's settings leak in, and TearDown copies the kept value
        // back.
        saved = SysVar;
        SysVar = TSysVar();
        // A configuration folder of its own (tests run in parallel processes).
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // MainExeNameStore keeps its file under this folder, as MissingFileGivesTheDefaults
        // checks, so each test process writes to its own place.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        // The program path becomes dir/qorvel, which makes dir the SysDir and so the folder where
        // config.dat is read and written.
        SetProgramPathOverride(dir.filePath(QStringLiteral("qorvel")));
        // install returns the resolver that was in place, so TearDown can put it back. The
        // fixture's resolver lives as long as the test does.
        previousResolver = HostResolver::install(&resolver);
        resolver.names.insert(QStringLiteral("127.0.0.1"), {QStringLiteral("127.0.0.1")});
    }
    void TearDown() override
    {
        HostResolver::install(previousResolver);
        SetProgramPathOverride(QString());
        // An empty saved value is taken as unset, so the variable is removed rather than set to an
        // empty string.
        if (savedConfigHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        SysVar = saved;
    }

    QString configPath() const { return dir.filePath(QStringLiteral("config.dat")); }
    // Writes the bytes as they are, with no encoding conversion, so tests can give GBK bytes and
    // CRLF line ends directly.
    void writeConfig(const QByteArray &gbk)
    {
        QFile f(configPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gbk);
    }
    QByteArray readConfig() const
    {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QTemporaryDir configHome;
    QByteArray savedConfigHome;
    TSysVar saved;
    FakeResolver resolver;
    HostResolver *previousResolver = nullptr;
    qvtest::MessageRecorder rec;
};

} // namespace

TEST_F(SysConfigTest, MissingFileGivesTheDefaults)
{
    // No config.dat exists yet. The empty string result means success, and every field keeps its
    // default.
    EXPECT_EQ(LoadSysConfig(), QString());
    EXPECT_TRUE(rec.messages.isEmpty());
    const TSysVar &v = SysVar;
    // SysDir is the override's folder and SysPath adds one trailing slash. The executable name is
    // also stored where MainExeNameStore reads it back.
    EXPECT_EQ(v.ExeName, QDir(dir.path()).filePath(QStringLiteral("qorvel")));
    EXPECT_EQ(v.SysDir, QDir(dir.path()).absolutePath());
    EXPECT_EQ(v.SysPath, v.SysDir + u'/');
    EXPECT_EQ(ConfigFileName(), configPath());
    EXPECT_EQ(MainExeNameStore::read(), v.ExeName);
    EXPECT_TRUE(MainExeNameStore::fileName().startsWith(configHome.path()));

    EXPECT_FALSE(v.IsInited);
    EXPECT_EQ(v.IsRootUnit, QStringLiteral("0"));
    EXPECT_EQ(v.InitWay, 1);
    EXPECT_TRUE(v.MenuDisvisibleIsGray);
    EXPECT_EQ(v.DataBaseType, 1);
    EXPECT_EQ(v.VersionType, QStringLiteral("1"));
    EXPECT_EQ(v.RegUnitType, 1);
    EXPECT_EQ(v.ConnectionString, QString());
    EXPECT_EQ(v.DataBaseServiceName, QStringLiteral("mysql"));
    EXPECT_EQ(v.DBFolder, QStringLiteral("velmdb_c"));
    EXPECT_EQ(v.HaveSysYear, QStringLiteral("1"));
    EXPECT_EQ(v.RegisterUser, QStringLiteral("1"));
    EXPECT_EQ(v.DispUnitCode, QStringLiteral("1"));
    EXPECT_EQ(v.DispEditButton, QStringLiteral("0"));
    EXPECT_EQ(v.ServerIP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(v.ServerPort, QStringLiteral("56880"));
    EXPECT_EQ(v.DataBase, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(v.DataBasePort, QStringLiteral("1433"));
    EXPECT_EQ(v.UserNameLeft, 420);
    EXPECT_EQ(v.palVersonColor, QStringLiteral("00ED5800"));
    EXPECT_EQ(v.labDispTextTop, 407);
    EXPECT_EQ(v.MainHeadLogoHeight, 60);
    EXPECT_EQ(v.labLeftDispTextColor, QStringLiteral("FF0000"));
    EXPECT_EQ(v.ShowConfigLabel, QString());
    EXPECT_EQ(v.ConfigLabelLeft, -1); // not given: the login window places the link
    EXPECT_EQ(v.ConfigLabelTop, -1);
    EXPECT_EQ(v.MaxPackInflatedMB, 16384);
    EXPECT_EQ(v.MaxReceiveHeldMB, 512);
    EXPECT_EQ(v.LockWaitSeconds, 10);
    EXPECT_EQ(v.LongLockWaitSeconds, 600);
    EXPECT_TRUE(v.SqlRecorder.isEmpty());
    EXPECT_TRUE(resolver.asked.isEmpty()); // MySQL: nothing resolved
}

TEST_F(SysConfigTest, KeysAndTheirDerivedValues)
{
    struct Case
    {
        QByteArray lines; // [sys] lines
        const char *what;
        // Each check gets the whole record, so a case can test any field, including derived ones.
        std::function<bool(const TSysVar &)> check;
    };
    // EncryptText produces the hidden form of a value. The cases write it straight into the file
    // to show that LoadSysConfig accepts hidden values as well as plain ones.
    const QByteArray hiddenDb = EncryptText(QStringLiteral("hr_db")).toLatin1();
    const QByteArray hiddenSvc = EncryptText(QStringLiteral("mariadb")).toLatin1();
    const QByteArray hiddenZero = EncryptText(QStringLiteral("0")).toLatin1();
    const QByteArray hiddenConn = EncryptText(u8("DSN=\xE4\xBA\xBA\xE4\xBA\x8B;")).toLatin1();
    // Several keys are mapped on load: InitWay 0, 1 and 2 become 1, 2 and 3, and any other value
    // becomes 0. DataBaseType 5 becomes 1, and VersionType 0, plain or hidden, becomes 1. Integer
    // keys that are empty or not numbers keep their defaults, as do the limits when given 0 or -1.
    const Case cases[] = {
        {"IsInited=1", "IsInited 1", [](const TSysVar &v) { return v.IsInited; }},
        {"IsInited=2", "IsInited 2", [](const TSysVar &v) { return !v.IsInited; }},
        {"InitWay=0", "InitWay 0", [](const TSysVar &v) { return v.InitWay == 1; }},
        {"InitWay=1", "InitWay 1", [](const TSysVar &v) { return v.InitWay == 2; }},
        {"InitWay=2", "InitWay 2", [](const TSysVar &v) { return v.InitWay == 3; }},
        {"InitWay=7", "InitWay 7", [](const TSysVar &v) { return v.InitWay == 0; }},
        {"InitWay=", "InitWay empty", [](const TSysVar &v) { return v.InitWay == 0; }},
        {"DataBaseType=5", "DataBaseType 5", [](const TSysVar &v) { return v.DataBaseType == 1; }},
        {"MenuDisvisibleIsGray=0", "gray 0", [](const TSysVar &v) { return !v.MenuDisvisibleIsGray; }},
        {"MenuDisvisibleIsGray=", "gray empty", [](const TSysVar &v) { return !v.MenuDisvisibleIsGray; }},
        {"VersionType=0", "plain 0 is not debug", [](const TSysVar &v) { return v.VersionType == QLatin1String("1"); }},
        {"VersionType=" + hiddenZero, "hidden 0 is not debug", [](const TSysVar &v) { return v.VersionType == QLatin1String("1"); }},
        {"VersionType=2", "VersionType 2", [](const TSysVar &v) { return v.VersionType == QLatin1String("2"); }},
        {"DBFolder=plain_db", "plain DBFolder", [](const TSysVar &v) { return v.DBFolder == QLatin1String("plain_db"); }},
        {"DBFolder=" + hiddenDb, "hidden DBFolder", [](const TSysVar &v) { return v.DBFolder == QLatin1String("hr_db"); }},
        {"DataBaseServiceName=" + hiddenSvc, "hidden service", [](const TSysVar &v) { return v.DataBaseServiceName == QLatin1String("mariadb"); }},
        {"ConnectionString=DSN=x;UID=a", "plain connection", [](const TSysVar &v) { return v.ConnectionString == QLatin1String("DSN=x;UID=a"); }},
        {"ConnectionString=" + hiddenConn, "hidden Chinese connection", [](const TSysVar &v) { return v.ConnectionString == QString::fromUtf8("DSN=\xE4\xBA\xBA\xE4\xBA\x8B;"); }},
        {"HaveSysYear=", "present but empty text key", [](const TSysVar &v) { return v.HaveSysYear.isEmpty(); }},
        {"haveSYSyear = 0 ", "names without case, values trimmed", [](const TSysVar &v) { return v.HaveSysYear == QLatin1String("0"); }},
        {"UserNameLeft=", "empty integer key", [](const TSysVar &v) { return v.UserNameLeft == 420; }},
        {"UserNameLeft=abc", "non-number integer key", [](const TSysVar &v) { return v.UserNameLeft == 420; }},
        {"UserNameLeft=-5", "integer key", [](const TSysVar &v) { return v.UserNameLeft == -5; }},
        {"RegUnitType=0", "RegUnitType 0", [](const TSysVar &v) { return v.RegUnitType == 0; }},
        {"LastReportYear=\xB6\xFE\xC1\xE3", "GBK text", [](const TSysVar &v) { return v.LastReportYear == QString::fromUtf8("\xE4\xBA\x8C\xE9\x9B\xB6"); }},
        {"ShowConfigLabel=1", "ShowConfigLabel", [](const TSysVar &v) { return v.ShowConfigLabel == QLatin1String("1"); }},
        {"palVersonColor=123456", "layout text", [](const TSysVar &v) { return v.palVersonColor == QLatin1String("123456"); }},
        {"ConfigLabelTop=33", "last layout key", [](const TSysVar &v) { return v.ConfigLabelTop == 33; }},
        {"MaxPackInflatedMB=40000", "pack limit", [](const TSysVar &v) { return v.MaxPackInflatedMB == 40000; }},
        {"MaxPackInflatedMB=0", "no pack limit is the default", [](const TSysVar &v) { return v.MaxPackInflatedMB == 16384; }},
        {"MaxPackInflatedMB=lots", "a pack limit that is no number", [](const TSysVar &v) { return v.MaxPackInflatedMB == 16384; }},
        {"MaxReceiveHeldMB=64", "receive budget", [](const TSysVar &v) { return v.MaxReceiveHeldMB == 64; }},
        {"MaxReceiveHeldMB=-1", "a receive budget below 1 is the default", [](const TSysVar &v) { return v.MaxReceiveHeldMB == 512; }},
        {"LockWaitSeconds=3", "lock wait", [](const TSysVar &v) { return v.LockWaitSeconds == 3; }},
        {"LockWaitSeconds=0", "a lock wait below 1 is the default", [](const TSysVar &v) { return v.LockWaitSeconds == 10; }},
        {"LongLockWaitSeconds=900", "long work's lock wait", [](const TSysVar &v) { return v.LongLockWaitSeconds == 900; }},
        {"LongLockWaitSeconds=x", "long work's lock wait not a number", [](const TSysVar &v) { return v.LongLockWaitSeconds == 600; }},
        {"[srvconfig]\r\nReplyDeadline=7", "reply deadline", [](const TSysVar &v) { return v.ReplyDeadlineSeconds == 7; }},
        {"[srvconfig]\r\nReplyDeadline=0", "no reply deadline is the default", [](const TSysVar &v) { return v.ReplyDeadlineSeconds == 120; }},
        {"[srvconfig]\r\nReplyDeadline=2m", "reply deadline not a number", [](const TSysVar &v) { return v.ReplyDeadlineSeconds == 120; }},
        {"ReplyDeadline=7", "reply deadline only in [srvconfig]", [](const TSysVar &v) { return v.ReplyDeadlineSeconds == 120; }},
    };
    // The record is reset before each case so one case's keys cannot satisfy another's check.
    // Cases that start with a [srvconfig] line put their key in that section instead of [sys].
    for (const Case &c : cases) {
        SysVar = TSysVar();
        writeConfig("[sys]\r\n" + c.lines + "\r\n");
        EXPECT_EQ(LoadSysConfig(), QString()) << c.what;
        EXPECT_TRUE(c.check(SysVar)) << c.what;
    }
    EXPECT_TRUE(rec.messages.isEmpty());
}

TEST_F(SysConfigTest, SqlServerAddressRules)
{
    // db.corp answers with two addresses, so the case can show that the last one is used.
    resolver.names.insert(QStringLiteral("db.corp"), {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")});
    // DataBaseType=1 selects SQL Server, which is stored as DataBaseType 2. The connection string
    // ends in Data Source= so the resolved address is appended. DBFolder follows the address keys,
    // so it shows whether reading went on past them.
    const QByteArray sys = "[sys]\r\nDataBaseType=1\r\nConnectionString=Provider=SQLOLEDB;Data Source=\r\n"
                           "DBFolder=late\r\n";
    // result is what LoadSysConfig returns, message is the single kind-2 message expected or null,
    // and connection is the expected connection string on success. An empty DataBase gives -1 and
    // an unresolved one -2; the second message includes the host name.
    struct Case
    {
        QByteArray srv;
        const char *result;
        const char *message;
        const char *connection;
    } cases[] = {
        {"[srvconfig]\r\nDataBase=\r\n", "-1", "\xE6\xB2\xA1\xE6\x9C\x89\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93\xE5\x9C\xB0\xE5\x9D\x80\xEF\xBC\x8C\xE8\xAF\xB7\xE5\x9C\xA8\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8\xE8\xAE\xBE\xE7\xBD\xAE\xE4\xB8\xAD\xE8\xBF\x9B\xE8\xA1\x8C\xE8\xAE\xBE\xE7\xBD\xAE", nullptr},
        {"[srvconfig]\r\nDataBase=nowhere.corp\r\n", "-2", "\xE5\x9F\x9F\xE5\x90\x8D" "nowhere.corp" "\xE8\xA7\xA3\xE6\x9E\x90\xE4\xB8\x8D\xE6\x88\x90\xE5\x8A\x9F\xEF\xBC\x8C\xE8\xAF\xB7\xE9\x87\x8D\xE8\xAF\x95\xE6\x88\x96\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8\xE8\xAE\xBE\xE7\xBD\xAE\xE4\xB8\xAD\xE8\xBF\x9B\xE8\xA1\x8C\xE8\xAE\xBE\xE7\xBD\xAE", nullptr},
        {"", "", nullptr, "Provider=SQLOLEDB;Data Source=127.0.0.1"},          // no key: default address
        {"[srvconfig]\r\nDataBase=db.corp\r\n", "", nullptr, "Provider=SQLOLEDB;Data Source=10.0.0.2"}, // last of several
    };
    // rec is cleared for each case so exactly one message is counted for each failure.
    for (const Case &c : cases) {
        SysVar = TSysVar();
        rec.clear();
        writeConfig(sys + c.srv);
        EXPECT_EQ(LoadSysConfig(), u8(c.result)) << c.srv.constData();
        if (c.message) {
            ASSERT_EQ(rec.messages.size(), 1) << c.srv.constData();
            EXPECT_EQ(rec.messages[0].text, u8(c.message));
            EXPECT_EQ(rec.messages[0].kind, 2);
            // The remaining keys were not read.
            EXPECT_EQ(SysVar.DBFolder, QStringLiteral("velmdb_c"));
            // A refused load also leaves VersionType at -1, not at its default of 1.
            EXPECT_EQ(SysVar.VersionType, QStringLiteral("-1"));
        } else {
            EXPECT_TRUE(rec.messages.isEmpty());
            EXPECT_EQ(SysVar.ConnectionString, u8(c.connection));
            EXPECT_EQ(SysVar.DataBaseType, 2);
            // DBFolder coming from the file shows that reading carried on past the address keys.
            EXPECT_EQ(SysVar.DBFolder, QStringLiteral("late"));
        }
    }

    // The same files with DataBaseType 0 use MySQL and resolve nothing.
    for (const Case &c : cases) {
        SysVar = TSysVar();
        rec.clear();
        resolver.asked.clear();
        QByteArray mysql = sys + c.srv;
        // Only the database type changes, so the same address keys are present but ignored.
        mysql.replace("DataBaseType=1", "DataBaseType=0");
        writeConfig(mysql);
        EXPECT_EQ(LoadSysConfig(), QString());
        EXPECT_EQ(SysVar.DataBaseType, 1);
        // With MySQL the connection string is kept exactly as written, with nothing appended.
        EXPECT_EQ(SysVar.ConnectionString, QStringLiteral("Provider=SQLOLEDB;Data Source="));
        EXPECT_TRUE(rec.messages.isEmpty());
        EXPECT_TRUE(resolver.asked.isEmpty());
    }
}

TEST_F(SysConfigTest, ResolveServerAddressFallsBackAndWritesTheRightKey)
{
    // The file has a comment line, a padded LastServerIP and an unrelated key. This lets each
    // write be checked to change only one value and keep every other byte.
    const QByteArray file = "; keep me\r\n[srvconfig]\r\nServerIP=srv.corp\r\nLastServerIP= 10.9.9.9 \r\n"
                            "LastDataBaseIP=10.8.8.8\r\nOther=x\r\n";
    writeConfig(file);
    // The load fills LastServerIP and LastDataBaseIP from the file, trimmed. These are the
    // fallbacks used below.
    ASSERT_EQ(LoadSysConfig(), QString());
    resolver.names.insert(QStringLiteral("srv.corp"), {QStringLiteral("10.1.1.1"), QStringLiteral(" 10.1.1.2 ")});
    resolver.names.insert(QStringLiteral("db.corp"), {QStringLiteral("10.2.2.2")});
    resolver.names.insert(QStringLiteral("hijacked.corp"), {QStringLiteral("0.0.0.0")}); // the provider's redirect

    // No answer, or the redirect answer: the stored address, nothing written.
    EXPECT_EQ(ResolveServerAddress(QStringLiteral("nowhere.corp"), QStringLiteral("ServerIP")), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(ResolveServerAddress(QStringLiteral("hijacked.corp"), QStringLiteral("ServerIP")), QStringLiteral("10.9.9.9"));
    // The key name picks the fallback: DataBase uses LastDataBaseIP and ServerIP uses
    // LastServerIP.
    EXPECT_EQ(ResolveServerAddress(QStringLiteral("nowhere.corp"), QStringLiteral("DataBase")), QStringLiteral("10.8.8.8"));
    // Falling back writes nothing, so the file is byte for byte as it was written.
    EXPECT_EQ(readConfig(), file);

    // A good answer for the database host: LastDataBaseIP, in the record and the file.
    EXPECT_EQ(ResolveServerAddress(QStringLiteral("db.corp"), QStringLiteral("DataBase")), QStringLiteral("10.2.2.2"));
    EXPECT_EQ(SysVar.LastDataBaseIP, QStringLiteral("10.2.2.2"));
    EXPECT_EQ(SysVar.LastServerIP, QStringLiteral(" 10.9.9.9 ").trimmed());
    QByteArray expected = file;
    // Only the matching Last key's value is replaced, in place. The comment, the order and the
    // Other line stay.
    expected.replace("LastDataBaseIP=10.8.8.8", "LastDataBaseIP=10.2.2.2");
    EXPECT_EQ(readConfig(), expected);

    // The server: the last address of several, trimmed, into LastServerIP.
    EXPECT_EQ(ResolveServerAddress(QStringLiteral("srv.corp"), QStringLiteral("ServerIP")), QStringLiteral("10.1.1.2"));
    EXPECT_EQ(SysVar.LastServerIP, QStringLiteral("10.1.1.2"));
    // Rewriting the key drops the padding that surrounded the old value.
    expected.replace("LastServerIP= 10.9.9.9 ", "LastServerIP=10.1.1.2");
    EXPECT_EQ(readConfig(), expected);
    // Key names are matched without regard to case, so lastserverip reads the value just written.
    EXPECT_EQ(ReadConfigString(QStringLiteral("srvconfig"), QStringLiteral("lastserverip"), QString()),
              QStringLiteral("10.1.1.2"));

    // Without any stored address the fallback is empty.
    SysVar.LastServerIP.clear();
    // With no answer and an empty stored value, that empty value is what comes back.
    EXPECT_EQ(ResolveServerAddress(QStringLiteral("nowhere.corp"), QStringLiteral("ServerIP")), QString());
}

TEST_F(SysConfigTest, BrokenFileLoadsDefaultsAndKeepsItsLinesOnWrite)
{
    // The broken file comes from the source tree's test data. Its malformed headers and values
    // must raise no message and must not keep the other defaults from loading.
    QFile src(qvtest::sourcePath(QStringLiteral("tests/foundation/data/config_broken.dat")));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    const QByteArray broken = src.readAll();
    writeConfig(broken);

    EXPECT_EQ(LoadSysConfig(), QString());
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_FALSE(SysVar.IsInited);
    EXPECT_EQ(SysVar.MainMenuType, QStringLiteral("0"));     // "[sys" is no section header
    EXPECT_EQ(SysVar.ServerIP, QStringLiteral("127.0.0.1")); // "[srvconfig]]" is section "srvconfig]"
    EXPECT_EQ(SysVar.DBFolder, QStringLiteral("velmdb_c"));
    EXPECT_EQ(SysVar.UserNameLeft, 420);
    EXPECT_EQ(SysVar.LoginFormWidth, 668);
    EXPECT_EQ(SysVar.RegUnitType, 1);

    // A key that is present but empty gets its value filled in place, without moving the other
    // lines.
    ASSERT_TRUE(WriteConfigInteger(QStringLiteral("sys"), QStringLiteral("RegUnitType"), 0));
    QByteArray expected = broken;
    expected.replace("RegUnitType=\r\n", "RegUnitType=0\r\n");
    EXPECT_EQ(readConfig(), expected);
    // A key the section lacks is added as a new CRLF-ended line, which the expected bytes show at
    // the very end of the file.
    ASSERT_TRUE(WriteConfigString(QStringLiteral("sys"), QStringLiteral("IsInited"), QStringLiteral("1")));
    expected += "IsInited=1\r\n";
    EXPECT_EQ(readConfig(), expected);
}
