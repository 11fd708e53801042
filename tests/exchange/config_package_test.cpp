// Table-structure files (.PRP) between two schemas of the test server: what
// the export holds, what an import changes in the tables and their rows, the
// repair, a failure midway (a trigger), hostile files, the progress parts,
// and the statement texts of both dialects.

#include "AdoXmlRecordset.h"
#include "EDatabaseError.h"
#include "PackageTestKit.h"
#include "PeakMemory.h"
#include "MessageRecorder.h"
#include "TCompressClass.h"
#include "TConfigPackage.h"
#include "TConnectionText.h"
#include "TFieldColumn.h"
#include "TMySQLDataCenter.h"
#include "TPartProgress.h"
#include "TQvReportModule.h"
#include "TQvReportPreview.h"
#include "TSqlServerDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

using packagekit::connectTo;

// Records every change of the bar.
class RecordedBar : public TPartProgressState
{
public:
    void SetPercent(int Percent) override
    {
        percents << Percent;
        TPartProgressState::SetPercent(Percent);
    }
    QList<int> percents;
};

const char *const Tables[] = {"xstable",     "xstableitem",     "xslistnation", "xspagenation",
                              "xsmodulerpt", "xsmodulemapping", "xsdic",        "xsdicitem"};

// Every row of Table as one text: the columns but auto-increment ones (an
// import numbers those anew), rows sorted. EmptyAsNull: an empty text reads
// as NULL (an import leaves the column's default for it, NULL in these tables).
QString rowsText(const qvtest::TestDb &Db, const QString &Table, bool WithAutoIncrement = false,
                 bool EmptyAsNull = false)
{
    QSqlQuery q(Db.db());
    if (!q.exec(u("SELECT * FROM ") + Table))
        throw std::runtime_error(q.lastError().text().toStdString());
    const QSqlRecord r = q.record();
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < r.count(); ++c) {
            if (r.field(c).isAutoValue() && !WithAutoIncrement)
                continue;
            const bool null = q.isNull(c) || (EmptyAsNull && q.value(c).toString().isEmpty());
            cells << r.fieldName(c) + u'=' + (null ? u("<null>") : q.value(c).toString());
        }
        rows << cells.join(u'|');
    }
    rows.sort();
    return rows.join(u'\n');
}

QString metadataState(const qvtest::TestDb &Db)
{
    QString out;
    for (const char *t : Tables)
        out += u("== ") + QString::fromLatin1(t) + u'\n' + rowsText(Db, QString::fromLatin1(t), true) + u'\n';
    return out;
}

