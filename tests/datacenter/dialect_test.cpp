/*
 * Checks the SQL text and bound values that the SQL Server and MySQL dialects build, by calling
 * each dialect object directly and comparing its output with fixed strings. The areas covered are
 * probe statements, row posting, column-size catalogue queries, MySQL escaping, secret masking,
 * session key tables and locked reads. `personRow` builds one shared row in insert or update form,
 * and each test edits a copy of it to reach an edge case. Whenever a table, column or key-table
 * name is not a plain identifier, the dialect throws `EDatabaseError` instead of returning text.
 */
#include "EDatabaseError.h"
#include "TMySQLDataCenter.h"
#include "TSqlServerDataCenter.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Builds a six-field row whose old values are all null when inserting. The initialiser order is
// name, type, flag, old value and new value. `memo` is null on both sides, so it never appears in
// any generated text. `A0107` has a null new value.
TPostedRow personRow(bool inserting)
{
    TPostedRow row;
    // The leading spaces and lowercase `where` are deliberate. The table name is taken from the
    // text after `from` and comes out lowercased as `a01` in the statements below.
    row.SqlText = QStringLiteral("  SELECT * FROM A01 where parentID='x'");
    row.Inserting = inserting;
    row.Fields = {
        {QStringLiteral("ID"), TPostedField::Text, false, inserting ? QVariant() : QVariant(QStringLiteral("k1")), QStringLiteral("k1")},
        {QStringLiteral("seq"), TPostedField::Numeric, true, inserting ? QVariant() : QVariant(7), 7},
        {QStringLiteral("A0101"), TPostedField::Text, false, inserting ? QVariant() : QVariant(QStringLiteral("old")),
         QString::fromUtf8("O'Brien\\x")},
        {QStringLiteral("A0107"), TPostedField::DateTime, false,
         inserting ? QVariant() : QVariant(QDateTime(QDate(2000, 1, 2), QTime(3, 4, 5))), QVariant()},
        {QStringLiteral("pay"), TPostedField::Bcd, false, inserting ? QVariant() : QVariant(QStringLiteral("1.50")),
         QStringLiteral("1.50")},
        {QStringLiteral("memo"), TPostedField::Text, false, QVariant(), QVariant()},
    };
    return row;
}

} // namespace

