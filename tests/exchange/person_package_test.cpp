// Person files (.psn) and unit person packages (.dpsn) between two schemas of
// the test server: what is exported, what a receive writes and deletes, the
// XML byte for byte, hand-made and hostile packages, and receives that fail
// midway (triggers) leaving the receiver as it was.

#include "EDatabaseError.h"
#include "GbkCodec.h"
#include "MessageRecorder.h"
#include "PackageTestKit.h"
#include "PackTestKit.h"
#include "PackageXml.h"
#include "PeakMemory.h"
#include "TCompressClass.h"
#include "TConnectionText.h"
#include "TExportTable.h"
#include "TMySQLDataCenter.h"
#include "TNodeData.h"
#include "TPackageLog.h"
#include "TPackageWorkFolder.h"
#include "TPersonPackage.h"
#include "TPersonRowFilter.h"
#include "TOrgSubtreeNode.h"
#include "TSqlServerDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"
#include "TrimText.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QXmlStreamReader>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using packagekit::connectTo;
using packagekit::execBound;
using packagekit::RecordedLog;

// Turns a UTF-8 literal into a QString. Every Chinese text in these checks goes through it, so the
// expected values match what the code stores and logs.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Takes the list by value and sorts the copy. Comparisons that use it do not depend on the order
// in which the server returns rows.
QStringList sorted(QStringList List)
{
    List.sort();
    return List;
}

// Gives the digest as lowercase hex, the same form MySQL's MD5() returns. A photo's bytes can then
// be compared with MD5(pictureContext) computed on the server, without reading the blob back.
QString md5(const QByteArray &Bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(Bytes, QCryptographicHash::Md5).toHex());
}

// A value with everything an attribute must carry through: quote, less-than,
// ampersand, CR LF, TAB, a character GBK lacks (U+20000) and one it has.
const QString Tricky = u("引\"号<小>&和\r\n换行\t制表\U00020000末");

// The further person table and its registration, the same in both schemas.
void addC01(const qvtest::TestDb &Db)
{
    // The table carries the same key columns as a01 (ID, unitID for the organisation, parentID for
    // the unit, personID), plus one text, one integer and one datetime data column. It is InnoDB
    // so that a receive can roll back its writes to it.
    Db.exec(u("CREATE TABLE c01 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
              "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
              "C0101 varchar(50), C0102 int, C0103 datetime, PRIMARY KEY (ID)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    // Registered with tableType '2', unlike a01's basic table. A receive therefore treats c01 rows
    // as further rows that belong to a person who has a basic row.
    Db.exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c01', '履历', '2', '1')"));
    // The key and bookkeeping columns are flagged '1' and the three data columns are left NULL.
    // C0101's length of 50 is the length the text-overflow refusal further down relies on.
    Db.exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length, flag) VALUES "
              "('c01','ID','自编码','varchar','36','1'), ('c01','parentID','单位代码','varchar','36','1'), "
              "('c01','personID','人员代码','varchar','36','1'), ('c01','unitID','部门代码','varchar','36','1'), "
              "('c01','sort','排序','int','20','1'), ('c01','flag','标识','int','2','1'), "
              "('c01','flag1','标识','int','2','1'), ('c01','cDate','日期','datetime','10','1'), "
              "('c01','C0101','学校','varchar','50',NULL), ('c01','C0102','年数','int','10',NULL), "
              "('c01','C0103','毕业','datetime','10',NULL)"));
}