// The physical tables and columns of the schema.
QString structure(const qvtest::TestDb &Db)
{
    QSqlQuery q(Db.db());
    q.exec(u("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY FROM information_schema.COLUMNS "
             "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString() + u'.' + q.value(1).toString() + u' ' + q.value(2).toString() + u' '
                   + q.value(3).toString() + u' ' + q.value(4).toString();
    return out.join(u'\n');
}

QString columnType(const qvtest::TestDb &Db, const char *Table, const char *Column)
{
    return Db
        .scalar(u("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '")
                + QString::fromLatin1(Table) + u("' AND COLUMN_NAME = '") + QString::fromLatin1(Column) + u("'"))
        .toString();
}

QStringList columnsOf(const qvtest::TestDb &Db, const char *Table)
{
    QSqlQuery q(Db.db());
    q.exec(u("SELECT COLUMN_NAME, COLUMN_KEY FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
             "TABLE_NAME = '")
           + QString::fromLatin1(Table) + u("' ORDER BY ORDINAL_POSITION"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString() + (q.value(1).toString() == u("PRI") ? u("*") : QString());
    return out;
}

class ConfigPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        src = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        dst = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        seedSource();
        seedReceiver();
        srcDc = connectTo(*src);
        dstDc = connectTo(*dst);
        SysVar.SysPath = tmp.path() + u'/';
    }
    void TearDown() override
    {
        srcDc.reset();
        dstDc.reset();
        SysVar.SysPath.clear();
    }

    // c01 (a field of length 50), c02 (registered from ID on) and c03 (whose
    // first field is not ID), no report display items, a dictionary row with
    // an empty type, and dictionary items topped up to exactly 1,000.
    void seedSource()
    {
        src->exec(u("CREATE TABLE c01 (ID varchar(36) NOT NULL, C0101 varchar(50), PRIMARY KEY (ID))"));
        src->exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c01','履历','2','1'), "
                    "('c02','奖惩','2','1'), ('c03','家庭','2','1')"));
        src->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length) VALUES "
                    "('c01','ID','自编码','varchar','36'), ('c01','C0101','学校','varchar','50'), "
                    "('c02','ID','自编码','varchar','36'), ('c02','parentID','单位代码','varchar','36'), "
                    "('c02','personID','人员代码','varchar','36'), ('c02','P0201','金额','decimal','20,2'), "
                    "('c03','C0301','称谓','varchar','20'), ('c03','C0302','备注','mediumtext','10'), "
                    "('c03','ID','自编码','varchar','36')"));
        src->exec(u("DELETE FROM xsmodulemapping"));
        src->exec(u("INSERT INTO xsdic (dicID, dicDescription, dicType, hasChild) VALUES ('TST','测试','','0')"));
        src->exec(u("UPDATE xsdicitem SET dicItemIllus = CONCAT(dicItemIllus, '*') WHERE dicID = 'XB'"));
        const int have = src->scalar(u("SELECT COUNT(*) FROM xsdicitem")).toInt();
        ASSERT_LT(have, 1000);
        QStringList values;
        for (int i = have; i < 1000; ++i)
            values << QStringLiteral("('TST','%1','项%1','','','0','',1)").arg(i, 4, 10, QChar(u'0'));
        src->exec(u("INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, "
                    "dicItemSpell, rootFlag) VALUES ")
                  + values.join(u','));
    }

    // c01 with its field at length 30, no c02 or c03, display items of its
    // own, and a default for the dictionary type.
    void seedReceiver()
    {
        dst->exec(u("CREATE TABLE c01 (ID varchar(36) NOT NULL, C0101 varchar(30), PRIMARY KEY (ID))"));
        dst->exec(u("INSERT INTO c01 (ID, C0101) VALUES ('r1', '旧学校')"));
        dst->exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c01','履历','2','1')"));
        dst->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length) VALUES "
                    "('c01','ID','自编码','varchar','36'), ('c01','C0101','学校','varchar','30')"));
        dst->exec(u("INSERT INTO xsmodulemapping (moduleID, pageName, tableID, fieldID, fieldName) VALUES "
                    "('00000001','基本信息','a01','A0101','姓名'), ('00000001','基本信息','a01','A0102','性别')"));
        dst->exec(u("ALTER TABLE xsdic MODIFY dicType varchar(10) DEFAULT 'D'"));
    }

    QString file(const char *Name) const { return tmp.path() + u'/' + QString::fromLatin1(Name); }
    QString workFolder() const { return tmp.path() + u("/temp/tempPersonRpt/"); }

    // The source's export, unpacked into Folder.
    QString exportedFolder(const char *Name)
    {
        const QString prp = file("base.PRP");
        if (!QFile::exists(prp)) {
            TConfigPackage out(*srcDc);
            EXPECT_TRUE(out.ExportConfigPackage(prp, nullptr));
        }
        const QString folder = file(Name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        EXPECT_TRUE(UnpackFileToFolder(prp, folder));
        return folder + u'/';
    }

    // One more row (field name, value, ...) in the recordset T of Folder.
    static void appendRow(const QString &Folder, const char *T, const QVariantList &Row)
    {
        const QString path = Folder + QString::fromLatin1(T) + u(".mta");
        AdoXml::Recordset rs;
        QString error;
        EXPECT_TRUE(AdoXml::ReadFile(path, rs, error)) << error.toStdString();
        QVariantList row(rs.Fields.size());
        for (qsizetype i = 0; i + 1 < Row.size(); i += 2)
            row[rs.FieldIndex(Row.at(i).toString())] = Row.at(i + 1);
        rs.Rows << row;
        AdoXml::Writer w(path);
        EXPECT_TRUE(w.Begin(rs.Fields));
        for (const QVariantList &r : std::as_const(rs.Rows))
            EXPECT_TRUE(w.WriteRow(r));
        EXPECT_TRUE(w.Commit());
    }

    // The source's export with one more xstableitem row (and, when given, one
    // more xstable row), packed as Name.
    QString withExtraRows(const char *Name, const QVariantList &Item, const QVariantList &Table = {})
    {
        const QString folder = exportedFolder(Name);
        appendRow(folder, "xstableitem", Item);
        if (!Table.isEmpty())
            appendRow(folder, "xstable", Table);
        const QString prp = file(Name) + u(".PRP");
        EXPECT_TRUE(PackFolderToFile(folder, prp));
        return prp;
    }

    QTemporaryDir tmp;
    std::unique_ptr<qvtest::TestDb> src, dst;
    std::unique_ptr<TMySQLDataCenter> srcDc, dstDc;
    qvtest::MessageRecorder messages;
};