TEST(SqlServerDialect, ProbesAndOperationsAsText)
{
    TSqlServerDataCenter dc;
    // The probe passes the table name as a bound value rather than quoting it into the text.
    const TSqlStatement t = dc.TableExistsStatement(QStringLiteral("A01"));
    EXPECT_EQ(t.Sql, QStringLiteral("select * from sysobjects where id = object_id(?) and OBJECTPROPERTY(id, N'IsUserTable') = 1"));
    EXPECT_EQ(t.Values, QVariantList{QStringLiteral("A01")});
    const TSqlStatement f = dc.FieldExistsStatement(QStringLiteral("A01"), QStringLiteral("A0101"));
    EXPECT_EQ(f.Sql, QStringLiteral("select 1 from sysobjects where name = ? and id in (select id from syscolumns where name = ?)"));
    EXPECT_EQ(f.Values, (QVariantList{QStringLiteral("A01"), QStringLiteral("A0101")}));
    EXPECT_EQ(dc.TransactionOpenSql(), QStringLiteral("select @@TRANCOUNT"));
    // Lock waits: a deadlock victim (1205) runs again, a lock request that
    // timed out (1222) does not; the session's bound is in milliseconds.
    EXPECT_TRUE(dc.IsLockConflict(QStringLiteral("1205")) && dc.IsDeadlock(QStringLiteral("1205")));
    EXPECT_TRUE(dc.IsLockConflict(QStringLiteral("1222")));
    EXPECT_FALSE(dc.IsDeadlock(QStringLiteral("1222")));
    // The argument is in seconds, so 10 becomes 10000.
    EXPECT_EQ(dc.LockWaitSql(10), QStringLiteral("SET LOCK_TIMEOUT 10000"));
    // All three system tables are cleared, in this order, each name quoted in brackets.
    EXPECT_EQ(dc.ClearSystemTablesSql(), (QStringList{QStringLiteral("delete from [sysfunction]"),
                                                      QStringLiteral("delete from [operators]"),
                                                      QStringLiteral("delete from [operator_role]")}));
    EXPECT_EQ(dc.DeleteAllSql(QStringLiteral("dic_area")), QStringLiteral("delete from [dic_area]"));
    EXPECT_EQ(dc.EmptySelectSql(QStringLiteral("dic_area")), QStringLiteral("select * from [dic_area] where 1=0"));
    // Two rows of two columns give one placeholder group per row, four parameters in all.
    // `MaxRowsPerInsert` and `MaxParameters` bound the size of such a batch.
    EXPECT_EQ(dc.InsertRowsSql(QStringLiteral("dic_area"), {QStringLiteral("a"), QStringLiteral("b")}, 2),
              QStringLiteral("insert into [dic_area] ([a],[b]) values (?,?),(?,?)"));

    // The set list has `A0101` because its value changed, and `A0107` as a literal NULL because
    // its new value is null. It also has `pay`, which is written even though unchanged. The where
    // clause matches the `ID` key plus the old values of `seq`, `A0101` and `A0107`; `pay` and the
    // null-old `memo` are left out. That gives 2 set parameters plus 4 where parameters, 6 in all.
    const TSqlStatement upd = dc.PostStatement(personRow(false), {QStringLiteral("ID")});
    EXPECT_EQ(upd.Sql, QStringLiteral("update [a01] set [A0101]=?,[A0107]=NULL,[pay]=? where [ID]=? and [seq]=? and [A0101]=? and [A0107]=?"));
    EXPECT_EQ(upd.Values.size(), 6);
    // The new value is bound exactly as given, with no escaping, because it travels as a
    // parameter.
    EXPECT_EQ(upd.Values[0].toString(), QString::fromUtf8("O'Brien\\x"));
    // The insert keeps only fields with a non-null new value. It still drops `seq`, the one field
    // flagged true, even though its new value is 7.
    const TSqlStatement ins = dc.PostStatement(personRow(true), {});
    EXPECT_EQ(ins.Sql, QStringLiteral("insert into [a01] ([ID],[A0101],[pay]) values (?,?,?)"));
}

// What a column takes from a typed value is read from the connected database's
// own catalogue, one bound name per table.
TEST(Dialects, ColumnRoomsOfTheConnectedDatabase)
{
    // The table names are bound as values in the same order they are given.
    const QStringList tables{QStringLiteral("a01"), QStringLiteral("c01")};
    TSqlServerDataCenter server;
    const TSqlStatement s = server.ColumnRoomsStatement(tables);
    EXPECT_TRUE(s.Sql.contains(QStringLiteral("from INFORMATION_SCHEMA.COLUMNS where TABLE_CATALOG = DB_NAME() and "
                                              "TABLE_NAME in (?,?)")))
        << s.Sql.toStdString();
    EXPECT_EQ(s.Values, (QVariantList{QStringLiteral("a01"), QStringLiteral("c01")}));
    TMySQLDataCenter mysql;
    const TSqlStatement m = mysql.ColumnRoomsStatement(tables);
    EXPECT_TRUE(m.Sql.contains(QStringLiteral("from information_schema.COLUMNS where TABLE_SCHEMA = DATABASE() and "
                                              "TABLE_NAME in (?,?)")))
        << m.Sql.toStdString();
    EXPECT_EQ(m.Values, s.Values);
    // A name that is no identifier never reaches a statement.
    EXPECT_THROW(mysql.ColumnRooms({QStringLiteral("a01; drop table a01")}), EDatabaseError);
}

TEST(SqlServerDialect, ImportBatchesFitTheServerLimits)
{
    TSqlServerDataCenter sqlServer;
    TMySQLDataCenter mysql;
    // Only upper bounds are asserted, so either dialect may choose smaller batches.
    EXPECT_LE(sqlServer.MaxRowsPerInsert(), 1000);
    EXPECT_LE(sqlServer.MaxParameters(), 2100);
    // MySQL quotes names with backticks, where SQL Server uses brackets.
    EXPECT_EQ(mysql.QuoteName(QStringLiteral("a01")), QStringLiteral("`a01`"));
    EXPECT_EQ(mysql.ClearSystemTablesSql().first(), QStringLiteral("delete from `sysfunction`"));
}

