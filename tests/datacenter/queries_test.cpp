/*
 * Checks how the MySQL data centre keeps and runs saved queries against a real, freshly seeded
 * schema. The checks cover saving, reloading, replacing and deleting complex queries and
 * searchers, listing searchers, running statements into a Workbook sheet or a TreeListModel, and
 * binding searchers to pages. The QueriesTest fixture connects dc to the schema, creates the c01
 * and c12 tables with their field captions, and inserts six persons. Its helpers build condition
 * and result rows, save a searcher, prepare its TQueryConfig with BuildSearcherSql and read the
 * written sheet back. The run order matters: a searcher is saved, then prepared, then each Wheres
 * value is set on the prepared config, and only then is it run.
 */
#include "DataCenterTestSupport.h"
#include "EConvertError.h"
#include "EDatabaseError.h"
#include "MessageRecorder.h"
#include "TCurInfo.h"
#include "TCurQryInfo.h"
#include "TMySQLDataCenter.h"
#include "TQueryConfig.h"
#include "TSqlServerDataCenter.h"
#include "TSysVar.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "Workbook.h"

#include <QSet>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// A data centre on a fresh schema with the seed, five persons of unit U1 and
// one of unit U2 (a searcher lists every unit's persons), a pay table c01 (several rows a person) and an invoice table
// c12 (the number range C1201..C1202 of each person).
//
//   P1 张三   男 1980-05-01   invoices 1000..4999   pay 10.50, 20.00
//   P2 李四   女 1990-01-01   invoices 5000..5000   pay 5.25
//   P3 王五   男 2000-12-31   invoices 4000..6000
//   P4 赵六   女 (no date)
//   P5 O'Neil 男 1970-07-07
//   Q1 孙七   男 (unit U2)
class QueriesTest : public ::testing::Test
{
protected:
    // db is declared before dc, so the schema and seed exist before the body runs and connects dc
    // to them.
    QueriesTest() : db(qvtest::TestDb::SchemaAndSeed)
    {
        // Connect takes only an error text, so the global connection text has to point at this
        // schema before the call.
        SysVar.ConnectionString = connectionTextFor(db.schema());
        QString error;
        dc.Connect(error);
        // Connect reports failure only through the text; throwing here fails the fixture before
        // any test body runs against no database.
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        // DataBaseType is global. The fixture saves it, sets 1 for its own lifetime, and the
        // destructor puts the old value back.
        m_oldType = SysVar.DataBaseType;
        SysVar.DataBaseType = 1;
        // Both tables carry parentID and personID like a01. The prepared statements join on these
        // two columns, as the SelectSql check in PreparedSearcherTablesColumnsAndDictionaryTexts
        // shows.
        db.exec(QStringLiteral("CREATE TABLE c01 (ID varchar(36) NOT NULL PRIMARY KEY, unitID varchar(36), parentID "
                               "varchar(36), personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int "
                               "DEFAULT 0, cDate datetime, C0101 varchar(50), C0102 decimal(10,2)) ENGINE=InnoDB"));
        db.exec(QStringLiteral("CREATE TABLE c12 (ID varchar(36) NOT NULL PRIMARY KEY, unitID varchar(36), parentID "
                               "varchar(36), personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int "
                               "DEFAULT 0, cDate datetime, C1201 int, C1202 int) ENGINE=InnoDB"));
        // These rows supply the captions and types that BuildSearcherSql reads. For example,
        // Wheres[0].name becomes 月份 for C0101, so renaming a row here changes what the searcher
        // tests expect.
        db.exec(QStringLiteral("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID) VALUES "
                               "('c01','C0101','月份','varchar','50',''),('c01','C0102','金额','decimal','10,2',''),"
                               "('c12','C1201','起始号','int','',''),('c12','C1202','终止号','int','','')"));
        // The sex column holds the codes "1" and "2". A result with dictionary XB shows them as
        // texts: 张三 appears as 男 and 李四 as 女 in PreparedSearcherTablesColumnsAndDictionaryTexts.
        person("P1", "U1", "张三", "1", "'1980-05-01'", 1);
        person("P2", "U1", "李四", "2", "'1990-01-01'", 2);
        person("P3", "U1", "王五", "1", "'2000-12-31'", 3);
        // 赵六 has a NULL birth date, so none of the date comparisons in ConditionsChooseThePersons
        // ever lists 赵六.
        person("P4", "U1", "赵六", "2", "NULL", 4);
        // The quote is doubled because person() splices its text straight into the statement. The
        // stored name is O'Neil.
        person("P5", "U1", "O''Neil", "1", "'1970-07-07'", 5);
        // Q1 belongs to unit U2. The "every value empty" case still lists 孙七, which shows a
        // searcher is not limited to one unit.
        person("Q1", "U2", "孙七", "1", "NULL", 1);
        // The value 5000 lies in both P2's one-number range 5000..5000 and P3's 4000..6000. The
        // value 1000 lies only in P1's range, at its first number.
        db.exec(QStringLiteral("INSERT INTO c12 (ID, parentID, personID, C1201, C1202) VALUES "
                               "('i1','U1','P1',1000,4999),('i2','U1','P2',5000,5000),('i3','U1','P3',4000,6000)"));
        // w1 is inserted before w2 but has the larger sort. RunSearcherToTreeListModes expects w2
        // first, so that check does not pass merely because of insert order.
        db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, sort, C0101, C0102) VALUES "
                               "('w1','U1','P1',2,'二月',20.00),('w2','U1','P1',1,'一月',10.50),"
                               "('w3','U1','P2',1,'一月',5.25)"));
    }
    // Restores the global database type saved in the constructor, so later tests see the value
    // they started with.
    ~QueriesTest() override { SysVar.DataBaseType = m_oldType; }

    // Inserts one a01 row with ID "a" + id and personID id. birth is spliced unquoted, so the
    // caller passes a quoted date or NULL. The five-argument arg() fills %1 to %5, and the second
    // arg() fills the remaining %6 with sort. Example: person("P1","U1","张三","1","'1980-05-01'",1)
    // gives ('aP1','U1','P1',1,'张三','1','1980-05-01').
    void person(const char *id, const char *unit, const char *name, const char *sex, const char *birth, int sort)
    {
        db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID, sort, A0101, A0102, A0103) VALUES "
                               "('a%1','%2','%1',%6,'%3','%4',%5)")
                    .arg(QString::fromUtf8(id), QString::fromUtf8(unit), QString::fromUtf8(name),
                         QString::fromUtf8(sex), QString::fromUtf8(birth))
                    .arg(sort));
    }

    // Builds the ten-field condition row that the saves expect. Field 0 stays empty and a load
    // fills in the key. Field 4 and field 8 take values directly, as the save test shows. Field 6
    // is the sign, field 7 the relation (并且 or 或者), and field 9 the flag; invoice range conditions
    // pass "1".
    static TArray condition(const char *table, const char *field, const char *dic, const char *type,
                            const char *sign, const char *relation, const char *flag = "0")
    {
        return {QString(), QString::fromUtf8(table), QString::fromUtf8(field), QString::fromUtf8(dic), QString(),
                QString::fromUtf8(type), QString::fromUtf8(sign), QString::fromUtf8(relation), QString(),
                QString::fromUtf8(flag)};
    }
    // Builds the eight-field result row: an empty key slot, then table, field, dictionary, type,
    // calculation text, group and isGroup. GetQueryGroupIDs reads the group field back in column
    // order. An isGroup of "1" makes the column a group column in SumAndCountWithAGroupColumn.
    static TArray result(const char *table, const char *field, const char *dic = "", const char *type = "varchar",
                         const char *calc = "", const char *group = "0", const char *isGroup = "0")
    {
        return {QString(),
                QString::fromUtf8(table),
                QString::fromUtf8(field),
                QString::fromUtf8(dic),
                QString::fromUtf8(type),
                QString::fromUtf8(calc),
                QString::fromUtf8(group),
                QString::fromUtf8(isGroup)};
    }

    // Saves under the fixed name 测试查询, which the prepared config reports as Name. SaveSearcher
    // writes the new key into info.QueryID. EXPECT rather than ASSERT lets a failed save go on
    // with whatever key info holds.
    QString saveSearcher(const TArrayWide2 &conditions, const TArrayWide2 &results)
    {
        TCurQryInfo info;
        info.QueryName = QStringLiteral("测试查询");
        info.Conditions = conditions;
        info.Results = results;
        EXPECT_TRUE(dc.SaveSearcher(info));
        return info.QueryID;
    }

    // BuildSearcherSql loads the searcher named by QueryID and fills Wheres, Displays, Tables and
    // the statement texts. The caller then sets the Wheres values before running.
    TQueryConfig prepared(const QString &id)
    {
        TQueryConfig config;
        config.QueryID = id;
        dc.BuildSearcherSql(config);
        return config;
    }

    // The searcher's rows in the sheet: the texts of the written columns, by row.
    static QList<QStringList> sheetRows(const Workbook &book)
    {
        QList<QStringList> rows;
        const int n = book.GetRows(0) - 6;
        const int f = book.GetCols(0) - 3;
        for (int r = 2; r <= n + 1; ++r) {
            QStringList row;
            for (int c = 1; c <= f - 2; ++c)
                row << book.GetCellString(c, r, 0);
            rows << row;
        }
        return rows;
    }

    // Expects one value per prepared condition. The loop stops at the shorter list so a mismatch
    // cannot index past Wheres. Column 0 is taken as the name because every caller puts a01.A0101
    // first, and a set makes row order irrelevant.
    QSet<QString> namesFound(const QString &id, const QStringList &values)
    {
        TQueryConfig config = prepared(id);
        EXPECT_EQ(config.Wheres.size(), values.size());
        for (int i = 0; i < values.size() && i < config.Wheres.size(); ++i)
            config.Wheres[i].value = values.at(i);
        Workbook book;
        EXPECT_TRUE(dc.RunSearcherToCell(book, config));
        QSet<QString> names;
        for (const QStringList &row : sheetRows(book))
            names << row.value(0);
        return names;
    }

    // Goes through the test database helper. A NULL result or a non-number gives 0 through toInt.
    int count(const QString &sql) { return db.scalar(sql).toInt(); }

    // Declared before dc so the schema is built before dc connects to it in the constructor body.
    qvtest::TestDb db;
    TMySQLDataCenter dc;
    // Collects the messages the data centre shows. Tests check either the last text or that
    // nothing was shown.
    qvtest::MessageRecorder rec;
    // Holds the DataBaseType value in force before the fixture changed it.
    quint8 m_oldType = 1;
};

