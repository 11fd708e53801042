/*
 * Checks how the MySQL and SQL Server data centers turn a TFieldColumn into table-structure SQL:
 * the create, add, change and drop text, and where each dialect puts the column description. MySQL
 * binds the description as a statement value; SQL Server leaves it out. The tests also cover which
 * lengths TFieldColumn::CheckLength accepts and the count queries TFieldChange::UnfitStatement
 * builds for each held type. Both dialects must reject bad names, kinds and lengths with
 * EDatabaseError. Against a live fixture, structure statements must refuse to run inside an open
 * transaction, and descriptions must come back unchanged under both backslash modes.
 */
#include "EDatabaseError.h"
#include "MetadataTestSupport.h"
#include "TFieldChange.h"
#include "TFieldColumn.h"
#include "TMySQLDataCenter.h"
#include "TSqlServerDataCenter.h"

#include <gtest/gtest.h>

namespace {

// Builds a column from UTF-8 literals. The description defaults to empty, and an empty description
// gives MySQL statements with no COMMENT clause and no bound value.
TFieldColumn column(const char *table, const char *field, const char *type, const char *length,
                    const char *description = "")
{
    TFieldColumn c;
    c.TableID = QString::fromUtf8(table);
    c.FieldID = QString::fromUtf8(field);
    c.Type = QString::fromUtf8(type);
    c.Length = QString::fromUtf8(length);
    c.Description = QString::fromUtf8(description);
    return c;
}

// Keeps only the SQL text of each statement so a whole list can be compared with one QStringList.
// Bound values are checked separately.
QStringList sqlOf(const QList<TSqlStatement> &list)
{
    QStringList out;
    for (const TSqlStatement &s : list)
        out << s.Sql;
    return out;
}

} // namespace

TEST(FieldColumn, LengthsThatAStatementCanTake)
{
    struct Case
    {
        const char *type;
        const char *length;
        bool ok;
    };
    // Each row says whether CheckLength accepts the length for that kind. Padding around a number
    // is allowed (" 20 "), but a space inside the pair is not ("20, 2"). A scale equal to the
    // precision passes (2,2), but a scale above it fails (2,20). A ten-digit length fails. A scale
    // on int fails. For datetime and blob the length is ignored whatever it holds.
    const Case cases[] = {
        {"varchar", "50", true},      {"varchar", "", true}, // empty: 50
        {"varchar", " 20 ", true},    {"int", "20", true},
        {"decimal", "20,2", true},    {"decimal", "20", true},
        {"decimal", "70,2", true},    // the server decides about the size
        {"decimal", "2,2", true},     {"varchar", "abc", false},
        {"varchar", "-5", false},     {"int", "20,2", false},
        {"decimal", "20,2,1", false}, {"decimal", "2,20", false},
        {"decimal", "20, 2", false},  {"varchar", "50) engine=memory --", false},
        {"varchar", "1234567890", false},
        {"datetime", "abc", true},    // not used by the kind
        {"blob", "-5", true},
    };
    for (const Case &c : cases) {
        // The error text must be filled exactly when the length is refused, so both the result and
        // the error's emptiness are compared.
        QString error;
        EXPECT_EQ(TFieldColumn::CheckLength(QString::fromUtf8(c.type), QString::fromUtf8(c.length), &error), c.ok)
            << c.type << " " << c.length;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.type << " " << c.length;
    }
}