TEST(Dialects, PostStatementEdgeCases)
{
    TMySQLDataCenter dc;
    // Nothing changed (a BCD field is written whenever something else is): no statement.
    TPostedRow same = personRow(false);
    // Removes `pay`, the BCD field, which would otherwise be written and make the statement
    // non-empty.
    same.Fields.removeAt(4);
    for (TPostedField &f : same.Fields)
        f.NewValue = f.OldValue;
    EXPECT_TRUE(dc.PostStatement(same, {QStringLiteral("ID")}).IsEmpty());
    // No key, or a key without its old value, is refused.
    EXPECT_THROW(dc.PostStatement(personRow(false), {}), EDatabaseError);
    TPostedRow noKey = personRow(false);
    // A key field whose old value is null cannot form a where clause.
    noKey.Fields[0].OldValue = QVariant();
    EXPECT_THROW(dc.PostStatement(noKey, {QStringLiteral("ID")}), EDatabaseError);
    // Names that are not plain identifiers never reach the text.
    TPostedRow badName = personRow(true);
    // An insert is checked as well as an update; the backtick and semicolon make the column name
    // invalid.
    badName.Fields[2].Name = QStringLiteral("A0101`=1;--");
    EXPECT_THROW(dc.PostStatement(badName, {}), EDatabaseError);
    TPostedRow badTable = personRow(true);
    // A bad table name in the source text is rejected as well as a bad column name.
    badTable.SqlText = QStringLiteral("select * from a01`x");
    EXPECT_THROW(dc.PostStatement(badTable, {}), EDatabaseError);
    // `PostedTableName` is static. It finds `From` regardless of case and extra spaces and
    // lowercases the name it returns. Text with no from clause gives an empty string.
    EXPECT_EQ(TBaseDataCenter::PostedTableName(QStringLiteral(" Select a,b From  Org_Unit where x=1")), QStringLiteral("org_unit"));
    EXPECT_EQ(TBaseDataCenter::PostedTableName(QStringLiteral("select 1")), QString());
    // A password column marks the statement secret for the recorder.
    TPostedRow pw = personRow(true);
    pw.Fields[2].Name = QStringLiteral("Managers_Pwd");
    // Only the field name changes here, from `A0101` to `Managers_Pwd`, yet the statement is
    // flagged.
    EXPECT_TRUE(dc.PostStatement(pw, {}).HasSecrets);
}