// Turns UTF-8 literals into a set, for comparison with namesFound and with joined sheet rows.
QSet<QString> names(std::initializer_list<const char *> list)
{
    QSet<QString> s;
    for (const char *n : list)
        s << QString::fromUtf8(n);
    return s;
}

// ---- save, load, delete, list ------------------------------------------------------

TEST_F(QueriesTest, SaveReloadAndSaveAgainKeepsTheKeyAndReplacesTheRows)
{
    // Runs one scenario for both query kinds. save and load are member pointers on TBaseDataCenter
    // that are applied to dc. searcher says whether condition field 9 survives a reload.
    struct Kind
    {
        const char *name;
        const char *main, *conditions, *results;
        bool (TBaseDataCenter::*save)(TCurQryInfo &);
        bool (TBaseDataCenter::*load)(TCurQryInfo &, const QString &);
        bool searcher;
    };
    // Each kind lists its main table, its conditions table and its results table, in that order.
    const Kind kinds[] = {
        {"complex", "xscomplex", "xscomplexquery", "xscomplexresult", &TBaseDataCenter::SaveComplexQuery,
         &TBaseDataCenter::LoadComplexQuery, false},
        {"searcher", "xsquery", "xsquerywhere", "xsqueryfields", &TBaseDataCenter::SaveSearcher,
         &TBaseDataCenter::LoadSearcher, true},
    };
    // Both kinds run on one fixture. Their tables differ, so the unfiltered counts below see only
    // the current kind's rows.
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        const QString main = QString::fromLatin1(k.main), conds = QString::fromLatin1(k.conditions),
                      results = QString::fromLatin1(k.results);
        TCurQryInfo info;
        info.QueryName = QStringLiteral("在职人员");
        info.Description = {QStringLiteral("第一行"), QStringLiteral("第二行")};
        // The leading space and the doubled quote must come back unchanged from a load.
        info.SqlText = QStringLiteral(" select A0101 from a01 where A0101 like '%O''N%'");
        info.Conditions = {condition("a01", "A0101", "", "varchar", "等于", "并且", "1"),
                           condition("a01", "A0102", "XB", "varchar", "等于", "或者"),
                           condition("a01", "A0103", "", "datetime", "大于", "并且")};
        // Quotes in the free-text fields check that saved values go in without breaking the
        // statement and are read back equal.
        info.Conditions[0][4] = QStringLiteral("O'Neil");
        info.Conditions[0][8] = QStringLiteral("O'Neil");
        // The second result has a COUNT calculation and group "1" with isGroup "1", so all seven
        // result fields carry non-default text.
        info.Results = {result("a01", "A0101"), result("a01", "A0102", "XB", "varchar", "计数(COUNT)", "1", "1")};
        // The member-pointer call passes info by reference, so the new key is written back into
        // it.
        ASSERT_TRUE((dc.*k.save)(info));
        const QString key = info.QueryID;
        // 36 characters matches the varchar(36) key columns.
        ASSERT_EQ(key.size(), 36);
        EXPECT_EQ(count(QStringLiteral("select count(*) from ") + main), 1);
        // group_concat over sortID yields '0,1,2' only if the three condition rows are numbered
        // from 0 in list order. The comparison then returns 1.
        EXPECT_EQ(count(QStringLiteral("select group_concat(sortID order by sortID) = '0,1,2' from %1 where queryID='%2'")
                            .arg(conds, key)),
                  1);

        TCurQryInfo loaded;
        ASSERT_TRUE((dc.*k.load)(loaded, key));
        EXPECT_EQ(loaded.QueryID, key);
        EXPECT_EQ(loaded.QueryName, info.QueryName);
        EXPECT_EQ(loaded.Description, info.Description);
        EXPECT_EQ(loaded.SqlText, info.SqlText);
        ASSERT_EQ(loaded.Conditions.size(), 3);
        ASSERT_EQ(loaded.Results.size(), 2);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(loaded.Conditions[i].size(), 10);
            // Field 0 was saved empty and comes back holding the key.
            EXPECT_EQ(loaded.Conditions[i][0], key);
            for (int c = 1; c <= 8; ++c)
                EXPECT_EQ(loaded.Conditions[i][c], info.Conditions[i][c]) << i << "," << c;
            // The complex kind does not keep field 9, so a reload gives an empty text there. A
            // searcher keeps it.
            EXPECT_EQ(loaded.Conditions[i][9], k.searcher ? info.Conditions[i][9] : QString());
        }
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(loaded.Results[i].size(), 8);
            EXPECT_EQ(loaded.Results[i][0], key);
            for (int c = 1; c <= 7; ++c)
                EXPECT_EQ(loaded.Results[i][c], info.Results[i][c]);
        }

        // Saved again with one condition and three results: same key, rows replaced.
        loaded.QueryName = QStringLiteral("改名");
        // loaded still holds the key, so this save replaces rows under the same key. The checks
        // below expect exactly one condition row and sortID restarting at 0, not rows appended to
        // the old ones.
        loaded.Conditions = {condition("a01", "A0104", "MZ", "varchar", "等于", "并且")};
        loaded.Results = {result("a01", "A0101"), result("a01", "A0104", "MZ"), result("a01", "A0105")};
        ASSERT_TRUE((dc.*k.save)(loaded));
        EXPECT_EQ(loaded.QueryID, key);
        EXPECT_EQ(count(QStringLiteral("select count(*) from ") + main), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("select sName from %1 where ID='%2'").arg(main, key)).toString(),
                  QStringLiteral("改名"));
        // No queryID filter is needed because this kind's tables hold only this one query.
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(conds)), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("select concat(fieldID, ':', sortID) from %1").arg(conds)).toString(),
                  QStringLiteral("A0104:0"));
        EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(concat(fieldID, ':', sortID) order by sortID) from %1 "
                                           "where queryID='%2'")
                                .arg(results, key))
                      .toString(),
                  QStringLiteral("A0101:0,A0104:1,A0105:2"));
        // A successful save or load shows no message.
        EXPECT_TRUE(rec.messages.isEmpty());
    }
}