// Each test gets two freshly seeded schemas: src, the sender, and dst, the receiver. Both get c01
// and their own seed rows, then a data center connected to each. SysPath points into the scratch
// folder, so any work folder a package operation makes lands there, where the checks can see
// whether it was removed.
class PersonPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything the tests write (packages, unpacked folders, work folders) lives under tmp,
        // so nothing can go on without it.
        ASSERT_TRUE(tmp.isValid());
        src = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        dst = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        // c01 must exist in both schemas before seeding, because both seed functions insert c01
        // rows.
        addC01(*src);
        addC01(*dst);
        seedSource();
        seedReceiver();
        // The connections are opened only once schema and seed rows are complete, so what each
        // data center sees is the final fixture.
        srcDc = connectTo(*src);
        dstDc = connectTo(*dst);
        // The trailing slash matters because the checks look for the work folder at
        // tmp/PersonCurrentTemp, which is SysPath followed directly by the folder name.
        SysVar.SysPath = tmp.path() + u'/';
    }
    void TearDown() override
    {
        // SysVar is global and outlives the fixture. The connections are dropped and SysPath is
        // cleared so that no later test sees this test's scratch folder.
        srcDc.reset();
        dstDc.reset();
        SysVar.SysPath.clear();
    }

    // Unit U with its persons P1, P2, the organisation O1 (P3) and O2 nested
    // in it (P4), and the sub-unit S (P5). Photos of P1, P3 and P5.
    void seedSource()
    {
        // U is a top-level unit (sysType '0'). O1 and O2 are organisations (sysType '1'), O2
        // nested in O1, and S is a sub-unit. FLevel gives each one's depth. U and O1 carry flag 1,
        // which the receive is expected to reset to 0.
        src->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, "
                    "Flag_Order, hasChild) VALUES ('U','-1','0','100','源单位',1,1,1,1), "
                    "('O1','U','1','101','机构一',1,2,1,1), ('O2','O1','1','102','机构二',0,3,1,0), "
                    "('S','U','0','110','下级单位',0,2,2,0)"));
        // In a01 the organisation sits in unitID and the unit in parentID. A person directly in
        // the unit has unitID empty or NULL. The seed uses both forms, so both must count as "the
        // unit's own".
        const QString a01 = u("INSERT INTO a01 (ID, unitID, parentID, personID, sort, flag, flag1, A0101, A0103, "
                              "A0110) VALUES (?,?,?,?,?,?,?,?,?,?)");
        // P1 carries the Tricky name, a full datetime and a text with CR LF. It also has flags 1.
        // The round trip checks that all of this comes back exact and that the flags arrive as 0.
        execBound(*src, a01, {u("a1"), u(""), u("U"), u("P1"), 1, 1, 1, Tricky, u("1980-05-06 07:08:09"), u("x\r\ny")});
        // P2 has a NULL unitID, date and text. After a receive its NULL text comes back as an
        // empty text and its NULL date as NULL.
        execBound(*src, a01, {u("a2"), QVariant(), u("U"), u("P2"), 2, 0, 0, u("李四"), QVariant(), QVariant()});
        execBound(*src, a01, {u("a3"), u("O1"), u("U"), u("P3"), 3, 0, 0, u("王五"), u("1990-01-01 00:00:00"), u("")});
        // P4 sits in the nested organisation O2. Its A0110 is only two blanks, which arrives as an
        // empty text, the same as P2's NULL.
        execBound(*src, a01, {u("a4"), u("O2"), u("U"), u("P4"), 4, 1, 0, u("赵六"), QVariant(), u("  ")});
        // P5 belongs to the sub-unit S. An export of U must never include it, and a unit package
        // of S carries only it.
        execBound(*src, a01, {u("a5"), u(""), u("S"), u("P5"), 1, 0, 0, u("孙七"), QVariant(), QVariant()});
        // The c01 rows mirror the persons' placements. P1 gets two rows (c1, c2), so choosing P1
        // and P3 yields three c01 rows.
        const QString c01 = u("INSERT INTO c01 (ID, unitID, parentID, personID, flag, C0101, C0102, C0103) "
                              "VALUES (?,?,?,?,?,?,?,?)");
        execBound(*src, c01, {u("c1"), u(""), u("U"), u("P1"), 1, u("一中"), 3, u("1998-07-01 00:00:00")});
        // c2 puts the Tricky text into c01 too, with NULL number and date.
        execBound(*src, c01, {u("c2"), u(""), u("U"), u("P1"), 0, Tricky, QVariant(), QVariant()});
        execBound(*src, c01, {u("c3"), QVariant(), u("U"), u("P2"), 0, u("二中"), 0, QVariant()});
        execBound(*src, c01, {u("c4"), u("O1"), u("U"), u("P3"), 0, u("三中"), 5, QVariant()});
        execBound(*src, c01, {u("c5"), u("O2"), u("U"), u("P4"), 0, u("四中"), QVariant(), QVariant()});
        execBound(*src, c01, {u("c6"), u(""), u("S"), u("P5"), 0, u("五中"), 1, QVariant()});
        // Only P1, P3 and P5 get photos. Each photo differs in length and content because photo(N)
        // depends on N.
        const QString pic = u("INSERT INTO xspictures (ID, unitID, parentID, personID, pictureContext) VALUES (?,?,?,?,?)");
        execBound(*src, pic, {u("f1"), u(""), u("U"), u("P1"), photo(1)});
        execBound(*src, pic, {u("f3"), u("O1"), u("U"), u("P3"), photo(3)});
        execBound(*src, pic, {u("f5"), u(""), u("S"), u("P5"), photo(5)});
    }

    // Unit R with its person q1 (photo), the organisation RO (q2) and the
    // sub-unit RS (q3); another unit T.
    void seedReceiver()
    {
        // The receiver: unit R, marked hasChild, with the organisation RO and the sub-unit RS,
        // plus an unrelated unit T. The receive tests use R and T as targets.
        dst->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, hasChild) "
                    "VALUES ('R','-1','0','200','收方',0,1,1), ('RO','R','1','201','旧机构',0,2,0), "
                    "('RS','R','0','210','收方下级',0,2,0), ('T','-1','0','300','别处',0,1,0)"));
        // Q1 is directly in R, Q2 is in RO and Q3 is in the sub-unit RS. A unit package into R is
        // expected to replace Q1 and Q2 but keep Q3.
        dst->exec(u("INSERT INTO a01 (ID, unitID, parentID, personID, A0101) VALUES "
                    "('b1','','R','Q1','旧一'), ('b2','RO','R','Q2','旧二'), ('b3','','RS','Q3','下级人')"));
        dst->exec(u("INSERT INTO c01 (ID, unitID, parentID, personID, C0101) VALUES "
                    "('d1','','R','Q1','x'), ('d2','RO','R','Q2','y'), ('d3','','RS','Q3','z')"));
        // Q1's photo is the receiver's only photo row. Several counts below rely on it being there
        // exactly once.
        dst->exec(u("INSERT INTO xspictures (ID, unitID, parentID, personID, pictureContext) VALUES "
                    "('g1','','R','Q1','old')"));
    }

    // A fixed header, then N as text, then 300·N bytes of value N. For example, photo(3) ends in
    // 900 bytes of 0x03, so no two seeded photos have the same digest.
    static QByteArray photo(int N)
    {
        QByteArray b("\xFF\xD8\xFF\xE0 photo ");
        b += QByteArray::number(N);
        b += QByteArray(300 * N, char(N));
        return b;
    }

    // Path of a named file directly in the scratch folder.
    QString file(const char *Name) const { return tmp.path() + u'/' + QString::fromLatin1(Name); }

    // Every row of the tables a receive touches, as one text.
    QString state(const qvtest::TestDb &Db) const
    {
        // Dumps every row of the tables a receive can touch as one text: NULL as "~", columns
        // joined by "/", a "|" line after each table. Photos appear only as digests. Equal dumps
        // before and after a failed receive show that its writes were rolled back.
        QString out;
        for (const char *sql :
             {"SELECT * FROM org_unit ORDER BY Unit_ID", "SELECT * FROM a01 ORDER BY ID", "SELECT * FROM c01 ORDER BY ID",
              "SELECT ID, unitID, parentID, personID, flag, flag1, MD5(pictureContext) FROM xspictures ORDER BY ID",
              "SELECT * FROM managers ORDER BY 1", "SELECT tableID, tableType FROM xstable ORDER BY 1"}) {
            QSqlQuery q(Db.db());
            // A failing query throws rather than returning an empty dump. Otherwise a broken query
            // would look like an unchanged state.
            if (!q.exec(QString::fromLatin1(sql)))
                throw std::runtime_error(sql);
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << (q.isNull(i) ? u("~") : q.value(i).toString());
                out += row.join(u'/') + u'\n';
            }
            out += u("|\n");
        }
        return out;
    }

    // Returns the first column of every row, with NULL as "~". Counts therefore come back as a
    // one-element list such as {"8"}.
    QStringList column(const qvtest::TestDb &Db, const QString &Sql) const
    {
        QSqlQuery q(Db.db());
        // The server's error text is included, so a wrong query in a check is told apart from a
        // wrong result.
        if (!q.exec(Sql))
            throw std::runtime_error((q.lastError().text() + Sql).toStdString());
        QStringList out;
        while (q.next())
            out << (q.isNull(0) ? u("~") : q.value(0).toString());
        return out;
    }

    // Builds a target or source node. The names are derived as ID + "名", which is why a receive
    // later reports SourceUnitName "U名" for a package exported from node U. The OrgName stays
    // empty when no organisation is given.
    TNodeData node(const QString &Unit, const QString &Org = QString(), const QString &File = QString()) const
    {
        TNodeData n;
        n.UnitID = Unit;
        n.OrgID = Org;
        n.UnitName = Unit + u("名");
        n.OrgName = Org.isEmpty() ? QString() : Org + u("名");
        n.FileName = File;
        return n;
    }

    // The files of a package, unpacked into a folder of their own.
    QString unpacked(const QString &Package, const char *Into)
    {
        // Each caller passes its own folder name, so unpacking several packages never mixes their
        // files. The returned path ends in "/" so file names can be appended directly.
        const QString dir = file(Into);
        QDir().mkpath(dir);
        EXPECT_TRUE(UnpackFileToFolder(Package, dir));
        return dir + u'/';
    }

    static QByteArray readAll(const QString &Path)
    {
        QFile f(Path);
        // A file that cannot be opened reads as empty. The golden-file check guards against that
        // with ASSERT_FALSE(isEmpty()).
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A package made by hand: persondata.xml (given as GBK bytes) and other files.
    QString handMade(const QString &Name, const QByteArray &Xml, const QList<std::pair<QString, QByteArray>> &Files = {})
    {
        // Writes the files into a folder of their own, packs that folder into tmp/Name and then
        // removes it. Afterwards only the package is left in the scratch folder.
        const QString dir = tmp.path() + u("/hand-") + Name;
        QDir().mkpath(dir);
        // A null QByteArray (as opposed to an empty one) means "no persondata.xml", so a package
        // without it can be built.
        if (!Xml.isNull()) {
            QFile f(dir + u("/persondata.xml"));
            f.open(QIODevice::WriteOnly);
            f.write(Xml);
        }
        for (const auto &[n, bytes] : Files) {
            QFile f(dir + u'/' + n);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        const QString pack = tmp.path() + QChar(u'/') + Name;
        EXPECT_TRUE(PackFolderToFile(dir, pack));
        QDir(dir).removeRecursively();
        return pack;
    }

    // Every file below the scratch folder.
    QStringList filesLeft() const
    {
        // Lists every file below the scratch folder, hidden ones included, as sorted relative
        // paths. A receive that leaves only the package behind yields exactly {package name}.
        QStringList out;
        QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(tmp.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    QTemporaryDir tmp;
    std::unique_ptr<qvtest::TestDb> src, dst;
    std::unique_ptr<TMySQLDataCenter> srcDc, dstDc;
    qvtest::MessageRecorder messages;
    RecordedLog log;
};

TEST_F(PersonPackageTest, PersonFileOfChosenPersonsHoldsOnlyTheirRowsAndPhotos)
{
    // Exports only P1 and P3 of unit U into two.psn.
    TNodeData n = node(u("U"), QString(), file("two.psn"));
    n.PersonIDs = QStringList{u("P1"), u("P3")};
    // On failure the last shown message explains why.
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportPersonPackage(n)) << messages.lastText().toStdString();
    const QString dir = unpacked(n.FileName, "two");
    // The photos are named Unit_Org_Person.jpg from the exported node. With no organisation chosen
    // both are "U__…", although P3 sits in O1. P2 has no photo.
    EXPECT_EQ(sorted(QDir(dir).entryList(QDir::Files)), (QStringList{u("U__P1.jpg"), u("U__P3.jpg"), u("persondata.xml")}));
    EXPECT_EQ(readAll(dir + u("U__P3.jpg")), photo(3));
    // persondata.xml is written in GBK, so it is decoded before it is searched.
    const QString xml = GbkCodec::toUnicode(readAll(dir + u("persondata.xml")));
    // Two a01 rows (P1, P3) and three c01 rows (P1's c1 and c2, P3's c4).
    EXPECT_EQ(xml.count(u("<row tableid=\"a01\"")), 2);
    EXPECT_EQ(xml.count(u("<row tableid=\"c01\"")), 3);
    // Neither an ID of an unchosen person nor any of their rows appears anywhere in the document.
    EXPECT_FALSE(xml.contains(u("P2"))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(u("P4")));
    // The work folder is gone.
    EXPECT_FALSE(QFileInfo::exists(file("PersonCurrentTemp")));
}

TEST_F(PersonPackageTest, PersonFileWithoutChoiceTakesTheUnitWithItsOrganisationsOrOneOrganisation)
{
    struct Case
    {
        const char *org;
        QStringList persons;
        QStringList files;
    };
    // With no organisation the export takes the whole unit: its own persons, O1's P3 and the
    // nested O2's P4, but not the sub-unit's P5. Choosing O1 takes only O1's own P3, not O2's P4.
    // The photo name then carries O1.
    const Case cases[] = {
        {"", {u("P1"), u("P2"), u("P3"), u("P4")}, {u("U__P1.jpg"), u("U__P3.jpg"), u("persondata.xml")}},
        {"O1", {u("P3")}, {u("U_O1_P3.jpg"), u("persondata.xml")}},
    };
    // Both cases write all.psn, so each unpack gets its own folder to keep the second from seeing
    // the first's files.
    int i = 0;
    for (const Case &c : cases) {
        TNodeData n = node(u("U"), u(c.org), file("all.psn"));
        n.PersonIDs = QStringList{QString()}; // an empty first entry means all
        ASSERT_TRUE(TPersonPackage(*srcDc).ExportPersonPackage(n));
        const QString dir = unpacked(n.FileName, i++ == 0 ? "all0" : "all1");
        EXPECT_EQ(sorted(QDir(dir).entryList(QDir::Files)), c.files) << c.org;
        QString text, error;
        // ReadPackageXml decodes the file into text and reports any failure through error.
        ASSERT_TRUE(ReadPackageXml(dir + u("persondata.xml"), text, error)) << error.toStdString();
        QXmlStreamReader xr(text);
        QStringList persons;
        // Collects the personid of each a01 row in document order. The expected order P1…P4
        // follows the persons' sort values.
        while (!xr.atEnd())
            if (xr.readNext() == QXmlStreamReader::StartElement
                && xr.attributes().value(u("tableid")) == QLatin1String("a01"))
                persons << xr.attributes().value(u("personid")).toString();
        EXPECT_EQ(persons, c.persons) << c.org;
    }
}

TEST_F(PersonPackageTest, PersonFileReceivedTwiceGivesNewKeysTheTargetAndExactValues)
{
    TNodeData out = node(u("U"), QString(), file("u.psn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportPersonPackage(out));
    // The same file is received twice into T's organisation TO. Each round must create a new set
    // of rows rather than overwrite the previous one.
    for (int round = 0; round < 2; ++round) {
        TNodeData in = node(u("T"), u("TO"), out.FileName);
        // The log is cleared each round, so the expected lines describe one receive. The empty
        // entries are the blank lines between steps.
        log.lines.clear();
        ASSERT_TRUE(TPersonPackage(*dstDc).ImportPersonPackage(in, &log)) << log.text().toStdString();
        // The source unit's ID and name are read from the package and handed back through the
        // node.
        EXPECT_EQ(in.SourceUnitID, u("U"));
        EXPECT_EQ(in.SourceUnitName, u("U名"));
        EXPECT_EQ(log.lines, (QStringList{u("人员信息文件:"), out.FileName, u("目标单位或机构:"), u("T名  TO名"), QString(),
                                          u("解压人员信息文件."), QString(), u("读取配置信息完成!"), QString(),
                                          u("读取文件中的人员信息"), QString(), u("开始接收数据..."),
                                          u("接收人员信息完成!")}));
    }
    // Every received row: the target's keys, flags 0, new IDs.
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM a01 WHERE parentID='T' AND unitID='TO' AND flag=0 AND flag1=0")),
              QStringList{u("8")});
    // Five c01 rows of U's persons (c1…c5) received twice gives 10. Likewise the four persons gave
    // 8 a01 rows.
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM c01 WHERE parentID='T' AND unitID='TO' AND flag=0 AND flag1=0")),
              QStringList{u("10")});
    // Eight distinct personIDs means each round gave its four persons new IDs.
    EXPECT_EQ(column(*dst, u("SELECT count(DISTINCT personID) FROM a01 WHERE parentID='T'")), QStringList{u("8")});
    // No received row keeps a sender's row ID or person ID.
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM a01 WHERE parentID='T' AND (ID IN ('a1','a2','a3','a4') "
                             "OR personID IN ('P1','P2','P3','P4'))")),
              QStringList{u("0")});
    // c01 rows follow their person; photos too, with keys of their own.
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM c01 c JOIN a01 a ON a.personID = c.personID WHERE c.parentID='T'")),
              QStringList{u("10")});
    // Only P1 and P3 have photos, so two rounds give four photo rows. The rows are joined to their
    // person through the new personID, excluding the sender's photo IDs, and matched by name and
    // digest.
    EXPECT_EQ(sorted(column(*dst, u("SELECT CONCAT(a.A0101, '|', MD5(p.pictureContext)) FROM xspictures p "
                                    "JOIN a01 a ON a.personID = p.personID WHERE p.parentID='T' AND p.unitID='TO' "
                                    "AND p.flag=0 AND p.flag1=0 AND p.ID NOT IN ('f1','f3')"))),
              sorted({u("王五|") + md5(photo(3)), u("王五|") + md5(photo(3)), Tricky + QChar(u'|') + md5(photo(1)),
                      Tricky + QChar(u'|') + md5(photo(1))}));
    // Values come back exactly; empty numbers and dates as NULL.
    EXPECT_EQ(column(*dst, u("SELECT DISTINCT CONCAT_WS('|', A0101, IFNULL(A0103,'~'), IFNULL(A0110,'~')) FROM a01 "
                             "WHERE parentID='T' ORDER BY sort")),
              (QStringList{Tricky + u("|1980-05-06 07:08:09|x\r\ny"), u("李四|~|"), u("王五|1990-01-01 00:00:00|"),
                           u("赵六|~|")}));
    // DISTINCT collapses the two rounds to the five distinct c01 values. Empty numbers and dates
    // come back NULL ("~"), and a 0 stays 0.
    EXPECT_EQ(sorted(column(*dst, u("SELECT DISTINCT CONCAT_WS('|', C0101, IFNULL(C0102,'~'), IFNULL(C0103,'~')) "
                                    "FROM c01 WHERE parentID='T'"))),
              sorted({u("一中|3|1998-07-01 00:00:00"), u("三中|5|~"), u("二中|0|~"), u("四中|~|~"), Tricky + u("|~|~")}));
    // Each receive removes its work folder.
    EXPECT_FALSE(QFileInfo::exists(file("PersonCurrentTemp")));
}

