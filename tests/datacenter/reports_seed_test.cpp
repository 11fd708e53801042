/*
 * Checks that the seeded report module 00000001 holds the same template and display items that
 * reportseed builds. It then loads that module through the report cache and fills its one data set
 * for a person, using a statement built the way the preview builds it. Finally it writes the
 * values into the template's cells. buildPersonSql is the link between the loaded items and
 * FillReportData: it sets the data set's Sql, Columns and Values, which FillReportData then runs.
 * Both tests use a database created with the schema and seed.
 */
#include "ReportSeedTemplate.h"
#include "ReportTestSupport.h"
#include "SheetHelpers.h"
#include "TQvReportField.h"
#include "TQvReportModule.h"
#include "TQvRportData.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>

namespace {

using reporttest::ReportFixture;
using reportseed::u8;

// The seeded template decodes into exactly the workbook the builder makes,
// and the seeded items are the builder's. With QV_WRITE_REPORT_SEED naming a
// file, the seed's block is written there first (how db/seed.sql got it).
TEST(ReportSeed, TemplateIsTheBuiltOne)
{
    // The template is built first because writing the seed block, when the variable names a file,
    // needs it. The comparison with the seeded row runs either way.
    const Workbook built = reportseed::buildTemplate();
    const QByteArray target = qgetenv("QV_WRITE_REPORT_SEED");
    if (!target.isEmpty()) {
        QString text;
        ASSERT_TRUE(CellToText(built, text));
        QFile out(QString::fromLocal8Bit(target));
        // Truncate: the file holds only the newly written block.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(reportseed::seedBlock(text).toUtf8());
    }

    ReportFixture f(qvtest::TestDb::SchemaAndSeed);
    // The seed holds exactly one report module.
    EXPECT_EQ(f.count(QStringLiteral("select count(*) from xsmodulerpt")), 1);
    Workbook stored;
    QString error;
    ASSERT_TRUE(CellFromText(f.text(QStringLiteral("select context from xsmodulerpt where moduleID='00000001'")),
                             stored, &error))
        << error.toStdString();
    QString difference;
    // sameContents names the first difference, which is printed on failure.
    EXPECT_TRUE(stored.sameContents(built, &difference)) << difference.toStdString();

    QSqlQuery q(f.db.db());
    // Items are read in ID order and matched by position against reportseed::items(). ASSERT_LT
    // stops at extra rows, and the count check after the loop catches missing ones.
    ASSERT_TRUE(q.exec(QStringLiteral("select tableID, fieldID, fieldName, type, dicID, mrow, mcol, pageName, flag, "
                                      "RecordType, fieldKey from xsmodulemapping where moduleID='00000001' order by ID")));
    const QList<reportseed::SeedItem> items = reportseed::items();
    int n = 0;
    while (q.next()) {
        ASSERT_LT(n, items.size());
        const reportseed::SeedItem &i = items.at(n++);
        EXPECT_EQ(q.value(0).toString(), QLatin1String(i.tableID));
        EXPECT_EQ(q.value(1).toString(), QLatin1String(i.fieldID));
        EXPECT_EQ(q.value(2).toString(), u8(i.fieldName));
        EXPECT_EQ(q.value(3).toString(), QLatin1String(i.type));
        EXPECT_EQ(q.value(4).toString(), QLatin1String(i.dicID));
        EXPECT_EQ(q.value(5).toInt(), i.row);
        EXPECT_EQ(q.value(6).toInt(), i.col);
        EXPECT_EQ(q.value(7).toString(), reportseed::sheetLabel());
        // Every seeded item is in data set 1, with record type 0, fieldKey 0 and the builder's
        // sheet label.
        EXPECT_EQ(q.value(8).toString(), QStringLiteral("1"));
        EXPECT_EQ(q.value(9).toString(), QStringLiteral("0"));
        EXPECT_EQ(q.value(10).toString(), QStringLiteral("0"));
    }
    EXPECT_EQ(n, items.size());
}

// The statement the preview builds for a person's data set: the module's
// tables with a01 first, the items' columns with a "_DIC" text column per
// dictionary field, persons joined on unit and person, values bound.
void buildPersonSql(const TQvReportModule &m, TQvRportData &d, const QString &unitID, const QString &personID)
{
    // The first pass collects, case-insensitively and once each, the tables of the items in this
    // data set. a01 is moved to the front so it becomes the base table that the others left join
    // to. A data set with no item leaves the list empty, which the tables.first() below requires
    // to be non-empty.
    QStringList tables, select, dicJoins, dicAliases;
    for (const TQvReportField *i : m.Fields) {
        if (i->flag != d.flag || tables.contains(i->tableID, Qt::CaseInsensitive))
            continue;
        if (i->tableID.toLower() == QLatin1String("a01"))
            tables.prepend(i->tableID);
        else
            tables.append(i->tableID);
    }
    // Columns and Values are rebuilt from scratch; Columns follows the select list one for one, so
    // rows can be read by column name.
    d.Columns.clear();
    d.Values.clear();
    for (const TQvReportField *i : m.Fields) {
        if (i->flag != d.flag)
            continue;
        select << i->tableID + u'.' + i->fieldID;
        d.Columns << i->fieldID;
        // A dictionary item adds a text column <fieldID>_DIC, taken from a filtered xsdicitem
        // subquery joined on the code. The dictionary ID goes into Values in join order, since the
        // joins' placeholders come before the where clause. Example: a01.A0101 plus a01.A0102 with
        // dictionary XB gives Values [XB, U1, P1].
        const QString alias = QStringLiteral("xsdicitem") + i->fieldID;
        // A repeated dictionary field adds its plain column again but no second join, since the
        // alias is already taken.
        if (!i->dicID.isEmpty() && !dicAliases.contains(alias)) {
            dicAliases << alias;
            select << alias + QStringLiteral(".dicItemIllus ") + i->fieldID + QStringLiteral("_DIC");
            d.Columns << i->fieldID + QStringLiteral("_DIC");
            dicJoins << QStringLiteral(" left join (select dicItemID, dicItemIllus from xsdicitem where dicID = ?)")
                            + alias + QStringLiteral(" on ") + i->tableID + u'.' + i->fieldID + QStringLiteral(" = ")
                            + alias + QStringLiteral(".dicItemID");
            d.Values << i->dicID;
        }
    }
    const QString t0 = tables.first();
    QString sql = QStringLiteral(" select ") + select.join(u',') + QStringLiteral(" from ") + t0;
    // Every further table is matched to the base table on both parentID and PersonID; %1 is the
    // base table, %2 the joined one.
    for (int k = 1; k < tables.size(); ++k)
        sql += QStringLiteral(" left join %2 on %1.parentID = %2.parentID and %1.PersonID = %2.PersonID")
                   .arg(t0, tables.at(k));
    sql += dicJoins.join(QString());
    // The last two placeholders take the unit and the person, so the fill gives at most that
    // person's rows.
    sql += QStringLiteral(" where %1.parentID = ? and %1.PersonID = ?").arg(t0);
    d.Values << unitID << personID;
    d.Sql = sql;
}

TEST(ReportSeed, PersonInformationModuleLoadsAndFillsForAPerson)
{
    ReportFixture f(qvtest::TestDb::SchemaAndSeed);
    // Two persons of unit U1. Their coded columns resolve through the seeded dictionaries to the
    // texts checked below, and P2's sex code differs from P1's.
    f.db.exec(QStringLiteral(
        "insert into a01 (ID, parentID, personID, unitID, sort, flag, flag1, A0101, A0102, A0103, A0104, A0105, "
        "A0106, A0107, A0108, A0109, A0110, cDate) values "
        "('R1','U1','P1',NULL,1,0,0,'王五','1','1985-07-15','01','110101198507150011','1899-12-30','13','21',"
        "'13800000000','调入',NOW()),"
        "('R2','U1','P2',NULL,2,0,0,'赵六','2','1990-01-01','03','','2012-09-01','01','11','','',NOW())"));
    // A small JPEG made in memory. It is bound as a parameter so its bytes reach the blob
    // unchanged, and it becomes P1's photo.
    QImage image(12, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    {
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&b, "JPG", 75));
    }
    QSqlQuery insert(f.db.db());
    insert.prepare(QStringLiteral("insert into xspictures (ID, parentID, personID, pictureContext) values (?,?,?,?)"));
    insert.addBindValue(QStringLiteral("X1"));
    insert.addBindValue(QStringLiteral("U1"));
    insert.addBindValue(QStringLiteral("P1"));
    insert.addBindValue(jpeg);
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();

