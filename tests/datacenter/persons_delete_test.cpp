// Change orders, person deletes and moves on the real server: exactly the
// orders of the reported rows that go, nothing left half done on a failure,
// and persons of other units with the same IDs left alone.

#include "PersonsTestSupport.h"

#include "EDatabaseError.h"
#include "TSqlServerDataCenter.h"

using namespace persontest;

namespace {

// Unit U1 with organisation ORG1, and unit U2 that uses the person ID P1 too.
// flag 1 marks a reported row.
void addPersons(PersonFixture &f)
{
    // a1, a3 and a5 are reported; a2 is not, and a4's NULL flag also counts as unreported. P1
    // exists under both U1 (a1) and U2 (a5), so a delete by person must also filter on the unit.
    f.db.exec(QStringLiteral(
        "INSERT INTO a01 (ID, parentID, personID, unitID, flag, A0101) VALUES "
        "('a1','U1','P1','',1,'甲'), ('a2','U1','P2','ORG1',0,'乙'), ('a3','U1','P3','ORG1',1,'丙'), "
        "('a4','U1','P4','',NULL,'丁'), ('a5','U2','P1','',1,'别单位的甲')"));
    // c1 and c2 are two c01 rows of the same person P1, and only c1 is reported. c4 repeats P1
    // under U2.
    f.db.exec(QStringLiteral(
        "INSERT INTO c01 (ID, parentID, personID, unitID, flag) VALUES "
        "('c1','U1','P1','',1), ('c2','U1','P1','',0), ('c3','U1','P3','ORG1',1), ('c4','U2','P1','',1)"));
    f.db.exec(QStringLiteral("INSERT INTO xspictures (ID, parentID, personID, unitID, flag) VALUES "
                             "('x1','U1','P1','',1), ('x2','U1','P2','ORG1',1)"));
}

QStringList orders(const PersonFixture &f)
{
    // Each order is flattened into one text and the list is sorted, so comparisons ignore insert
    // order. The table ID is lowercased so its stored case does not matter.
    QStringList out = f.column(QStringLiteral("select concat_ws('|', FType, lower(FTableID), FKeyFieldID, "
                                              "FKeyFieldValue, Flag, Flag1) from t_sysorder"));
    out.sort();
    return out;
}

QStringList remaining(const PersonFixture &f)
{
    // order by 1 sorts the union as a whole, giving one sorted ID list across the three tables.
    return f.column(QStringLiteral("select ID from a01 union all select ID from c01 union all select ID from xspictures "
                                   "order by 1"));
}

} // namespace

