#include "IniFile.h"
#include "GbkCodec.h"
#include "MainExeNameStore.h"
#include "OdbcIniFile.h"
#include "SystemHostResolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString u8(const char *s) { return QString::fromUtf8(s); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A GBK file with comments, mixed case, blanks, quotes, a broken line, bytes
// that are not GBK, a repeated key and a repeated section.
const QByteArray kFixture =
    "; settings\r\n"
    "orphan=1\r\n"
    "[Sys]\r\n"
    "  IsInited =  1  \r\n"
    "Empty=\r\n"
    "Name=\xD6\xD0\xB9\xFA\r\n"            // 中国
    "Quoted=\"  a b  \"\r\n"
    "Half=\"abc\r\n"
    "broken line without equals\r\n"
    "=novalue\r\n"
    "Bad=\xFF\xFE" "x\r\n"
    "Num=42\r\n"
    "[unclosed\r\n"                        // no header: Hex below is still in [Sys]
    "Hex=$1F\r\n"
    "NotNum=4x\r\n"
    "isinited=9\r\n"
    "\r\n"
    "[srvconfig]\r\n"
    "ServerIP=10.0.0.1\r\n"
    "[SYS]\r\n"
    "Late=1\r\n"
    "[odd]]\r\n"
    "k=v\r\n";

} // namespace