TEST_F(ConfigPackageTest, ExportHoldsEveryTableWithRowsAndEachReadsBackEqual)
{
    RecordedBar bar;
    TConfigPackage out(*srcDc);
    ASSERT_TRUE(out.ExportConfigPackage(file("out.PRP"), &bar));
    EXPECT_EQ(bar.TotalParts(), 11);
    EXPECT_EQ(bar.PartsComplete(), 1);
    EXPECT_EQ(bar.percents, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 100}));
    // The work folder stays, holding what was packed.
    EXPECT_TRUE(QFileInfo::exists(workFolder() + u("xstable.mta")));

    const QString folder = file("unpacked");
    QDir().mkpath(folder);
    ASSERT_TRUE(UnpackFileToFolder(file("out.PRP"), folder));
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, (QStringList{u("xsdic.mta"), u("xsdicitem.mta"), u("xslistnation.mta"), u("xsmodulerpt.mta"),
                                  u("xspagenation.mta"), u("xstable.mta"), u("xstableitem.mta")}));
    for (const char *t : Tables) {
        const QString table = QString::fromLatin1(t);
        if (table == u("xsmodulemapping"))
            continue;
        AdoXml::Recordset rs;
        QString error;
        ASSERT_TRUE(AdoXml::ReadFile(folder + u'/' + table + u(".mta"), rs, error)) << error.toStdString();
        // The recordset as rows of the database's own text.
        QSqlQuery q(src->db());
        ASSERT_TRUE(q.exec(u("SELECT * FROM ") + table));
        ASSERT_EQ(rs.Fields.size(), q.record().count()) << t;
        QStringList expected, read;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c) {
                const QVariant v = q.value(c);
                cells << (q.isNull(c) ? u("<null>")
                                      : v.typeId() == QMetaType::QDateTime
                                            ? v.toDateTime().toString(u("yyyy-MM-dd hh:mm:ss"))
                                            : v.toString());
            }
            expected << cells.join(u'|');
        }
        for (const QVariantList &row : std::as_const(rs.Rows)) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << (v.isValid() ? v.toString() : u("<null>"));
            read << cells.join(u'|');
        }
        EXPECT_EQ(read, expected) << t;
        EXPECT_EQ(rs.Fields.at(0).Name, q.record().fieldName(0)) << t;
    }
}

// A zero date a lenient server left in the metadata goes out as no date, as
// the packages send it, and the file is received.
TEST_F(ConfigPackageTest, AZeroDateInTheMetadataGoesOutAsNoDate)
{
    src->exec(u("SET SESSION sql_mode = ''"));
    src->exec(u("UPDATE xstable SET cDate = '0000-00-00 00:00:00' WHERE tableID = 'c01'"));
    TConfigPackage out(*srcDc);
    ASSERT_TRUE(out.ExportConfigPackage(file("zero.PRP"), nullptr)) << messages.lastText().toStdString();
    const QString folder = file("zero");
    QDir().mkpath(folder);
    ASSERT_TRUE(UnpackFileToFolder(file("zero.PRP"), folder));
    AdoXml::Recordset rs;
    QString error;
    ASSERT_TRUE(AdoXml::ReadFile(folder + u("/xstable.mta"), rs, error)) << error.toStdString();
    const int id = rs.FieldIndex(u("tableID")), date = rs.FieldIndex(u("cDate"));
    bool seen = false;
    for (const QVariantList &row : std::as_const(rs.Rows))
        if (row.at(id).toString() == u("c01")) {
            seen = true;
            EXPECT_FALSE(row.at(date).isValid()) << row.at(date).toString().toStdString();
        }
    EXPECT_TRUE(seen);
    messages.clear();
    EXPECT_TRUE(TConfigPackage(*dstDc).ImportConfigPackage(file("zero.PRP"), nullptr, 0))
        << messages.lastText().toStdString();
    EXPECT_EQ(dst->scalar(u("SELECT COUNT(*) FROM xstable WHERE tableID = 'c01' AND cDate IS NULL")).toInt(), 1);
}

// A file whose definition of a column would round or cut what the column
// holds here is refused whole, naming the table, field and rows; nothing
// changes. The repair of a local definition alike.
TEST_F(ConfigPackageTest, AColumnChangeThatWouldCutStoredValuesRefusesTheFile)
{
    src->exec(u("UPDATE xstableitem SET length = '2' WHERE tableID = 'c01' AND fieldID = 'C0101'"));
    TConfigPackage out(*srcDc);
    ASSERT_TRUE(out.ExportConfigPackage(file("narrow.PRP"), nullptr));
    const QString beforeRows = metadataState(*dst);
    const QString beforeStructure = structure(*dst);
    messages.clear();
    TConfigPackage in(*dstDc);
    EXPECT_FALSE(in.ImportConfigPackage(file("narrow.PRP"), nullptr, 0));
    EXPECT_EQ(messages.lastText(),
              u("导入错误：表 c01 的字段 C0101 已有 1 行数据放不进类型 varchar(2)(会被舍入、截断或不能转换)，没有修改"));
    EXPECT_EQ(in.LastStructureStatements, 0);
    EXPECT_EQ(metadataState(*dst), beforeRows);
    EXPECT_EQ(structure(*dst), beforeStructure);
    EXPECT_EQ(dst->scalar(u("SELECT C0101 FROM c01 WHERE ID = 'r1'")).toString(), u("旧学校"));

    dst->exec(u("UPDATE xstableitem SET length = '2' WHERE tableID = 'c01' AND fieldID = 'C0101'"));
    messages.clear();
    EXPECT_FALSE(TConfigPackage(*dstDc).ImportConfigPackage(QString(), nullptr, 1));
    EXPECT_TRUE(messages.lastText().startsWith(u("数据库修复错误：表 c01 的字段 C0101 已有 1 行")))
        << messages.lastText().toStdString();
    EXPECT_EQ(structure(*dst), beforeStructure);
}