TEST(TableStructure, MySqlStatementsAsText)
{
    TMySQLDataCenter dc;
    // On MySQL one statement is enough, because the indexes are declared inside CREATE TABLE. The
    // fixed columns' comments are written in as literals. Only the user's description becomes the
    // ? placeholder, and its text travels in Values.
    const QList<TSqlStatement> create = dc.CreateFieldTableStatements(column("c05", "c0501", "varchar", "", "姓名"));
    ASSERT_EQ(create.size(), 1);
    EXPECT_EQ(create[0].Sql,
              QString::fromUtf8("CREATE TABLE `c05` (`ID` varchar(36) NOT NULL, "
                                "`unitID` varchar(36) DEFAULT NULL COMMENT '部门ID', "
                                "`parentID` varchar(36) DEFAULT NULL COMMENT '单位ID', "
                                "`personID` varchar(36) DEFAULT NULL COMMENT '人员ID', "
                                "`sort` int(10) DEFAULT '0' COMMENT '排序', "
                                "`flag` int(2) DEFAULT '0' COMMENT '标识', "
                                "`flag1` int(2) DEFAULT '0', "
                                "`cDate` datetime DEFAULT NULL COMMENT '日期', "
                                "`c0501` varchar(50) DEFAULT NULL COMMENT ?, PRIMARY KEY (`ID`), "
                                "KEY `ix_parent_person` (`parentID`, `personID`), KEY `ix_person` (`personID`), "
                                "KEY `ix_unit` (`unitID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    EXPECT_EQ(create[0].Values, QVariantList{QString::fromUtf8("姓名")});

    struct Case
    {
        TFieldColumn column;
        const char *add;
        const char *change;
    };
    // The add and change forms share one column definition. CHANGE names the column twice, as old
    // and new name. decimal defaults to 0 and the other kinds default to NULL. "DateTime" comes
    // out lowercased with its length 10 dropped. mediumtext and blob get no length.
    const Case cases[] = {
        {column("c05", "c0502", "int", "8"), "ALTER TABLE `c05` ADD COLUMN `c0502` int(8) DEFAULT NULL",
         "ALTER TABLE `c05` CHANGE `c0502` `c0502` int(8) DEFAULT NULL"},
        {column("c05", "c0503", "decimal", "20,2", "x"),
         "ALTER TABLE `c05` ADD COLUMN `c0503` decimal(20,2) DEFAULT 0 COMMENT ?",
         "ALTER TABLE `c05` CHANGE `c0503` `c0503` decimal(20,2) DEFAULT 0 COMMENT ?"},
        {column("c05", "c0504", "DateTime", "10"), "ALTER TABLE `c05` ADD COLUMN `c0504` datetime DEFAULT NULL",
         "ALTER TABLE `c05` CHANGE `c0504` `c0504` datetime DEFAULT NULL"},
        {column("c05", "c0505", "mediumtext", ""), "ALTER TABLE `c05` ADD COLUMN `c0505` mediumtext DEFAULT NULL",
         "ALTER TABLE `c05` CHANGE `c0505` `c0505` mediumtext DEFAULT NULL"},
        {column("c05", "c0506", "blob", ""), "ALTER TABLE `c05` ADD COLUMN `c0506` blob DEFAULT NULL",
         "ALTER TABLE `c05` CHANGE `c0506` `c0506` blob DEFAULT NULL"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dc.AddColumnStatement(c.column).Sql, QString::fromUtf8(c.add));
        EXPECT_EQ(dc.ChangeColumnStatement(c.column).Sql, QString::fromUtf8(c.change));
    }
    // IF EXISTS makes dropping a missing table a no-op instead of an error.
    EXPECT_EQ(dc.DropTableStatement(QStringLiteral("c05")).Sql, QStringLiteral("DROP TABLE IF EXISTS `c05`"));
    EXPECT_EQ(dc.DropColumnStatement(QStringLiteral("c05"), QStringLiteral("c0501")).Sql,
              QStringLiteral("ALTER TABLE `c05` DROP COLUMN `c0501`"));
}

TEST(TableStructure, SqlServerStatementsAsTextWithoutComments)
{
    TSqlServerDataCenter dc;
    // On SQL Server the description "注释" appears nowhere and no statement carries values. The
    // indexes follow as separate statements, with the table name inside each index name.
    const QList<TSqlStatement> create = dc.CreateFieldTableStatements(column("c05", "c0501", "decimal", "20,2", "注释"));
    EXPECT_EQ(sqlOf(create),
              (QStringList{QStringLiteral("CREATE TABLE [c05] ([ID] varchar(36) NOT NULL, [unitID] varchar(36) NULL, "
                                          "[parentID] varchar(36) NULL, [personID] varchar(36) NULL, "
                                          "[sort] int DEFAULT 0, [flag] int DEFAULT 0, [flag1] int DEFAULT 0, "
                                          "[cDate] datetime NULL, [c0501] decimal(20,2) DEFAULT 0, PRIMARY KEY ([ID]))"),
                           QStringLiteral("CREATE INDEX [ix_c05_parent_person] ON [c05] ([parentID], [personID])"),
                           QStringLiteral("CREATE INDEX [ix_c05_person] ON [c05] ([personID])"),
                           QStringLiteral("CREATE INDEX [ix_c05_unit] ON [c05] ([unitID])")}));
    for (const TSqlStatement &s : create)
        EXPECT_TRUE(s.Values.isEmpty());
    struct Case
    {
        TFieldColumn column;
        const char *add;
        const char *change;
    };
    // The kinds map to SQL Server types: an empty varchar length becomes 50, int drops its length,
    // mediumtext becomes varchar(max) and blob becomes varbinary(max). ADD writes DEFAULT NULL,
    // but ALTER COLUMN only writes NULL.
    const Case cases[] = {
        {column("c05", "c0502", "varchar", "", "d"), "ALTER TABLE [c05] ADD [c0502] varchar(50) DEFAULT NULL",
         "ALTER TABLE [c05] ALTER COLUMN [c0502] varchar(50) NULL"},
        {column("c05", "c0502", "int", "20"), "ALTER TABLE [c05] ADD [c0502] int DEFAULT NULL",
         "ALTER TABLE [c05] ALTER COLUMN [c0502] int NULL"},
        {column("c05", "c0503", "mediumtext", ""), "ALTER TABLE [c05] ADD [c0503] varchar(max) DEFAULT NULL",
         "ALTER TABLE [c05] ALTER COLUMN [c0503] varchar(max) NULL"},
        {column("c05", "c0504", "blob", ""), "ALTER TABLE [c05] ADD [c0504] varbinary(max) DEFAULT NULL",
         "ALTER TABLE [c05] ALTER COLUMN [c0504] varbinary(max) NULL"},
        {column("c05", "c0505", "datetime", ""), "ALTER TABLE [c05] ADD [c0505] datetime DEFAULT NULL",
         "ALTER TABLE [c05] ALTER COLUMN [c0505] datetime NULL"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dc.AddColumnStatement(c.column).Sql, QString::fromUtf8(c.add));
        EXPECT_TRUE(dc.AddColumnStatement(c.column).Values.isEmpty());
        EXPECT_EQ(dc.ChangeColumnStatement(c.column).Sql, QString::fromUtf8(c.change));
    }
    // OBJECT_ID with type N'U' limits the guard to user tables before the drop runs.
    EXPECT_EQ(dc.DropTableStatement(QStringLiteral("c05")).Sql,
              QStringLiteral("IF OBJECT_ID(N'c05', N'U') IS NOT NULL DROP TABLE [c05]"));
    EXPECT_EQ(dc.DropColumnStatement(QStringLiteral("c05"), QStringLiteral("c0501")).Sql,
              QStringLiteral("ALTER TABLE [c05] DROP COLUMN [c0501]"));
}

// The count of stored values a change would not keep, as SQL Server is
// asked it (no server here): each new kind against each way of holding.
TEST(TableStructure, SqlServerCountsTheValuesAChangeWouldNotKeep)
{
    TSqlServerDataCenter dc;
    struct Case
    {
        TFieldColumn column;
        const char *held;
        const char *unfit;
    };
    // Each row gives the held type and the condition that marks a stored value as lost.
    // decimal(10,1) from decimal rounds to 1 place and bounds at 10^(10-1) = 1000000000, since 9
    // integer digits remain. From text, a value fails if it doesn't convert, or if its wide
    // decimal(38,19) form differs from the decimal(6,2) form, which catches rounding. int from
    // money fails on fractions or outside 32-bit range. "1 = 0" counts nothing, "1 = 1" counts
    // every value, and image counts any non-empty value.
    const Case cases[] = {
        {column("c05", "c0501", "decimal", "10,1"), "decimal", "[c0501] <> round([c0501], 1) or abs([c0501]) >= 1000000000"},
        {column("c05", "c0501", "decimal", "6,2"), "nvarchar",
         "try_convert(decimal(6,2), [c0501]) is null or try_convert(decimal(38,19), [c0501]) is null or "
         "try_convert(decimal(38,19), [c0501]) <> try_convert(decimal(6,2), [c0501])"},
        {column("c05", "c0501", "int", "20"), "varchar", "try_convert(int, [c0501]) is null"},
        {column("c05", "c0501", "int", "20"), "money", "[c0501] <> round([c0501], 0) or [c0501] < -2147483648 or "
                                                      "[c0501] > 2147483647"},
        {column("c05", "c0501", "varchar", "10"), "int", "len([c0501]) > 10"},
        {column("c05", "c0501", "datetime", ""), "varchar", "try_convert(datetime, [c0501]) is null"},
        {column("c05", "c0501", "datetime", ""), "datetime2", "1 = 0"},
        {column("c05", "c0501", "datetime", ""), "int", "1 = 1"},
        {column("c05", "c0501", "varchar", "50"), "image", "datalength([c0501]) > 0"},
        {column("c05", "c0501", "blob", ""), "varchar", "1 = 0"},
    };
    for (const Case &c : cases) {
        const TSqlStatement s = TFieldChange::UnfitStatement(dc, c.column, QString::fromUtf8(c.held));
        // The condition is wrapped in "is not null and (...)" so NULLs are never counted as lost.
        EXPECT_EQ(s.Sql, QStringLiteral("select count(*) from [c05] where [c0501] is not null and (")
                             + QString::fromUtf8(c.unfit) + u')')
            << c.held;
        EXPECT_TRUE(s.Values.isEmpty());
    }
}

TEST(TableStructure, BadNamesKindsAndLengthsAreRefusedByBothDialects)
{
    TMySQLDataCenter my;
    TSqlServerDataCenter ms;
    // Each row carries one bad part: a semicolon in the table name, a backtick in the field name,
    // extra text after the kind, a parenthesis in the length, or a scale above the precision.
    const TFieldColumn bad[] = {
        column("c05; drop table a01", "c0501", "varchar", "50"),
        column("c05", "c05`01", "varchar", "50"),
        column("c05", "c0501", "varchar(50) --", "50"),
        column("c05", "c0501", "varchar", "50) engine=memory --"),
        column("c05", "c0501", "decimal", "2,20"),
    };
    for (const TFieldColumn &c : bad) {
        // Both data centers are driven through the base class, so every builder must throw for
        // every bad row in either dialect.
        for (const TBaseDataCenter *dc : {static_cast<const TBaseDataCenter *>(&my), static_cast<const TBaseDataCenter *>(&ms)}) {
            EXPECT_THROW(dc->CreateFieldTableStatements(c), EDatabaseError) << c.TableID.toStdString();
            EXPECT_THROW(dc->AddColumnStatement(c), EDatabaseError);
            EXPECT_THROW(dc->ChangeColumnStatement(c), EDatabaseError);
            EXPECT_THROW(TFieldChange::UnfitStatement(*dc, c, QStringLiteral("varchar")), EDatabaseError);
        }
    }
    // A space in a table name and brackets in a column name are refused by the drop builders too.
    EXPECT_THROW(my.DropTableStatement(QStringLiteral("a01 x")), EDatabaseError);
    EXPECT_THROW(ms.DropColumnStatement(QStringLiteral("c05"), QStringLiteral("[x]")), EDatabaseError);
}

TEST(TableStructure, RefusedInsideATransactionAndCommentsKeepEveryCharacter)
{
    metatest::MetaFixture f;
    // Inside an open transaction nothing runs: the statement would commit it.
    {
        // Leaving this block without a commit rolls the insert back. The check that xstable has no
        // c07 row afterwards shows the create was refused before it could run and commit the
        // insert along with it.
        TTransactionScope tx = f.dc->Transaction();
        f.dc->ExecSql(QStringLiteral("insert into xstable (tableID, tableName) values ('c07', 'x')"));
        EXPECT_THROW(f.dc->ExecStructureStatements(
                         f.dc->CreateFieldTableStatements(column("c07", "c0701", "varchar", "10"))),
                     EDatabaseError);
    }
    EXPECT_FALSE(f.dc->TableExists(QStringLiteral("c07")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstable where tableID='c07'")), 0);

    // The description reaches the comment as it was typed, with the session
    // escaping backslashes or not.
    const QString description = QString::fromUtf8("it's \\\"引号\\\" 100% \\n 反斜杠\\ 结尾");
    // The empty mode leaves backslash as an escape character, while NO_BACKSLASH_ESCAPES makes it
    // literal. Because the description is bound, not written into the SQL text, both modes must
    // store the same text.
    for (const char *mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        f.dc->ExecSql(QStringLiteral("set session sql_mode = '%1'").arg(QString::fromLatin1(mode)));
        // The table is dropped each round so the create starts from nothing.
        f.dc->ExecSql(QStringLiteral("drop table if exists c08"));
        TFieldColumn c = column("c08", "c0801", "varchar", "12");
        c.Description = description;
        f.dc->ExecStructureStatements(f.dc->CreateFieldTableStatements(c));
        EXPECT_EQ(f.text(QStringLiteral("select COLUMN_COMMENT from information_schema.COLUMNS where "
                                        "TABLE_SCHEMA=database() and TABLE_NAME='c08' and COLUMN_NAME='c0801'")),
                  description)
            << mode;
        // A second field added with ADD COLUMN checks that the alter path binds the description
        // the same way.
        c.FieldID = QStringLiteral("c0802");
        f.dc->ExecStructureStatements({f.dc->AddColumnStatement(c)});
        EXPECT_EQ(f.text(QStringLiteral("select COLUMN_COMMENT from information_schema.COLUMNS where "
                                        "TABLE_SCHEMA=database() and TABLE_NAME='c08' and COLUMN_NAME='c0802'")),
                  description)
            << mode;
    }
    // Reads the engine back to confirm that the create statement's ENGINE=InnoDB clause took
    // effect.
    EXPECT_EQ(f.text(QStringLiteral("select ENGINE from information_schema.TABLES where TABLE_SCHEMA=database() and "
                                    "TABLE_NAME='c08'")),
              QStringLiteral("InnoDB"));
}