    // Module position 0 in the cache; the seeded module is of type 1 and flag 0 and has one data
    // set.
    ASSERT_EQ(f.cache.LoadModule(QStringLiteral("00000001")), 0);
    TQvReportModule *m = f.cache.CurrentModule;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, QStringLiteral("1"));
    EXPECT_EQ(m->flag, QStringLiteral("0"));
    ASSERT_EQ(m->Data.size(), 1);
    EXPECT_EQ(m->Data.at(0)->RecordType, QStringLiteral("0"));
    Workbook book;
    ASSERT_TRUE(CellFromText(m->context, book));

    buildPersonSql(*m, *m->Data.at(0), QStringLiteral("U1"), QStringLiteral("P1"));
    ASSERT_TRUE(f.dc->FillReportData());
    const TQvRportData &d = *m->Data.at(0);
    // The where clause limits the result to P1, one row.
    ASSERT_EQ(d.Rows.size(), 1);
    const TArray &row = d.Rows.at(0);
    ASSERT_EQ(row.size(), d.Columns.size());
    auto value = [&](const QString &column) { return row.at(d.Columns.indexOf(column)); };
    EXPECT_EQ(value(QStringLiteral("A0101")), u8("王五"));
    EXPECT_EQ(value(QStringLiteral("A0102_DIC")), u8("男"));
    EXPECT_EQ(value(QStringLiteral("A0103")), QStringLiteral("1985-07-15"));
    EXPECT_EQ(value(QStringLiteral("A0104_DIC")), u8("汉族"));
    EXPECT_EQ(value(QStringLiteral("A0106")), QStringLiteral("1899-12-30"));
    EXPECT_EQ(value(QStringLiteral("A0107_DIC")), u8("群众"));
    EXPECT_EQ(value(QStringLiteral("A0108_DIC")), u8("大学本科"));
    EXPECT_EQ(value(QStringLiteral("A0110")), u8("调入"));
    // The blob comes back as hex text of the stored bytes. HexToStream turns it back into bytes,
    // and those decode as a JPEG again.
    EXPECT_EQ(value(QStringLiteral("pictureContext")), StreamToHex(jpeg));
    QByteArray photo;
    QBuffer back(&photo);
    back.open(QIODevice::WriteOnly);
    ASSERT_EQ(HexToStream(value(QStringLiteral("pictureContext")), back), 1);
    EXPECT_FALSE(QImage::fromData(photo, "JPG").isNull());

    // Every item names a sheet of the template and a cell inside it.
    for (const TQvReportField *i : m->Fields) {
        // Each item's sheet name must resolve to a sheet, and its row and column must take a
        // value. Dictionary items take their _DIC text, other items their code.
        const int sheet = book.GetSheetIndex(i->pageName);
        ASSERT_GE(sheet, 0) << i->pageName.toStdString();
        EXPECT_TRUE(book.SetCellString(i->mcol.toInt(), i->mrow.toInt(), sheet,
                                       value(i->dicID.isEmpty() ? i->fieldID : i->fieldID + QStringLiteral("_DIC"))))
            << i->fieldID.toStdString();
    }
    // Column 4, row 2 of the first sheet now holds P1's sex text.
    EXPECT_EQ(book.GetCellString(4, 2, 0), u8("男"));

    // The second person through the cached module: no module statement again.
    SysVar.SqlRecorder.clear();
    ASSERT_EQ(f.cache.LoadModule(QStringLiteral("00000001")), 0);
    buildPersonSql(*m, *m->Data.at(0), QStringLiteral("U1"), QStringLiteral("P2"));
    ASSERT_TRUE(f.dc->FillReportData());
    EXPECT_EQ(SysVar.SqlRecorder.size(), 1);
    ASSERT_EQ(m->Data.at(0)->Rows.size(), 1);
    EXPECT_EQ(m->Data.at(0)->Rows.at(0).at(m->Data.at(0)->Columns.indexOf(QStringLiteral("A0102_DIC"))), u8("女"));
    EXPECT_EQ(m->Data.at(0)->Rows.at(0).at(m->Data.at(0)->Columns.indexOf(QStringLiteral("pictureContext"))),
              QString());
}

} // namespace
