/*
 * Exercises the metadata saves of TBaseDataCenter against a test schema through MetaFixture. The
 * fixture supplies the data centre f.dc, a raw connection f.db, count and text query helpers, and
 * a recorder f.rec of the messages the data centre shows. The helpers addTable and addField pass
 * an empty ID so that the data centre allocates one. The tests then read xstable, xstableitem,
 * xspagenation and the usage tables back with plain SQL. They cover table, field and page
 * numbering, the standard columns registered with a table's first field, refusals thrown as
 * EDatabaseError, in-use checks reported through the recorder, and deletes whose statements
 * succeed or fail together.
 */
#include "EDatabaseError.h"
#include "MetadataTestSupport.h"

#include <QSqlQuery>

namespace {

using metatest::MetaFixture;

// An empty first argument with false is the add form of SaveTable, so the data centre picks the
// table ID. The modify calls below pass an existing ID and true.
void addTable(TBaseDataCenter &dc, const char *type, const char *name = "子集")
{
    QString error;
    dc.SaveTable(QString(), QString::fromUtf8(name), QString::fromUtf8(type), QStringLiteral("1"), false, error);
    EXPECT_TRUE(error.isEmpty());
}

// SaveField writes the ID it allocates back into the empty fieldID, and that value is returned.
// Which of the fixed middle arguments land in sort, TransFieldKey, TransMuti and useable is
// checked in FieldNumberingAndStandardColumns.
QString addField(TBaseDataCenter &dc, const QString &table, const QString &name = QStringLiteral("指标"),
                 const QString &type = QStringLiteral("varchar"), const QString &dicID = QString())
{
    QString fieldID, error;
    dc.SaveField(table, fieldID, name, type, QStringLiteral("50"), QStringLiteral("说明"), dicID, QStringLiteral("1"),
                 QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                 QString(), QString(), QString(), QStringLiteral("1"), QString(), false, error);
    EXPECT_TRUE(error.isEmpty());
    return fieldID;
}

// Runs a one-column query on the fixture's raw connection and returns each row's value as text. A
// statement that fails to execute fails the test but still returns an empty list.
QStringList column(const MetaFixture &f, const QString &sql)
{
    QSqlQuery q(f.db.db());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

TEST(MetadataSaves, TableNumbering)
{
    MetaFixture f;
    // A type-2 table is numbered c01 and a type-1 table a01, and both rows get a cDate.
    addTable(*f.dc, "2");
    addTable(*f.dc, "1");
    EXPECT_EQ(column(f, QStringLiteral("select tableID from xstable order by tableID")),
              (QStringList{QStringLiteral("a01"), QStringLiteral("c01")}));
    EXPECT_EQ(f.text(QStringLiteral("select tableType from xstable where tableID='c01'")), QStringLiteral("2"));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstable where cDate is not null")), 2);

    // Fills c02 to c09 by hand, so the next type-2 ID must roll over to the two-digit c10.
    for (int i = 2; i <= 9; ++i)
        f.db.exec(QStringLiteral("insert into xstable (tableID, tableType) values ('c%1', '2')").arg(i, 2, 10, QLatin1Char('0')));
    addTable(*f.dc, "2");
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstable where tableID='c10'")), 1);

    // With c99 present the next two saves give c100 and c101. The largest number is found
    // numerically, not by text order.
    f.db.exec(QStringLiteral("insert into xstable (tableID, tableType) values ('c99', '2')"));
    addTable(*f.dc, "2");
    addTable(*f.dc, "2");
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstable where tableID in ('c100','c101')")), 2);

    // Unit and photo tables are not numbered: a second one is refused.
    addTable(*f.dc, "3");
    QString error;
    EXPECT_THROW(f.dc->SaveTable(QString(), QStringLiteral("x"), QStringLiteral("3"), QStringLiteral("1"), false, error),
                 EDatabaseError);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstable where tableType='3'")), 1);

    // Modify: name, type, usable and date of the row.
    f.dc->SaveTable(QStringLiteral("c01"), QStringLiteral("学历"), QStringLiteral("2"), QStringLiteral("0"), true, error);
    EXPECT_EQ(f.text(QStringLiteral("select concat(tableName, '/', useable) from xstable where tableID='c01'")),
              QStringLiteral("学历/0"));
}

TEST(MetadataSaves, FieldNumberingAndStandardColumns)
{
    MetaFixture f;
    f.db.exec(QStringLiteral("insert into xstable (tableID, tableType) values ('c03', '2'), ('c100', '2')"));

    // SysVar.SqlRecorder collects statements as they run, so clearing it leaves only those issued
    // by the next save.
    SysVar.SqlRecorder.clear();
    EXPECT_EQ(addField(*f.dc, QStringLiteral("c03")), QStringLiteral("c0301"));
    // The eight standard columns, registered before the first field.
    EXPECT_EQ(column(f, QStringLiteral("select fieldID from xstableitem where tableID='c03' and flag='1' order by fieldID")),
              metatest::texts({"cDate", "flag", "flag1", "ID", "parentID", "personID", "sort", "unitID"}));
    EXPECT_EQ(f.text(QStringLiteral("select concat(name,'/',type,'/',length) from xstableitem where fieldID='sort' and tableID='c03'")),
              QStringLiteral("排序/int/20"));
    // Standard columns are stored with useable, cDate and description all NULL.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstableitem where tableID='c03' and flag='1' "
                                     "and (useable is not null or cDate is not null or description is not null)")),
              0);
    // Exactly two inserts are expected. The eight standard columns go in one insert, whose text
    // includes 'personID', and only then the field's own row with 'c0301'.
    const QStringList inserts = SysVar.SqlRecorder.filter(QStringLiteral("insert into"));
    ASSERT_EQ(inserts.size(), 2);
    EXPECT_TRUE(inserts[0].contains(QStringLiteral("'personID'")));
    EXPECT_TRUE(inserts[1].contains(QStringLiteral("'c0301'")));

    EXPECT_EQ(addField(*f.dc, QStringLiteral("c03")), QStringLiteral("c0302"));
    // The eight standard columns plus c0301 and c0302 make ten rows.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstableitem where tableID='c03'")), 10);
    EXPECT_EQ(f.text(QStringLiteral("select concat(name,'/',type,'/',sort,'/',TransFieldKey,'/',TransMuti,'/',useable) "
                                    "from xstableitem where fieldID='c0302'")),
              QStringLiteral("指标/varchar/3/1/0/1"));

    // A date-sign companion does not count; c09 -> c10 in the field number.
    f.db.exec(QStringLiteral("insert into xstableitem (tableID, fieldID) values ('c03','c0309dateSign'), ('c03','c0309')"));
    // c0309 is the highest real field, so the next is c0310. The companion c0309dateSign is not
    // read as a number.
    EXPECT_EQ(addField(*f.dc, QStringLiteral("c03")), QStringLiteral("c0310"));
    // After c0309 and c0310 are deleted the highest left is c0302. The next ID is therefore c0303,
    // worked out from the rows present rather than from earlier saves.
    f.db.exec(QStringLiteral("delete from xstableitem where fieldID in ('c0309','c0310')"));
    EXPECT_EQ(addField(*f.dc, QStringLiteral("c03")), QStringLiteral("c0303"));

    // Table c100's fields do not count for c10, nor c10's for c100.
    f.db.exec(QStringLiteral("insert into xstableitem (tableID, fieldID) values ('c100','c10007')"));
    // c10007 belongs to table c100, so table c10 starts at c1001. Table c100 continues from its
    // own 07 to c10008.
    EXPECT_EQ(addField(*f.dc, QStringLiteral("c10")), QStringLiteral("c1001"));
    EXPECT_EQ(addField(*f.dc, QStringLiteral("c100")), QStringLiteral("c10008"));
}