// A key with no stored row is treated as new: the save writes a fresh key over "gone" and stores
// the condition under it.
TEST_F(QueriesTest, AKeyThatNamesNoRowSavesANewQuery)
{
    TCurQryInfo info;
    info.QueryID = QStringLiteral("gone");
    info.QueryName = QStringLiteral("x");
    info.Conditions = {condition("a01", "A0101", "", "varchar", "等于", "并且")};
    info.Results = {result("a01", "A0101")};
    ASSERT_TRUE(dc.SaveComplexQuery(info));
    EXPECT_NE(info.QueryID, QStringLiteral("gone"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xscomplexquery where queryID='%1'").arg(info.QueryID)), 1);
}

// Expects a failed save to be undone as a whole. The name and the row counts below match the first
// version although the failure comes after the delete and rename.
TEST_F(QueriesTest, AFailedSaveKeepsThePreviousVersion)
{
    TCurQryInfo info;
    info.QueryName = QStringLiteral("原来");
    info.Conditions = {condition("a01", "A0101", "", "varchar", "等于", "并且")};
    info.Results = {result("a01", "A0101")};
    ASSERT_TRUE(dc.SaveSearcher(info));
    const QString key = info.QueryID;

    // A second condition whose type text is too long for its column fails the
    // save after the rows were already deleted and the name rewritten.
    TCurQryInfo changed = info;
    changed.QueryName = QStringLiteral("改了");
    changed.Conditions << condition("a01", "A0102", "XB", "varchar-much-too-long-for-the-column", "等于", "并且");
    EXPECT_FALSE(dc.SaveSearcher(changed));
    // Exactly one message is shown, and its text begins with 保存失败：.
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_TRUE(rec.lastText().startsWith(QStringLiteral("保存失败："))) << rec.lastText().toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("select sName from xsquery")).toString(), QStringLiteral("原来"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsquerywhere where queryID='%1'").arg(key)), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsqueryfields where queryID='%1'").arg(key)), 1);

    // A new query that fails leaves no row and no key.
    TCurQryInfo fresh = changed;
    fresh.QueryID.clear();
    EXPECT_FALSE(dc.SaveSearcher(fresh));
    // A failed new save leaves QueryID empty, and xsquery still holds only the first query.
    EXPECT_TRUE(fresh.QueryID.isEmpty());
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsquery")), 1);
}