TEST_F(ConfigPackageTest, ImportAlignsTheTablesAndReplacesTheRows)
{
    TConfigPackage out(*srcDc);
    ASSERT_TRUE(out.ExportConfigPackage(file("s.PRP"), nullptr));
    const QString mappingBefore = rowsText(*dst, u("xsmodulemapping"), true);
    // Cached report modules and dictionary texts hold what is about to be replaced.
    TQvReportPreview cache;
    cache.Modules << new TQvReportModule;
    ReportPreview = &cache;
    EXPECT_EQ(dstDc->GetDicItemText(u("XB"), u("1")), u("男"));

    RecordedBar bar;
    TConfigPackage in(*dstDc);
    const bool ok = in.ImportConfigPackage(file("s.PRP"), &bar, 0);
    ReportPreview = nullptr;
    ASSERT_TRUE(ok) << messages.lastText().toStdString();
    EXPECT_TRUE(messages.messages.isEmpty());
    // The changed length, read back from the server; c02 made with ID, c03
    // through pageCode and then its fields.
    EXPECT_EQ(columnType(*dst, "c01", "C0101"), u("varchar(50)"));
    EXPECT_EQ(dst->scalar(u("SELECT C0101 FROM c01 WHERE ID = 'r1'")).toString(), u("旧学校"));
    // The file lists a table's fields in key order (tableID, fieldID).
    EXPECT_EQ(columnsOf(*dst, "c02"), (QStringList{u("ID*"), u("P0201"), u("parentID"), u("personID")}));
    EXPECT_EQ(columnType(*dst, "c02", "P0201"), u("decimal(20,2)"));
    EXPECT_EQ(columnsOf(*dst, "c03"), (QStringList{u("pageCode"), u("C0301"), u("C0302"), u("ID*")}));
    EXPECT_EQ(columnType(*dst, "c03", "C0302"), u("mediumtext"));
    EXPECT_EQ(dst->scalar(u("SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                            "TABLE_NAME = 'c03'")).toString(),
              u("InnoDB"));
    EXPECT_EQ(in.LastStructureStatements, 9); // 1 change, 1 + 3 for c02, 1 + 3 for c03
    // No display items in the file: the receiver's stay. The other tables are the file's.
    EXPECT_EQ(rowsText(*dst, u("xsmodulemapping"), true), mappingBefore);
    for (const char *t : {"xstable", "xstableitem", "xslistnation", "xspagenation", "xsmodulerpt", "xsdicitem"})
        EXPECT_EQ(rowsText(*dst, QString::fromLatin1(t)).toStdString(),
                  rowsText(*src, QString::fromLatin1(t), false, true).toStdString())
            << t;
    // The empty dictionary type took the receiver's default.
    EXPECT_EQ(dst->scalar(u("SELECT dicType FROM xsdic WHERE dicID = 'TST'")).toString(), u("D"));
    EXPECT_EQ(dst->scalar(u("SELECT COUNT(*) FROM xsdic")), src->scalar(u("SELECT COUNT(*) FROM xsdic")));
    // Both caches were emptied.
    EXPECT_TRUE(cache.Modules.isEmpty());
    EXPECT_EQ(dstDc->GetDicItemText(u("XB"), u("1")), u("男*"));
    // The parts: 1 + unpack + structure + 7 tables + 13 ticks over 1,000 items (every 72nd).
    EXPECT_EQ(bar.TotalParts(), 25);
    EXPECT_EQ(bar.PartsComplete(), 23);
    EXPECT_EQ(bar.Percent(), 100);
    EXPECT_TRUE(QFileInfo::exists(workFolder() + u("xsdicitem.mta")));

    // The same file again: the definitions now match, no structure statement.
    ASSERT_TRUE(in.ImportConfigPackage(file("s.PRP"), nullptr, 0));
    EXPECT_EQ(in.LastStructureStatements, 0);
}

TEST_F(ConfigPackageTest, RepairMakesTheMissingTableAndColumnAndThenNothingMore)
{
    dst->exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c04','工资','2','1')"));
    dst->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length) VALUES "
                "('c04','ID','自编码','varchar','36'), ('c04','C0401','金额','decimal','12,2'), "
                "('a01','A0111','籍贯','varchar','40')"));
    // A field whose column has another type is changed too.
    dst->exec(u("UPDATE xstableitem SET length = '60' WHERE tableID = 'c01' AND fieldID = 'C0101'"));
    const QString rowsBefore = metadataState(*dst);
    RecordedBar bar;
    TConfigPackage repair(*dstDc);
    ASSERT_TRUE(repair.ImportConfigPackage(QString(), &bar, 1)) << messages.lastText().toStdString();
    // The local rows come in key order: C0401 before ID, so through pageCode.
    EXPECT_EQ(columnsOf(*dst, "c04"), (QStringList{u("pageCode"), u("C0401"), u("ID*")}));
    EXPECT_EQ(columnType(*dst, "c04", "C0401"), u("decimal(12,2)"));
    EXPECT_EQ(columnType(*dst, "a01", "A0111"), u("varchar(40)"));
    EXPECT_EQ(columnType(*dst, "c01", "C0101"), u("varchar(60)"));
    EXPECT_EQ(repair.LastStructureStatements, 5);
    EXPECT_EQ(metadataState(*dst), rowsBefore);
    EXPECT_EQ(bar.TotalParts(), 25);
    EXPECT_EQ(bar.Percent(), 100);
    const int rows = dst->scalar(u("SELECT COUNT(*) FROM xstableitem")).toInt();
    EXPECT_EQ(bar.PartsComplete(), 3 + rows / (rows / 23 + 1));

    const QString after = structure(*dst);
    ASSERT_TRUE(repair.ImportConfigPackage(QString(), nullptr, 1));
    EXPECT_EQ(repair.LastStructureStatements, 0);
    EXPECT_EQ(structure(*dst), after);
    EXPECT_TRUE(messages.messages.isEmpty());
}