TEST(ChangeOrders, OneOrderPerReportedRow)
{
    PersonFixture f;
    f.db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, Remote_Unit_ID, flag) VALUES "
                             "('OU1','-1','0',NULL,1), ('OU2','OU1','0','R2',1), ('OU3','OU1','1','R3',0), "
                             "('OU4','OU1','1','R4',NULL)"));
    // Taken one second early, so an FDate stored at whole-second precision still compares as not
    // earlier.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // An empty return string means success. Of the four units only OU1 and OU2 have flag 1, so
    // exactly two orders are written; OU3 with flag 0 and OU4 with NULL give none.
    EXPECT_EQ(f.dc->AddDeleteOrders(metatest::texts({"OU1", "OU2", "OU3", "OU4"}), QStringLiteral("org_unit"),
                                    QStringLiteral("Unit_ID"), true),
              QString());
    // org_unit rows give their Remote_Unit_ID, an empty one included.
    EXPECT_EQ(orders(f), metatest::texts({"delete|org_unit|Unit_ID|R2|0|0", "delete|org_unit|Unit_ID||0|0"}));
    const QStringList ids = f.column(QStringLiteral("select ID from t_sysorder"));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids.at(0), ids.at(1));
    for (const QString &id : ids) {
        // Each ID is a 36-character uppercased UUID text.
        EXPECT_EQ(id.size(), 36);
        EXPECT_EQ(id, id.toUpper());
    }
    EXPECT_GE(f.db.scalar(QStringLiteral("select min(FDate) from t_sysorder")).toDateTime(), before);

    // Rows never reported leave no trace.
    f.db.exec(QStringLiteral("delete from t_sysorder"));
    EXPECT_EQ(f.dc->AddDeleteOrders(metatest::texts({"OU3", "OU4", "none"}), QStringLiteral("org_unit"),
                                    QStringLiteral("Unit_ID"), true),
              QString());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from t_sysorder")), 0);

    // A person row by its key; a key with quotes is only a value.
    addPersons(f);
    // c2 has flag 0 and the quoted key matches no ID, so exactly one order results, for c1. The
    // quote text is bound as a value, not spliced into the statement.
    EXPECT_EQ(f.dc->AddDeleteOrders(metatest::texts({"c1", "c2", "c1') or ('1'='1"}), QStringLiteral("c01"),
                                    QStringLiteral("id"), false),
              QString());
    EXPECT_EQ(orders(f), metatest::texts({"delete|c01|id|c1|0|0"}));

    // Errors come back as text and write nothing.
    EXPECT_FALSE(f.dc->AddDeleteOrders({QStringLiteral("c1")}, QStringLiteral("nosuch"), QStringLiteral("id"), true)
                     .isEmpty());
    // An unknown table and a table name with a space both come back as non-empty error text
    // instead of throwing.
    EXPECT_FALSE(f.dc->AddDeleteOrders({QStringLiteral("c1")}, QStringLiteral("c01 x"), QStringLiteral("id"), true)
                     .isEmpty());
    // The trigger makes every insert into t_sysorder fail, so the next call returns the server's
    // message. The count stays 1, which is the c1 order from before, and nothing goes to the
    // message recorder.
    f.db.exec(QStringLiteral("CREATE TRIGGER order_refuse BEFORE INSERT ON t_sysorder FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'orders refused'"));
    EXPECT_TRUE(f.dc->AddDeleteOrders(metatest::texts({"a1", "a3"}), QStringLiteral("a01"), QStringLiteral("id"), true)
                    .contains(QStringLiteral("orders refused")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from t_sysorder")), 1);
    EXPECT_TRUE(f.rec.messages.isEmpty());
}

TEST(DeletePersons, WritesExactlyTheOrdersOfTheReportedRowsThatGo)
{
    // Each case gives the unit, the person list, the kind passed to DeletePersons, the expected
    // sorted orders and the IDs left afterwards.
    struct Case
    {
        const char *what;
        const char *unitID;
        QStringList personIDs;
        const char *kind;
        QStringList orders;
        QStringList remaining;
    };
    // Each order names the filter that was used: PersonID for a list, UnitID for kind "1",
    // ParentID for kind "0". One order is written per reported row, so in the third case a1 and a3
    // give two identical a01 orders, while a4 (NULL) and c2 (0) give none. The last case shows
    // that a list is restricted to its unit: a5 and c4 go, a1 and c1 stay.
    const QList<Case> cases{
        {"chosen persons of a unit", "U1", metatest::texts({"P1", "P2"}), "0",
         metatest::texts({"delete|a01|PersonID|P1|0|0", "delete|c01|PersonID|P1|0|0",
                          "delete|xspictures|PersonID|P1|0|0", "delete|xspictures|PersonID|P2|0|0"}),
         metatest::texts({"a3", "a4", "a5", "c3", "c4"})},
        {"all persons of an organisation", "ORG1", {}, "1",
         metatest::texts({"delete|a01|UnitID|ORG1|0|0", "delete|c01|UnitID|ORG1|0|0",
                          "delete|xspictures|UnitID|ORG1|0|0"}),
         metatest::texts({"a1", "a4", "a5", "c1", "c2", "c4", "x1"})},
        {"all persons of a unit", "U1", {}, "0",
         metatest::texts({"delete|a01|ParentID|U1|0|0", "delete|a01|ParentID|U1|0|0", "delete|c01|ParentID|U1|0|0",
                          "delete|c01|ParentID|U1|0|0", "delete|xspictures|ParentID|U1|0|0",
                          "delete|xspictures|ParentID|U1|0|0"}),
         metatest::texts({"a5", "c4"})},
        {"a person list wins over the kind", "U2", metatest::texts({"P1"}), "1",
         metatest::texts({"delete|a01|PersonID|P1|0|0", "delete|c01|PersonID|P1|0|0"}),
         metatest::texts({"a1", "a2", "a3", "a4", "c1", "c2", "c3", "x1", "x2"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture per case, so every case starts from the rows of addPersons.
        PersonFixture f;
        addPersons(f);
        EXPECT_TRUE(f.dc->DeletePersons(QString::fromLatin1(c.unitID), c.personIDs, QString::fromLatin1(c.kind), true));
        EXPECT_EQ(orders(f), c.orders);
        EXPECT_EQ(remaining(f), c.remaining);
        EXPECT_TRUE(f.rec.messages.isEmpty());
    }
}

TEST(DeletePersons, AFailedOrderWriteLeavesEveryRow)
{
    PersonFixture f;
    addPersons(f);
    const QStringList all = remaining(f);
    f.db.exec(QStringLiteral("CREATE TRIGGER order_refuse BEFORE INSERT ON t_sysorder FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'orders refused'"));
    // The orders of a01 go in before its rows go; c01 fails after a01 is deleted.
    for (const char *unit : {"U1", "U2"}) {
        // Both units have reported rows, so an order insert is tried and refused. False is
        // returned, and every row is back, so the deletes already done within the call are rolled
        // back.
        EXPECT_FALSE(f.dc->DeletePersons(QString::fromLatin1(unit), {}, QStringLiteral("0"), true));
        EXPECT_EQ(remaining(f), all);
    }
    // There is one message per failed call. The first is kind 2, and the text carries the prefix
    // plus the server's own message.
    ASSERT_EQ(f.rec.messages.size(), 2);
    EXPECT_TRUE(f.rec.lastText().startsWith(QStringLiteral("执行错误：")));
    EXPECT_TRUE(f.rec.lastText().contains(QStringLiteral("orders refused")));
    EXPECT_EQ(f.rec.messages.at(0).kind, 2);

    // Unreported rows need no order: those deletes go through.
    for (const char *table : {"a01", "c01", "xspictures"})
        f.db.exec(QStringLiteral("update %1 set flag=0").arg(QString::fromLatin1(table)));
    // With every flag 0 no order is needed, so the insert trigger has nothing to refuse and the
    // delete succeeds.
    EXPECT_TRUE(f.dc->DeletePersons(QStringLiteral("U2"), {}, QStringLiteral("0"), true));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where parentID='U2'")), 0);
}

TEST(DeletePersons, EmptyUnitDeletesNothingAndCallerTransactionIsJoined)
{
    PersonFixture f;
    addPersons(f);
    const QStringList all = remaining(f);
    for (const char *kind : {"0", "1"}) {
        // An empty unit is refused whatever the kind, the person list or the last argument.
        EXPECT_FALSE(f.dc->DeletePersons(QString(), {}, QString::fromLatin1(kind), true));
        EXPECT_FALSE(f.dc->DeletePersons(QString(), {QStringLiteral("P1")}, QString::fromLatin1(kind), false));
    }
    EXPECT_EQ(remaining(f), all);

    // Inside the caller's transaction: the caller's rollback undoes the delete
    // and its orders.
    ASSERT_TRUE(f.dc->FConnection.transaction());
    EXPECT_TRUE(f.dc->DeletePersons(QStringLiteral("U1"), {QStringLiteral("P1")}, QStringLiteral("0"), false));
    EXPECT_TRUE(f.dc->TransactionOpen());
    ASSERT_TRUE(f.dc->FConnection.rollback());
    EXPECT_EQ(remaining(f), all);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from t_sysorder")), 0);

    // The registration's delete-all: every row, no orders.
    EXPECT_TRUE(f.dc->DeleteAllPersons(false));
    EXPECT_TRUE(remaining(f).isEmpty());
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from t_sysorder")), 0);
}

TEST(MovePersons, MovesOnlyTheSourceUnitsPersons)
{
    PersonFixture f;
    addPersons(f);
    f.db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType) VALUES ('U1','-1','0'), "
                             "('U3','-1','0'), ('ORG3','U3','1'), ('U9','-1','0')"));
    // P1 and P3 move from U1 to U3 under organisation ORG3. In a01 the moved rows a1 and a3 end
    // with flag and flag1 at 0, while a5, U2's P1, stays put. In c01, c1, c2 and c3 move and c4
    // stays; in xspictures only x1 belongs to a listed person. No order is written. a4's NULL flag
    // is dropped by concat_ws, hence its shorter text.
    ASSERT_TRUE(f.dc->MovePersons(metatest::texts({"P1", "P3"}), QStringLiteral("U1"), QStringLiteral("U3"),
                                  QStringLiteral("ORG3")));
    EXPECT_EQ(f.column(QStringLiteral("select concat_ws('|', ID, parentID, unitID, flag, flag1) from a01 order by ID")),
              metatest::texts({"a1|U3|ORG3|0|0", "a2|U1|ORG1|0|0", "a3|U3|ORG3|0|0", "a4|U1||0", "a5|U2||1|0"}));
    EXPECT_EQ(f.column(QStringLiteral("select concat_ws('|', ID, parentID, unitID) from c01 order by ID")),
              metatest::texts({"c1|U3|ORG3", "c2|U3|ORG3", "c3|U3|ORG3", "c4|U2|"}));
    EXPECT_EQ(f.column(QStringLiteral("select concat_ws('|', ID, parentID) from xspictures order by ID")),
              metatest::texts({"x1|U3", "x2|U1"}));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from t_sysorder")), 0);

    // Into the unit itself: an empty organisation text, not NULL.
    ASSERT_TRUE(f.dc->MovePersons({QStringLiteral("P1")}, QStringLiteral("U3"), QStringLiteral("U1"), QString()));
    EXPECT_EQ(f.text(QStringLiteral("select coalesce(unitID, 'null') from a01 where ID='a1'")), QString());

    // A failure in a later table undoes the earlier ones.
    f.db.exec(QStringLiteral("CREATE TRIGGER c01_refuse BEFORE UPDATE ON c01 FOR EACH ROW "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'c01 refused'"));
    // Only updates of c01 are refused, so the a01 update made earlier in the same move is rolled
    // back and a1 stays under U1.
    EXPECT_FALSE(f.dc->MovePersons({QStringLiteral("P1")}, QStringLiteral("U1"), QStringLiteral("U9"), QString()));
    EXPECT_EQ(f.text(QStringLiteral("select parentID from a01 where ID='a1'")), QStringLiteral("U1"));
    EXPECT_TRUE(f.rec.lastText().startsWith(QStringLiteral("执行错误：")));
    // An empty person list is rejected with false.
    EXPECT_FALSE(f.dc->MovePersons({}, QStringLiteral("U1"), QStringLiteral("U9"), QString()));
}

TEST(DeletePageRow, DeletesOneRowOfThePagesFirstTable)
{
    PersonFixture f;
    addPersons(f);
    // An empty ID returns false and records the message checked next.
    EXPECT_FALSE(f.dc->DeletePageRow(GridPage, QString()));
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("ID 为空"));
    // GridPage's first table is c01, so c2 is removed from c01 and no other row is.
    EXPECT_TRUE(f.dc->DeletePageRow(GridPage, QStringLiteral("c2")));
    EXPECT_EQ(f.column(QStringLiteral("select ID from c01 order by ID")), metatest::texts({"c1", "c3", "c4"}));
    // A key with quotes is a value, not statement text.
    EXPECT_TRUE(f.dc->DeletePageRow(GridPage, QStringLiteral("x' or '1'='1")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from c01")), 3);
}

namespace {

// The MySQL dialect with a tiny parameter limit, so that key lists go in pieces.
class SmallBatchCenter : public TMySQLDataCenter
{
public:
    // Each statement of this center binds at most 8 values. The order statement needs four fixed
    // values, one per key and one for the unit, so the seven-person delete below needs 12 and must
    // be split.
    int MaxParameters() const override { return 8; }
};

} // namespace

TEST(DeletePersons, LongKeyListsGoInPieces)
{
    PersonFixture f;
    QStringList persons;
    QStringList rows;
    for (int i = 0; i < 7; ++i) {
        const QString p = QStringLiteral("Q%1").arg(i);
        persons << p;
        // The r rows are U1 persons whose flag alternates 0 and 1, so r1, r3 and r5 are reported.
        // The s rows give the same person IDs under U2, all reported, and must survive.
        rows << QStringLiteral("('r%1','U1','%2',%3)").arg(i).arg(p).arg(i % 2);
        rows << QStringLiteral("('s%1','U2','%2',1)").arg(i).arg(p);
    }
    // The same row texts fill a01 and c01, so both tables hold 14 rows with matching IDs.
    f.db.exec(QStringLiteral("INSERT INTO a01 (ID, parentID, personID, flag) VALUES ") + rows.join(u','));
    f.db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, flag) VALUES ") + rows.join(u','));
    f.db.exec(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType) VALUES ('U1','-1','0'), "
                             "('U3','-1','0')"));
    SmallBatchCenter dc;
    QString error;
    dc.Connect(error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // Six of the seven persons move and then move back; the counts show that every key of the list
    // was applied.
    ASSERT_TRUE(dc.MovePersons(persons.mid(0, 6), QStringLiteral("U1"), QStringLiteral("U3"), QString()));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where parentID='U3'")), 6);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from c01 where parentID='U3'")), 6);
    ASSERT_TRUE(dc.MovePersons(persons.mid(0, 6), QStringLiteral("U3"), QStringLiteral("U1"), QString()));
    // Moved rows count as changed: report three of them again.
    f.db.exec(QStringLiteral("update a01 set flag=1 where ID in ('r0','r3','r6')"));

    // The moved rows ended with flag 0, so at delete time only r0, r3 and r6 of a01 are reported
    // and no U1 row of c01 is. The seven U2 rows with the same person IDs stay.
    ASSERT_TRUE(dc.DeletePersons(QStringLiteral("U1"), persons, QStringLiteral("0"), true));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where parentID='U1'")), 0);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from c01 where parentID='U1'")), 0);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from a01 where parentID='U2'")), 7);
    EXPECT_EQ(orders(f), metatest::texts({"delete|a01|PersonID|Q0|0|0", "delete|a01|PersonID|Q3|0|0",
                                          "delete|a01|PersonID|Q6|0|0"}));
}