// A key with no stored query makes LoadSearcher return false and show 未找到查询信息. The name and
// conditions already in info stay as they were.
TEST_F(QueriesTest, LoadingAMissingQueryChangesNothing)
{
    TCurQryInfo info;
    info.QueryName = QStringLiteral("保留");
    info.Conditions = {condition("a01", "A0101", "", "varchar", "等于", "并且")};
    EXPECT_FALSE(dc.LoadSearcher(info, QStringLiteral("nope")));
    EXPECT_EQ(rec.lastText(), QStringLiteral("未找到查询信息"));
    EXPECT_EQ(info.QueryName, QStringLiteral("保留"));
    EXPECT_EQ(info.Conditions.size(), 1);
}

// An empty key deletes nothing and returns false. Deleting a removes only a's rows from the
// searcher tables, and b's condition row stays.
TEST_F(QueriesTest, DeletesTakeOneQueryAndAnEmptyKeyNothing)
{
    const QString a = saveSearcher({condition("a01", "A0101", "", "varchar", "等于", "并且")}, {result("a01", "A0101")});
    const QString b = saveSearcher({condition("a01", "A0101", "", "varchar", "等于", "并且")}, {result("a01", "A0101")});
    EXPECT_FALSE(dc.DeleteSearcher(QString(), true));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsquerywhere")), 2);
    EXPECT_TRUE(dc.DeleteSearcher(a, true));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsquery")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsquerywhere where queryID='%1'").arg(b)), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsqueryfields where queryID='%1'").arg(a)), 0);
    EXPECT_TRUE(rec.messages.isEmpty());

    // The complex kind behaves the same: an empty key returns false and the one saved complex
    // query stays.
    TCurQryInfo c;
    c.Conditions = {condition("a01", "A0101", "", "varchar", "等于", "并且")};
    c.Results = {result("a01", "A0101")};
    ASSERT_TRUE(dc.SaveComplexQuery(c));
    EXPECT_FALSE(dc.DeleteComplexQuery(QString(), false));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xscomplex")), 1);
}