// Every table registered after an import exists with its fields: also one
// whose field rows the receiver held already (left from before) without the
// table, and one registered by a file that carries no field rows of its own
// (the receiver's stay and describe it).
TEST_F(ConfigPackageTest, EveryRegisteredTableExistsAfterTheImport)
{
    dst->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length) VALUES "
                "('c02','ID','自编码','varchar','36'), ('c02','parentID','单位代码','varchar','36'), "
                "('c02','personID','人员代码','varchar','36'), ('c02','P0201','金额','decimal','20,2')"));
    TConfigPackage out(*srcDc);
    ASSERT_TRUE(out.ExportConfigPackage(file("s.PRP"), nullptr));
    TConfigPackage in(*dstDc);
    ASSERT_TRUE(in.ImportConfigPackage(file("s.PRP"), nullptr, 0)) << messages.lastText().toStdString();
    EXPECT_EQ(columnsOf(*dst, "c02"), (QStringList{u("ID*"), u("P0201"), u("parentID"), u("personID")}));
    EXPECT_EQ(columnsOf(*dst, "c03"), (QStringList{u("pageCode"), u("C0301"), u("C0302"), u("ID*")}));

    // Registrations only: c06 is described here alone.
    dst->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length) VALUES "
                "('c06','ID','自编码','varchar','36'), ('c06','C0601','备注','varchar','20')"));
    const QString folder = exportedFolder("registrations");
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        if (name != u("xstable.mta")) {
            ASSERT_TRUE(QFile::remove(folder + name));
        }
    }
    appendRow(folder, "xstable", {u("tableID"), u("c06"), u("tableType"), u("2")});
    ASSERT_TRUE(PackFolderToFile(folder, file("registrations.PRP")));
    ASSERT_TRUE(in.ImportConfigPackage(file("registrations.PRP"), nullptr, 0)) << messages.lastText().toStdString();
    // The local rows in key order: C0601 before ID, so through pageCode.
    EXPECT_EQ(columnsOf(*dst, "c06"), (QStringList{u("pageCode"), u("C0601"), u("ID*")}));
    EXPECT_EQ(dst->scalar(u("SELECT COUNT(*) FROM xstable WHERE tableID = 'c06'")).toInt(), 1);

    // And a file that registers a table no field row describes, here or in
    // the file, is refused by the table's name.
    dst->exec(u("DELETE FROM xstableitem WHERE tableID = 'c06'"));
    messages.clear();
    EXPECT_FALSE(in.ImportConfigPackage(file("registrations.PRP"), nullptr, 0));
    EXPECT_EQ(messages.lastText(), u("导入错误：表\"c06\"已登记为信息表 (xstable)，但没有字段记录 (xstableitem)，不能导入"));
}

TEST_F(ConfigPackageTest, ImportThatFailsInTheDictionaryItemsLeavesEveryTableAsItWas)
{
    TConfigPackage out(*srcDc);
    ASSERT_TRUE(out.ExportConfigPackage(file("s.PRP"), nullptr));
    dst->exec(u("CREATE TRIGGER refuse_half BEFORE INSERT ON xsdicitem FOR EACH ROW BEGIN "
                "SET @qv_rows = IFNULL(@qv_rows, 0) + 1; IF @qv_rows = 500 THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by trigger'; END IF; END"));
    dstDc = connectTo(*dst);
    const QString before = metadataState(*dst);
    TConfigPackage in(*dstDc);
    EXPECT_FALSE(in.ImportConfigPackage(file("s.PRP"), nullptr, 0));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.lastText().startsWith(u("导入错误：")));
    EXPECT_TRUE(messages.lastText().contains(u("refused by trigger")));
    EXPECT_EQ(messages.messages.first().kind, 2);
    EXPECT_EQ(metadataState(*dst), before);
}

