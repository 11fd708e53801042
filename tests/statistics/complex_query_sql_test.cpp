/*
 * Tests TComplexQuerySql::Build, which turns conditions and result columns into three things: a
 * running statement with bound values (Run.Sql and Run.Values), a stored text with literals
 * inlined, and group texts. The helpers execute only the running form through the data centre,
 * with GroupText appended, and read each row as texts. persons() reduces those rows to their
 * sorted last column. The cases cover each comparison sign, the left-to-right reading of 并且 and
 * 或者, and values that are bound rather than pasted into the SQL. They also cover identifiers
 * refused with EDatabaseError, and grouping driven by the columns read back from a saved
 * TCurQryInfo.
 */
#include "ComplexQueryTestSupport.h"
#include "EDatabaseError.h"
#include "TComplexQuerySql.h"
#include "TCurQryInfo.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sql = TComplexQuerySql;

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The arguments put the value before the relation so the relation can default to 并且, while the
// braces fill Condition in the order table, field, sign, relation, value.
Sql::Condition cond(const char *table, const char *field, const char *sign, const char *value,
                    const char *relation = "并且")
{
    return {u8(table), u8(field), u8(sign), u8(relation), u8(value)};
}

// Each column is table, field and dictionary ID; only Sex names a dictionary (XB), which makes
// Build join xsdicitem and select its item text as A0104_DIC.
const Sql::Column Name{QStringLiteral("a01"), QStringLiteral("A0101"), QString()};
const Sql::Column Sex{QStringLiteral("a01"), QStringLiteral("A0104"), QStringLiteral("XB")};
const Sql::Column Unit{QStringLiteral("c01"), QStringLiteral("C0101"), QString()};
const Sql::Column Level{QStringLiteral("c01"), QStringLiteral("C0102"), QString()};

// Runs the statement with its GROUP BY and returns every row as texts.
QList<QStringList> run(TBaseDataCenter &dc, const Sql &s)
{
    QList<QStringList> rows;
    // Only the running form is executed: Run.Sql with GroupText appended and Run.Values bound in
    // order; StoredText is only compared as text.
    QSqlQuery q = dc.OpenForwardOnly(s.Run.Sql + s.GroupText, s.Run.Values);
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < q.record().count(); ++c)
            row << q.value(c).toString();
        rows << row;
    }
    return rows;
}

// The persons (last column) a statement returns, sorted.
QStringList persons(TBaseDataCenter &dc, const Sql &s)
{
    QStringList out;
    for (const QStringList &row : run(dc, s))
        out << row.last();
    out.sort();
    return out;
}

struct ConditionCase
{
    const char *name;
    QList<Sql::Condition> conditions;
    // Expected person IDs, in sorted order because persons() sorts what it returns.
    std::vector<const char *> persons;
};