// The transaction is opened on dc's own connection before the call. DeleteAllComplexQueries must
// leave it open: after the rollback the two saved queries are back.
TEST_F(QueriesTest, DeleteAllInsideTheCallersTransaction)
{
    for (int i = 0; i < 2; ++i) {
        TCurQryInfo c;
        c.Conditions = {condition("a01", "A0101", "", "varchar", "等于", "并且")};
        c.Results = {result("a01", "A0101")};
        ASSERT_TRUE(dc.SaveComplexQuery(c));
    }
    ASSERT_TRUE(dc.FConnection.transaction());
    EXPECT_TRUE(dc.DeleteAllComplexQueries(false));
    EXPECT_TRUE(dc.TransactionOpen());
    // The query runs on dc.FConnection so it sees the deletes that are not yet committed. The
    // three table counts summed give 0.
    QSqlQuery q(dc.FConnection);
    ASSERT_TRUE(q.exec(QStringLiteral("select (select count(*) from xscomplex) + (select count(*) from xscomplexquery) "
                                      "+ (select count(*) from xscomplexresult)")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    dc.FConnection.rollback();
    EXPECT_EQ(count(QStringLiteral("select count(*) from xscomplexquery")), 2);
}

// With no xsquery rows, FillQueryList clears the list, including the pre-existing "old" node, and
// returns false. The table name is passed as "xsQuery" in mixed case.
TEST_F(QueriesTest, FillQueryListInSaveOrder)
{
    TreeListModel list;
    list.addColumn(QStringLiteral("名称"));
    list.addColumn(QStringLiteral("ID"));
    list.addNode(nullptr, {QStringLiteral("old")});
    EXPECT_FALSE(dc.FillQueryList(list, QStringLiteral("xsQuery")));
    EXPECT_EQ(list.topLevelCount(), 0);

    // k2 is inserted first with the later sDate, and both names carry spaces. The expectations put
    // k1 first and show the names trimmed.
    db.exec(QStringLiteral("INSERT INTO xsquery (ID, sName, sDate) VALUES ('k2',' 第二 ','2024-01-02'),"
                           "('k1','第一 ','2024-01-01')"));
    EXPECT_TRUE(dc.FillQueryList(list, QStringLiteral("xsQuery")));
    ASSERT_EQ(list.topLevelCount(), 2);
    EXPECT_EQ(list.topLevelNode(0)->text(0), QStringLiteral("第一"));
    EXPECT_EQ(list.topLevelNode(0)->text(1), QStringLiteral("k1"));
    EXPECT_EQ(list.topLevelNode(1)->text(0), QStringLiteral("第二"));
    // Each node also gets 23 as both image index and selected index.
    EXPECT_EQ(list.topLevelNode(1)->imageIndex, 23);
    EXPECT_EQ(list.topLevelNode(1)->selectedIndex, 23);
    // A table name that is not a plain identifier throws EDatabaseError instead of being run.
    EXPECT_THROW(dc.FillQueryList(list, QStringLiteral("xsquery; drop table a01")), EDatabaseError);
}

// ---- runs into the workbook ----------------------------------------------------------

TEST_F(QueriesTest, RunQueryToCellLayout)
{
    // A cell far outside the result area is filled first, to check that the run clears the whole
    // sheet.
    Workbook book;
    book.SetCellString(5, 20, 0, QStringLiteral("old"));
    const QStringList captions{QStringLiteral("姓名"), QStringLiteral("性别")};
    // Two captions for four selected fields: parentID and personID are the key fields that are not
    // written. U1 is bound to the placeholder and the order suffix is appended, giving the five U1
    // persons in sort order.
    ASSERT_TRUE(dc.RunQueryToCell(book, captions,
                                  QStringLiteral("select A0101, A0102, parentID, personID from a01 where parentID=?"),
                                  QStringLiteral(" order by sort"), {QStringLiteral("U1")}));
    // n is the number of U1 persons and f the number of selected fields, keys included.
    const int n = 5, f = 4;
    EXPECT_EQ(book.GetRows(0), n + 6);
    EXPECT_EQ(book.GetCols(0), f + 3);
    EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("姓名"));
    EXPECT_EQ(book.GetCellString(2, 1, 0), QStringLiteral("性别"));
    // The caption cells get their own font flags, alignment and size, checked here as the numbers
    // the Workbook stores.
    EXPECT_EQ(book.styleAt(1, 1, 0).fontFlags, 2);
    EXPECT_EQ(book.styleAt(2, 1, 0).alignment, 36);
    EXPECT_EQ(book.styleAt(2, 1, 0).fontSize, 12.0);
    EXPECT_EQ(book.GetCellString(1, 2, 0), QStringLiteral("张三"));
    // Row 3 is 李四, whose sex shows the raw code "2" because this statement joins no dictionary.
    EXPECT_EQ(book.GetCellString(2, 3, 0), QStringLiteral("2"));
    // O'Neil has sort 5, so it lands in row 6, the last data row.
    EXPECT_EQ(book.GetCellString(1, 6, 0), QStringLiteral("O'Neil"));
    // The two key fields are left out; the old contents are gone.
    for (int r = 1; r <= n + 6; ++r)
        for (int c = 3; c <= f + 3; ++c)
            EXPECT_TRUE(book.GetCellString(c, r, 0).isEmpty()) << c << "," << r;
    EXPECT_TRUE(book.GetCellString(5, 20, 0).isEmpty());
    // Lines around rows 1 to N + 1 of the written columns, none below.
    EXPECT_EQ(book.styleAt(2, n + 1, 0).border[WorkbookStyle::Bottom], 2);
    EXPECT_EQ(book.styleAt(1, 1, 0).border[WorkbookStyle::Left], 2);
    EXPECT_EQ(book.styleAt(1, n + 2, 0).border[WorkbookStyle::Bottom], 0);
    EXPECT_EQ(book.styleAt(3, 2, 0).border[WorkbookStyle::Right], 0);
}

// A statement of only spaces is refused with the message 查询语句为空 and the sheet is left alone.
TEST_F(QueriesTest, RunQueryToCellRefusesAnEmptyStatementAndLetsFailuresThrough)
{
    Workbook book;
    book.SetCellString(1, 1, 0, QStringLiteral("keep"));
    EXPECT_FALSE(dc.RunQueryToCell(book, QStringList{QStringLiteral("a")}, QStringLiteral("  "), QString()));
    EXPECT_EQ(rec.lastText(), QStringLiteral("查询语句为空"));
    EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("keep"));

    // A failing statement throws EDatabaseError out of RunQueryToCell. Cell (1,1) then holds the
    // new caption, so the sheet was cleared and captioned before the statement failed.
    EXPECT_THROW(dc.RunQueryToCell(book, QStringList{QStringLiteral("标题")}, QStringLiteral("select nope from a01"),
                                   QString()),
                 EDatabaseError);
    EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("标题"));
}

// ---- searchers -------------------------------------------------------------------------