TEST_F(ConfigPackageTest, HostileFilesAreRefusedOrSkippedAndChangeNothing)
{
    struct Case
    {
        const char *what;
        QString file;
        bool accepted;     // a skipped record: the import goes on
        const char *error; // a part of the message
    };
    QFile notPack(file("notpack.PRP"));
    ASSERT_TRUE(notPack.open(QIODevice::WriteOnly));
    notPack.write("PK\x03\x04 this is not a pack file");
    notPack.close();
    QDir().mkpath(file("nomta"));
    QFile other(file("nomta/readme.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("nothing");
    other.close();
    ASSERT_TRUE(PackFolderToFile(file("nomta"), file("nomta.PRP")));
    const QString damaged = [&] {
        const QString folder = exportedFolder("damaged");
        QFile f(folder + u("xsdicitem.mta"));
        f.open(QIODevice::Append);
        f.write("<z:row/>");
        f.close();
        PackFolderToFile(folder, file("damaged.PRP"));
        return file("damaged.PRP");
    }();
    // A recordset with Count bytes of Fill put in at its first row.
    const auto inflated = [&](const char *Name, const QByteArray &Before, char Fill, qint64 Count,
                              const QByteArray &After) {
        const QString folder = exportedFolder(Name);
        QFile f(folder + u("xsdicitem.mta"));
        f.open(QIODevice::ReadOnly);
        const QByteArray b = f.readAll();
        f.close();
        const qsizetype at = b.indexOf("<z:row ");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(b.left(at) + Before);
        const QByteArray piece(1024 * 1024, Fill);
        for (qint64 left = Count; left > 0; left -= piece.size())
            f.write(piece.constData(), qMin<qint64>(left, piece.size()));
        f.write(After + b.mid(at));
        f.close();
        const QString prp = file(Name) + u(".PRP");
        PackFolderToFile(folder, prp);
        QDir(folder).removeRecursively();
        return prp;
    };
    const qint64 mb = 1024 * 1024;
    const Case cases[] = {
        {"a value of 100 MB", inflated("value", "<z:row dicItemIllus='", 'x', 100 * mb, "'/>"), false,
         "an attribute value is longer than 64 MB"},
        {"blanks between the rows", inflated("blanks", "", '\n', 100 * mb, ""), false, "a text between two tags"},
        {"type with a clause",
         withExtraRows("type", {u("tableID"), u("c01"), u("fieldID"), u("C0109"), u("type"),
                                u("varchar(10) primary key"), u("length"), u("10")}),
         false, "字段类型"},
        {"length closing the type",
         withExtraRows("length", {u("tableID"), u("c01"), u("fieldID"), u("C0109"), u("type"), u("varchar"),
                                  u("length"), u("50)")}),
         false, "50)"},
        {"field ID with a backtick",
         withExtraRows("backtick", {u("tableID"), u("c01"), u("fieldID"), u("C01`x"), u("type"), u("varchar"),
                                    u("length"), u("10")}),
         false, "C01`x"},
        {"table name with a quote",
         withExtraRows("tablename", {u("tableID"), u("c9'9"), u("fieldID"), u("C0101"), u("type"), u("int"),
                                     u("length"), u("10")},
                       {u("tableID"), u("c9'9"), u("tableType"), u("2")}),
         false, "c9'9"},
        {"managers registered",
         withExtraRows("managers", {u("tableID"), u("managers"), u("fieldID"), u("Managers_Pwd"), u("type"),
                                    u("varchar"), u("length"), u("5")},
                       {u("tableID"), u("managers"), u("tableType"), u("1")}),
         false, "登记了系统表\"managers\""},
        // Fields of a system table without its registration: pages and
        // reports built on them would reach it.
        {"managers fields only",
         withExtraRows("managersfields", {u("tableID"), u("managers"), u("fieldID"), u("Managers_Pwd"), u("type"),
                                          u("varchar"), u("length"), u("5")}),
         false, "xstableitem.mta 登记了系统表\"managers\""},
        // A registration without field rows would leave a registered table
        // that does not exist: every later receive into it fails.
        {"registered table without fields",
         withExtraRows("nofields", {u("tableID"), u("c01"), u("fieldID"), u("C0109"), u("type"), u("varchar"),
                                    u("length"), u("10")},
                       {u("tableID"), u("a99"), u("tableType"), u("2")}),
         false, "表\"a99\"已登记为信息表 (xstable)，但没有字段记录 (xstableitem)，不能导入"},
        // Two basic tables: the person lists and exports read one.
        {"a second basic table",
         withExtraRows("basic2", {u("tableID"), u("b01"), u("fieldID"), u("B0101"), u("type"), u("varchar"),
                                  u("length"), u("10")},
                       {u("tableID"), u("b01"), u("tableType"), u("1")}),
         false, "xstable.mta 登记了第二个基本信息表\"b01\""},
        {"not a pack", file("notpack.PRP"), false, "无法解开文件"},
        {"no .mta", file("nomta.PRP"), false, "没有表结构数据"},
        {"missing file", file("nothere.PRP"), false, "无法解开文件"},
        {"damaged recordset", damaged, false, "xsdicitem.mta"},
    };
    for (const Case &c : cases) {
        messages.clear();
        const QString beforeRows = metadataState(*dst);
        const QString managersBefore = columnType(*dst, "managers", "Managers_Pwd");
        QString beforeStructure = structure(*dst);
        TConfigPackage in(*dstDc);
        const bool ok = in.ImportConfigPackage(c.file, nullptr, 0);
        EXPECT_EQ(ok, c.accepted) << c.what;
        EXPECT_EQ(columnType(*dst, "managers", "Managers_Pwd"), managersBefore) << c.what;
        if (c.accepted) {
            EXPECT_TRUE(messages.messages.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(messages.messages.size(), 1) << c.what;
        EXPECT_TRUE(messages.lastText().startsWith(u("导入错误："))) << c.what;
        EXPECT_TRUE(messages.lastText().contains(u(c.error))) << c.what << ": " << messages.lastText().toStdString();
        EXPECT_EQ(metadataState(*dst), beforeRows) << c.what;
        EXPECT_EQ(structure(*dst), beforeStructure) << c.what;
        EXPECT_EQ(in.LastStructureStatements, 0) << c.what;
        // Nothing the refused file inflated is left behind.
        EXPECT_FALSE(QFileInfo::exists(workFolder())) << c.what;
    }
}

// The parts of a structure file are read one after another, each within the
// one budget of a received file: seven parts that each carry a column of 4 MB
// (8 MB once read; no local table has the column) are received with the
// budget set to 12 MB and a peak far below the seven together. One part past
// the budget refuses the whole file by name: nothing changes, and nothing it
// inflated is left in the work folder.
TEST_F(ConfigPackageTest, PartsAreReadOneAfterAnotherWithinTheBudgetAndARefusedFileLeavesNoFile)
{
    const qint64 mb = 1024 * 1024;
    // The source's export with a column "bulk" of Bytes in the first row of
    // each of Parts.
    const auto bulky = [&](const char *Name, const QStringList &Parts, qint64 Bytes) {
        const QString folder = exportedFolder(Name);
        for (const QString &t : Parts) {
            const QString path = folder + t + u(".mta");
            AdoXml::Recordset rs;
            QString error;
            EXPECT_TRUE(AdoXml::ReadFile(path, rs, error)) << error.toStdString();
            AdoXml::Field f;
            f.Name = u("bulk");
            f.TypeName = u("string");
            f.MaxLength = Bytes;
            f.Long = true;
            rs.Fields << f;
            for (QVariantList &row : rs.Rows)
                row << QVariant();
            rs.Rows[0].last() = QString(Bytes, u'b');
            AdoXml::Writer w(path);
            EXPECT_TRUE(w.Begin(rs.Fields));
            for (const QVariantList &r : std::as_const(rs.Rows))
                EXPECT_TRUE(w.WriteRow(r));
            EXPECT_TRUE(w.Commit());
        }
        const QString prp = file(Name) + u(".PRP");
        EXPECT_TRUE(PackFolderToFile(folder, prp));
        QDir(folder).removeRecursively();
        return prp;
    };
    const QStringList seven = {u("xstable"), u("xstableitem"), u("xslistnation"), u("xspagenation"),
                               u("xsmodulerpt"), u("xsdic"), u("xsdicitem")};
    const QString accepted = bulky("seven", seven, 4 * mb);
    SysVar.MaxReceiveHeldMB = 12;
    {
        const qvtest::PeakMemory peak;
        TConfigPackage in(*dstDc);
        EXPECT_TRUE(in.ImportConfigPackage(accepted, nullptr, 0)) << messages.lastText().toStdString();
        EXPECT_LT(peak.growthMb(), 40);
    }
    EXPECT_EQ(rowsText(*dst, u("xsdicitem")).toStdString(), rowsText(*src, u("xsdicitem"), false, true).toStdString());
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.lastText().toStdString();

    // One part past the budget: refused by name, before anything changes.
    const QString refused = bulky("refused", {u("xsdicitem")}, 7 * mb);
    dst->exec(u("UPDATE xsdicitem SET dicItemIllus = 'local' WHERE dicID = 'XB'"));
    const QString rowsBefore = metadataState(*dst);
    const QString structureBefore = structure(*dst);
    TConfigPackage in(*dstDc);
    EXPECT_FALSE(in.ImportConfigPackage(refused, nullptr, 0));
    SysVar.MaxReceiveHeldMB = TSysVar::DefaultMaxReceiveHeldMB;
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.lastText().startsWith(
        u("导入错误：xsdicitem.mta 无法读取, 文件 refused.PRP 未接收: ADO XML记录集需要超过12 MB内存, 超过了读取一个接收文件的上限")))
        << messages.lastText().toStdString();
    EXPECT_EQ(metadataState(*dst), rowsBefore);
    EXPECT_EQ(structure(*dst), structureBefore);
    EXPECT_FALSE(QFileInfo::exists(workFolder())) << QDir(workFolder()).entryList().join(u' ').toStdString();
}

TEST_F(ConfigPackageTest, RepairOfABadLocalDefinitionChangesNothing)
{
    dst->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length) VALUES "
                "('a01','A0120','新','varchar','30'), ('c01','C0102','坏','text','10')"));
    const QString before = structure(*dst);
    TConfigPackage repair(*dstDc);
    EXPECT_FALSE(repair.ImportConfigPackage(QString(), nullptr, 1));
    EXPECT_TRUE(messages.lastText().startsWith(u("数据库修复错误：")));
    EXPECT_EQ(structure(*dst), before);
}

