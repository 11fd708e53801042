/*
 * Tests the test database harness. Each TestDb makes a schema of its own and drops it when
 * destroyed; it can load the schema and seed scripts; its script splitter ignores semicolons
 * inside quotes and comments. The start script is run against a port already in use. A separate
 * probe TestDb looks into information_schema from outside the schema under test.
 */
#include "TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <thread>

using qvtest::TestDb;

namespace {

// Counts the information_schema rows with exactly this name; a count of 1 means the schema exists.
bool schemaExists(const TestDb &probe, const QString &name)
{
    return probe.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='%1'")
                            .arg(name)).toInt() == 1;
}

} // namespace

TEST(TestDatabase, TwoTestsAtOnceWorkInSeparateSchemas)
{
    QString names[2];
    long long seen[2] = {-1, -1};
    std::string errors[2];
    // Thread i inserts i*10+1 rows, so thread 0 counts 1 and thread 1 counts 11; a shared schema
    // would give another count. Exceptions are caught and stored, because an exception escaping a
    // std::thread calls std::terminate.
    auto work = [&](int i) {
        try {
            TestDb db(TestDb::Empty);
            names[i] = db.schema();
            db.exec(QStringLiteral("CREATE TABLE probe (v INT) ENGINE=InnoDB"));
            for (int k = 0; k <= i * 10; ++k)
                db.exec(QStringLiteral("INSERT INTO probe VALUES (%1)").arg(k));
            seen[i] = db.scalar(QStringLiteral("SELECT COUNT(*) FROM probe")).toLongLong();
        } catch (const std::exception &e) {
            errors[i] = e.what();
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    // Both threads are joined before the arrays they write are read.
    b.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 11);
}

TEST(TestDatabase, SchemaIsDroppedWithTheTest)
{
    TestDb probe(TestDb::Empty);
    QString name;
    {
        TestDb db(TestDb::Empty);
        name = db.schema();
        EXPECT_TRUE(schemaExists(probe, name));
    }
    EXPECT_FALSE(schemaExists(probe, name));
}

TEST(TestDatabase, SchemaSeedAndDevSeedLoadIntoAnEmptySchema)
{
    TestDb db(TestDb::SchemaAndSeed);
    // dev-seed is loaded on top of schema and seed; the test requires more than ten tables, all
    // InnoDB with a utf8mb4 collation.
    ASSERT_NO_THROW(db.loadFile(qvtest::sourcePath(QStringLiteral("tests/support/dev-seed.sql"))));
    const auto tables = db.scalar(QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()")).toInt();
    EXPECT_GT(tables, 10);
    const auto engines = db.scalar(QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() "
        "AND (ENGINE<>'InnoDB' OR TABLE_COLLATION NOT LIKE 'utf8mb4%')")).toInt();
    EXPECT_EQ(engines, 0) << "every table is InnoDB and utf8mb4";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM xstable WHERE tableID='a01'")).toInt(), 1);
    EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM org_unit")).toInt(), 1);
}

TEST(TestDatabase, ScriptSplitterKeepsQuotedSemicolons)
{
    // Semicolons inside '…', "…" and `…`, after a backslash-escaped quote, and inside all three
    // comment styles are not splits. Comments are dropped, and the last piece counts even without
    // a closing semicolon, which gives three statements.
    const QStringList parts = TestDb::splitSqlScript(QStringLiteral(
        "-- a comment; here\nINSERT INTO t VALUES ('a;b', \"c;d\", 'it\\'s;');\n"
        "/* block ; */ SELECT 1;  \n# hash comment;\nSELECT `x;y` FROM z"));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], QStringLiteral("INSERT INTO t VALUES ('a;b', \"c;d\", 'it\\'s;')"));
    EXPECT_EQ(parts[1], QStringLiteral("SELECT 1"));
    EXPECT_EQ(parts[2], QStringLiteral("SELECT `x;y` FROM z"));
}

// Used by the nested run of NoServerLeftAfterFailedRun; passes otherwise.
TEST(ForcedFailure, FailsWhenAsked)
{
    // Skipped unless the variable is set, so an ordinary run passes.
    if (qEnvironmentVariable("QV_FORCE_FAIL") != QStringLiteral("1"))
        GTEST_SKIP() << "only fails inside the harness's nested run";
    // Creating a TestDb requires the nested run's server to be up when the failure is raised.
    TestDb db(TestDb::Empty); // the server of the nested run is up
    FAIL() << "forced failure";
}

TEST(RunScript, PortTakenByAnotherProgramStopsWithAMessage)
{
    QTcpServer other;
    // Port 0 lets the system choose a free port, which this listener then holds while the script
    // runs.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir var;
    ASSERT_TRUE(var.isValid());
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_VAR_DIR"), var.path());
    env.insert(QStringLiteral("QV_DB_PORT"), QString::number(other.serverPort()));
    run.setProcessEnvironment(env);
    run.start(qvtest::sourcePath(QStringLiteral("scripts/start-program.sh")), {});
    // The script must stop within 120 seconds with a non-zero exit code, print "already in use",
    // and create neither a pid file nor a data directory.
    ASSERT_TRUE(run.waitForFinished(120000)) << "the script hangs on a taken port";
    EXPECT_NE(run.exitCode(), 0);
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("already in use"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(var.filePath(QStringLiteral("mariadb/mariadb.pid"))));
    EXPECT_FALSE(QDir(var.filePath(QStringLiteral("mariadb/data"))).exists()) << "nothing set up on a taken port";
}