QStringList texts(const std::vector<const char *> &list)
{
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

TEST(ComplexQuerySql, ConditionsSelectThePersonsTheyNameAndValuesNeverBecomeSql)
{
    ComplexQueryFixture f;
    // With the threshold 20 the cases pin down the fixture's levels: 小于 gives P1 and 大于 gives P3,
    // and the two inclusive signs add P2 and P4, so both sit at 20. The 或者 case traces as (张三 and
    // level 10) or level 30, which gives P1 and P3.
    const QList<ConditionCase> cases = {
        {"等于", {cond("a01", "A0101", "等于", "张三")}, {"P1"}},
        {"大于", {cond("c01", "C0102", "大于", "20")}, {"P3"}},
        {"大于等于", {cond("c01", "C0102", "大于等于", "20")}, {"P2", "P3", "P4"}},
        {"小于", {cond("c01", "C0102", "小于", "20")}, {"P1"}},
        {"小于等于", {cond("c01", "C0102", "小于等于", "20")}, {"P1", "P2", "P4"}},
        {"包括 one value", {cond("a01", "A0101", "包括", "李四")}, {"P2"}},
        // The value is one text in the IN list, never split into several.
        {"包括 a list is one text", {cond("a01", "A0101", "包括", "张三','李四")}, {}},
        {"匹配 plain", {cond("c01", "C0101", "匹配", "b")}, {"P1"}},
        // The value's own "_" and "%" keep their pattern meaning.
        {"匹配 with _", {cond("c01", "C0101", "匹配", "a_c")}, {"P1", "P2", "P3"}},
        {"匹配 with %", {cond("c01", "C0101", "匹配", "a%c")}, {"P1", "P2", "P3"}},
        // (A and B) or C, as the words are read from left to right.
        {"或者 after 并且",
         {cond("a01", "A0101", "等于", "张三"), cond("c01", "C0102", "等于", "10", "并且"),
          cond("c01", "C0102", "等于", "30", "或者")},
         {"P1", "P3"}},
        {"并且 both", {cond("a01", "A0104", "等于", "2"), cond("c01", "C0102", "等于", "20")}, {"P2", "P4"}},
        {"a single quote", {cond("a01", "A0101", "等于", "O'Brien")}, {"P3"}},
        {"quote injection", {cond("a01", "A0101", "等于", "x' or '1'='1")}, {}},
        {"backslash injection", {cond("a01", "A0101", "等于", "x\\' or 1=1 -- ")}, {}},
        {"injection in 匹配", {cond("a01", "A0101", "匹配", "x' or '1'='1")}, {}},
        {"injection in 包括", {cond("a01", "A0101", "包括", "x') or ('1'='1")}, {}},
    };
    for (const ConditionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // No stored columns and a last argument of false give the plain form without grouping;
        // true gives the SQL Server grouping seen in the grouping test.
        const Sql s = Sql::Build(*f.dc, c.conditions, {Name, Unit}, {}, false);
        ASSERT_FALSE(s.IsEmpty());
        EXPECT_EQ(persons(*f.dc, s), texts(c.persons)) << s.Run.Sql.toStdString();
        EXPECT_TRUE(s.GroupText.isEmpty());
    }
}

TEST(ComplexQuerySql, StoredTextHasLiteralsAndTheDerivedTableIsNamedAfterTheBase)
{
    ComplexQueryFixture f;
    // The condition names c01 first, yet a01 becomes the base table.
    const Sql s = Sql::Build(*f.dc, {cond("c01", "C0101", "等于", "it's")}, {Name, Sex}, {}, false);
    // The stored text inlines the value with its quote doubled. Because two tables are named, a01
    // left-joined to c01 on parentID and PersonID is wrapped in a derived table that keeps the
    // alias a01, so outer references such as a01.C0101 still resolve.
    EXPECT_EQ(s.StoredText,
              u8(" select a01.A0101,xsdicitemA0104.dicItemIllus A0104_DIC,a01.ParentID, a01.PersonID from "
                 "(select a01.A0101 ,a01.A0104 ,c01.C0101 ,a01.ParentID, a01.PersonID from a01"
                 " left join c01 on a01.parentID=c01.parentID and a01.PersonID=c01.PersonID ) a01"
                 " left join (select dicItemID, dicItemIllus from xsdicitem where dicID='XB') xsdicitemA0104"
                 " on a01.A0104=xsdicitemA0104.dicItemID  where (a01.C0101='it''s')"));
    // The running form binds the dictionary ID first, then the value.
    EXPECT_FALSE(s.Run.Sql.contains(QStringLiteral("XB")));
    EXPECT_FALSE(s.Run.Sql.contains(QStringLiteral("it's")));
    // The order of Run.Values follows the placeholders in the text, and the dictionary join comes
    // before the where clause.
    EXPECT_EQ(s.Run.Values, (QVariantList{QStringLiteral("XB"), QStringLiteral("it's")}));

    // The dictionary column shows the item texts.
    const Sql all = Sql::Build(*f.dc, {cond("c01", "C0101", "匹配", "")}, {Name, Sex}, {}, false);
    QStringList shown;
    for (const QStringList &row : run(*f.dc, all))
        shown << row.at(0) + u':' + row.at(1);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u8("O'Brien:男"), u8("张三:男"), u8("李四:女"), u8("王五:女")}));

    // One table alone: no derived table, the keys unqualified.
    const Sql one = Sql::Build(*f.dc, {cond("c01", "C0102", "小于等于", "10")}, {Unit}, {}, false);
    EXPECT_EQ(one.StoredText, u8(" select c01.C0101,ParentID, PersonID from c01 where (c01.C0102<='10')"));
    EXPECT_EQ(persons(*f.dc, one), QStringList{QStringLiteral("P1")});

    // Either list empty: nothing is built.
    EXPECT_TRUE(Sql::Build(*f.dc, {}, {Name}, {}, false).IsEmpty());
    EXPECT_TRUE(Sql::Build(*f.dc, {cond("a01", "A0101", "等于", "x")}, {}, {}, false).IsEmpty());
}