TEST(ChangeOrders, StatementsOfBothDialects)
{
    // A fixed timestamp lets the bound values be compared exactly.
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
    TMySQLDataCenter my;
    const TSqlStatement m = my.DeleteOrdersStatement(metatest::texts({"A", "B"}), QStringLiteral("org_unit"),
                                                     QStringLiteral("Unit_ID"), QStringLiteral("delete"), QString(), now);
    // For org_unit the order value is coalesce(Remote_Unit_ID, '') rather than the key column. No
    // unit is passed, so no ParentID condition is added.
    EXPECT_EQ(m.Sql, QStringLiteral("insert into t_sysorder (ID, FType, FTableID, FKeyFieldID, FKeyFieldValue, FDate, "
                                    "Flag, Flag1) select upper(uuid()), ?, ?, ?, coalesce(`Remote_Unit_ID`, ''), ?, "
                                    "'0', '0' from `org_unit` where `Unit_ID` in (?,?) and flag = 1"));
    EXPECT_EQ(m.Values, (QVariantList{QStringLiteral("delete"), QStringLiteral("org_unit"), QStringLiteral("Unit_ID"),
                                      now, QStringLiteral("A"), QStringLiteral("B")}));
    TSqlServerDataCenter ms;
    const TSqlStatement s = ms.DeleteOrdersStatement({QStringLiteral("P")}, QStringLiteral("c01"),
                                                     QStringLiteral("PersonID"), QStringLiteral("delete"),
                                                     QStringLiteral("U1"), now);
    // With a unit given, "and ParentID = ?" is appended, making six values: type, table, key
    // field, time, one key and the unit.
    EXPECT_EQ(s.Sql, QStringLiteral("insert into t_sysorder (ID, FType, FTableID, FKeyFieldID, FKeyFieldValue, FDate, "
                                    "Flag, Flag1) select upper(convert(varchar(36), newid())), ?, ?, ?, [PersonID], ?, "
                                    "'0', '0' from [c01] where [PersonID] in (?) and flag = 1 and ParentID = ?"));
    EXPECT_EQ(s.Values.size(), 6);
    // A key field name with a space makes statement building throw EDatabaseError instead of
    // quoting it.
    EXPECT_THROW(ms.DeleteOrdersStatement({QStringLiteral("P")}, QStringLiteral("c01"), QStringLiteral("a b"),
                                          QStringLiteral("delete"), QString(), now),
                 EDatabaseError);
}