TEST(IniFile, ReadsLikeTheProfileFunctions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.dat"));
    writeAll(path, kFixture);
    IniFile ini(path);

    struct Case { const char *section, *key, *def, *expected; } cases[] = {
        {"sys", "isinited", "d", "1"},          // case-insensitive, trimmed, first of two
        {"SYS", "ISINITED", "d", "1"},
        {"sys", "Empty", "d", ""},              // present and empty: empty, not the default
        {"sys", "Missing", "d", "d"},
        {"sys", "Name", "", "\xE4\xB8\xAD\xE5\x9B\xBD"},
        {"sys", "Quoted", "", "  a b  "},       // matching quotes removed, inside kept
        {"sys", "Half", "", "\"abc"},           // unmatched quote stays
        {"sys", "Late", "d", "d"},              // second [SYS] section is not searched
        {"sys", "orphan", "d", "d"},            // lines before the first section belong to none
        {"srvconfig", "serverip", "", "10.0.0.1"},
        {"nosuch", "ServerIP", "d", "d"},
        {"odd]", "k", "d", "v"},                // a header runs to the last "]"
        {"unclosed", "Hex", "d", "d"},
        {"sys", "broken line without equals", "d", "d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.readString(u8(c.section), u8(c.key), u8(c.def)), u8(c.expected)) << c.section << "/" << c.key;

    EXPECT_EQ(ini.readString(QStringLiteral("sys"), QStringLiteral("Bad")).right(1), QStringLiteral("x"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("sys"), QStringLiteral("Num"), 7), 42);
    EXPECT_EQ(ini.readInteger(QStringLiteral("sys"), QStringLiteral("Hex"), 7), 31);
    EXPECT_EQ(ini.readInteger(QStringLiteral("sys"), QStringLiteral("NotNum"), 7), 7);
    EXPECT_EQ(ini.readInteger(QStringLiteral("sys"), QStringLiteral("Empty"), 7), 7);
    EXPECT_EQ(ini.readInteger(QStringLiteral("sys"), QStringLiteral("Missing"), 7), 7);
    EXPECT_TRUE(ini.sectionExists(QStringLiteral("SRVCONFIG")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("nosuch")));
}

TEST(IniFile, ParseIntegerForms)
{
    struct Case { const char *text; bool ok; int value; } cases[] = {
        {"0", true, 0}, {"-12", true, -12}, {"+5", true, 5}, {" 8 ", true, 8}, {"$ff", true, 255},
        {"0x10", true, 16}, {"", false, 0}, {"-", false, 0}, {"1.5", false, 0}, {"12a", false, 0},
        {"99999999999", false, 0}, {"$", false, 0}, {"\xEF\xBC\x91", false, 0}, // full-width 1
    };
    for (const Case &c : cases) {
        int v = -999;
        EXPECT_EQ(IniFile::parseInteger(u8(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(IniFile, WritingOneKeyKeepsEveryOtherLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.dat"));
    writeAll(path, kFixture);

    // Replace an existing key (its first occurrence, its own spelling).
    ASSERT_TRUE(IniFile::WriteString(path, QStringLiteral("SYS"), QStringLiteral("ISINITED"), QStringLiteral("0")));
    QByteArray expected = kFixture;
    expected.replace("  IsInited =  1  \r\n", "IsInited=0\r\n");
    EXPECT_EQ(readAll(path), expected);

    // A new key goes at the end of its section, before the blank line.
    ASSERT_TRUE(IniFile::WriteString(path, QStringLiteral("sys"), QStringLiteral("LastReportYear"), QStringLiteral("2025")));
    expected.replace("isinited=9\r\n\r\n", "isinited=9\r\nLastReportYear=2025\r\n\r\n");
    EXPECT_EQ(readAll(path), expected);

    // A new section goes at the end; a Chinese value is written in GBK.
    ASSERT_TRUE(IniFile::WriteString(path, QStringLiteral("new"), QStringLiteral("k"), u8("\xE4\xB8\xAD")));
    expected += "[new]\r\nk=\xD6\xD0\r\n";
    EXPECT_EQ(readAll(path), expected);

    // A value cannot add lines.
    ASSERT_TRUE(IniFile::WriteString(path, QStringLiteral("new"), QStringLiteral("k"), QStringLiteral("a\r\n[x]\nb=1")));
    IniFile again(path);
    EXPECT_EQ(again.readString(QStringLiteral("new"), QStringLiteral("k")), QStringLiteral("a  [x] b=1"));
    EXPECT_FALSE(again.sectionExists(QStringLiteral("x")));
}

TEST(IniFile, WritesIntoMissingAndOddFiles)
{
    QTemporaryDir dir;
    // Missing file: created with CR LF lines.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    ASSERT_TRUE(IniFile::WriteString(fresh, QStringLiteral("sys"), QStringLiteral("IsInited"), QStringLiteral("1")));
    EXPECT_EQ(readAll(fresh), QByteArray("[sys]\r\nIsInited=1\r\n"));

    // LF file whose last line has no break; the section is the last line.
    const QString lf = dir.filePath(QStringLiteral("lf.ini"));
    writeAll(lf, "a=1\n[sys]");
    IniFile ini(lf);
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("sys"), QStringLiteral("RegUnitType"), 1));
    EXPECT_EQ(readAll(lf), QByteArray("a=1\n[sys]\nRegUnitType=1\n"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("sys"), QStringLiteral("RegUnitType"), 0), 1);

    // A name that is a folder: failure reported, the folder left alone.
    QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
    IniFile folder(dir.filePath(QStringLiteral("folder.ini")));
    EXPECT_EQ(folder.readString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(folder.writeString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.ini"))).isDir());

    // A folder that does not exist: failure reported, nothing created.
    IniFile nowhere(dir.filePath(QStringLiteral("no/such/x.ini")));
    EXPECT_FALSE(nowhere.writeString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

// A file from outside read within limits: each limit holds at its edge and
// refuses one past it, the whole file then reading as empty.
TEST(IniFile, LimitsRefuseAFileOnePastThemAndAcceptOneAtThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limits.ini"));
    const IniFile::Limits limits{64, 4, 8};
    const struct
    {
        const char *what;
        QByteArray text;
        const char *refused; // null: read
    } cases[] = {
        {"four lines", "[S]\r\nk=12345678\r\n;\r\nz=1", nullptr},
        {"four lines, the last ended", "[S]\r\nk=1\r\n;\r\nz=1\r\n", nullptr},
        {"five lines", "[S]\r\nk=1\r\n;\r\n;\r\nz=1", "行数超过了4行的上限"},
        {"a value of nine bytes", "[S]\r\nk=123456789\r\n", "键k的值有9字节, 超过了8字节的上限"},
        {"65 bytes", "[S]\r\nk=1\r\n;" + QByteArray(52, 'x') + "\r\n", "有65字节, 超过了64字节的上限"},
    };
    for (const auto &c : cases) {
        writeAll(path, c.text);
        const IniFile ini(path, IniFile::Encoding::Gbk, limits);
        EXPECT_EQ(ini.refused(), c.refused != nullptr) << c.what;
        if (c.refused) {
            EXPECT_TRUE(ini.errorString().contains(u8(c.refused))) << c.what << ": " << ini.errorString().toStdString();
            EXPECT_FALSE(ini.sectionExists(QStringLiteral("S"))) << c.what;
        } else {
            EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("k")).left(1), QStringLiteral("1")) << c.what;
        }
    }
    // Without limits the same files read as before.
    const IniFile plain(path);
    EXPECT_FALSE(plain.refused());
    EXPECT_EQ(plain.readString(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("1"));
}

TEST(OdbcIniFile, ReadsAndWritesServerOfOneDataSource)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".odbc.ini"));
    writeAll(path, "[mysql]\nDriver=MariaDB\nServer=db1\nPort=3306\n[other]\nServer=x\n");
    EXPECT_EQ(OdbcIniFile::readServer(QStringLiteral("mysql"), path), QStringLiteral("db1"));
    EXPECT_EQ(OdbcIniFile::readServer(QStringLiteral("none"), path), QString());
    ASSERT_TRUE(OdbcIniFile::writeServer(QStringLiteral("mysql"), QStringLiteral("db2"), path));
    EXPECT_EQ(readAll(path), QByteArray("[mysql]\nDriver=MariaDB\nServer=db2\nPort=3306\n[other]\nServer=x\n"));
    ASSERT_TRUE(OdbcIniFile::writeServer(QStringLiteral("new"), QStringLiteral("h"), path));
    EXPECT_EQ(OdbcIniFile::readServer(QStringLiteral("new"), path), QStringLiteral("h"));
}

TEST(MainExeNameStore, WritesInTheConfigurationFolder)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    const QString path = u8("/opt/q\xE4\xB8\xAD/qorvel");
    MainExeNameStore::write(path);
    EXPECT_EQ(MainExeNameStore::read(), path);
    EXPECT_EQ(MainExeNameStore::fileName(), home.path() + QStringLiteral("/Qorvel/Qorvel_c.ini"));
    MainExeNameStore::write(QStringLiteral("/usr/bin/qorvel"));
    EXPECT_EQ(MainExeNameStore::read(), QStringLiteral("/usr/bin/qorvel"));
    if (saved.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(SystemHostResolver, ResolvesLocalNamesAndFailsQuietly)
{
    SystemHostResolver r;
    EXPECT_EQ(r.lookupIPv4(QStringLiteral("127.0.0.1")), QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_TRUE(r.lookupIPv4(QStringLiteral("localhost")).contains(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(r.lookupIPv4(QString()).isEmpty());
    EXPECT_TRUE(r.lookupIPv4(QStringLiteral("no-such-host.invalid")).isEmpty());
}

TEST(IniFile, RandomFilesKeepTheirLinesWhenOneKeyIsWritten)
{
    // Files pieced together from headers, keys, comments, odd breaks and
    // bytes that are not GBK; writing a key must read back and change at most
    // the one line that held it.
    const QByteArray pieces[] = {"[sys]", "[SYS ]", "[srvconfig]", "[", "]", "key=1", "Key = 2", "x=",
                                 "=y", ";c", "\xFF\xFE", "\xD6\xD0=\xB9\xFA", "\"q\"", "k=\"v\"", " ", "\t"};
    const QByteArray breaks[] = {"\r\n", "\n", "\r", ""};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.ini"));
    quint32 seed = 12345;
    auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 300; ++round) {
        QByteArray data;
        const int count = int(next(12));
        for (int i = 0; i < count; ++i)
            data += pieces[next(std::size(pieces))] + breaks[next(std::size(breaks))];
        writeAll(path, data);
        const QString value = QStringLiteral("v%1").arg(round);
        ASSERT_TRUE(IniFile::WriteString(path, QStringLiteral("sys"), QStringLiteral("key"), value)) << data.toHex().constData();
        EXPECT_EQ(IniFile::ReadString(path, QStringLiteral("sys"), QStringLiteral("key")), value) << data.toHex().constData();

        const QList<QByteArray> before = data.split('\n');
        const QList<QByteArray> after = readAll(path).split('\n');
        int missing = 0;
        qsizetype j = 0;
        for (const QByteArray &line : before) {
            qsizetype k = j;
            while (k < after.size() && after[k] != line && after[k] + '\r' != line && after[k] != line + '\r')
                ++k;
            if (k == after.size())
                ++missing;
            else
                j = k + 1;
        }
        EXPECT_LE(missing, 1) << data.toHex().constData();
        EXPECT_LE(after.size(), before.size() + 3);
    }
}