TEST(ComplexQuerySql, IdentifiersThatAreNoNamesAreRefused)
{
    ComplexQueryFixture f;
    // Build itself throws EDatabaseError, whether the bad name is a condition's field, a
    // condition's table or a result column's field.
    EXPECT_THROW(Sql::Build(*f.dc, {cond("a01", "A0101 or 1=1", "等于", "x")}, {Name}, {}, false), EDatabaseError);
    EXPECT_THROW(Sql::Build(*f.dc, {cond("a01;drop", "A0101", "等于", "x")}, {Name}, {}, false), EDatabaseError);
    const Sql::Column bad{QStringLiteral("a01"), QStringLiteral("A0101`"), QString()};
    EXPECT_THROW(Sql::Build(*f.dc, {cond("a01", "A0101", "等于", "x")}, {bad}, {}, false), EDatabaseError);
}

TEST(ComplexQuerySql, GroupingFollowsTheColumnsAsLastSaved)
{
    ComplexQueryFixture f;
    const QList<Sql::Condition> all{cond("c01", "C0101", "匹配", "")};

    // A saved query whose level column is a group column and whose unit
    // column is counted.
    TCurQryInfo info;
    info.QueryName = QStringLiteral("g");
    info.Conditions = {{QString(), QStringLiteral("c01"), QStringLiteral("C0101"), QString(), QString(),
                        QStringLiteral("varchar"), u8("匹配"), u8("并且"), QString(), QString()}};
    // In each result row index 5 holds the aggregate and index 7 marks a group column with "1".
    // The first row groups by C0102 and the second counts C0101.
    info.Results = {{QString(), QStringLiteral("c01"), QStringLiteral("C0102"), QString(), QStringLiteral("varchar"),
                     QString(), QStringLiteral("0"), QStringLiteral("1")},
                    {QString(), QStringLiteral("c01"), QStringLiteral("C0101"), QString(), QStringLiteral("varchar"),
                     u8("计数(COUNT)"), QStringLiteral("0"), QStringLiteral("0")}};
    ASSERT_TRUE(f.dc->SaveComplexQuery(info));
    const QList<Sql::StoredColumn> stored = Sql::ReadStoredColumns(*f.dc, info.QueryID);
    ASSERT_EQ(stored.size(), 2);

    // Level is grouped and Unit counted, so the select list starts with c01.C0102 then
    // COUNT(C0101), and the group text names the bare field.
    const Sql grouped = Sql::Build(*f.dc, all, {Level, Unit}, stored, false);
    EXPECT_EQ(grouped.StoredGroupText, QStringLiteral(" group by C0102"));
    EXPECT_TRUE(grouped.StoredText.startsWith(QStringLiteral(" select c01.C0102,COUNT(C0101),")));
    QStringList counts;
    for (const QStringList &row : run(*f.dc, grouped))
        counts << row.at(0) + u'=' + row.at(1);
    counts.sort();
    // Levels 10, 20 and 30 hold one, two and one person, so the counts read 10=1, 20=2, 30=1.
    EXPECT_EQ(counts, (QStringList{QStringLiteral("10=1"), QStringLiteral("20=2"), QStringLiteral("30=1")}));

    // SQL Server groups by every column it selects and the base keys.
    const Sql server = Sql::Build(*f.dc, all, {Level, Unit, Sex}, stored, true);
    // Adding Sex brings a01 in, so columns come from the derived table a01. The group list repeats
    // the bare C0102, then names each selected column, the dictionary text and both keys.
    EXPECT_EQ(server.StoredGroupText,
              QStringLiteral(" group by C0102,a01.C0102,a01.C0101,xsdicitemA0104.dicItemIllus,a01.ParentID,a01.PersonID"));

    // The same columns saved without a group column: no grouping, and the
    // count is not applied.
    info.Results[0][7] = QStringLiteral("0");
    ASSERT_TRUE(f.dc->SaveComplexQuery(info));
    const Sql plain = Sql::Build(*f.dc, all, {Level, Unit}, Sql::ReadStoredColumns(*f.dc, info.QueryID), false);
    EXPECT_TRUE(plain.GroupText.isEmpty());
    EXPECT_TRUE(plain.StoredText.startsWith(QStringLiteral(" select c01.C0102,c01.C0101,")));
    EXPECT_EQ(run(*f.dc, plain).size(), 4);

    // A query never saved has no stored columns.
    EXPECT_TRUE(Sql::ReadStoredColumns(*f.dc, QString()).isEmpty());
}