TEST_F(QueriesTest, ConditionsChooseThePersons)
{
    // Each case names one searcher setup, the value typed for each condition, and the set of names
    // expected.
    struct Case
    {
        const char *what;
        TArrayWide2 conditions;
        QStringList values;
        QSet<QString> expected;
    };
    const TArray byName = condition("a01", "A0101", "", "varchar", "等于", "并且");
    const TArray bySex = condition("a01", "A0102", "XB", "varchar", "等于", "并且");
    // Only the sign differs between the date conditions, so a lambda builds them.
    auto byBirth = [](const char *sign) { return condition("a01", "A0103", "", "datetime", sign, "并且"); };
    auto s = [](const char *v) { return QString::fromUtf8(v); };
    TArray orName = byName;
    // The copies change only the relation (field 7) or the sign (field 6) of a base condition.
    orName[7] = QStringLiteral("或者");
    TArray orSex = bySex;
    orSex[7] = QStringLiteral("或者");
    TArray nameIn = byName;
    nameIn[6] = QStringLiteral("包括");
    // The invoice condition carries flag "1". The cases expect a typed number to match every
    // person whose C1201..C1202 range contains it.
    const TArray invoice = condition("c12", "C1201", "", "int", "等于", "并且", "1");

    // The 等于 sign on the text field A0101 matches part of a name, as "LIKE on a text field" shows:
    // 三 finds 张三. The value's own _ stays a one-character wildcard, so _三 matches 张三. 包括 takes a
    // comma list of whole names, and nobody matches no one. Empty values drop their conditions, so
    // all six persons appear. Each injection text is compared as literal text and finds no one.
    const Case cases[] = {
        {"等于 on a date", {byBirth("等于")}, {s("1990-01-01")}, names({"李四"})},
        {"大于", {byBirth("大于")}, {s("1985-01-01")}, names({"李四", "王五"})},
        {"大于等于", {byBirth("大于等于")}, {s("1990-01-01")}, names({"李四", "王五"})},
        {"小于", {byBirth("小于")}, {s("1990-01-01")}, names({"张三", "O'Neil"})},
        {"小于等于", {byBirth("小于等于")}, {s("1990-01-01")}, names({"张三", "李四", "O'Neil"})},
        {"LIKE on a text field", {byName}, {s("三")}, names({"张三"})},
        {"a quote compared as typed", {byName}, {s("O'N")}, names({"O'Neil"})},
        {"the value's own _ keeps its meaning", {byName}, {s("_三")}, names({"张三"})},
        {"包括", {nameIn}, {s("张三,王五,nobody")}, names({"张三", "王五"})},
        {"a dictionary field", {bySex}, {s("2")}, names({"李四", "赵六"})},
        {"the invoice range", {invoice}, {s("5000")}, names({"李四", "王五"})},
        {"the invoice range at its first number", {invoice}, {s("1000")}, names({"张三"})},
        {"every value empty", {byName, bySex}, {QString(), QString()},
         names({"张三", "李四", "王五", "赵六", "O'Neil", "孙七"})},
        {"and", {bySex, byName}, {s("1"), s("王")}, names({"王五"})},
        {"或者 after another", {byName, orName}, {s("张"), s("王")}, names({"张三", "王五"})},
        // Without brackets "1=1 or A0102='1' and ..." would list everyone.
        {"a leading 或者", {orSex, byName}, {s("1"), s("张")}, names({"张三"})},
        {"a leading 或者 after an empty value", {byName, orSex, byName}, {QString(), s("2"), s("李")},
         names({"李四"})},
        {"quote injection on a text field", {byName}, {s("x' or '1'='1")}, {}},
        {"backslash injection on a text field", {byName}, {s("x\\' or 1=1 -- ")}, {}},
        {"quote injection on a dictionary field", {bySex}, {s("x' or '1'='1")}, {}},
        {"backslash injection on a dictionary field", {bySex}, {s("x\\' or 1=1 -- ")}, {}},
        {"injection inside 包括", {nameIn}, {s("x') or ('1'='1")}, {}},
        {"injection on a date", {byBirth("等于")}, {s("x\\' or 1=1 -- ")}, {}},
    };
    // Each case clears xsquery first so the saved searcher is the only one. Its key is new each
    // time.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db.exec(QStringLiteral("delete from xsquery"));
        const QString id = saveSearcher(c.conditions, {result("a01", "A0101")});
        EXPECT_EQ(namesFound(id, c.values), c.expected);
    }
}

// A value that is not a number on an invoice range condition throws EConvertError. The cell (1,1)
// still reads "keep", so the conversion fails before the sheet is touched.
TEST_F(QueriesTest, AnInvoiceValueThatIsNoNumberStopsTheRun)
{
    const QString id = saveSearcher({condition("c12", "C1201", "", "int", "等于", "并且", "1")},
                                    {result("a01", "A0101")});
    TQueryConfig config = prepared(id);
    config.Wheres[0].value = QStringLiteral("50a");
    Workbook book;
    book.SetCellString(1, 1, 0, QStringLiteral("keep"));
    SysVar.SqlRecorder.clear();
    EXPECT_THROW(dc.RunSearcherToCell(book, config), EConvertError);
    EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("keep"));
}

// The condition is on c01 and the results mix c01 and a01 with a dictionary column, to check how
// the base table, the joins and the dictionary texts are chosen.
TEST_F(QueriesTest, PreparedSearcherTablesColumnsAndDictionaryTexts)
{
    const QString id = saveSearcher({condition("c01", "C0101", "", "varchar", "等于", "并且")},
                                    {result("c01", "C0101"), result("a01", "A0101"), result("a01", "A0102", "XB")});
    TQueryConfig config = prepared(id);
    EXPECT_EQ(config.Name, QStringLiteral("测试查询"));
    ASSERT_EQ(config.Wheres.size(), 1);
    EXPECT_EQ(config.Wheres[0].name, QStringLiteral("月份"));
    ASSERT_EQ(config.Displays.size(), 3);
    EXPECT_EQ(config.Displays[2].name, QStringLiteral("性别"));
    // a01 is the base table even though c01 came first; c01 is joined.
    EXPECT_EQ(config.Tables, QStringList{QStringLiteral("c01")});
    // a01 is the base table, and c01 is joined on both parentID and PersonID.
    EXPECT_TRUE(config.SelectSql.contains(QStringLiteral(" from `A01` left join `c01` on `c01`.`parentID`=`A01`.`parentID` "
                                                         "and `c01`.`PersonID`=`A01`.`PersonID` ")))
        << config.SelectSql.toStdString();
    // SelectTemplate keeps a %s slot for the select list. SelectValues holds the dictionary ID XB,
    // to be bound to the dictionary join.
    EXPECT_TRUE(config.SelectTemplate.startsWith(QStringLiteral(" select %s from `A01` left join")));
    EXPECT_EQ(config.SelectValues, QVariantList{QStringLiteral("XB")});

    // Only w2 (P1) and w3 (P2) hold 一月, so two rows come back, with the sex shown as text through
    // XB.
    config.Wheres[0].value = QStringLiteral("一月");
    Workbook book;
    ASSERT_TRUE(dc.RunSearcherToCell(book, config));
    EXPECT_EQ(book.GetCellString(3, 1, 0), QStringLiteral("性别"));
    QSet<QString> rows;
    for (const QStringList &r : sheetRows(book))
        rows << r.join(u'|');
    EXPECT_EQ(rows, names({"一月|张三|男", "一月|李四|女"}));

    // Without a01 the first table of the first condition is the base table.
    const QString other = saveSearcher({condition("c12", "C1201", "", "int", "等于", "并且", "1")},
                                       {result("c01", "C0101")});
    // The first condition's table c12 becomes the base and c01 is joined, so Tables again lists
    // only c01.
    const TQueryConfig second = prepared(other);
    EXPECT_EQ(second.Tables, QStringList{QStringLiteral("c01")});
    EXPECT_TRUE(second.SelectSql.contains(QStringLiteral(" from `c12` left join `c01` on ")));
}