TEST_F(PersonPackageTest, PersonDataIsWrittenByteForByteAsTheGoldenFile)
{
    TNodeData n = node(u("U"), QString(), file("golden.psn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportPersonPackage(n));
    // Exporting U again must produce exactly the stored golden document. Any change in attribute
    // order, escaping, encoding or line ends fails here.
    const QByteArray written = readAll(unpacked(n.FileName, "golden") + u("persondata.xml"));
    const QByteArray golden = readAll(qvtest::sourcePath(u("tests/exchange/data/persondata.golden.xml")));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(written, golden) << written.toStdString();

    TNodeData d = node(u("U"), QString(), file("golden.dpsn"));
    // Exports the whole unit U as a unit person package. The null first argument means no tree
    // node is passed.
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportUnitPersonPackage(nullptr, d, &log)) << log.text().toStdString();
    const QString dir = unpacked(d.FileName, "golden-d");
    const QByteArray unitGolden = readAll(qvtest::sourcePath(u("tests/exchange/data/persondata-unit.golden.xml")));
    ASSERT_FALSE(unitGolden.isEmpty());
    // cDate of the unit rows is left empty in the fixture, so the file is fixed.
    EXPECT_EQ(readAll(dir + u("persondata.xml")), unitGolden) << readAll(dir + u("persondata.xml")).toStdString();
    // In a unit package P3's photo carries P3's own organisation, O1, in its name.
    EXPECT_EQ(sorted(QDir(dir).entryList(QDir::Files)),
              (QStringList{u("U_O1_P3.jpg"), u("U__P1.jpg"), u("persondata.xml")}));
    // The export logs its configuration step, a blank line and its start.
    EXPECT_EQ(log.lines, (QStringList{u("读取配置完成!"), QString(), u("请稍等,开始生成文件...")}));
}

TEST_F(PersonPackageTest, HandMadePersonFileDeclaringUtf8OverGbkBytesIsRead)
{
    // The declaration says UTF-8 while the bytes are GBK. The table ID is in upper case, an entity
    // and a character reference stand in a value, and the date and sort values are empty.
    const QByteArray xml = GbkCodec::fromUnicode(
        u("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<personie><unitnode unitid=\"X\" unitname=\"外\" orgid=\"\" "
          "orgname=\"\">\r\n<row tableid=\"A01\" personid=\"H1\" a0101=\"张三&amp;李&#x20000;\" a0103=\"\" sort=\"\"/>"
          "<row tableid=\"c01\" personid=\"H1\" c0101=\"\" c0102=\"7\"/></unitnode></personie>"));
    // The target T is given without an organisation, so the received row's unitID is empty.
    TNodeData in = node(u("T"), QString(), handMade(u("hand.psn"), xml));
    ASSERT_TRUE(TPersonPackage(*dstDc).ImportPersonPackage(in, &log)) << log.text().toStdString();
    // The source unit name comes from the document's unitnode, not from the node passed in.
    EXPECT_EQ(in.SourceUnitName, u("外"));
    // The entity and the character reference are decoded, and the empty date and sort arrive as
    // NULL.
    EXPECT_EQ(column(*dst, u("SELECT CONCAT_WS('|', A0101, IFNULL(A0103,'~'), IFNULL(sort,'~'), unitID) FROM a01 "
                             "WHERE parentID='T'")),
              QStringList{u("张三&李\U00020000|~|~|")});
    // CONCAT_WS skips NULLs, so the leading "|" shows that C0101 arrived as an empty text. The
    // final 1 shows that the c01 row was given the new personID of its a01 row.
    EXPECT_EQ(column(*dst, u("SELECT CONCAT_WS('|', C0101, C0102, c.personID = a.personID) FROM c01 c, a01 a "
                             "WHERE c.parentID='T' AND a.parentID='T'")),
              QStringList{u("|7|1")});
}

TEST_F(PersonPackageTest, UnitPackageReplacesTheReceiversPersonsAndOrganisations)
{
    TNodeData out = node(u("U"), QString(), file("u.dpsn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportUnitPersonPackage(nullptr, out, &log));
    // A tree model holding one node for R. It is passed to the receive as the receiving unit's
    // node.
    TreeListModel tree;
    TreeListNode *r = tree.addNode(nullptr, {u("收方"), u("0"), u("-1"), u("R"), QString()});
    log.lines.clear();
    ASSERT_TRUE(TPersonPackage(*dstDc).ImportUnitPersonPackage(r, node(u("R"), QString(), out.FileName), &log))
        << log.text().toStdString() << messages.lastText().toStdString();
    // The unit-package receive logs only these two lines on success.
    EXPECT_EQ(log.lines, (QStringList{u("读取人员信息文件完成!"), u("请稍等,开始接收数据...")}));

    // The old persons and the old organisation are gone from every table; the
    // sub-unit and its person stay.
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM a01 WHERE personID IN ('Q1','Q2')")), QStringList{u("0")});
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM c01 WHERE personID IN ('Q1','Q2')")), QStringList{u("0")});
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM xspictures WHERE personID = 'Q1'")), QStringList{u("0")});
    // The old organisation RO is gone, while R, its sub-unit RS and the unrelated T stay.
    EXPECT_EQ(column(*dst, u("SELECT Unit_ID FROM org_unit WHERE Unit_ID IN ('RO','RS','R','T') ORDER BY 1")),
              (QStringList{u("R"), u("RS"), u("T")}));
    // The sub-unit's person Q3 and its c01 row are untouched.
    EXPECT_EQ(column(*dst, u("SELECT CONCAT(a.A0101, c.C0101) FROM a01 a JOIN c01 c ON c.personID = a.personID "
                             "WHERE a.parentID='RS'")),
              QStringList{u("下级人z")});

    // New organisations under their new parents, with the file's columns.
    const QStringList o1 = column(*dst, u("SELECT Unit_ID FROM org_unit WHERE Parent_ID='R' AND sysType='1'"));
    // The copy of O1 is the only organisation directly under R, and it has a new ID.
    ASSERT_EQ(o1.size(), 1);
    EXPECT_NE(o1.first(), u("O1"));
    // The copy of O2 hangs under the copy of O1, keeping the nesting with new IDs.
    const QStringList o2 = column(*dst, u("SELECT Unit_ID FROM org_unit WHERE Parent_ID='") + o1.first() + u("'"));
    ASSERT_EQ(o2.size(), 1);
    // Names and codes come from the file, the flags are reset to 0, and FLevel keeps the depths 2
    // and 3.
    EXPECT_EQ(column(*dst, u("SELECT CONCAT_WS('|', unit_name, unit_code, flag, flag1, FLevel) FROM org_unit "
                             "WHERE Unit_ID IN ('") + o1.first() + u("','") + o2.first() + u("') ORDER BY unit_code")),
              (QStringList{u("机构一|101|0|0|2"), u("机构二|102|0|0|3")}));
    // R stays marked as having children.
    EXPECT_EQ(column(*dst, u("SELECT hasChild FROM org_unit WHERE Unit_ID='R'")), QStringList{u("1")});

    // Persons on the new IDs, in their new organisations; P5 of the sub-unit
    // S did not travel.
    EXPECT_EQ(column(*dst, u("SELECT CONCAT_WS('|', A0101, IFNULL(unitID,'~'), flag, flag1) FROM a01 "
                             "WHERE parentID='R' ORDER BY sort")),
              (QStringList{Tricky + u("|~|0|0"), u("李四|~|0|0"), u("王五|") + o1.first() + u("|0|0"),
                           u("赵六|") + o2.first() + u("|0|0")}));
    // The patterns catch any sender row ID (a1…a5) or person ID (P1…P5) that survived.
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM a01 WHERE parentID='R' AND (ID LIKE 'a_' OR personID LIKE 'P_')")),
              QStringList{u("0")});
    // Every c01 row sits in the same organisation as its person, NULL and NULL counting as equal.
    EXPECT_EQ(sorted(column(*dst, u("SELECT CONCAT_WS('|', a.A0101, c.C0101, IFNULL(c.unitID,'~') = IFNULL(a.unitID,'~')) "
                                    "FROM c01 c JOIN a01 a ON a.personID = c.personID WHERE c.parentID='R'"))),
              sorted({u("赵六|四中|1"), u("李四|二中|1"), u("王五|三中|1"), Tricky + u("|一中|1"),
                      Tricky + u("|") + Tricky + u("|1")}));
    // P1's photo stays directly in the unit and P3's moves to the new O1, both with flag 0 and
    // their original bytes.
    EXPECT_EQ(column(*dst, u("SELECT CONCAT_WS('|', a.A0101, IFNULL(p.unitID,'~'), p.flag, MD5(p.pictureContext)) "
                             "FROM xspictures p JOIN a01 a ON a.personID = p.personID WHERE p.parentID='R' "
                             "ORDER BY a.sort")),
              (QStringList{Tricky + u("|~|0|") + md5(photo(1)), u("王五|") + o1.first() + u("|0|") + md5(photo(3))}));
    EXPECT_FALSE(QFileInfo::exists(file("PersonCurrentTemp")));
}

TEST_F(PersonPackageTest, ReceiveThatFailsMidwayLeavesTheReceiverAsItWas)
{
    TNodeData psn = node(u("U"), QString(), file("f.psn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportPersonPackage(psn));
    TNodeData dpsn = node(u("U"), QString(), file("f.dpsn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportUnitPersonPackage(nullptr, dpsn, &log));
    struct Case
    {
        bool unitPackage;
        const char *trigger;
        const char *logged;  // in the log
        const char *message; // shown
    };
    // Both package kinds are refused on the third c01 insert, and the unit package also on its
    // first org_unit insert. The c01 failures are only logged, while the org_unit failure is only
    // shown as a message.
    const Case cases[] = {
        {false, "c01", "接收数据出错! 详细\r\n", ""},
        {true, "c01", "接收数据出错! 详细\r\n", ""},
        {true, "org_unit", "", "保存数据出现错误! 详细:\r\n"},
    };
    for (const Case &c : cases) {
        const QString table = QString::fromLatin1(c.trigger);
        // The trigger counts inserts in a session variable and signals on the chosen one: the
        // third for c01, the first for org_unit. Earlier rows of the same receive are therefore
        // already sent when it fails.
        dst->exec(u("CREATE TRIGGER refuse_third BEFORE INSERT ON ") + table
                  + u(" FOR EACH ROW BEGIN SET @qv_rows = IFNULL(@qv_rows, 0) + 1; IF @qv_rows = ")
                  + (table == u("c01") ? u("3") : u("1"))
                  + u(" THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by trigger'; END IF; END"));
        dstDc = connectTo(*dst); // a fresh session: @qv_rows starts empty
        // The dump is taken on the fresh session, before the receive.
        const QString before = state(*dst);
        log.lines.clear();
        messages.clear();
        TNodeData in = node(u("R"), QString(), c.unitPackage ? dpsn.FileName : psn.FileName);
        const bool ok = c.unitPackage ? TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log)
                                      : TPersonPackage(*dstDc).ImportPersonPackage(in, &log);
        EXPECT_FALSE(ok) << c.trigger;
        // The last log line both starts with the receive's error text and carries the server's own
        // refusal.
        if (*c.logged) {
            EXPECT_TRUE(log.lines.last().startsWith(u(c.logged)) && log.lines.last().contains(u("refused by trigger")))
                << log.text().toStdString();
        }
        if (*c.message) {
            // Exactly one message is shown, so the failure is reported once.
            ASSERT_EQ(messages.messages.size(), 1);
            EXPECT_TRUE(messages.lastText().startsWith(u(c.message)));
            EXPECT_TRUE(messages.lastText().contains(u("refused by trigger")));
        } else {
            EXPECT_TRUE(messages.messages.isEmpty());
        }
        // An equal dump shows the receive rolled back everything it had written before the
        // refusal.
        EXPECT_EQ(state(*dst), before) << c.trigger;
        EXPECT_FALSE(QFileInfo::exists(file("PersonCurrentTemp")));
        // Dropped each round because the next case creates a trigger of the same name, possibly on
        // another table.
        dst->exec(u("DROP TRIGGER refuse_third"));
    }
}

// Rows go out in many statements while the document is still being read: a
// statement refused late rolls back everything sent before it, and a line
// logged before the failure stays before the failure's line.
TEST_F(PersonPackageTest, UnitPackageRefusedAfterManyStatementsLeavesTheReceiverAndTheLogInOrder)
{
    // The unit node opens with a managers row. Its table is not a person table here, so the
    // receive skips it and counts it.
    QString body = u("<personie><unitnode><row tableid=\"managers\" personid=\"H0\" managers_loginname=\"x\"/>");
    // 3000 persons, each with an a01 row and a c01 row whose C0102 is i. Their sum is 3000·3001/2
    // = 4501500.
    for (int i = 1; i <= 3000; ++i) {
        const QString id = u("H%1").arg(i);
        body += u("<row tableid=\"a01\" personid=\"%1\" a0101=\"人%2\"/>"
                  "<row tableid=\"c01\" personid=\"%1\" c0101=\"学校%2\" c0102=\"%2\"/>")
                    .arg(id)
                    .arg(i);
    }
    // The organisation comes after all the rows, so it arrives only if the whole document is read.
    body += u("<orgnode tableid=\"org_unit\" unit_name=\"后\"/></unitnode></personie>");
    const QString pack =
        handMade(u("many.dpsn"), GbkCodec::fromUnicode(u("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n") + body));
    // Refusing the 2900th c01 insert lets most rows reach the server first.
    dst->exec(u("CREATE TRIGGER refuse_late BEFORE INSERT ON c01 FOR EACH ROW BEGIN "
                "SET @qv_rows = IFNULL(@qv_rows, 0) + 1; IF @qv_rows = 2900 THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by trigger'; END IF; END"));
    // A fresh session, so @qv_rows starts from nothing.
    dstDc = connectTo(*dst);
    const QString before = state(*dst);
    TNodeData in = node(u("R"), QString(), pack);
    EXPECT_FALSE(TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log));
    // Despite the thousands of statements already sent, the receiver is as it was.
    EXPECT_EQ(state(*dst), before);
    ASSERT_GE(log.lines.size(), 2);
    // Passed-over rows are counted and logged once the document is read whole:
    // a receive that fails before that logs none of them.
    EXPECT_FALSE(log.text().contains(u("未接收"))) << log.text().toStdString();
    EXPECT_TRUE(log.lines.last().startsWith(u("接收数据出错! 详细\r\n")) && log.lines.last().contains(u("refused by trigger")))
        << log.text().toStdString();
    // This failure is only logged, never shown.
    EXPECT_TRUE(messages.messages.isEmpty());
    dst->exec(u("DROP TRIGGER refuse_late"));

    // Without the trigger every row and the organisation after them arrive.
    log.lines.clear();
    // Reconnecting gives a clean session. The trigger is gone, so this receive runs to the end.
    dstDc = connectTo(*dst);
    TPersonPackage received3000(*dstDc);
    EXPECT_TRUE(received3000.ImportUnitPersonPackage(nullptr, in, &log)) << log.text().toStdString();
    // Only the managers row was skipped.
    EXPECT_EQ(received3000.LastSkippedRows, 1);
    EXPECT_TRUE(log.lines.contains(u("未接收: 表 \"managers\" 不是本机的人员信息表, 共1行"))) << log.text().toStdString();
    // The last line sums up the skipped rows.
    EXPECT_EQ(log.lines.last(), u("注意: 文件中有1行未接收, 原因见上")) << log.text().toStdString();
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM a01 WHERE parentID='R'")), QStringList{u("3000")});
    // Every c01 row hangs under a received person, and the sum 4501500 shows that each C0102 value
    // came through.
    EXPECT_EQ(column(*dst, u("SELECT concat(count(*), '/', sum(C0102)) FROM c01 WHERE parentID='R' AND personID IN "
                             "(SELECT personID FROM a01 WHERE parentID='R')")),
              QStringList{u("3000/4501500")});
    // The organisation placed after all the rows arrived too.
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM org_unit WHERE Parent_ID='R' AND Unit_Name='后'")), QStringList{u("1")});

    // A document broken at its end is refused as unreadable, with nothing
    // else logged, however much of it was received before the break.
    const QString received = state(*dst);
    // Drops the closing tags, so the document ends inside the unit node.
    body.chop(QStringLiteral("</unitnode></personie>").size());
    TNodeData broken = node(u("R"), QString(),
                            handMade(u("broken.dpsn"), GbkCodec::fromUnicode(
                                                           u("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n") + body)));
    log.lines.clear();
    EXPECT_FALSE(TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, broken, &log));
    // The read error is the only line logged.
    ASSERT_EQ(log.lines.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(log.lines.first().startsWith(u("从文件取数据出错! 详细\r\n"))) << log.text().toStdString();
    // The rows read before the break would have replaced R's persons again. The unchanged dump
    // shows they were rolled back.
    EXPECT_EQ(state(*dst), received);
    EXPECT_TRUE(messages.messages.isEmpty());
}

// A package far larger than the memory a receive may take: its rows and
// photos go to the server batch by batch as the document is read, so the
// receive's peak follows a batch, not the package (holding its photos alone
// would take twice the bound).
TEST_F(PersonPackageTest, LargeUnitPackageIsReceivedInMemoryThatFollowsABatch)
{
    // 2400 persons with eight c01 rows and one photo of 60,000 bytes each.
    constexpr int Persons = 2400;
    constexpr int RowsPerPerson = 8;
    constexpr int PhotoBytes = 60000; // within the photo column's 64 KB; 137 MB in all
    constexpr qint64 BoundMb = 64;
    // 2400 × 60,000 bytes is about 137 MB, more than twice the 64 MB bound. A receive that held
    // every photo could not pass.
    static_assert(qint64(Persons) * PhotoBytes / (1024 * 1024) > 2 * BoundMb);
    // The document and photos are written to a folder, packed, and the folder removed, so only the
    // package takes disk space during the receive.
    const QString dir = tmp.path() + u("/large");
    const QString pack = file("large.dpsn");
    {
        QDir().mkpath(dir);
        QFile xml(dir + u("/persondata.xml"));
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        // The unit node names U with an empty organisation, which matches the photo names U__L….
        xml.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<personie><unitnode unitid=\"U\" orgid=\"\">\r\n");
        for (int p = 1; p <= Persons; ++p) {
            // Person IDs L1 to L2400.
            const QByteArray id = "L" + QByteArray::number(p);
            QByteArray part = "<row tableid=\"a01\" personid=\"" + id + "\" a0101=\"" + GbkCodec::fromUnicode(u("人"))
                              + QByteArray::number(p) + "\"/>\r\n";
            // C0102 runs from 0 to 7 within each person, giving 28 per person.
            for (int r = 0; r < RowsPerPerson; ++r)
                part += "<row tableid=\"c01\" personid=\"" + id + "\" c0101=\"school " + QByteArray::number(r)
                        + " of " + id + "\" c0102=\"" + QByteArray::number(r) + "\"/>\r\n";
            // Each photo file is referenced by an image element for the pictureContext field.
            const QByteArray name = "U__" + id + ".jpg";
            part += "<image tableid=\"xspictures\" fieldname=\"pictureContext\" unitid=\"U\" orgid=\"\" personid=\"" + id
                    + "\" imagefilename=\"" + name + "\"/>\r\n";
            xml.write(part);
            QFile photo(dir + u'/' + QString::fromLatin1(name));
            ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
            // The photo starts with a fixed header and the person ID, then filler until it is
            // PhotoBytes long. The filler depends on p, so the photos differ.
            QByteArray bytes = "\xFF\xD8\xFF\xE0" + id;
            for (int i = 0; bytes.size() < PhotoBytes; ++i)
                bytes += char((i * 7 + p) % 251);
            photo.write(bytes);
        }
        xml.write("</unitnode></personie>\r\n");
        xml.close();
        // Packed before the folder is removed. A packing failure stops the test here rather than
        // during the receive.
        ASSERT_TRUE(PackFolderToFile(dir, pack));
        QDir(dir).removeRecursively();
    }
    TNodeData in = node(u("R"), QString(), pack);
    // Measures growth only from here, so building the package does not count.
    const qvtest::PeakMemory peak;
    ASSERT_TRUE(TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log)) << log.text().toStdString();
    const qint64 growth = peak.growthMb();
    // The package size goes into the failure text to put the growth in proportion.
    EXPECT_LT(growth, BoundMb) << "package of " << QFileInfo(pack).size() << " bytes";
    EXPECT_EQ(column(*dst, u("SELECT count(*) FROM a01 WHERE parentID='R'")), QStringList{QString::number(Persons)});
    // 2400 × 8 = 19200 c01 rows, with a sum of 2400 × 7 × 8 / 2 = 67200.
    EXPECT_EQ(column(*dst, u("SELECT concat(count(*), '/', sum(C0102)) FROM c01 WHERE parentID='R' AND personID IN "
                             "(SELECT personID FROM a01 WHERE parentID='R')")),
              QStringList{u("%1/%2").arg(Persons * RowsPerPerson).arg(Persons * (RowsPerPerson - 1) * RowsPerPerson / 2)});
    // All 2400 photos arrived whole, 144,000,000 bytes in total, each joined to its person in R.
    EXPECT_EQ(column(*dst, u("SELECT concat(count(*), '/', sum(length(p.pictureContext))) FROM xspictures p JOIN a01 a "
                             "ON a.personID = p.personID AND a.parentID = p.parentID WHERE p.parentID='R'")),
              QStringList{u("%1/%2").arg(Persons).arg(qint64(Persons) * PhotoBytes)});
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(PersonPackageTest, BadPackagesAreSkippedOrRefusedAndWriteNothingOutside)
{
    // Builds a persondata.xml in GBK under a GB2312 declaration.
    const auto gbk = [](const QString &Body) {
        return GbkCodec::fromUnicode(u("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n") + Body);
    };
    const QByteArray jpeg("\xFF\xD8 small");
    struct Case
    {
        const char *name;
        bool unitPackage;
        QByteArray xml; // null: no persondata.xml
        QList<std::pair<QString, QByteArray>> files;
        bool ok;
        const char *logged; // a line that starts so
        // With a .psn the receiver's own b1 and b2 stay, so a received person makes 3. A .dpsn
        // replaces them, so it makes 1. The photo count of 1 in the failing cases is Q1's own g1.
        int a01Rows;        // received a01 rows of R (parentID R; the receiver's own one for a .psn)
        int photos;         // received photo rows
    };
    const QString unitRow = u("<row tableid=\"a01\" personid=\"H1\" a0101=\"好\"/>");
    // A package without persondata.xml is refused while unpacking, whichever kind it is.
    const QList<Case> cases = {
        {"no-xml.psn", false, QByteArray(), {{u("other.xml"), "x"}}, false, "解压文件出错!", 2, 1},
        {"no-xml.dpsn", true, QByteArray(), {{u("other.xml"), "x"}}, false, "解压文件出错!", 2, 1},
        {"broken.psn", false, gbk(u("<personie><unitnode unitid=\"X\"><row tableid=\"a01\"</personie>")), {}, false,
         "从文件取数据出错! 详细\r\n", 2, 1},
        // The reader lets the backtick through; the name matches no column.
        {"backtick.dpsn", true,
         gbk(u("<personie><unitnode><row tableid=\"a01\" personid=\"H1\" a0101`x=\"1\"/>"
               "<orgnode tableid=\"org_unit\" unit_name`=\"x\" unit_name=\"新\"/></unitnode></personie>")), {},
         true, "", 1, 0},
        {"empty.dpsn", true, gbk(u("<personie/>")), {}, false, "未在文件中发现数据!", 2, 1},
        {"system-tables.psn", false,
         gbk(u("<personie><unitnode unitid=\"X\" orgid=\"\">") + unitRow
             + u("<row tableid=\"managers\" managers_id=\"m9\" managers_loginname=\"evil\"/>"
                 "<row tableid=\"xstable\" tableid2=\"zz\"/></unitnode></personie>")),
         {}, true, "接收人员信息完成!", 3, 1},
        {"system-tables.dpsn", true,
         gbk(u("<personie><unitnode>") + unitRow
             + u("<row tableid=\"managers\" personid=\"H1\" managers_loginname=\"evil\"/>"
                 "<orgnode tableid=\"xstable\" tableType=\"1\"><row tableid=\"a01\" personid=\"H2\"/></orgnode>"
                 "</unitnode></personie>")),
         {}, true, "未接收", 1, 0},
        {"no-such-column.dpsn", true,
         gbk(u("<personie><unitnode><row tableid=\"a01\" personid=\"H1\" a0101=\"好\" zzz=\"1\" Tableid2=\"x\"/>"
               "</unitnode></personie>")),
         {}, true, "", 1, 0},
        {"climbing-photo.dpsn", true,
         gbk(u("<personie><unitnode>") + unitRow
             + u("<image tableid=\"xspictures\" fieldname=\"pictureContext\" personid=\"H1\" imagefilename=\"../x.jpg\"/>"
                 "<image tableid=\"xspictures\" fieldname=\"pictureContext\" personid=\"H1\" imagefilename=\"X.JPG\"/>"
                 "<image tableid=\"managers\" fieldname=\"Managers_Pwd\" personid=\"H1\" imagefilename=\"x.jpg\"/>"
                 "</unitnode></personie>")),
         {{u("x.jpg"), jpeg}}, true, "未接收", 1, 1},
        {"climbing-unit.psn", false,
         gbk(u("<personie><unitnode unitid=\"../up\" orgid=\"\">") + unitRow + u("</unitnode></personie>")),
         {{u("up__H1.jpg"), jpeg}}, true, "接收人员信息完成!", 3, 1},
    };
    // Each case starts from the receiver's seed: rows left by earlier cases are removed and R's
    // own rows are put back.
    for (const Case &c : cases) {
        dst->exec(u("DELETE FROM a01 WHERE personID NOT IN ('Q1','Q2','Q3')"));
        dst->exec(u("DELETE FROM xspictures WHERE personID <> 'Q1'"));
        dst->exec(u("DELETE FROM org_unit WHERE Unit_ID NOT IN ('R','RO','RS','T')"));
        dst->exec(u("DELETE FROM c01 WHERE personID NOT IN ('Q1','Q2','Q3')"));
        // The receiver's own data comes back before each.
        dst->exec(u("DELETE FROM a01 WHERE parentID='R'"));
        dst->exec(u("INSERT INTO a01 (ID, unitID, parentID, personID, A0101) VALUES ('b1','','R','Q1','旧一'), "
                    "('b2','RO','R','Q2','旧二')"));
        // INSERT IGNORE, because RO and g1 survive whenever the previous case failed or was a
        // .psn.
        dst->exec(u("INSERT IGNORE INTO org_unit (Unit_ID, Parent_ID, sysType) VALUES ('RO','R','1')"));
        dst->exec(u("INSERT IGNORE INTO xspictures (ID, unitID, parentID, personID) VALUES ('g1','','R','Q1')"));
        // The login names before the receive. Comparing them afterwards shows that no managers row
        // was written.
        const QString managers = column(*dst, u("SELECT GROUP_CONCAT(Managers_LoginName) FROM managers")).join(u(""));
        const QString pack = handMade(QString::fromLatin1(c.name), c.xml, c.files);
        log.lines.clear();
        messages.clear();
        TNodeData in = node(u("R"), QString(), pack);
        const bool ok = c.unitPackage ? TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log)
                                      : TPersonPackage(*dstDc).ImportPersonPackage(in, &log);
        EXPECT_EQ(ok, c.ok) << c.name << " " << log.text().toStdString();
        if (*c.logged) {
            bool seen = false;
            // Any line will do: the expected line is not always the last.
            for (const QString &l : std::as_const(log.lines))
                seen = seen || l.startsWith(u(c.logged));
            EXPECT_TRUE(seen) << c.name << ": " << log.text().toStdString();
        }
        EXPECT_EQ(column(*dst, u("SELECT count(*) FROM a01 WHERE parentID='R'")).value(0).toInt(), c.a01Rows) << c.name;
        EXPECT_EQ(column(*dst, u("SELECT count(*) FROM xspictures WHERE parentID='R'")).value(0).toInt(), c.photos)
            << c.name;
        EXPECT_EQ(column(*dst, u("SELECT GROUP_CONCAT(Managers_LoginName) FROM managers")).join(u("")), managers);
        // No new table was registered.
        EXPECT_EQ(column(*dst, u("SELECT count(*) FROM xstable WHERE tableID NOT IN ('a01','c01','org_unit','xspictures')")),
                  QStringList{u("0")});
        // Nothing beside the package itself, nowhere.
        EXPECT_EQ(filesLeft(), QStringList{QString::fromLatin1(c.name)}) << c.name;
        // Removed so the next case's file check sees only its own package.
        QFile::remove(pack);
    }
    // None of the cases shows a message.
    EXPECT_TRUE(messages.messages.isEmpty());
}

// Photos: the picture column is a BLOB (65,535 bytes). A photo file one byte
// past it refuses the whole file by its size, with the photo named and
// nothing written; one that fits is received. The receive never holds more of
// a photo than the column and one byte, whatever the file's size.
TEST_F(PersonPackageTest, APhotoLargerThanItsColumnRefusesTheFileAndWritesNothing)
{
    const auto gbk = [](const QString &Body) {
        return GbkCodec::fromUnicode(u("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n") + Body);
    };
    // The .psn has no image element. Its photo is found by the name X__H1.jpg, built from unit X,
    // the empty organisation and person H1.
    const QByteArray psn = gbk(u("<personie><unitnode unitid=\"X\" orgid=\"\"><row tableid=\"a01\" personid=\"H1\" "
                                 "a0101=\"照\"/></unitnode></personie>"));
    // The .dpsn names its photo through an image element.
    const QByteArray dpsn = gbk(u("<personie><unitnode><row tableid=\"a01\" personid=\"H1\" a0101=\"照\"/>"
                                  "<image tableid=\"xspictures\" fieldname=\"pictureContext\" personid=\"H1\" "
                                  "imagefilename=\"h1.jpg\"/></unitnode></personie>"));
    // 65535 bytes fit the BLOB; 65536 and 3 MB do not. Both kinds of package are covered.
    const struct
    {
        const char *name;
        bool unitPackage;
        qint64 photoBytes;
        bool ok;
    } cases[] = {
        {"fits.psn", false, 65535, true},
        {"one-byte-over.psn", false, 65536, false},
        {"fits.dpsn", true, 65535, true},
        {"large.dpsn", true, 3 * 1024 * 1024, false},
    };
    for (const auto &c : cases) {
        // Removes what the previous case received.
        dst->exec(u("DELETE FROM a01 WHERE parentID='R' AND personID NOT IN ('Q1','Q2')"));
        dst->exec(u("DELETE FROM xspictures WHERE personID <> 'Q1'"));
        const QString before = state(*dst);
        // The photo is filled with one repeated byte, and its first two bytes are replaced by a
        // fixed header.
        QByteArray photo(c.photoBytes, '\x5A');
        photo[0] = '\xFF';
        photo[1] = '\xD8';
        const QString pack = handMade(QString::fromLatin1(c.name), c.unitPackage ? dpsn : psn,
                                      {{c.unitPackage ? u("h1.jpg") : u("X__H1.jpg"), photo}});
        log.lines.clear();
        TNodeData in = node(u("R"), QString(), pack);
        const qvtest::PeakMemory peak;
        const bool ok = c.unitPackage ? TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log)
                                      : TPersonPackage(*dstDc).ImportPersonPackage(in, &log);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << log.text().toStdString();
        // Even the 3 MB photo leaves the receive's growth under 48 MB.
        EXPECT_LT(peak.growthMb(), 48) << c.name;
        const QStringList stored = column(*dst, u("SELECT length(pictureContext) FROM xspictures WHERE personID <> 'Q1'"));
        if (c.ok) {
            // The fitting photo is stored at its full length.
            EXPECT_EQ(stored, QStringList{u("65535")}) << c.name;
        } else {
            // A photo one byte over refuses the whole file. Even the a01 row is not written, and
            // the log names the file and its size.
            EXPECT_TRUE(stored.isEmpty()) << c.name;
            EXPECT_EQ(state(*dst), before) << c.name;
            EXPECT_TRUE(log.lines.last().startsWith(u("接收数据出错! 详细\r\n"))) << log.text().toStdString();
            EXPECT_TRUE(log.lines.last().contains(
                u("照片文件 %1 有%2字节, 超过了照片字段 pictureContext 能存放的65535字节, 文件未接收")
                    .arg(c.unitPackage ? u("h1.jpg") : u("X__H1.jpg"))
                    .arg(c.photoBytes)))
                << log.text().toStdString();
        }
        EXPECT_EQ(filesLeft(), QStringList{QString::fromLatin1(c.name)}) << c.name;
        QFile::remove(pack);
    }
    EXPECT_TRUE(messages.messages.isEmpty());
}

// The person IDs a receive maps are the sender's texts: past the budget of a
// received file (set to 1 MB here) the file is refused, nothing written.
TEST_F(PersonPackageTest, PersonIDsPastTheBudgetRefuseTheFile)
{
    // 300 person IDs of over 5000 characters each, about 1.5 million characters in all, which is
    // more than 1 MB however they are held.
    QString rows;
    for (int i = 0; i < 300; ++i)
        rows += u("<row tableid=\"a01\" personid=\"%1%2\"/>").arg(i).arg(QString(5000, u'k'));
    const QString pack = handMade(u("ids.psn"), GbkCodec::fromUnicode(u("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                                                       "<personie><unitnode unitid=\"X\" orgid=\"\">")
                                                                     + rows + u("</unitnode></personie>")));
    const QString before = state(*dst);
    // The budget is lowered only for this receive and restored before any check, so no later test
    // runs with it.
    SysVar.MaxReceiveHeldMB = 1;
    TNodeData in = node(u("R"), QString(), pack);
    const bool ok = TPersonPackage(*dstDc).ImportPersonPackage(in, &log);
    SysVar.MaxReceiveHeldMB = TSysVar::DefaultMaxReceiveHeldMB;
    EXPECT_FALSE(ok);
    // The refusal names the budget in MB.
    EXPECT_EQ(log.lines.last(), u("接收数据出错! 详细\r\n文件中的人员代码需要超过1 MB内存, 超过了读取一个接收文件的上限, 文件未接收"))
        << log.text().left(2000).toStdString();
    EXPECT_EQ(state(*dst), before);
    EXPECT_EQ(filesLeft(), QStringList{u("ids.psn")});
}

// Rows a receive passes over (tables not here, rows of persons without a
// basic row, photos of no field here), each carrying a long text of the
// sender's: one log line per reason with its count, the sender's text cut
// short, at most a hundred reasons listed, and the receive says how many rows
// it passed over. What can be received is received.
TEST_F(PersonPackageTest, PassedOverRowsAreLoggedOncePerReasonWithACountAndShortTexts)
{
    // A table name 5000 characters long.
    const QString longID = QString(5000, u'z');
    QString strangers; // c01 rows of persons the file has no basic row for
    // Forty c01 rows of persons without a basic row in the file, each with a personid over 3000
    // characters long. They go only into the unit package.
    for (int i = 0; i < 40; ++i)
        strangers += u("<row tableid=\"c01\" personid=\"%1\" c0101=\"x\"/>").arg(QString(3000, u'p') + QString::number(i));
    QString rows;
    // 300 rows of one unknown table: one reason, counted 300 times.
    for (int i = 0; i < 300; ++i)
        rows += u("<row tableid=\"%1\" personid=\"H1\"/>").arg(longID);
    // 150 rows of 150 different unknown tables: 150 more reasons, one row each.
    for (int i = 0; i < 150; ++i)
        rows += u("<row tableid=\"t%1%2\" personid=\"H1\"/>").arg(i).arg(longID);
    const auto gbk = [](const QString &Body) {
        return GbkCodec::fromUnicode(u("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n") + Body);
    };
    // The same rows are tried as a person file and as a unit package.
    for (const bool unitPackage : {false, true}) {
        dst->exec(u("DELETE FROM a01 WHERE parentID='R' AND personID NOT IN ('Q1','Q2')"));
        const QString pack = handMade(unitPackage ? u("skipped.dpsn") : u("skipped.psn"),
                                      gbk(u("<personie><unitnode unitid=\"X\" orgid=\"\">")
                                          + u("<row tableid=\"a01\" personid=\"H1\" a0101=\"收\"/>")
                                          + (unitPackage ? strangers : QString()) + rows
                                          + u("</unitnode></personie>")));
        log.lines.clear();
        TNodeData in = node(u("R"), QString(), pack);
        TPersonPackage receiver(*dstDc);
        const bool ok = unitPackage ? receiver.ImportUnitPersonPackage(nullptr, in, &log)
                                    : receiver.ImportPersonPackage(in, &log);
        ASSERT_TRUE(ok) << log.text().toStdString();
        // H1's basic row arrives despite the skipped rows.
        EXPECT_EQ(column(*dst, u("SELECT A0101 FROM a01 WHERE parentID='R' AND personID NOT IN ('Q1','Q2')")),
                  QStringList{u("收")});
        // 300 + 150 = 450, plus the forty strangers in the unit package, giving 490.
        const qint64 skipped = unitPackage ? 490 : 450;
        EXPECT_EQ(receiver.LastSkippedRows, skipped) << unitPackage;
        // A long sender text is cut to its first 64 characters, followed by a note of its full
        // length.
        const QString cut = QString(64, u'z') + u("…(共5000字)");
        EXPECT_TRUE(log.lines.contains(u("未接收: 表 \"%1\" 不是本机的人员信息表, 共300行").arg(cut)))
            << log.text().left(3000).toStdString();
        // 151 reasons (152 with the strangers): the first hundred listed.
        EXPECT_TRUE(log.lines.contains(u("未接收: 另有%1行, 其原因超过100种, 未一一列出").arg(unitPackage ? 52 : 51)))
            << unitPackage;
        if (unitPackage)
            EXPECT_TRUE(log.lines.contains(u("未接收: 表 c01 中人员在文件中没有基本信息的行, 共40行")));
        EXPECT_EQ(log.lines.last(), u("注意: 文件中有%1行未接收, 原因见上").arg(skipped));
        int reasons = 0;
        for (const QString &line : std::as_const(log.lines)) {
            // No log line reaches 200 characters, however long the sender's texts.
            EXPECT_LT(line.size(), 200) << line.left(300).toStdString();
            reasons += line.startsWith(u("未接收: ")) ? 1 : 0;
        }
        // 101 lines: the hundred listed reasons plus the summary of the others.
        EXPECT_EQ(reasons, 101) << unitPackage;
        QFile::remove(pack);
    }
    EXPECT_TRUE(messages.messages.isEmpty());
}

// Person files that inflate far past their size: blanks between the elements,
// inside a row's tag, a value of 60 MB, a document type, or more than the limit
// of one pack. Each is refused with its reason in the log, nothing received,
// no file left, and the receive's own peak stays below 64 MB (the file is read
// as it goes: nothing holds it whole).
TEST_F(PersonPackageTest, FilesThatInflateFarPastTheirSizeAreRefusedInLittleMemory)
{
    // Size unit for the counts below.
    const qint64 mb = 1024 * 1024;
    // A pack of persondata.xml = Head, Count bytes of Fill, Tail, written as
    // chunks (the repeated block deflated once), never as a plain file.
    const auto bomb = [&](const char *Name, const QByteArray &Head, char Fill, qint64 Count, const QByteArray &Tail) {
        // Builds a pack whose persondata.xml inflates to Head + Count fill bytes + Tail. The first
        // chunk holds the head and fill up to one block. One compressed full block is then
        // repeated until at most a block of fill is left. That remainder goes out with the tail.
        // When all the fill fits in the first block, the tail joins the first chunk.
        const int block = TCompressClass::BlockSize;
        QByteArray chunks;
        QByteArray first = Head + QByteArray(qMin<qint64>(Count, block - Head.size()), Fill);
        Count -= first.size() - Head.size();
        if (Count == 0)
            first += Tail;
        chunks += packkit::compressedChunk(first);
        const QByteArray full = packkit::compressedChunk(QByteArray(block, Fill));
        // The loop stops once Count ≤ block. Whatever remains is above zero and goes out with the
        // tail below.
        for (; Count > block; Count -= block)
            chunks += full;
        if (Count > 0)
            chunks += packkit::compressedChunk(QByteArray(Count, Fill) + Tail);
        // The entry path uses a backslash under the work folder's name.
        const QByteArray pack = packkit::header() + packkit::entry("PersonCurrentTemp\\persondata.xml", chunks)
                                + packkit::endMarker();
        const QString path = file(Name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(pack) == pack.size());
        return path;
    };
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
    const QByteArray psnHead = decl + "<personie><unitnode unitid=\"X\" orgid=\"\"><row tableid=\"a01\" personid=\"H1\"/>";
    const QByteArray psnTail = "</unitnode></personie>";
    const struct
    {
        const char *name;
        bool unitPackage;
        QByteArray head;
        char fill;
        qint64 count;
        QByteArray tail;
        // A limit of 0 leaves the default. Only past-the-limit lowers it to 100 MB, below its 400
        // MB of inflated text.
        qint64 limitMb; // MaxPackInflatedMB
        const char *logged;
    } cases[] = {
        {"blanks.psn", false, psnHead, ' ', 400 * mb, psnTail, 0, "a text between two tags is longer than 1 MB"},
        {"blanks.dpsn", true, decl + "<personie><unitnode>", '\n', 400 * mb, psnTail, 0, "a text between two tags"},
        {"blank-tag.psn", false, psnHead + "<row tableid=\"a01\"", ' ', 100 * mb, " personid=\"H2\"/>" + psnTail, 0,
         "a tag with its attributes is longer than 16 MB"},
        {"value.dpsn", true, decl + "<personie><unitnode><row tableid=\"a01\" personid=\"H1\" a0101=\"", 'x', 60 * mb,
         "\"/>" + psnTail, 0, "an attribute value is longer than 4 MB"},
        {"value.psn", false, psnHead + "<row tableid=\"a01\" personid=\"H2\" a0101=\"", 'x', 60 * mb, "\"/>" + psnTail, 0,
         "an attribute value is longer than 4 MB"},
        {"doctype.dpsn", true, decl + "<!DOCTYPE personie [<!ENTITY a \"", 'a', 1000,
         "\">]><personie><unitnode><row tableid=\"a01\" personid=\"H1\" a0101=\"&a;\"/>" + psnTail, 0,
         "document type declaration"},
        {"past-the-limit.psn", false, psnHead, ' ', 400 * mb, psnTail, 100, "MaxPackInflatedMB"},
    };
    // Taken once: every case must leave the receiver exactly so.
    const QString before = state(*dst);
    for (const auto &c : cases) {
        const QString pack = bomb(c.name, c.head, c.fill, c.count, c.tail);
        // Each package stays under 2 MB, however far it inflates.
        EXPECT_LT(QFileInfo(pack).size(), 2 * mb) << c.name;
        SysVar.MaxPackInflatedMB = c.limitMb ? c.limitMb : TSysVar::DefaultMaxPackInflatedMB;
        log.lines.clear();
        TNodeData in = node(u("R"), QString(), pack);
        const qvtest::PeakMemory peak;
        const bool ok = c.unitPackage ? TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log)
                                      : TPersonPackage(*dstDc).ImportPersonPackage(in, &log);
        // The receive's growth stays under 64 MB even for 400 MB of text.
        EXPECT_LT(peak.growthMb(), 64) << c.name;
        EXPECT_FALSE(ok) << c.name;
        const QString logged = log.text();
        EXPECT_TRUE(logged.contains(u(c.logged))) << c.name << ": " << logged.toStdString();
        // A refusal while unpacking logs the unpack error, and a refusal while reading logs the
        // read error.
        EXPECT_TRUE(logged.contains(c.limitMb ? u("解压文件出错!") : u("从文件取数据出错! 详细\r\n"))) << c.name;
        EXPECT_FALSE(logged.contains(u("接收人员信息完成!"))) << c.name << ": " << logged.toStdString();
        EXPECT_EQ(state(*dst), before) << c.name;
        EXPECT_EQ(filesLeft(), QStringList{QString::fromLatin1(c.name)}) << c.name;
        QFile::remove(pack);
    }
    // Restores the default, since the last case leaves the limit at 100.
    SysVar.MaxPackInflatedMB = TSysVar::DefaultMaxPackInflatedMB;
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(PersonPackageTest, ExportPersonListHasTheShownFieldsAndThePersonKey)
{
    TreeListModel list;
    // An empty unit gives neither rows nor columns.
    srcDc->FillExportPersonList(QString(), QString(), list);
    EXPECT_EQ(list.topLevelCount(), 0);
    EXPECT_TRUE(list.columns().isEmpty());
    srcDc->FillExportPersonList(u("U"), QString(), list);
    // Filling for U gives the list a check column.
    EXPECT_TRUE(list.checkColumn());
    QStringList captions;
    for (const TreeListModel::Column &c : list.columns())
        captions << c.caption;
    // The nine shown fields and a tenth PersonID column at index 9, which is hidden.
    EXPECT_EQ(captions, (QStringList{u("姓名"), u("性别"), u("出生日期"), u("民族"), u("公民身份号码"), u("参加工作时间"),
                                     u("政治面貌"), u("学历"), u("联系电话"), u("PersonID")}));
    EXPECT_FALSE(list.columns().last().visible);
    QStringList persons;
    for (int i = 0; i < list.topLevelCount(); ++i)
        persons << list.topLevelNode(i)->text(9);
    persons.sort();
    // U's persons include the organisations' P3 and P4 but not P5 of the sub-unit.
    EXPECT_EQ(persons, (QStringList{u("P1"), u("P2"), u("P3"), u("P4")}));
    // The first row is P1, whose name is Tricky, shown unchanged.
    EXPECT_EQ(list.topLevelNode(0)->text(0), Tricky);
    // Choosing O2 lists only its P4. P4's NULL date shows as empty.
    srcDc->FillExportPersonList(u("U"), u("O2"), list);
    ASSERT_EQ(list.topLevelCount(), 1);
    EXPECT_EQ(list.topLevelNode(0)->text(0), u("赵六"));
    EXPECT_EQ(list.topLevelNode(0)->text(2), QString());
}

// The list shows what the person list shows: an empty date (stored as
// 1899-12-30) empty, dictionary fields by their items' names (a code without
// an item empty); with two basic tables registered the first is read.
TEST_F(PersonPackageTest, ExportPersonListShowsEmptyDatesEmptyAndDictionaryNamesFromTheFirstBasicTable)
{
    // P1 gets codes for sex and nation and the stored empty date. P2 gets a code for sex and a
    // nation code without an item.
    src->exec(u("UPDATE a01 SET A0102='1', A0104='01', A0103='1899-12-30 00:00:00' WHERE personID='P1'"));
    src->exec(u("UPDATE a01 SET A0102='2', A0104='99' WHERE personID='P2'"));
    // A second basic table, as only a received structure file could register it.
    src->exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('b01', '另一基本表', '1', '1')"));
    // b01 is registered after a01 with a field marked for display. The list must still show a01's
    // ten columns.
    src->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length, ExportDisp, sort) VALUES "
                "('b01', 'B0101', '别的', 'varchar', '20', '1', 1)"));
    TreeListModel list;
    messages.clear();
    srcDc->FillExportPersonList(u("U"), QString(), list);
    // Reading the list raises no message.
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.lastText().toStdString();
    ASSERT_EQ(list.columns().size(), 10);
    EXPECT_EQ(list.columns().at(0).caption, u("姓名"));
    QHash<QString, QStringList> rows;
    for (int i = 0; i < list.topLevelCount(); ++i) {
        const TreeListNode *n = list.topLevelNode(i);
        rows.insert(n->text(9), {n->text(1), n->text(2), n->text(3)});
    }
    EXPECT_EQ(rows.value(u("P1")), (QStringList{u("男"), QString(), u("汉族")}));
    EXPECT_EQ(rows.value(u("P2")), (QStringList{u("女"), QString(), QString()}));
    // P3's date shows only its date part.
    EXPECT_EQ(rows.value(u("P3")), (QStringList{QString(), u("1990-01-01"), QString()}));
}

