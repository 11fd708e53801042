#include "TConnectionText.h"
#include "TEngineChangeMarker.h"
#include "TSysVar.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ConnectionText, ParsesAndWritesThePlainForm)
{
    TConnectionText t;
    QString error;
    ASSERT_TRUE(TConnectionText::Parse(
        QStringLiteral("Driver=QMYSQL;Host=127.0.0.1;Port=33917;Database=velmdb_c;User=qorvel;Password={a;b}}c}; "
                       "Options={UNIX_SOCKET=/tmp/x.sock;MYSQL_OPT_CONNECT_TIMEOUT=3}"),
        &t, &error))
        << error.toStdString();
    EXPECT_EQ(t.Driver, QStringLiteral("QMYSQL"));
    EXPECT_EQ(t.Host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(t.Port, 33917);
    EXPECT_EQ(t.Database, QStringLiteral("velmdb_c"));
    EXPECT_EQ(t.User, QStringLiteral("qorvel"));
    EXPECT_EQ(t.Password, QStringLiteral("a;b}c"));
    EXPECT_EQ(t.Options, QStringLiteral("UNIX_SOCKET=/tmp/x.sock;MYSQL_OPT_CONNECT_TIMEOUT=3"));

    TConnectionText back;
    ASSERT_TRUE(TConnectionText::Parse(t.ToText(), &back));
    EXPECT_EQ(back.Password, t.Password);
    EXPECT_EQ(back.Options, t.Options);
    EXPECT_EQ(back.Port, t.Port);
    EXPECT_TRUE(t.ToText().endsWith(QStringLiteral(";Host=127.0.0.1")));
}

TEST(ConnectionText, SqlServerTextTakesTheResolvedAddressAtItsEnd)
{
    // The configured text ends with "Host="; start-up appends the resolved address.
    const QString configured = QStringLiteral("Driver=QODBC;Port=1433;Database=velmdb_c;User=sa;Password={p;w};Host=");
    TConnectionText t;
    ASSERT_TRUE(TConnectionText::Parse(configured + QStringLiteral("10.1.2.3"), &t));
    EXPECT_EQ(t.Driver, QStringLiteral("QODBC"));
    EXPECT_EQ(t.Host, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(t.OdbcConnectionString(),
              QStringLiteral("DRIVER={FreeTDS};SERVER=10.1.2.3;PORT=1433;DATABASE=velmdb_c;UID=sa;PWD={p;w}"));
    // An earlier Host is overridden by the appended one.
    ASSERT_TRUE(TConnectionText::Parse(QStringLiteral("Driver=QODBC;Host=old;Host=") + QStringLiteral("new"), &t));
    EXPECT_EQ(t.Host, QStringLiteral("new"));
}

TEST(ConnectionText, RejectsMalformedTextsAndMasksPasswords)
{
    const char *bad[] = {"Driver=QMYSQL;Host", "Driver=QPSQL;Host=x", "Port=abc", "Port=70000", "Password={abc", "Password={a}b"};
    for (const char *b : bad) {
        TConnectionText t;
        QString error;
        EXPECT_FALSE(TConnectionText::Parse(QString::fromLatin1(b), &t, &error)) << b;
        EXPECT_FALSE(error.isEmpty()) << b;
    }
    EXPECT_EQ(TConnectionText::Masked(QStringLiteral("Driver=QMYSQL;Password={x;y};User=u")),
              QStringLiteral("Driver=QMYSQL;Password=***;User=u"));
    EXPECT_EQ(TConnectionText::Masked(QStringLiteral("pwd=abc")), QStringLiteral("pwd=***"));
}

TEST(ConnectionText, ReplacingTheHostKeepsEveryOtherItemAsWritten)
{
    const struct
    {
        const char *text, *host, *expected;
    } cases[] = {
        // The host in the middle, other items untouched (braces, key case, blanks, unknown keys).
        {"Driver=QMYSQL; host = 127.0.0.1 ;Port=33917;Password={a;b}}c};Extra=1",
         "db2.example", "Driver=QMYSQL; host = db2.example;Port=33917;Password={a;b}}c};Extra=1"},
        // Every Host item (a later one wins when read), Server as a spelling of it.
        {"Host=a;User=u;SERVER={b};Host=c", "10.0.0.9", "Host=10.0.0.9;User=u;SERVER=10.0.0.9;Host=10.0.0.9"},
        // A host that needs braces gets them.
        {"Driver=QMYSQL;Host=old", "odd;name", "Driver=QMYSQL;Host={odd;name}"},
        // An empty host item at the end, and none at all.
        {"Driver=QMYSQL;Port=1;Host=", "h", "Driver=QMYSQL;Port=1;Host=h"},
        {"Driver=QMYSQL;Port=1; ", "h", "Driver=QMYSQL;Port=1;Host=h"},
        {"Driver=QMYSQL;Port=1;", "h", "Driver=QMYSQL;Port=1;Host=h"},
        {"", "h", "Host=h"},
    };
    for (const auto &c : cases) {
        QString result, error;
        ASSERT_TRUE(TConnectionText::ReplaceHost(QString::fromLatin1(c.text), QString::fromLatin1(c.host), &result, &error))
            << c.text << " " << error.toStdString();
        EXPECT_EQ(result, QString::fromLatin1(c.expected)) << c.text;
        TConnectionText t;
        ASSERT_TRUE(TConnectionText::Parse(result, &t)) << c.text;
        EXPECT_EQ(t.Host, QString::fromLatin1(c.host)) << c.text;
    }
    QString result = QStringLiteral("unchanged"), error;
    EXPECT_FALSE(TConnectionText::ReplaceHost(QStringLiteral("Driver=QMYSQL;Password={x"), QStringLiteral("h"), &result, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(result, QStringLiteral("unchanged"));
}

// The database of the connection text names the engine-change note's file
// (read at every connect to move database files): only a name does. A path,
// a dot name or a line end names no note, so none is written, and the
// database is refused as a file name before anything touches the disk.
TEST(ConnectionText, OnlyADatabaseThatIsANameNamesTheEngineChangeNote)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString before = SysVar.SysPath;
    SysVar.SysPath = tmp.path() + QStringLiteral("/app/");
    const auto text = [](const QString &Database) {
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = QStringLiteral("127.0.0.1");
        t.Port = 3306;
        t.Database = Database;
        return t.ToText();
    };
    TConnectionText parsed;
    ASSERT_TRUE(TConnectionText::Parse(text(QStringLiteral("velmdb_c")), &parsed));
    EXPECT_EQ(parsed.DatabaseName(), QStringLiteral("velmdb_c"));
    const QString good = TEngineChangeMarker::FileFor(text(QStringLiteral("velmdb_c")));
    EXPECT_TRUE(good.startsWith(SysVar.SysPath + QStringLiteral("databak/engine-change-velmdb_c-"))) << good.toStdString();

    for (const QString &bad : {QStringLiteral("../../victim"), QStringLiteral("a/b"), QStringLiteral(".."),
                               QStringLiteral("db\n"), QStringLiteral("db.x"), QStringLiteral("数据库"), QString()}) {
        const std::string what = bad.toUtf8().toStdString();
        ASSERT_TRUE(TConnectionText::Parse(text(bad), &parsed)) << what;
        EXPECT_TRUE(parsed.DatabaseName().isEmpty()) << what;
        EXPECT_TRUE(TEngineChangeMarker::FileFor(text(bad)).isEmpty()) << what;
        TEngineChangeMarker note(text(bad));
        QString error;
        EXPECT_FALSE(note.Write({}, &error)) << what;
        EXPECT_TRUE(error.contains(QString::fromUtf8("数据库名称无效"))) << what << error.toStdString();
        note.Finish();
    }
    QDirIterator it(tmp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << "a file was written: " << it.next().toStdString();
    SysVar.SysPath = before;
}