TEST(MetadataSaves, FieldPast99AndBadNamesAreRefused)
{
    MetaFixture f;
    // c0199 takes the last number, so the next save must fail with a message naming 99.
    f.db.exec(QStringLiteral("insert into xstableitem (tableID, fieldID) values ('c01','ID'), ('c01','c0199')"));
    const int before = f.count(QStringLiteral("select count(*) from xstableitem"));
    QString fieldID, error;
    try {
        f.dc->SaveField(QStringLiteral("c01"), fieldID, QStringLiteral("n"), QStringLiteral("int"), QString(), QString(),
                        QString(), QStringLiteral("1"), QStringLiteral("0"), QString(), QString(), QString(), QString(),
                        QString(), QString(), QString(), QString(), QString(), false, error);
        FAIL() << "a 100th field was saved";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message.contains(QStringLiteral("99"))) << e.Message.toStdString();
    }
    // On refusal fieldID is left empty rather than set to a number.
    EXPECT_TRUE(fieldID.isEmpty());

    // A table or field ID that carries statement text never reaches the metadata.
    for (const QString &bad : {QStringLiteral("c01;drop table xstable"), QStringLiteral("c01`x"), QString()}) {
        // Each bad table ID, the empty one included, makes SaveField throw.
        EXPECT_THROW(f.dc->SaveField(bad, fieldID, QStringLiteral("n"), QStringLiteral("int"), QString(), QString(),
                                     QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                     QString(), QString(), QString(), QString(), QString(), false, error),
                     EDatabaseError);
    }
    // A field ID carrying statement text is refused in the modify form (true) as well.
    QString badField = QStringLiteral("c0101 or 1=1");
    EXPECT_THROW(f.dc->SaveField(QStringLiteral("c01"), badField, QStringLiteral("n"), QStringLiteral("int"), QString(),
                                 QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                 QString(), QString(), QString(), QString(), QString(), true, error),
                 EDatabaseError);
    // None of the refused saves added a row to xstableitem.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstableitem")), before);
}