TEST_F(QueriesTest, SumAndCountWithAGroupColumn)
{
    // The condition value stays empty, so all six persons take part. A0102 is the group column,
    // C0102 is summed and A0101 is counted.
    const QString id = saveSearcher(
        {condition("a01", "A0101", "", "varchar", "等于", "并且")},
        {result("a01", "A0102", "XB", "varchar", "", "0", "1"), result("c01", "C0102", "", "decimal", "求和(SUM)"),
         result("a01", "A0101", "", "varchar", "计数(COUNT)")});
    TQueryConfig config = prepared(id);
    EXPECT_EQ(config.GroupBy, QStringLiteral(" group by  `A0102`"));
    Workbook book;
    ASSERT_TRUE(dc.RunSearcherToCell(book, config));
    QSet<QString> rows;
    for (const QStringList &r : sheetRows(book))
        rows << r.join(u'|');
    // 男: 张三 twice (two pay rows), 王五, O'Neil and 孙七 once each; 女: 李四 and 赵六.
    EXPECT_EQ(rows, names({"男|30.50|5", "女|5.25|2"}));

    // The same column without a group column sums nothing.
    const QString plain = saveSearcher({condition("a01", "A0101", "", "varchar", "等于", "并且")},
                                       {result("a01", "A0101"), result("c01", "C0102", "", "decimal", "求和(SUM)")});
    config = prepared(plain);
    EXPECT_TRUE(config.GroupBy.isEmpty());
    // book is reused, and the second run replaces the first run's rows.
    config.Wheres[0].value = QStringLiteral("张三");
    ASSERT_TRUE(dc.RunSearcherToCell(book, config));
    rows.clear();
    for (const QStringList &r : sheetRows(book))
        rows << r.join(u'|');
    EXPECT_EQ(rows, names({"张三|20.00", "张三|10.50"}));
}

// Needs no database. ComposeSearcherSql is given one calculation and one group flag per display,
// and builds the statement text directly.
TEST(QueriesSqlServerText, GroupByRepeatsTheColumnsAndEndsWithTheKeys)
{
    TSqlServerDataCenter dc;
    TQueryConfig config;
    config.Displays = {{QStringLiteral("a01"), QStringLiteral("性别"), QStringLiteral("A0102"), QStringLiteral("XB"),
                        QStringLiteral("varchar")},
                       {QStringLiteral("c01"), QStringLiteral("金额"), QStringLiteral("C0102"), QString(),
                        QStringLiteral("decimal")}};
    dc.ComposeSearcherSql(config, {QString(), QStringLiteral("求和(SUM)")}, {QStringLiteral("1"), QStringLiteral("0")},
                          true);
    // GROUP BY lists every displayed expression, the dictionary text included, and ends with the
    // two A01 key columns. The select list ends with the same keys.
    EXPECT_EQ(config.GroupBy, QStringLiteral(" group by  [A0102],[xsdicitemA0102].dicItemIllus,[C0102],"
                                             "[A01].[ParentID],[A01].[personID]"));
    EXPECT_TRUE(config.SelectSql.startsWith(QStringLiteral(" select [xsdicitemA0102].dicItemIllus [A0102],SUM([C0102]),"
                                                           "[A01].[ParentID],[A01].[personID] from [A01] left join [c01]")))
        << config.SelectSql.toStdString();
    // DisplayList gives the display expressions without the SUM wrapper, each followed by a comma.
    EXPECT_EQ(config.DisplayList, QStringLiteral("[xsdicitemA0102].dicItemIllus [A0102],[C0102],"));

    // Names that are no identifiers never reach the statement.
    config.Displays[1].fieldID = QStringLiteral("C0102) from x; --");
    // A field ID that is not an identifier throws EDatabaseError, even with empty calculation and
    // group lists.
    EXPECT_THROW(dc.ComposeSearcherSql(config, {}, {}, true), EDatabaseError);
}

TEST_F(QueriesTest, RunSearcherToTreeListModes)
{
    const QString id = saveSearcher({condition("c01", "C0101", "", "varchar", "等于", "并且")},
                                    {result("c01", "C0101")});
    TQueryConfig config = prepared(id);
    // TableSql has two %s slots that are filled from cur's unit and person keys. The checks below
    // show these keys are bound, not spliced.
    config.TableID = QStringLiteral("c01");
    config.TableSql = QStringLiteral(" select c01.C0101, c01.C0102, c01.ID from c01 where c01.parentID=%s "
                                     "and c01.personID=%s ");
    // The second and third fields are the unit and person keys. Only P1's pay rows are selected.
    TCurInfo cur{QString(), QStringLiteral("U1"), QStringLiteral("P1")};
    TreeListModel tree;
    tree.addNode(nullptr, {QStringLiteral("old")});
    // Mode 0 replaces the old node with every row of TableSql, ID included: w2 then w1.
    dc.RunSearcherToTreeList(tree, config, cur, 0);
    ASSERT_EQ(tree.topLevelCount(), 2);
    EXPECT_EQ(tree.topLevelNode(0)->values(),
              (QVariantList{QStringLiteral("一月"), QStringLiteral("10.50"), QStringLiteral("w2")}));
    EXPECT_EQ(tree.topLevelNode(1)->text(2), QStringLiteral("w1"));

    config.Wheres[0].value = QStringLiteral("二");
    // In mode 1, condition value 二 leaves only the 二月 row. Its values start with an empty entry,
    // followed by the month and the amount.
    dc.RunSearcherToTreeList(tree, config, cur, 1);
    ASSERT_EQ(tree.topLevelCount(), 1);
    EXPECT_EQ(tree.topLevelNode(0)->values(),
              (QVariantList{QString(), QStringLiteral("二月"), QStringLiteral("20.00")}));

    // The keys are bound: a person key holding a quote finds nothing.
    cur.personID = QStringLiteral("P1' or '1'='1");
    config.Wheres[0].value.clear();
    dc.RunSearcherToTreeList(tree, config, cur, 0);
    EXPECT_EQ(tree.topLevelCount(), 0);

    // The statement's own bound values (a dictionary join) come before the keys.
    config.TableID = QStringLiteral("a01");
    // The statement's own ? for the dictionary ID comes before the two %s keys. TableValues is
    // bound first, so XB fills the ?, and U1 and P2 fill the keys.
    config.TableSql = QStringLiteral(" select a01.A0101, x.dicItemIllus from a01 left join (select dicItemIllus, "
                                     "dicItemID from xsdicitem where dicID=?) x on a01.A0102=x.dicItemID "
                                     "where a01.parentID=%s and a01.personID=%s ");
    config.TableValues = {QStringLiteral("XB")};
    cur.personID = QStringLiteral("P2");
    dc.RunSearcherToTreeList(tree, config, cur, 0);
    ASSERT_EQ(tree.topLevelCount(), 1);
    EXPECT_EQ(tree.topLevelNode(0)->values(), (QVariantList{QStringLiteral("李四"), QStringLiteral("女")}));
}