TEST_F(PersonPackageTest, OrganisationSubtreeIsReadFromTheUnitTable)
{
    QStringList walk;
    // Lists U's organisations, each with its parent and depth below U: O1 at 1, O2 under O1 at 2.
    // The sub-unit S is not listed.
    for (const TOrgSubtreeNode &o : srcDc->OrganisationSubtree(u("U")))
        walk << o.UnitID + QChar(u'<') + o.ParentID + QChar(u'@') + QString::number(o.Depth);
    EXPECT_EQ(walk, (QStringList{u("O1<U@1"), u("O2<O1@2")}));
}

TEST(PersonPackageStatements, BothDialectsQuoteNamesAndBindEveryValue)
{
    // The table, its fields and its field list as text.
    TExportTable t{u("a01"), {u("ID"), u("A0101")}, u("ID,A0101")};
    TPersonRowFilter f;
    // A quote in the parent ID must reach the server as a bound value, not as part of the
    // statement.
    f.ParentID = u("U'1");
    f.PersonIDs = QStringList{u("P1"), u("P2")};
    TMySQLDataCenter my;
    TSqlServerDataCenter ms;
    const QList<TSqlStatement> a = my.PersonRowsStatements(t, f), b = ms.PersonRowsStatements(t, f);
    // One statement for one table.
    ASSERT_EQ(a.size(), 1);
    // Names are quoted with backticks for MySQL and brackets for SQL Server. Every condition
    // follows "1=1" with a placeholder, and the chosen persons are joined with "or".
    EXPECT_EQ(a.first().Sql, u("select `ID`,`A0101` from `a01` where 1=1 and parentID = ? and (personID = ? or personID = ?)"));
    EXPECT_EQ(b.first().Sql, u("select [ID],[A0101] from [a01] where 1=1 and parentID = ? and (personID = ? or personID = ?)"));
    // The values bind in placeholder order: the parent, then each person.
    EXPECT_EQ(a.first().Values, (QVariantList{u("U'1"), u("P1"), u("P2")}));
    TPersonRowFilter own;
    own.ParentID = u("U");
    own.OwnPersonsOnly = true;
    // With OwnPersonsOnly only the unit's own persons are read, those whose UnitID is '0', NULL or
    // empty.
    EXPECT_EQ(ms.PersonPicturesStatements(u("xspictures"), u("pictureContext"), own).first().Sql,
              u("select personID, [pictureContext] from [xspictures] where 1 = 1 and parentID = ? and "
                "(UnitID = '0' or UnitID is null or UnitID = '')"));
    // One delete per person table by the unit's ID, then one delete of the listed organisations
    // with one placeholder each. The unit itself is not deleted.
    const QList<TSqlStatement> del =
        ms.DeleteUnitTreeStatements(u("U"), {{u("O1"), u("U"), 1}, {u("O2"), u("O1"), 2}}, {u("a01"), u("c01")});
    QStringList texts;
    for (const TSqlStatement &s : del)
        texts << s.Sql;
    EXPECT_EQ(texts, (QStringList{u("delete from [a01] where parentID = ?"), u("delete from [c01] where parentID = ?"),
                                  u("delete from org_unit where Unit_ID in (?,?)")}));
    TExportTable bad{u("a01;drop"), {u("ID")}, u("ID")};
    // A table name holding ";" is refused with an exception rather than quoted.
    EXPECT_THROW(my.PersonRowsStatements(bad, f), EDatabaseError);
}