TEST(MetadataSaves, FieldEditUpdatesReportItems)
{
    MetaFixture f;
    // Report modules 00000001 and 00000002 both map c0101, and only 00000001 maps c0102. This
    // shows whether an edit reaches just the edited field's mappings.
    f.db.exec(QStringLiteral("insert into xstableitem (tableID, fieldID, name, type, TransFieldKey) values "
                             "('c01','c0101','旧','varchar',1), ('c01','c0102','别','varchar',0)"));
    f.db.exec(QStringLiteral("insert into xsmodulemapping (moduleID, tableID, fieldID, type, dicID) values "
                             "('00000001','c01','c0101','varchar',''), ('00000002','c01','c0101','varchar',''), "
                             "('00000001','c01','c0102','varchar','')"));
    QString fieldID = QStringLiteral("c0101"), error;
    // Editing c0101 to type int with dictionary XB rewrites every stored attribute and keeps the
    // ID.
    f.dc->SaveField(QStringLiteral("c01"), fieldID, QStringLiteral("新"), QStringLiteral("int"), QStringLiteral("10"),
                    QStringLiteral("d"), QStringLiteral("XB"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("7"),
                    QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("13"),
                    QStringLiteral("1;a01;A0101"), QStringLiteral("0"), QStringLiteral("1"), true, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(fieldID, QStringLiteral("c0101"));
    EXPECT_EQ(f.text(QStringLiteral("select concat_ws('/',name,type,length,dicID,useable,saveRequired,sort,tableGroup,"
                                    "defaultValue,checkType,formula,TransFieldKey,TransMuti) from xstableitem where fieldID='c0101'")),
              QStringLiteral("新/int/10/XB/0/1/7/2/1/13/1;a01;A0101/0/1"));
    // Both xsmodulemapping rows of c0101 take the new type and dicID, while c0102's mapping and
    // field row stay as they were.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulemapping where fieldID='c0101' and type='int' and dicID='XB'")), 2);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulemapping where fieldID='c0102' and type='varchar'")), 1);
    EXPECT_EQ(f.text(QStringLiteral("select name from xstableitem where fieldID='c0102'")), QStringLiteral("别"));
}

TEST(MetadataSaves, PageCodes)
{
    MetaFixture f;
    QString error;
    // The first page gets 0000000001. The five following values are stored as type, level, sort
    // and flag1, in the order the concat reads them.
    f.dc->SavePage(QString(), QStringLiteral("学历"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("5"),
                   QStringLiteral("3"), false, error);
    EXPECT_EQ(f.text(QStringLiteral("select concat_ws('/',pageCode,pageName,type,pageLevel,sort,flag1) from xspagenation")),
              QStringLiteral("0000000001/学历/2/2/5/3"));
    f.db.exec(QStringLiteral("insert into xspagenation (pageCode, pageName) values ('0000000009','九')"));
    // With 0000000009 present the next code is 0000000010. An empty sort is stored as NULL, and
    // pagedate is filled.
    f.dc->SavePage(QString(), QStringLiteral("十"), QStringLiteral("2"), QStringLiteral("2"), QString(), QStringLiteral("3"),
                   false, error);
    EXPECT_EQ(f.text(QStringLiteral("select pageCode from xspagenation where pageName='十'")), QStringLiteral("0000000010"));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xspagenation where pageName='十' and sort is null and pagedate is not null")), 1);

    // Modify: name and sort only.
    f.dc->SavePage(QStringLiteral("0000000001"), QStringLiteral("学位"), QStringLiteral("1"), QStringLiteral("1"),
                   QStringLiteral("8"), QStringLiteral("2"), true, error);
    // The modify passes type 1, level 1 and flag1 2, yet they stay 2, 2 and 3. Only the name and
    // sort change.
    EXPECT_EQ(f.text(QStringLiteral("select concat_ws('/',pageName,type,pageLevel,sort,flag1) from xspagenation where pageCode='0000000001'")),
              QStringLiteral("学位/2/2/8/3"));
    EXPECT_TRUE(error.isEmpty());
}

TEST(MetadataSaves, InUseChecks)
{
    MetaFixture f;
    // c01 is listed in a page's field list, and its field c0102 in a searcher's display fields.
    f.db.exec(QStringLiteral("insert into xslistnation (pagecode, tableID, fieldID) values ('0000000003','c01','c0101')"));
    f.db.exec(QStringLiteral("insert into xsqueryfields (ID, queryID, tableID, fieldID) values ('k1','q1','c01','c0102')"));

    // TableInUse gathers every place into one message of kind 2. Lines are joined with CRLF, and a
    // blank line comes before the closing sentence.
    EXPECT_TRUE(f.dc->TableInUse(QStringLiteral("c01")));
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].text, QStringLiteral("此表已经在\"子集指标项\"中使用\r\n此表已经在\"搜索器检索显示字段\"中使用"
                                                     "\r\n\r\n不能删除"));
    EXPECT_EQ(f.rec.messages[0].kind, 2);

    f.rec.clear();
    // FieldInUse matches the table and field pair, so only the searcher use of c0102 is reported,
    // not the page-list use of c0101.
    EXPECT_TRUE(f.dc->FieldInUse(QStringLiteral("c01"), QStringLiteral("c0102")));
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_EQ(f.rec.messages[0].text, QStringLiteral("此字段已经在\"搜索器检索显示字段\"中使用\r\n\r\n不能删除"));

    f.rec.clear();
    // A field or table used nowhere returns false and posts no message.
    EXPECT_FALSE(f.dc->FieldInUse(QStringLiteral("c01"), QStringLiteral("c0103")));
    EXPECT_FALSE(f.dc->TableInUse(QStringLiteral("c02")));
    EXPECT_TRUE(f.rec.messages.isEmpty());

    // Every one of the six places counts.
    f.db.exec(QStringLiteral("insert into xsmodulemapping (tableID, fieldID) values ('c05','x')"));
    f.db.exec(QStringLiteral("insert into xsquerywhere (ID, tableID, fieldID) values ('k2','c05','x')"));
    f.db.exec(QStringLiteral("insert into xscomplexresult (ID, tableID, fieldID) values ('k3','c05','x')"));
    f.db.exec(QStringLiteral("insert into xscomplexquery (ID, tableID, fieldID) values ('k4','c05','x')"));
    // The four new uses of c05/x are listed one per line in a fixed order. lastText reads the
    // newest message, since the recorder was not cleared.
    EXPECT_TRUE(f.dc->FieldInUse(QStringLiteral("c05"), QStringLiteral("x")));
    EXPECT_EQ(f.rec.lastText(), QStringLiteral("此字段已经在\"报表配置\"中使用\r\n此字段已经在\"搜索器检索字段条件\"中使用\r\n"
                                              "此字段已经在\"复合查询显示字段\"中使用\r\n此字段已经在\"复合查询字段条件\"中使用"
                                              "\r\n\r\n不能删除"));
}

TEST(MetadataSaves, DeletesRunInOneTransaction)
{
    MetaFixture f;
    // Two tables with fields, and two pages each listing a field of one table, so every delete has
    // dependent rows to remove.
    f.db.exec(QStringLiteral("insert into xstable (tableID, tableType) values ('c01','2'), ('c02','2')"));
    f.db.exec(QStringLiteral("insert into xstableitem (tableID, fieldID) values ('c01','ID'), ('c01','c0101'), ('c02','c0201'), ('c02','c0202')"));
    f.db.exec(QStringLiteral("insert into xspagenation (pageCode) values ('0000000001'), ('0000000002')"));
    f.db.exec(QStringLiteral("insert into xslistnation (pagecode, tableID, fieldID) values ('0000000001','c01','c0101'), ('0000000002','c02','c0201')"));

    // Deleting a table removes its xstableitem rows and its own xstable row.
    EXPECT_TRUE(f.dc->DeleteTable(QStringLiteral("c01")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstableitem where tableID='c01'")), 0);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstable")), 1);
    EXPECT_TRUE(f.dc->DeleteField(QStringLiteral("c02"), QStringLiteral("c0202")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xstableitem")), 1);
    // Deleting a page also removes its xslistnation rows.
    EXPECT_TRUE(f.dc->DeletePage(QStringLiteral("0000000001")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xspagenation")), 1);
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xslistnation")), 1);
    EXPECT_TRUE(f.rec.messages.isEmpty());

    // The second statement fails: the first is rolled back.
    f.db.exec(QStringLiteral("rename table xslistnation to xslistnation_gone"));
    // DeletePage does not throw on failure. It returns false and posts a kind-2 message that
    // begins with the delete-error prefix.
    EXPECT_FALSE(f.dc->DeletePage(QStringLiteral("0000000002")));
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xspagenation where pageCode='0000000002'")), 1);
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_TRUE(f.rec.messages[0].text.startsWith(QStringLiteral("删除错误:"))) << f.rec.messages[0].text.toStdString();
    EXPECT_EQ(f.rec.messages[0].kind, 2);
    // Once the table name is restored the same delete succeeds, so the failed attempt left nothing
    // half-done that blocks it.
    f.db.exec(QStringLiteral("rename table xslistnation_gone to xslistnation"));
    EXPECT_TRUE(f.dc->DeletePage(QStringLiteral("0000000002")));
}

} // namespace