// ---- page bindings and merge numbers ----------------------------------------------------

TEST_F(QueriesTest, PageBindings)
{
    // Two identical searchers are saved, so each binding below can be told apart by its key.
    const QString q1 = saveSearcher({condition("a01", "A0101", "", "varchar", "等于", "并且")}, {result("a01", "A0101")});
    const QString q2 = saveSearcher({condition("a01", "A0101", "", "varchar", "等于", "并且")}, {result("a01", "A0101")});
    QString page, query;
    dc.GetQueryPage(q1, page);
    // With no binding, GetQueryPage returns "-1" and GetPageQueryID returns an empty text.
    EXPECT_EQ(page, QStringLiteral("-1"));
    dc.GetPageQueryID(QStringLiteral("0000000001"), query);
    EXPECT_TRUE(query.isEmpty());

    dc.SetPageQuery(QStringLiteral("0000000001"), q1);
    dc.SetPageQuery(QStringLiteral("0000000002"), q1);
    dc.GetPageQueryID(QStringLiteral("0000000001"), query);
    EXPECT_EQ(query, q1);
    // Binding q2 to page 1 replaces q1 there; q1 stays bound to page 2.
    dc.SetPageQuery(QStringLiteral("0000000001"), q2);
    // Each page code has one row: the second bind replaced the first instead of adding to it.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xspagesheetconfig where PageCode='0000000001'")), 1);
    dc.GetPageQueryID(QStringLiteral("0000000001"), query);
    EXPECT_EQ(query, q2);
    dc.GetQueryPage(q1, page);
    EXPECT_EQ(page, QStringLiteral("0000000002"));

    // Many pages in one statement give what each page's own lookup gives.
    const QStringList codes{QStringLiteral("0000000001"), QStringLiteral("0000000002"), QStringLiteral("0000000003")};
    // Page 3 has no binding, so the map holds two entries keyed by PageCodeKey.
    QHash<QString, QString> all = dc.GetPageQueryIDs(codes);
    EXPECT_EQ(all.size(), 2);
    EXPECT_EQ(all.value(TBaseDataCenter::PageCodeKey(QStringLiteral("0000000001"))), q2);
    EXPECT_EQ(all.value(TBaseDataCenter::PageCodeKey(QStringLiteral("0000000002 "))), q1) << "compared as the database does";
    // An empty list of codes gives an empty map.
    EXPECT_TRUE(dc.GetPageQueryIDs({}).isEmpty());

    // A deleted searcher leaves its binding, which yields no searcher.
    ASSERT_TRUE(dc.DeleteSearcher(q2, true));
    dc.GetPageQueryID(QStringLiteral("0000000001"), query);
    EXPECT_TRUE(query.isEmpty());
    all = dc.GetPageQueryIDs(codes);
    EXPECT_FALSE(all.contains(TBaseDataCenter::PageCodeKey(QStringLiteral("0000000001"))));
    EXPECT_EQ(all.value(TBaseDataCenter::PageCodeKey(QStringLiteral("0000000002"))), q1);
    // Both binding rows remain after q2 is deleted, but page 1 no longer resolves to a searcher.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xspagesheetconfig")), 2);

    // Removes only q1's binding rows: one of two remains, and q1's page goes back to "-1".
    dc.ClearQueryPages(q1);
    dc.GetQueryPage(q1, page);
    EXPECT_EQ(page, QStringLiteral("-1"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from xspagesheetconfig")), 1);
}

TEST_F(QueriesTest, GroupIDsInColumnOrder)
{
    // The group values are saved out of numeric order, to check they come back in column order,
    // not sorted.
    const QString id = saveSearcher({condition("a01", "A0101", "", "varchar", "等于", "并且")},
                                    {result("a01", "A0101", "", "varchar", "", "2"), result("a01", "A0102", "XB", "varchar", "", "0"),
                                     result("a01", "A0103", "", "datetime", "", "1")});
    QStringList list{QStringLiteral("old")};
    // The list is replaced, not appended to: "old" is gone.
    dc.GetQueryGroupIDs(id, list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("1")}));
    // An unknown key empties the list.
    dc.GetQueryGroupIDs(QStringLiteral("none"), list);
    EXPECT_TRUE(list.isEmpty());
}

// A config with an empty QueryID gets the message 没有查询信息! and keeps its SelectSql unchanged.
TEST_F(QueriesTest, BuildSearcherSqlWithoutKey)
{
    TQueryConfig config;
    config.SelectSql = QStringLiteral("keep");
    dc.BuildSearcherSql(config);
    EXPECT_EQ(rec.lastText(), QStringLiteral("没有查询信息!"));
    EXPECT_EQ(config.SelectSql, QStringLiteral("keep"));
}

} // namespace