TEST(ConfigPackageStatements, BothDialectsWriteTheRepairForms)
{
    TMySQLDataCenter my;
    TSqlServerDataCenter ms;
    auto field = [](const char *Table, const char *Field, const char *Type, const char *Length) {
        TFieldColumn f;
        f.TableID = u(Table);
        f.FieldID = u(Field);
        f.Type = u(Type);
        f.Length = u(Length);
        return f;
    };
    EXPECT_EQ(my.RepairCreateTableStatement(field("c05", "id", "varchar", "36")).Sql,
              u("CREATE TABLE `c05` (`ID` varchar(36) NOT NULL, PRIMARY KEY (`ID`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    EXPECT_EQ(my.RepairCreateTableStatement(field("c05", "C0501", "datetime", "10")).Sql,
              u("CREATE TABLE `c05` (`pageCode` datetime DEFAULT NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    EXPECT_EQ(my.RepairAddColumnStatement(field("c05", "C0501", "decimal", "20,2")).Sql,
              u("ALTER TABLE `c05` ADD COLUMN `C0501` decimal(20,2) DEFAULT NULL"));
    EXPECT_EQ(my.RepairAddColumnStatement(field("c05", "ID", "varchar", "")).Sql,
              u("ALTER TABLE `c05` ADD COLUMN `ID` varchar(50) NOT NULL, ADD PRIMARY KEY (`ID`)"));
    EXPECT_EQ(my.RepairChangeColumnStatement(field("c05", "C0502", "blob", "100")).Sql,
              u("ALTER TABLE `c05` CHANGE `C0502` `C0502` blob NULL"));
    EXPECT_EQ(my.RepairChangeColumnStatement(field("c05", "ID", "varchar", "36")).Sql,
              u("ALTER TABLE `c05` CHANGE `ID` `ID` varchar(36) NOT NULL"));
    const TSqlStatement probe = ms.RepairColumnsStatement(u("c05"));
    EXPECT_TRUE(probe.Sql.startsWith(u("select COLUMN_NAME, DATA_TYPE + case"))) << probe.Sql.toStdString();
    EXPECT_TRUE(probe.Sql.endsWith(u("from INFORMATION_SCHEMA.COLUMNS where TABLE_CATALOG = DB_NAME() and TABLE_NAME = ? "
                                     "order by ORDINAL_POSITION")));
    EXPECT_EQ(probe.Values, (QVariantList{u("c05")}));
    EXPECT_THROW(ms.RepairAddColumnStatement(field("c05", "C0501", "int", "10")), EDatabaseError);
    EXPECT_THROW(ms.RepairChangeColumnStatement(field("c05", "C0501", "int", "10")), EDatabaseError);
    EXPECT_THROW(ms.RepairCreateTableStatement(field("c05", "ID", "varchar", "36")), EDatabaseError);
    for (const TFieldColumn &bad : {field("c05", "C0501", "varchar(10) primary key", "10"),
                                    field("c05", "C0501", "varchar", "50)"), field("c05", "C`1", "int", "10"),
                                    field("c0 5", "C0501", "int", "10"), field("c05", "C0501", "decimal", "2,5")})
        EXPECT_THROW(my.RepairAddColumnStatement(bad), EDatabaseError) << bad.Type.toStdString();
    EXPECT_TRUE(TBaseDataCenter::IsProtectedTable(u("Managers")));
    EXPECT_TRUE(TBaseDataCenter::IsProtectedTable(u("xsdicitem")));
    EXPECT_FALSE(TBaseDataCenter::IsProtectedTable(u("xspictures")));
}

TEST(ConfigPackageProgress, StepsAdvanceOnePartPerStepPlusOneRecords)
{
    TMySQLDataCenter dc;
    TPartProgressState bar;
    EXPECT_EQ(dc.InitProgress(1000, 0, &bar), 0);
    EXPECT_EQ(dc.FProgressBar, nullptr);
    dc.StepProgress(); // no bar: nothing
    EXPECT_EQ(dc.InitProgress(1000, 14, &bar), 71);
    for (int i = 0; i < 1000; ++i)
        dc.StepProgress();
    EXPECT_EQ(bar.PartsComplete(), 13);
    EXPECT_EQ(dc.InitProgress(5, 14, &bar), 0); // fewer records than parts: a part per record
    for (int i = 0; i < 5; ++i)
        dc.StepProgress();
    EXPECT_EQ(bar.PartsComplete(), 18);
}

} // namespace