TEST(PackageXmlText, AttributeValuesEscapeWhatAReaderWouldChange)
{
    // Quote, less-than, greater-than and ampersand become entities. CR, LF and TAB become numeric
    // references so a reader keeps them, and the character GBK lacks becomes a hex reference.
    // Everything else is written as is.
    EXPECT_EQ(XmlAttributeText(Tricky), u("引&quot;号&lt;小&gt;&amp;和&#13;&#10;换行&#9;制表&#x20000;末"));
    // An empty value is still written, as an empty attribute, and the tag closes itself.
    EXPECT_EQ(XmlStartTag(u("row"), {u("a"), u("b")}, {u("1"), QString()}, true), u("<row a=\"1\" b=\"\"/>"));
    EXPECT_TRUE(TPackageWorkFolder::IsBareFileName(u("U__P1.jpg")));
    // Empty names, "." and "..", a climbing path, either slash and a drive prefix are not bare
    // file names.
    for (const char *bad : {"", ".", "..", "../x.jpg", "a/b.jpg", "a\\b.jpg", "c:x.jpg"})
        EXPECT_FALSE(TPackageWorkFolder::IsBareFileName(u(bad))) << bad;
    // Values left out as empty after trimming.
    const QByteArray trims[] = {"",        " \r\n\t",       QByteArray("\0 ", 2), "\xEF\xBB\xBF", "\xEF\xBB\xBF  ",
                                " x ",     "\xE3\x80\x80", "\xC2\xA0",         "\xEF\xBB\xBF\xEF\xBB\xBF", " \xEF\xBB\xBF",
                                "\xEF\xBB"};
    // The check on raw UTF-8 bytes must agree with decoding and then TrimText for every sequence
    // here, including one cut short in the middle of a character.
    for (const QByteArray &t : trims)
        EXPECT_EQ(Utf8TrimsEmpty(t.constData(), t.size()), TrimText(QString::fromUtf8(t)).isEmpty())
            << t.toHex().toStdString();
}

} // namespace