TEST(Dialects, EscapeAndMaskSecrets)
{
    // The quote is escaped with a backslash, and the existing backslash is doubled.
    EXPECT_EQ(TBaseDataCenter::EscapeMySql(QStringLiteral("O'Brien\\x")), QStringLiteral("O\\'Brien\\\\x"));
    // Masking works on a quoted value after `Managers_Pwd`, with or without backticks, and on the
    // literal after `IDENTIFIED BY`. In a multi-row insert, each row's value in the password
    // column's position is masked. A value holding a comma and a doubled quote is masked whole,
    // and the space before it is dropped. The last case comes back unchanged.
    const struct { const char *in; const char *out; } cases[] = {
        {"update managers set Managers_Pwd='s3cr\\'et' where id=1", "update managers set Managers_Pwd='***' where id=1"},
        {"select * from managers where `Managers_Pwd` = 'x' and a='b'", "select * from managers where `Managers_Pwd` = '***' and a='b'"},
        {"CREATE USER 'u'@'h' IDENTIFIED BY 'pw'", "CREATE USER 'u'@'h' IDENTIFIED BY '***'"},
        {"insert into managers (Managers_ID, Managers_Pwd, Memo) values ('1', 'a,b''c', 'm'), ('2', 'z', 'n')",
         "insert into managers (Managers_ID, Managers_Pwd, Memo) values ('1','***', 'm'), ('2','***', 'n')"},
        {"select password from t where name='x'", "select password from t where name='x'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TBaseDataCenter::MaskSecrets(QString::fromLatin1(c.in)).toStdString(), std::string(c.out));
}

TEST(Dialects, SessionKeyTables)
{
    TSqlServerDataCenter server;
    // SQL Server prefixes the key table with `#`, while MySQL keeps the bare name and drops it as
    // a temporary table.
    EXPECT_EQ(server.KeyTableName(QStringLiteral("qv_keys")), QStringLiteral("#qv_keys"));
    // Any leftover table from the same session is dropped before the create.
    EXPECT_EQ(server.CreateKeyTableSql(QStringLiteral("qv_keys")),
              (QStringList{QStringLiteral("if object_id('tempdb..#qv_keys') is not null drop table #qv_keys"),
                           QStringLiteral("create table #qv_keys (ID nvarchar(64) not null primary key)")}));
    TMySQLDataCenter mysql;
    EXPECT_EQ(mysql.KeyTableName(QStringLiteral("qv_keys")), QStringLiteral("qv_keys"));
    EXPECT_EQ(mysql.DropKeyTableSql(QStringLiteral("qv_keys")), QStringLiteral("drop temporary table if exists `qv_keys`"));
    // A name that is no valid name never reaches a statement.
    EXPECT_THROW(mysql.CreateKeyTableSql(QStringLiteral("k;drop")), EDatabaseError);
    // A quote in the name is refused on the drop path too.
    EXPECT_THROW(server.DropKeyTableSql(QStringLiteral("k'")), EDatabaseError);
}

TEST(Dialects, LockedReads)
{
    TSqlServerDataCenter sqlServer;
    TMySQLDataCenter mySql;
    // Going through base-class references shows that the dialect of the actual object decides the
    // text.
    const TBaseDataCenter &ss = sqlServer;
    const TBaseDataCenter &my = mySql;
    const QVariantList key{QStringLiteral("U1")};
    // With the flag set true, SQL Server adds UPDLOCK beside HOLDLOCK and MySQL appends `FOR
    // UPDATE`.
    EXPECT_EQ(ss.LockedSelectStatement(QStringLiteral("org_unit"), QStringLiteral("[Unit_ID]"),
                                       QStringLiteral("[Unit_ID] = ?"), key, true)
                  .Sql,
              QStringLiteral("SELECT [Unit_ID] FROM [org_unit] WITH (UPDLOCK, HOLDLOCK) WHERE [Unit_ID] = ?"));
    // With a false flag, an order column and a final true, the read takes one row: SQL Server uses
    // `TOP (1)` with HOLDLOCK only, and MySQL uses `LIMIT 1` with `LOCK IN SHARE MODE`.
    EXPECT_EQ(ss.LockedSelectStatement(QStringLiteral("org_unit"), QStringLiteral("[Unit_ID]"), QString(), {}, false,
                                       QStringLiteral("[Unit_ID]"), true)
                  .Sql,
              QStringLiteral("SELECT TOP (1) [Unit_ID] FROM [org_unit] WITH (HOLDLOCK) ORDER BY [Unit_ID]"));
    const TSqlStatement m = my.LockedSelectStatement(QStringLiteral("a01"), QStringLiteral("`ID`"),
                                                     QStringLiteral("`ID` = ?"), key, true);
    EXPECT_EQ(m.Sql, QStringLiteral("SELECT `ID` FROM `a01` WHERE `ID` = ? FOR UPDATE"));
    EXPECT_EQ(m.Values, key);
    // An empty condition leaves out the WHERE clause entirely.
    EXPECT_EQ(my.LockedSelectStatement(QStringLiteral("org_unit"), QStringLiteral("`Unit_ID`"), QString(), {}, false,
                                       QStringLiteral("`Unit_ID`"), true)
                  .Sql,
              QStringLiteral("SELECT `Unit_ID` FROM `org_unit` ORDER BY `Unit_ID` LIMIT 1 LOCK IN SHARE MODE"));
    // A table name is checked before it reaches the text.
    EXPECT_THROW(my.LockedSelectStatement(QStringLiteral("a01; drop"), QStringLiteral("*"), QString(), {}, true),
                 EDatabaseError);
}