// A receive relies on its rollback: while a table of the receiver is in
// another engine (a folder backup interrupted before it changed it back), it
// does not start, and says why.
TEST_F(PersonPackageTest, ReceiveRefusesToStartWhileATableIsNotInnoDb)
{
    TNodeData psn = node(u("U"), QString(), file("e.psn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportPersonPackage(psn));
    TNodeData dpsn = node(u("U"), QString(), file("e.dpsn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportUnitPersonPackage(nullptr, dpsn, &log));
    // Puts c01 on an engine without transactions.
    dst->exec(u("ALTER TABLE c01 ENGINE=MyISAM"));
    const QString before = state(*dst);
    for (const bool unitPackage : {false, true}) {
        SCOPED_TRACE(unitPackage ? "unit package" : "person file");
        log.lines.clear();
        messages.clear();
        TNodeData in = node(u("R"), QString(), unitPackage ? dpsn.FileName : psn.FileName);
        EXPECT_FALSE(unitPackage ? TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log)
                                 : TPersonPackage(*dstDc).ImportPersonPackage(in, &log));
        // One message names the table, nothing is logged and nothing changes, for both package
        // kinds.
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_TRUE(messages.lastText().startsWith(u("数据表 c01 不是 InnoDB 表"))) << messages.lastText().toStdString();
        EXPECT_EQ(log.lines, QStringList()) << "nothing was started";
        EXPECT_EQ(state(*dst), before);
    }
    // Once c01 is back on InnoDB the same file is received, so the refusal came from the engine
    // alone.
    dst->exec(u("ALTER TABLE c01 ENGINE=InnoDB"));
    TNodeData in = node(u("R"), QString(), psn.FileName);
    EXPECT_TRUE(TPersonPackage(*dstDc).ImportPersonPackage(in, &log)) << log.text().toStdString();
}

// A person file and a unit person package received into a unit another
// clerk deletes just before the receive's first write: refused with the
// reason, nothing written under the unit.
TEST_F(PersonPackageTest, ReceivesIntoAUnitDeletedMeanwhileAreRefusedAndWriteNothing)
{
    TNodeData psn = node(u("U"), QString(), file("u.psn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportPersonPackage(psn));
    TNodeData dpsn = node(u("U"), QString(), file("u.dpsn"));
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportUnitPersonPackage(nullptr, dpsn, &log));
    // Puts T back whenever an earlier round deleted it.
    const QString t = u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, "
                        "hasChild) VALUES ('T','-1','0','300','别处',0,1,0)");
    for (const bool unitPackage : {false, true}) {
        if (column(*dst, u("SELECT count(*) FROM org_unit WHERE Unit_ID='T'")) == QStringList{u("0")})
            dst->exec(t);
        bool deleted = false;
        // Just before the receive's first write, a second connection deletes T. It does so once
        // only, tracked by deleted.
        dstDc->Runner().BeforeStatement = [&](const QString &Sql) {
            if (!deleted && packagekit::firstWrite(Sql)) {
                deleted = true;
                auto other = connectTo(*dst);
                EXPECT_TRUE(other->DeleteUnitNode(u("T"), u("0"), u("-1"), u("别处")));
            }
        };
        const QString before = state(*dst);
        messages.clear();
        log.lines.clear();
        TNodeData in = node(u("T"), QString(), unitPackage ? dpsn.FileName : psn.FileName);
        const bool ok = unitPackage ? TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log)
                                    : TPersonPackage(*dstDc).ImportPersonPackage(in, &log);
        // Cleared before the checks so the hook cannot fire again.
        dstDc->Runner().BeforeStatement = nullptr;
        ASSERT_TRUE(deleted) << unitPackage;
        EXPECT_FALSE(ok) << unitPackage;
        // The unit package shows the reason and logs it as its last line. The person file logs it
        // under its error heading without a message.
        const QString gone = u("目标单位已被其他操作员删除，不能接收!");
        if (unitPackage) {
            EXPECT_EQ(messages.lastText(), gone);
            EXPECT_EQ(log.lines.value(log.lines.size() - 1), gone) << log.text().toStdString();
        } else {
            EXPECT_EQ(log.lines.value(log.lines.size() - 1), u("接收数据出错! 详细\r\n") + gone) << log.text().toStdString();
        }
        // Only what the delete removed is gone.
        EXPECT_EQ(column(*dst, u("SELECT count(*) FROM org_unit WHERE Parent_ID='T' OR Unit_ID='T'")), QStringList{u("0")});
        for (const char *table : {"a01", "c01", "xspictures"})
            EXPECT_EQ(column(*dst, u("SELECT count(*) FROM ") + QString::fromLatin1(table) + u(" WHERE parentID='T'")),
                      QStringList{u("0")})
                << table;
        // The receiver's three persons b1, b2 and b3 are still all of a01.
        EXPECT_EQ(column(*dst, u("SELECT count(*) FROM a01")), QStringList{u("3")});
        // The refused receive leaves no transaction open.
        EXPECT_FALSE(dstDc->TransactionOpen());
    }
}

// A clerk adds a unit under the unit a unit person package is being received
// into (forced as the receive counts the unit's children). The add waits for
// the receive, which holds the unit; the receive's count then is what the
// table holds, and the unit ends with its mark on, its new child shown.
TEST_F(PersonPackageTest, AUnitAddedUnderTheReceivingUnitKeepsItsParentMarked)
{
    // S holds one person and no organisation: after the receive, T has no
    // child but the one added.
    TNodeData out = node(u("S"), QString(), file("s.dpsn"));
    // S holds only P5, who has no organisation.
    ASSERT_TRUE(TPersonPackage(*srcDc).ExportUnitPersonPackage(nullptr, out, &log));
    packagekit::OtherClerk clerk(*dst);
    bool started = false;
    // Recognises the receive's count of T's children, whether as count( or as a shared-lock read
    // of org_unit by Parent_ID, and starts the second clerk at that moment, once.
    dstDc->Runner().BeforeStatement = [&](const QString &Sql) {
        const bool count = Sql.contains(u("org_unit")) && Sql.contains(u("Parent_ID"))
                           && (Sql.contains(u("count(")) || Sql.contains(u("LOCK IN SHARE MODE")));
        if (started || !count)
            return;
        started = true;
        // The clerk adds N under T with the free code 399 and marks T as having children. It
        // reports whether its write was completed.
        clerk.Start([](TMySQLDataCenter &Dc) {
            return Dc.WriteWithFreeUnitCode(u("399"), QString(),
                                            [&Dc] {
                                                Dc.ExecSql(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, "
                                                             "unit_name, flag, FLevel, hasChild) VALUES "
                                                             "('N','T','0','399','新单位',0,2,0)"));
                                                return Dc.SetUnitHasChild(u("T"), 1);
                                            },
                                            {}, u("T"))
                   == TBaseDataCenter::TCodedWrite::Written;
        });
    };
    const bool ok = TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, node(u("T"), QString(), out.FileName), &log);
    // Waits for the clerk's add to finish and takes its result.
    const bool added = clerk.Join();
    dstDc->Runner().BeforeStatement = nullptr;
    ASSERT_TRUE(started);
    EXPECT_TRUE(ok) << log.text().toStdString() << messages.lastText().toStdString();
    EXPECT_TRUE(added);
    // P5 arrived under T.
    EXPECT_EQ(column(*dst, u("SELECT A0101 FROM a01 WHERE parentID='T'")), QStringList{u("孙七")});
    // T has no child but the added N.
    EXPECT_EQ(column(*dst, u("SELECT Unit_ID FROM org_unit WHERE Parent_ID='T'")), QStringList{u("N")});
    // T keeps its mark, so its new child is shown.
    EXPECT_EQ(column(*dst, u("SELECT hasChild FROM org_unit WHERE Unit_ID='T'")), QStringList{u("1")});
}

// A person file or unit package from an installation whose columns hold
// more: a value with more places, a fraction for an integer column, a number
// below an unsigned column or a longer text refuses the whole file, naming
// the table, the field and the value, with nothing written; also on a
// session the server would let round and cut.
TEST_F(PersonPackageTest, AValueTheReceiversColumnCannotHoldRefusesTheFile)
{
    // A decimal(10,2) and an unsigned int column, registered so the receive knows them.
    dst->exec(u("ALTER TABLE c01 ADD C0104 decimal(10,2), ADD C0105 int unsigned"));
    dst->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length, flag) VALUES "
                "('c01','C0104','金额','decimal','10,2',NULL), ('c01','C0105','人数','int','10',NULL)"));
    const auto gbk = [](const QString &Body) {
        return GbkCodec::fromUnicode(u("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n") + Body);
    };
    // Sixty characters, more than A0101 is expected to hold, since the refusal names 50 as its
    // limit.
    const QString sixty = QString(60, QChar(0x5F20));
    const struct
    {
        const char *name;
        QString a01, c01; // the rows' values
        QString refusal;
    } cases[] = {
        {"places", u("a0101=\"甲\""), u("c0104=\"0.125\""),
         u("表 c01 的字段 C0104 的值 \"0.125\" 与本机的列不符: \"C0104\"最多2位小数!")},
        {"rounding-up", u("a0101=\"甲\""), u("c0104=\"99999999.999\""),
         u("表 c01 的字段 C0104 的值 \"99999999.999\" 与本机的列不符: \"C0104\"最多2位小数!")},
        {"fraction", u("a0101=\"甲\""), u("c0102=\"1.5\""),
         u("表 c01 的字段 C0102 的值 \"1.5\" 与本机的列不符: \"C0102\"必须是整数!")},
        {"unsigned", u("a0101=\"甲\""), u("c0105=\"-1\""),
         u("表 c01 的字段 C0105 的值 \"-1\" 与本机的列不符: \"C0105\"超出数值范围!")},
        {"text", u("a0101=\"%1\"").arg(sixty), u("c0101=\"x\""),
         u("表 a01 的字段 A0101 的值 \"%1\" 与本机的列不符: \"A0101\"最多50个字符!").arg(sixty)},
    };
    // The second pass turns off strict mode for the receiver's session, where the server would
    // round or cut rather than refuse. The refusal must come from the receive itself.
    for (const bool lenient : {false, true}) {
        if (lenient)
            dstDc->ExecSql(u("SET SESSION sql_mode = ''"));
        for (const auto &c : cases) {
            for (const bool unitPackage : {false, true}) {
                const QString rows = u("<row tableid=\"a01\" personid=\"H1\" %1/>"
                                       "<row tableid=\"c01\" personid=\"H1\" %2/>")
                                         .arg(c.a01, c.c01);
                const QByteArray xml = unitPackage
                                           ? gbk(u("<personie><unitnode>") + rows + u("</unitnode></personie>"))
                                           : gbk(u("<personie><unitnode unitid=\"X\" orgid=\"\">") + rows
                                                 + u("</unitnode></personie>"));
                const QString name = QString::fromLatin1(c.name) + (unitPackage ? u(".dpsn") : u(".psn"));
                const QString pack = handMade(name, xml);
                const QString before = state(*dst);
                log.lines.clear();
                TNodeData in = node(u("R"), QString(), pack);
                const bool ok = unitPackage ? TPersonPackage(*dstDc).ImportUnitPersonPackage(nullptr, in, &log)
                                            : TPersonPackage(*dstDc).ImportPersonPackage(in, &log);
                EXPECT_FALSE(ok) << name.toStdString();
                EXPECT_TRUE(log.text().contains(c.refusal)) << name.toStdString() << ": " << log.text().toStdString();
                // The server's own errors about data that does not fit begin with "Data ", so none
                // of them may reach the log.
                EXPECT_FALSE(log.text().contains(u("Data "))) << log.text().toStdString();
                // A refused file writes nothing in either mode.
                EXPECT_EQ(state(*dst), before) << name.toStdString();
                QFile::remove(pack);
            }
        }
    }
    EXPECT_TRUE(messages.messages.isEmpty());
}
