// Unit data packages (.dps) between two schemas of the test server: a full
// package of a unit tree received below another unit, incremental packages on
// top of it, the period filter, single-person installations, the same package
// twice, a receive that fails midway (a trigger), and bad or hostile packages
// refused with nothing written.

#include "DataPacket.h"
#include "DataPacketXml.h"
#include "GbkCodec.h"
#include "IniFile.h"
#include "MessageRecorder.h"
#include "PackageTestKit.h"
#include "PeakMemory.h"
#include "TCompressClass.h"
#include "TConnectionText.h"
#include "TDataPackage.h"
#include "TMySQLDataCenter.h"
#include "TNodeData.h"
#include "TPackageLog.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using packagekit::connectTo;
using packagekit::execBound;
using packagekit::RecordedLog;

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// The two further person tables, the same in both schemas: c01 history rows,
// c02 with a report year and period, a decimal and a date.
void addTables(const qvtest::TestDb &Db)
{
    Db.exec(u("CREATE TABLE c01 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
              "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
              "C0101 varchar(50), C0102 int, C0103 datetime, PRIMARY KEY (ID), KEY (parentID, personID), "
              "KEY (personID)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    Db.exec(u("CREATE TABLE c02 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
              "personID varchar(36), flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
              "C0201 varchar(4), C0202 varchar(2), C0203 decimal(12,2), C0204 date, C0205 double, "
              "PRIMARY KEY (ID), KEY (parentID, personID), KEY (personID)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    Db.exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c01', '履历', '2', '1'), "
              "('c02', '报表', '2', '1')"));
}

const QString Tricky = u("引\"号<小>&和\r\n换行\t制表\U00020000末'");

class DataPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        src = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        dst = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        addTables(*src);
        addTables(*dst);
        seedSource();
        seedReceiver();
        srcDc = connectTo(*src);
        dstDc = connectTo(*dst);
        SysVar.SysPath = tmp.path() + u'/';
        SysVar.RegUnitType = 1;
    }
    void TearDown() override
    {
        srcDc.reset();
        dstDc.reset();
        SysVar.SysPath.clear();
        SysVar.RegUnitType = 0;
    }

    // X (top) > X1 > X11 (an organisation), X > X2. Persons P1, P2 in X, P3
    // in X11 (an organisation of X1), P4 in X2. Every row sent before
    // (flag1 1), as after an earlier incremental package.
    void seedSource()
    {
        src->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, flag1, FLevel, "
                    "Flag_Order, hasChild) VALUES ('X','-1','0','100','上级单位',0,1,1,1,1), "
                    "('X1','X','0','110','一处',0,1,2,1,1), ('X11','X1','1','111','一科',0,1,3,1,0), "
                    "('X2','X','0','120','二处',0,1,2,2,0)"));
        const QString a01 = u("INSERT INTO a01 (ID, unitID, parentID, personID, sort, flag, flag1, A0101, A0103, "
                              "A0110) VALUES (?,?,?,?,?,?,?,?,?,?)");
        execBound(*src, a01, {u("a1"), u(""), u("X"), u("P1"), 1, 0, 1, Tricky, u("1899-12-30 00:00:00"), u("x\r\ny")});
        execBound(*src, a01, {u("a2"), QVariant(), u("X"), u("P2"), 2, 0, 1, u("李四"), QVariant(), QVariant()});
        execBound(*src, a01, {u("a3"), u("X11"), u("X1"), u("P3"), 1, 0, 1, u("王五"), u("1990-01-01 00:00:00"), u("")});
        execBound(*src, a01, {u("a4"), u(""), u("X2"), u("P4"), 1, 0, 1, u("赵六"), QVariant(), u("  ")});
        const QString c01 = u("INSERT INTO c01 (ID, unitID, parentID, personID, flag1, C0101, C0102, C0103) "
                              "VALUES (?,?,?,?,?,?,?,?)");
        execBound(*src, c01, {u("c1"), u(""), u("X"), u("P1"), 1, u("一中"), 3, u("1998-07-01 00:00:00")});
        execBound(*src, c01, {u("c2"), u(""), u("X"), u("P1"), 1, Tricky, QVariant(), QVariant()});
        execBound(*src, c01, {u("c3"), QVariant(), u("X"), u("P2"), 1, u("二中"), 0, QVariant()});
        execBound(*src, c01, {u("c4"), u("X11"), u("X1"), u("P3"), 1, u("三中"), 5, QVariant()});
        const QString c02 = u("INSERT INTO c02 (ID, unitID, parentID, personID, flag1, C0201, C0202, C0203, C0204, "
                              "C0205) VALUES (?,?,?,?,?,?,?,?,?,?)");
        execBound(*src, c02, {u("e1"), u(""), u("X"), u("P1"), 1, u("2010"), u("1"), u("-12.50"), u("1899-12-30"), 0.1});
        execBound(*src, c02, {u("e2"), u(""), u("X"), u("P2"), 1, u("2010"), u("2"), u("99999.99"), QVariant(), 1e300});
        execBound(*src, c02, {u("e3"), u(""), u("X"), u("P2"), 1, u("2011"), u("1"), QVariant(), u("2011-03-31"), -2.5});
        execBound(*src, c02, {u("e4"), u(""), u("X2"), u("P4"), 1, u("2010"), u("3"), u("0.00"), QVariant(), QVariant()});
    }

    // Y (top) with its own person Q1; another top unit Z.
    void seedReceiver()
    {
        dst->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, hasChild) "
                    "VALUES ('Y','-1','0','900','收方',0,1,0), ('Z','-1','0','800','别处',0,1,0)"));
        dst->exec(u("INSERT INTO a01 (ID, unitID, parentID, personID, A0101) VALUES ('b1','','Y','Q1','旧一')"));
        dst->exec(u("INSERT INTO c01 (ID, unitID, parentID, personID, C0101) VALUES ('d1','','Y','Q1','x')"));
    }

    QString file(const QString &Name) const { return tmp.path() + u'/' + Name; }

    TNodeData node(const QString &Unit, const QString &File) const
    {
        TNodeData n;
        n.UnitID = Unit;
        n.UnitName = Unit + u("名");
        n.FileName = File;
        return n;
    }

    bool exportFrom(TMySQLDataCenter &Dc, const QString &Unit, const QString &File, bool Sub, bool Incremental,
                    const QString &Year = QString(), const QString &Details = QString())
    {
        TDataPackage p(Dc);
        log.lines.clear();
        return p.ExportDataPackage(node(Unit, File), Sub, Incremental, &log, Year, Details);
    }

    bool receive(const QString &File, const QString &Target = u("Y"), int TargetLevel = 2, bool DeleteOld = false,
                 bool Under = true)
    {
        TDataPackage p(*dstDc);
        log.lines.clear();
        error.clear();
        return p.ImportDataPackage(TargetLevel, node(Target, File), &log, DeleteOld, !Under, Under, error);
    }

    QStringList column(const qvtest::TestDb &Db, const QString &Sql) const
    {
        QSqlQuery q(Db.db());
        if (!q.exec(Sql))
            throw std::runtime_error((q.lastError().text() + Sql).toStdString());
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.isNull(i) ? u("~") : q.value(i).toString());
            out << row.join(u'|');
        }
        return out;
    }

    // The person rows as the sender has them (Mapped: at the receiver, the
    // unit keys read back as the sender's through LowerLevel; only received rows).
    QStringList persons(const qvtest::TestDb &Db, bool Mapped) const
    {
        QStringList out;
        const QStringList tables{u("a01|ID, t.personID, t.sort, t.A0101, t.A0103, t.A0110"),
                                 u("c01|ID, t.personID, t.C0101, t.C0102, t.C0103"),
                                 u("c02|ID, t.personID, t.C0201, t.C0202, t.C0203, t.C0204, t.C0205")};
        for (const QString &spec : tables) {
            const QString table = spec.section(u'|', 0, 0), cols = spec.section(u'|', 1);
            const QString sql =
                Mapped ? QStringLiteral("select '%1', t.%2, coalesce(p.LowerLevel, t.parentID), "
                                        "coalesce(o.LowerLevel, t.unitID) from %1 t left join org_unit p on "
                                        "p.Unit_ID = t.parentID left join org_unit o on o.Unit_ID = t.unitID "
                                        "where p.LowerLevel is not null order by t.ID")
                             .arg(table, cols)
                       : QStringLiteral("select '%1', t.%2, t.parentID, t.unitID from %1 t order by t.ID").arg(table, cols);
            out << column(Db, sql);
        }
        return out;
    }

    QString state(const qvtest::TestDb &Db) const
    {
        QStringList out;
        for (const char *sql : {"select * from org_unit order by Unit_ID", "select * from a01 order by ID",
                                "select * from c01 order by ID", "select * from c02 order by ID"})
            out << column(Db, QString::fromLatin1(sql)) << u("|");
        return out.join(u'\n');
    }

    // The package's files unpacked, changed by Change, packed again as Name.
    QString altered(const QString &Package, const QString &Name, const std::function<void(const QString &Dir)> &Change)
    {
        const QString dir = file(u("alter-") + Name);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        EXPECT_TRUE(UnpackFileToFolder(Package, dir));
        Change(dir + u'/');
        const QString out = file(Name + u(".dps"));
        EXPECT_TRUE(PackFolderToFile(dir + u'/', out));
        return out;
    }

    QTemporaryDir tmp;
    std::unique_ptr<qvtest::TestDb> src, dst;
    std::unique_ptr<TMySQLDataCenter> srcDc, dstDc;
    RecordedLog log;
    QString error;
    qvtest::MessageRecorder messages;
};

} // namespace

TEST_F(DataPackageTest, FullPackageBelowAUnitThenIncrementalPackages)
{
    const QString full = file(u("full.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), full, true, false)) << log.text().toStdString();

    // The package's files and its INI, keys in order.
    const QString dir = file(u("look"));
    QDir().mkpath(dir);
    ASSERT_TRUE(UnpackFileToFolder(full, dir));
    QStringList names = QDir(dir).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, (QStringList{u("cxa01.xml"), u("cxc01.xml"), u("cxc02.xml"), u("cxorg_unit.xml"),
                                  u("maindata.ini")}));
    QFile ini(dir + u("/maindata.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QStringList iniLines = GbkCodec::toUnicode(ini.readAll()).split(QRegularExpression(u("\r?\n")), Qt::SkipEmptyParts);
    EXPECT_EQ(iniLines, (QStringList{u("[SYS]"), u("SysVersion=1"), u("AllData=1"), u("DataType=0"), u("UnitID=X"),
                                     u("UnitName=X名"), u("DataYear="), u("DataDetail="),
                                     u("TableNames=a01,c01,c02"),
                                     u("TableFileNames=cxa01.xml,cxc01.xml,cxc02.xml")}));

    ASSERT_TRUE(receive(full)) << error.toStdString() << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(u("数据包中单位名称: X名")));
    EXPECT_TRUE(log.text().contains(u("非增量")));

    // Units: new keys, LowerLevel the sender's, placed below Y, levels shifted
    // so that X sits at level 2, sysType kept.
    EXPECT_EQ(column(*dst, u("select o.LowerLevel, coalesce(p.LowerLevel, o.Parent_ID), o.sysType, o.FLevel, "
                              "o.Unit_ID = o.LowerLevel, o.flag1, o.Flag_Use from org_unit o left join org_unit p "
                              "on p.Unit_ID = o.Parent_ID where o.LowerLevel is not null order by o.LowerLevel")),
              (QStringList{u("X|Y|0|2|0|0|1"), u("X1|X|0|3|0|0|1"), u("X11|X1|1|4|0|0|1"), u("X2|X|0|3|0|0|1")}));
    EXPECT_EQ(column(*dst, u("select hasChild from org_unit where Unit_ID = 'Y'")), QStringList{u("1")});
    // Persons: keys kept, values exact, parent and organisation mapped.
    EXPECT_EQ(persons(*dst, true), persons(*src, false));
    EXPECT_EQ(column(*dst, u("select count(*) from a01 where flag1 <> 0 or flag <> 0")), QStringList{u("0")});
    EXPECT_EQ(column(*dst, u("select A0101 from a01 where ID = 'b1'")), QStringList{u("旧一")});

    // A full package marks nothing at the sender.
    EXPECT_EQ(column(*src, u("select count(*) from c02 where flag1 = 1")), QStringList{u("4")});

    // At the sender: P1 changed in a01 and c01, P2 only in c02, P5 added in a
    // new unit X3, c01 row of P3 removed.
    src->exec(u("update a01 set A0101 = '张三改', flag1 = 0 where ID = 'a1'"));
    src->exec(u("update c01 set C0101 = '一中改', flag1 = 0 where ID = 'c1'"));
    src->exec(u("update c02 set C0203 = 1.25, flag1 = 0 where ID = 'e3'"));
    src->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, flag1, FLevel) "
                "VALUES ('X3','X','0','三处',0,2)"));
    src->exec(u("INSERT INTO a01 (ID, unitID, parentID, personID, flag1, A0101) VALUES ('a5','','X3','P5',0,'新人')"));
    src->exec(u("INSERT INTO c01 (ID, unitID, parentID, personID, flag1, C0101) VALUES ('c5','','X3','P5',NULL,'新校')"));
    src->exec(u("update org_unit set hasChild = 1 where Unit_ID = 'X'"));

    const QString inc = file(u("inc.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), inc, true, true)) << log.text().toStdString();
    // Every row of the chosen persons went, and is marked; the others not.
    EXPECT_EQ(column(*src, u("select count(*) from a01 where flag1 <> 1 or flag1 is null")), QStringList{u("0")});
    EXPECT_EQ(column(*src, u("select count(*) from c01 where flag1 <> 1 or flag1 is null")), QStringList{u("0")});
    EXPECT_EQ(column(*src, u("select count(*) from org_unit where flag1 <> 1")), QStringList{u("0")});
    {
        const QString d2 = file(u("look2"));
        QDir().mkpath(d2);
        ASSERT_TRUE(UnpackFileToFolder(inc, d2));
        QFile a(d2 + u("/cxa01.xml"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        DataPacket p;
        QString e;
        ASSERT_TRUE(DataPacketXml::decode(a.readAll(), &p, &e)) << e.toStdString();
        QStringList ids;
        for (const QVariantList &r : p.rows) {
            ids << r[p.fieldIndex(u("ID"))].toString();
            EXPECT_EQ(r[p.fieldIndex(u("flag1"))].toString(), u("0"));
        }
        ids.sort();
        EXPECT_EQ(ids, (QStringList{u("a1"), u("a2"), u("a5")}));
        QFile c(d2 + u("/cxc02.xml"));
        ASSERT_TRUE(c.open(QIODevice::ReadOnly));
        ASSERT_TRUE(DataPacketXml::decode(c.readAll(), &p, &e)) << e.toStdString();
        EXPECT_EQ(p.rows.size(), 3); // e1 (P1), e2 and e3 (P2)
    }

    // A second incremental package right after finds nothing.
    const QString again = file(u("again.dps"));
    EXPECT_FALSE(exportFrom(*srcDc, u("X"), again, true, true));
    EXPECT_EQ(log.lines, QStringList{u("没找到数据!")});
    EXPECT_FALSE(QFile::exists(again));

    ASSERT_TRUE(receive(inc)) << error.toStdString() << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(u("增量")));
    EXPECT_EQ(persons(*dst, true), persons(*src, false));
    EXPECT_EQ(column(*dst, u("select count(*), count(distinct personID) from a01 where ID like 'a%'")),
              QStringList{u("5|5")});
    // The units: X3 new below the received X, no unit twice.
    EXPECT_EQ(column(*dst, u("select o.LowerLevel, coalesce(p.LowerLevel, o.Parent_ID), o.FLevel from org_unit o "
                              "left join org_unit p on p.Unit_ID = o.Parent_ID where o.LowerLevel is not null "
                              "order by o.LowerLevel")),
              (QStringList{u("X|Y|2"), u("X1|X|3"), u("X11|X1|4"), u("X2|X|3"), u("X3|X|3")}));
}

// A row a clerk saves after the package read it went as it was before: it
// stays unsent and the next incremental package takes it as saved; the rows
// nobody touched are marked.
TEST_F(DataPackageTest, ARowSavedWhileTheIncrementalPackageIsMadeGoesNextTime)
{
    src->exec(u("update a01 set A0101 = '张三改', flag1 = 0 where ID = 'a1'"));
    src->exec(u("update c01 set flag1 = 0 where ID = 'c3'"));
    bool edited = false;
    srcDc->Runner().BeforeStatement = [&](const QString &Sql) {
        // The marking after the package: by then every row has been read.
        if (!edited && Sql.trimmed().startsWith(u("update org_unit set flag1 = 1"))) {
            edited = true;
            src->exec(u("update a01 set A0101 = '再改', flag1 = 0 where ID = 'a1'"));
        }
    };
    const QString first = file(u("first.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), first, true, true)) << log.text().toStdString();
    srcDc->Runner().BeforeStatement = nullptr;
    ASSERT_TRUE(edited);
    EXPECT_EQ(column(*src, u("select ID, flag1 from a01 order by ID")),
              (QStringList{u("a1|0"), u("a2|1"), u("a3|1"), u("a4|1")}));
    EXPECT_EQ(column(*src, u("select count(*) from c01 where flag1 <> 1 or flag1 is null")), QStringList{u("0")});

    const QString next = file(u("next.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), next, true, true)) << log.text().toStdString();
    const QString d = file(u("lookNext"));
    QDir().mkpath(d);
    ASSERT_TRUE(UnpackFileToFolder(next, d));
    QFile a(d + u("/cxa01.xml"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    DataPacket p;
    QString e;
    ASSERT_TRUE(DataPacketXml::decode(a.readAll(), &p, &e)) << e.toStdString();
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows.at(0)[p.fieldIndex(u("A0101"))].toString(), u("再改"));
    EXPECT_EQ(p.rows.at(0)[p.fieldIndex(u("flag1"))].toString(), u("0"));
    EXPECT_EQ(column(*src, u("select count(*) from a01 where flag1 <> 1 or flag1 is null")), QStringList{u("0")});
}

TEST_F(DataPackageTest, PeriodFilterSendsAndMarksOnlyThoseRows)
{
    // The receiver has every row from an earlier full package.
    const QString full = file(u("full.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), full, true, false));
    ASSERT_TRUE(receive(full)) << error.toStdString();
    dst->exec(u("INSERT INTO xsPagePeriod (FTableName, FParam, FRelation) VALUES ('c02','year','C0201'), "
                "('c02','detail','C0202')"));
    src->exec(u("update c02 set flag1 = 0, C0203 = C0203 + 1"));
    src->exec(u("update c01 set flag1 = 0 where ID = 'c4'"));
    src->exec(u("INSERT INTO xsPagePeriod (FTableName, FParam, FRelation) VALUES ('C02','Year','C0201'), "
                "('c02','DETAIL','C0202')"));
    const QString pkg = file(u("period.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, true, u("2010"), u("1,2"))) << log.text().toStdString();
    // c02: only 2010 periods 1 and 2 sent and marked; c01 (no filter) whole for the chosen persons.
    EXPECT_EQ(column(*src, u("select ID, flag1 from c02 order by ID")),
              (QStringList{u("e1|1"), u("e2|1"), u("e3|0"), u("e4|0")}));
    EXPECT_EQ(column(*src, u("select ID, flag1 from c01 order by ID")),
              (QStringList{u("c1|1"), u("c2|1"), u("c3|1"), u("c4|1")}));
    ASSERT_TRUE(receive(pkg)) << error.toStdString();
    // e1 and e2 replaced; P2's row of 2011 (e3), not in the package, kept as it was.
    EXPECT_EQ(column(*dst, u("select ID, C0203 from c02 order by ID")),
              (QStringList{u("e1|-11.5"), u("e2|100000.99"), u("e3|~"), u("e4|0")}));
    // The persons with an unsent row: P1 and P2 (c02), P3 (c01); not P4 (its
    // c02 row is of period 3). Each person once.
    EXPECT_EQ(column(*dst, u("select count(*), count(distinct ID) from a01 where ID like 'a%'")),
              QStringList{u("4|4")});
    // The filter and its choices.
    dst->exec(u("delete from xsPagePeriod"));
    dstDc->LoadPagePeriods(dstDc->PagePeriodList);
    EXPECT_TRUE(dstDc->PagePeriodList.isEmpty());
    srcDc->LoadPagePeriods(srcDc->PagePeriodList);
    TSqlStatement c;
    srcDc->PeriodCondition(u("C02"), u("2010"), u("1,2"), c);
    EXPECT_EQ(c.Sql, u(" and 1=1  and `C0201`=? and (`C0202`=? or `C0202`=?)"));
    EXPECT_EQ(c.Values, (QVariantList{u("2010"), u("1"), u("2")}));
    srcDc->PeriodCondition(u("c02"), QString(), u("3"), c, u("t"));
    EXPECT_EQ(c.Sql, u(" and 1=1  and (t.`C0202`=?)"));
    srcDc->PeriodCondition(u("c01"), u("2010"), u("1"), c);
    EXPECT_TRUE(c.Sql.isEmpty());
    QStandardItemModel years, periods;
    srcDc->FillYearCombo(&years);
    ASSERT_GT(years.rowCount(), 1);
    EXPECT_LT(years.item(0)->text(), years.item(1)->text());
    srcDc->FillPeriodList(&periods);
    EXPECT_EQ(periods.columnCount(), 2);
}

// A period column that is no name (a line end, a quote, a blank or a dot in
// it) refuses the export and the receive with a message naming it: the condition
// is never dropped, which would send, or delete, the rows of every period.
TEST_F(DataPackageTest, APeriodColumnThatIsNoNameRefusesTheExportAndTheReceive)
{
    const QString good = file(u("period.dps"));
    src->exec(u("INSERT INTO xsPagePeriod (FTableName, FParam, FRelation) VALUES ('c02','year','C0201'), "
                "('c02','detail','C0202')"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), good, true, false, u("2010"), u("1,2"))) << log.text().toStdString();
    ASSERT_TRUE(receive(file(u("period.dps")))) << error.toStdString();
    const QString before = state(*dst);
    const QString sent = state(*src);
    int n = 0;
    for (const char *param : {"year", "detail"}) {
        for (const QString &bad : {u("C02\n01"), u("C02'01"), u("C02 01"), u("C02`01"), u("C02.01")}) {
            const std::string what = std::string(param) + " " + bad.toStdString();
            for (qvtest::TestDb *db : {src.get(), dst.get()}) {
                QSqlQuery q(db->db());
                ASSERT_TRUE(q.exec(u("DELETE FROM xsPagePeriod")));
                q.prepare(u("INSERT INTO xsPagePeriod (FTableName, FParam, FRelation) VALUES ('c02', ?, ?), "
                            "('c02', ?, ?)"));
                const bool year = QLatin1String(param) == QLatin1String("year");
                q.addBindValue(u("year"));
                q.addBindValue(year ? bad : u("C0201"));
                q.addBindValue(u("detail"));
                q.addBindValue(year ? u("C0202") : bad);
                ASSERT_TRUE(q.exec()) << what;
            }
            messages.clear();
            const QString pkg = file(QStringLiteral("bad%1.dps").arg(n++));
            EXPECT_FALSE(exportFrom(*srcDc, u("X"), pkg, true, true, u("2010"), u("1,2"))) << what;
            EXPECT_FALSE(QFile::exists(pkg)) << what;
            EXPECT_TRUE(messages.lastText().contains(u("不是有效的字段名"))) << what << messages.lastText().toStdString();
            EXPECT_TRUE(messages.lastText().contains(bad.left(64))) << what;
            EXPECT_EQ(state(*src), sent) << what;
            EXPECT_FALSE(receive(good)) << what;
            EXPECT_TRUE(error.contains(u("不是有效的字段名"))) << what << error.toStdString();
            EXPECT_EQ(state(*dst), before) << what;
        }
    }
}

TEST_F(DataPackageTest, SinglePersonInstallations)
{
    // A sender of RegUnitType 0: its own unit only, AllData 0, SysVersion 0;
    // received, its rows go directly below the receiving unit.
    SysVar.RegUnitType = 0;
    const QString pkg = file(u("single.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false));
    SysVar.RegUnitType = 1;
    const QString dir = file(u("s"));
    QDir().mkpath(dir);
    ASSERT_TRUE(UnpackFileToFolder(pkg, dir));
    EXPECT_EQ(IniFile::ReadString(dir + u("/maindata.ini"), u("SYS"), u("AllData")), u("0"));
    EXPECT_EQ(IniFile::ReadString(dir + u("/maindata.ini"), u("SYS"), u("SysVersion")), u("0"));
    ASSERT_TRUE(receive(pkg, u("Z"), 2, false, true)) << error.toStdString();
    EXPECT_EQ(column(*dst, u("select ID, parentID from a01 where ID like 'a%' order by ID")),
              (QStringList{u("a1|Z"), u("a2|Z")}));
    EXPECT_EQ(column(*dst, u("select count(*) from org_unit where LowerLevel is not null")), QStringList{u("0")});

    // A receiver of RegUnitType 0: no units, no a01 rows; the other rows go to
    // its first person in the receiving unit.
    SysVar.RegUnitType = 0;
    const QString before = column(*dst, u("select * from a01 order by ID")).join(u'\n');
    ASSERT_TRUE(receive(file(u("single.dps")), u("Y"))) << error.toStdString();
    EXPECT_EQ(column(*dst, u("select * from a01 order by ID")).join(u'\n'), before);
    const QString first = column(*dst, u("select personID from a01 where ID = (select min(ID) from a01)")).value(0);
    EXPECT_EQ(column(*dst, u("select ID, parentID, personID from c01 where ID like 'c%' order by ID")),
              (QStringList{u("c1|Y|") + first, u("c2|Y|") + first, u("c3|Y|") + first}));
}

TEST_F(DataPackageTest, PackageOfTheReceivingUnitItselfAndTheSamePackageTwice)
{
    const QString pkg = file(u("x.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false));
    // The package's unit is the receiving unit: it is not placed below.
    dst->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, FLevel) VALUES ('X','-1','0','同名',1)"));
    ASSERT_TRUE(receive(pkg, u("X"), 2, false, true)) << error.toStdString();
    EXPECT_EQ(column(*dst, u("select unit_name from org_unit where Unit_ID = 'X'")), QStringList{u("同名")});
    EXPECT_EQ(column(*dst, u("select o.LowerLevel, o.Parent_ID, o.FLevel from org_unit o where o.LowerLevel in "
                              "('X1','X2')")),
              (QStringList{u("X1|X|2"), u("X2|X|2")}));
    EXPECT_EQ(column(*dst, u("select parentID from a01 where ID = 'a1'")), QStringList{u("X")});

    // The same full package twice below Y, without the delete option: one
    // copy of each person, under the second receive's units.
    ASSERT_TRUE(receive(pkg)) << error.toStdString();
    const QStringList firstUnits = column(*dst, u("select Unit_ID from org_unit where LowerLevel = 'X1' and Parent_ID <> 'X'"));
    ASSERT_TRUE(receive(pkg)) << error.toStdString();
    EXPECT_EQ(column(*dst, u("select count(*), count(distinct ID) from a01 where ID like 'a%'")), QStringList{u("4|4")});
    EXPECT_EQ(column(*dst, u("select count(*) from c02")), QStringList{u("4")});
    EXPECT_EQ(column(*dst, u("select count(*) from org_unit where LowerLevel = 'X1'")), QStringList{u("3")});
    EXPECT_EQ(column(*dst, u("select count(*) from a01 where parentID = '%1'").arg(firstUnits.value(0))), QStringList{u("0")});
    EXPECT_EQ(persons(*dst, true), persons(*src, false));
}

TEST_F(DataPackageTest, DeleteOldRemovesTheEarlierDataOfTheUnit)
{
    const QString pkg = file(u("x.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false));
    dst->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, FLevel) VALUES ('YS','Y','0','旧下级',2)"));
    dst->exec(u("INSERT INTO a01 (ID, parentID, personID) VALUES ('b2','YS','Q2')"));
    dst->exec(u("INSERT INTO c01 (ID, parentID, personID) VALUES ('d2','YS','Q2')"));
    ASSERT_TRUE(receive(pkg, u("Y"), 2, true, false)) << error.toStdString();
    // Y's own persons and the units below it went; the package's unit is Y.
    EXPECT_EQ(column(*dst, u("select ID from a01 where ID like 'b%'")), QStringList());
    EXPECT_EQ(column(*dst, u("select ID from c01 where ID like 'd%'")), QStringList());
    EXPECT_EQ(column(*dst, u("select count(*) from org_unit where Unit_ID = 'YS'")), QStringList{u("0")});
    EXPECT_EQ(column(*dst, u("select parentID from a01 where ID = 'a1'")), QStringList{u("Y")});
}

TEST_F(DataPackageTest, AFailedInsertLeavesTheReceiverAsItWas)
{
    const QString pkg = file(u("x.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false));
    dst->exec(u("CREATE TRIGGER c02_fail BEFORE INSERT ON c02 FOR EACH ROW "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'c02 refused'"));
    const QString before = state(*dst);
    EXPECT_FALSE(receive(pkg, u("Y"), 2, true, true));
    EXPECT_TRUE(error.contains(u("c02 refused"))) << error.toStdString();
    EXPECT_EQ(state(*dst), before);
}

TEST_F(DataPackageTest, AFailedMarkLeavesTheOtherMarksAndIsLogged)
{
    for (const char *table : {"org_unit", "a01", "c01", "c02"})
        src->exec(QStringLiteral("update %1 set flag1 = 0").arg(QString::fromLatin1(table)));
    // The server refuses to mark one row of c01 as sent.
    src->exec(u("CREATE TRIGGER c01_mark BEFORE UPDATE ON c01 FOR EACH ROW "
                "BEGIN IF NEW.ID = 'c2' AND NEW.flag1 = 1 THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'c01 mark refused'; END IF; END"));
    const QString inc = file(u("inc.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), inc, true, true)) << log.text().toStdString();
    EXPECT_TRUE(QFile::exists(inc));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.lastText().toStdString();

    // The marks of the other tables stay; c01's statement marked nothing.
    for (const char *table : {"org_unit", "a01", "c02"})
        EXPECT_EQ(column(*src, QStringLiteral("select count(*) from %1 where flag1 <> 1 or flag1 is null")
                                   .arg(QString::fromLatin1(table))),
                  QStringList{u("0")})
            << table;
    EXPECT_EQ(column(*src, u("select count(*) from c01 where flag1 = 1")), QStringList{u("0")});
    // One line for the failed mark, naming the table and the server's reason.
    const QStringList failed = log.lines.filter(u("未能标记为已发送"));
    ASSERT_EQ(failed.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(failed.first().contains(u("c01"))) << failed.first().toStdString();
    EXPECT_TRUE(failed.first().contains(u("c01 mark refused"))) << failed.first().toStdString();

    // Those rows go again with the next incremental package, and are marked then.
    src->exec(u("DROP TRIGGER c01_mark"));
    const QString again = file(u("again.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), again, true, true)) << log.text().toStdString();
    EXPECT_TRUE(log.lines.filter(u("未能标记为已发送")).isEmpty()) << log.text().toStdString();
    EXPECT_EQ(column(*src, u("select count(*) from c01 where flag1 <> 1 or flag1 is null")), QStringList{u("0")});
    const QString dir = file(u("look-again"));
    QDir().mkpath(dir);
    ASSERT_TRUE(UnpackFileToFolder(again, dir));
    QFile c01(dir + u("/cxc01.xml"));
    ASSERT_TRUE(c01.open(QIODevice::ReadOnly));
    DataPacket p;
    QString e;
    ASSERT_TRUE(DataPacketXml::decode(c01.readAll(), &p, &e)) << e.toStdString();
    QStringList ids;
    for (const QVariantList &r : p.rows)
        ids << r[p.fieldIndex(u("ID"))].toString();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u("c1"), u("c2"), u("c3"), u("c4")}));
}

TEST_F(DataPackageTest, BadPackagesFailWithNothingWritten)
{
    const QString pkg = file(u("x.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false));
    const auto setKey = [](const char *Key, const QString &Value) {
        return [=](const QString &Dir) { IniFile::WriteString(Dir + u("maindata.ini"), u("SYS"), u(Key), Value); };
    };
    const struct
    {
        const char *name;
        std::function<void(const QString &)> change;
        const char *logged; // the log line, or null for an ErrorText
    } cases[] = {
        {"noini", [](const QString &Dir) { QFile::remove(Dir + u("maindata.ini")); }, "解压文件出错!"},
        {"notables", setKey("TableNames", QString()), "读取文件中表格数据出错1!"},
        {"nofiles", setKey("TableFileNames", QString()), "读取文件中表格数据出错2!"},
        {"type2", setKey("DataType", u("2")), nullptr},
        {"managers", setKey("TableNames", u("managers,c01,c02")), nullptr},
        {"metadata", setKey("TableNames", u("org_unit,c01,c02")), nullptr},
        {"dotdot", setKey("TableFileNames", u("../x,cxc01.xml,cxc02.xml")), nullptr},
        {"lengths", setKey("TableFileNames", u("cxa01.xml,cxc01.xml")), nullptr},
        {"missingfile", [](const QString &Dir) { QFile::remove(Dir + u("cxc01.xml")); }, nullptr},
        {"hostilefield",
         [](const QString &Dir) {
             QFile f(Dir + u("cxc02.xml"));
             f.open(QIODevice::ReadOnly);
             QByteArray b = f.readAll();
             f.close();
             b.replace("attrname=\"C0201\"", "attrname=\"C0201`=1;drop table a01;--\"");
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write(b);
         },
         nullptr},
        {"damagedxml",
         [](const QString &Dir) {
             QFile f(Dir + u("cxc01.xml"));
             f.open(QIODevice::ReadOnly);
             QByteArray b = f.readAll();
             f.close();
             b.chop(40);
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write(b);
         },
         nullptr},
    };
    const QString before = state(*dst);
    for (const auto &c : cases) {
        const QString bad = altered(pkg, u(c.name), c.change);
        EXPECT_FALSE(receive(bad)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.lines.contains(u(c.logged))) << c.name << " " << log.text().toStdString();
        }
        EXPECT_EQ(state(*dst), before) << c.name;
    }
    // Not a pack file at all.
    QFile junk(file(u("junk.dps")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a pack");
    junk.close();
    EXPECT_FALSE(receive(file(u("junk.dps"))));
    EXPECT_TRUE(log.lines.contains(u("解压文件出错!")));
    EXPECT_EQ(state(*dst), before);
}

// Packets whose value or text between rows is far longer than any real one:
// refused with the reason, nothing written, and the receive's own peak stays
// far below what it was given (each packet is read as it goes, and its reader
// never holds such a value).
TEST_F(DataPackageTest, HostileValuesInThePacketsAreRefusedInLittleMemory)
{
    const QString pkg = file(u("x.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false));
    // Puts Count bytes of Fill (with Before and After around them) in File at
    // the first occurrence of At.
    const auto inserted = [](const char *File, const QByteArray &At, const QByteArray &Before, char Fill, qint64 Count,
                             const QByteArray &After) {
        return [=](const QString &Dir) {
            QFile f(Dir + u(File));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray b = f.readAll();
            f.close();
            const qsizetype at = b.indexOf(At);
            ASSERT_GE(at, 0) << File;
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(b.left(at) + Before);
            const QByteArray piece(1024 * 1024, Fill);
            for (qint64 left = Count; left > 0; left -= piece.size())
                f.write(piece.constData(), qMin<qint64>(left, piece.size()));
            f.write(After + b.mid(at));
        };
    };
    const qint64 mb = 1024 * 1024;
    const struct
    {
        const char *name;
        std::function<void(const QString &)> change;
        const char *refused;
    } cases[] = {
        {"value", inserted("cxc01.xml", "<ROW ", "<ROW C0199=\"", 'x', 150 * mb, "\"/>"),
         "an attribute value is longer than 16 MB"},
        {"blanks", inserted("cxorg_unit.xml", "</ROWDATA>", "", ' ', 150 * mb, ""), "a text between two tags"},
        {"doctype", inserted("cxa01.xml", "<DATAPACKET", "<!DOCTYPE DATAPACKET [<!ENTITY e \"", 'e', 1000, "\">]>"),
         "document type declaration"},
    };
    const QString before = state(*dst);
    for (const auto &c : cases) {
        const QString bad = altered(pkg, u(c.name), c.change);
        const qvtest::PeakMemory peak;
        EXPECT_FALSE(receive(bad)) << c.name;
        EXPECT_LT(peak.growthMb(), 64) << c.name;
        EXPECT_TRUE(error.contains(u(c.refused))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(state(*dst), before) << c.name;
        QDir(file(u("alter-") + u(c.name))).removeRecursively();
        QFile::remove(bad);
    }
}

// The package's maindata.ini and its units are held within the one budget of
// a received file: an ini of too many lines, too long a value or too many
// bytes, and units past a budget set low, refuse the package by name with
// nothing written; a long unit name that fits is logged cut short.
TEST_F(DataPackageTest, AnIniOrUnitsPastTheirLimitsRefuseThePackageByName)
{
    const QString pkg = file(u("x.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false));
    const auto appended = [](const char *File, const QByteArray &Bytes) {
        return [=](const QString &Dir) {
            QFile f(Dir + u(File));
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(Bytes);
        };
    };
    const auto unitName = [](qint64 Chars) {
        return [=](const QString &Dir) {
            IniFile::WriteString(Dir + u("maindata.ini"), u("SYS"), u("UnitName"), QString(Chars, u'名'));
        };
    };
    // Units with names of 100,000 characters: 4 MB of text once read.
    const auto wideUnits = [](const QString &Dir) {
        QFile f(Dir + u("cxorg_unit.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray b = f.readAll();
        f.close();
        QByteArray rows;
        for (int i = 0; i < 20; ++i)
            rows += "<ROW Unit_ID=\"W" + QByteArray::number(i) + "\" Unit_Name=\"" + QByteArray(100000, 'w') + "\"/>";
        b.insert(b.indexOf("</ROWDATA>"), rows);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    };
    // Persons with keys of 100,000 characters: 4 MB of keys once read.
    const auto wideKeys = [](const QString &Dir) {
        QFile f(Dir + u("cxa01.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray b = f.readAll();
        f.close();
        QByteArray rows;
        for (int i = 0; i < 20; ++i)
            rows += "<ROW ID=\"K" + QByteArray::number(i) + QByteArray(100000, 'k') + "\" parentID=\"X\"/>";
        b.insert(b.indexOf("</ROWDATA>"), rows);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    };
    QByteArray lines;
    for (int i = 0; i < 20000; ++i)
        lines += ";\r\n";
    const struct
    {
        const char *name;
        std::function<void(const QString &)> change;
        qint64 budgetMb; // MaxReceiveHeldMB; 0 the default
        const char *refused; // in the log line and ErrorText; null: received
    } cases[] = {
        {"lines", appended("maindata.ini", lines), 0, "文件maindata.ini的行数超过了1000行的上限"},
        {"value", unitName(600000), 0, "文件maindata.ini中键UnitName的值有1200000字节, 超过了1048576字节的上限"},
        {"bytes", appended("maindata.ini", ";" + QByteArray(5 * 1024 * 1024, 'x')), 0,
         "字节, 超过了4194304字节的上限"},
        {"units", wideUnits, 1, "读取文件 cxorg_unit.xml 出错: 数据包 units.dps需要超过1 MB内存"},
        {"keys", wideKeys, 1, "读取文件 cxa01.xml 出错: 数据包 keys.dps需要超过1 MB内存"},
        {"long-name", unitName(200000), 0, nullptr},
    };
    for (const auto &c : cases) {
        const QString bad = altered(pkg, u(c.name), c.change);
        const QString before = state(*dst);
        SysVar.MaxReceiveHeldMB = c.budgetMb ? c.budgetMb : TSysVar::DefaultMaxReceiveHeldMB;
        const qvtest::PeakMemory peak;
        const bool ok = receive(bad);
        SysVar.MaxReceiveHeldMB = TSysVar::DefaultMaxReceiveHeldMB;
        EXPECT_LT(peak.growthMb(), 64) << c.name;
        for (const QString &line : std::as_const(log.lines))
            EXPECT_LT(line.size(), 300) << c.name << ": " << line.left(300).toStdString();
        if (!c.refused) {
            EXPECT_TRUE(ok) << c.name << ": " << error.toStdString();
            EXPECT_TRUE(log.lines.contains(u("数据包中单位名称: ") + QString(64, u'名') + u("…(共200000字)")))
                << log.text().left(2000).toStdString();
            continue;
        }
        EXPECT_FALSE(ok) << c.name;
        EXPECT_TRUE(error.contains(u(c.refused))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(state(*dst), before) << c.name;
        if (c.budgetMb == 0) {
            EXPECT_TRUE(error.startsWith(u("数据包 %1.dps 的 maindata.ini 超过了读取的上限, 文件未接收: ").arg(u(c.name))))
                << error.toStdString();
            EXPECT_TRUE(log.lines.contains(error)) << c.name;
        }
        QFile::remove(bad);
    }
}

// The budget holds for the whole receive, not only for its reads: the map of
// the units, their lists of IDs and their rows for the statements are held
// within it too, and the statements go a slice at a time (38,500 units under
// 64 MB grew the process by 104 MB). 30,000 are received within it, and
// 77,000 are refused, within it as well.
TEST_F(DataPackageTest, TheWholeReceiveOfManyUnitsStaysWithinTheBudget)
{
    const QString pkg = file(u("x.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false));
    const auto units = [](int Count) {
        return [=](const QString &Dir) {
            QFile f(Dir + u("cxorg_unit.xml"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QByteArray b = f.readAll();
            f.close();
            QByteArray rows;
            for (int i = 0; i < Count; ++i)
                rows += "<ROW Unit_ID=\"M" + QByteArray::number(i) + "\" Parent_ID=\"X\" Unit_Name=\"unit "
                        + QByteArray::number(i) + "\" unit_code=\"" + QByteArray::number(100000 + i)
                        + "\" sysType=\"1\" FLevel=\"2\" flag1=\"0\"/>";
            b.insert(b.indexOf("</ROWDATA>"), rows);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(b);
        };
    };
    const struct
    {
        int units;
        bool received;
    } cases[] = {{30000, true}, {77000, false}};
    for (const auto &c : cases) {
        const QString bad = altered(pkg, u("units-%1").arg(c.units), units(c.units));
        const QString before = state(*dst);
        SysVar.MaxReceiveHeldMB = 64;
        const qvtest::PeakMemory peak;
        const bool ok = receive(bad);
        const qint64 grown = peak.growthMb();
        SysVar.MaxReceiveHeldMB = TSysVar::DefaultMaxReceiveHeldMB;
        EXPECT_LT(grown, 64) << c.units;
        EXPECT_EQ(ok, c.received) << c.units << ": " << error.toStdString();
        if (c.received) {
            EXPECT_EQ(dst->scalar(u("SELECT COUNT(*) FROM org_unit WHERE LowerLevel LIKE 'M%'")).toInt(), c.units);
        } else {
            EXPECT_TRUE(error.contains(u("读取文件 cxorg_unit.xml 出错: 数据包 units-77000.dps需要超过64 MB内存")))
                << error.toStdString();
            EXPECT_EQ(state(*dst), before);
        }
        QFile::remove(bad);
    }
}

// A database a lenient server filled holds zero dates ('0000-00-00'): the
// package sends them as no date, as the person file does, and the receiver
// stores none. A failed export leaves no file, and an older one as it was.
TEST_F(DataPackageTest, ZeroDatesGoOutAsNoDateAndAFailedExportLeavesNoFile)
{
    src->exec(u("SET SESSION sql_mode = ''"));
    src->exec(u("UPDATE a01 SET A0103 = '0000-00-00 00:00:00' WHERE personID = 'P1'"));
    src->exec(u("UPDATE c02 SET C0204 = '0000-00-00' WHERE ID = 'e1'"));
    ASSERT_EQ(column(*src, u("select count(*) from a01 where A0103 = '0000-00-00 00:00:00'")), QStringList{u("1")});
    const QString pkg = file(u("zero.dps"));
    messages.clear();
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false)) << messages.lastText().toStdString();
    EXPECT_TRUE(messages.lastText().isEmpty()) << messages.lastText().toStdString();
    const QString dir = file(u("zero-unpacked"));
    QDir().mkpath(dir);
    ASSERT_TRUE(UnpackFileToFolder(pkg, dir));
    const QString a01 = GbkCodec::toUnicode([&] {
        QFile f(dir + u("/cxa01.xml"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    const qsizetype row = a01.indexOf(u("ID=\"a1\""));
    ASSERT_GE(row, 0) << a01.toStdString();
    const QString line = a01.mid(a01.lastIndexOf(u("<ROW"), row), a01.indexOf(u("/>"), row) - a01.lastIndexOf(u("<ROW"), row));
    EXPECT_FALSE(line.contains(u("A0103"))) << line.toStdString();
    ASSERT_TRUE(receive(pkg)) << error.toStdString() << log.text().toStdString();
    // Of the received dates only those that are days are stored (P3's birth, e3's date).
    EXPECT_EQ(column(*dst, u("select count(*), sum(A0103 = '1990-01-01') from a01 where A0103 is not null")),
              QStringList{u("1|1")});
    EXPECT_EQ(column(*dst, u("select count(*), sum(C0204 = '2011-03-31') from c02 where C0204 is not null")),
              QStringList{u("1|1")});

    // A failed export: a registered person table that has no physical table.
    src->exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c09', '无表', '2', '1')"));
    const QString fresh = file(u("failed.dps"));
    messages.clear();
    EXPECT_FALSE(exportFrom(*srcDc, u("X"), fresh, true, false));
    EXPECT_TRUE(messages.lastText().startsWith(u("生成文件时出错!"))) << messages.lastText().toStdString();
    EXPECT_FALSE(QFile::exists(fresh));
    const QByteArray old = [&] {
        QFile f(pkg);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(exportFrom(*srcDc, u("X"), pkg, true, false));
    QFile kept(pkg);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
}

TEST_F(DataPackageTest, ExportWithoutPersonsWritesNoFile)
{
    src->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, FLevel) VALUES ('E','-1','0','空',1)"));
    const QString pkg = file(u("empty.dps"));
    EXPECT_FALSE(exportFrom(*srcDc, u("E"), pkg, true, false));
    EXPECT_EQ(log.lines, QStringList{u("没找到数据!")});
    EXPECT_FALSE(QFile::exists(pkg));
    EXPECT_FALSE(exportFrom(*srcDc, QString(), pkg, true, false));
}

TEST_F(DataPackageTest, Helpers)
{
    QStringList units;
    srcDc->CollectUnitIDs(u("X"), units, true, true);
    EXPECT_EQ(units, (QStringList{u("X"), u("X1"), u("X11"), u("X2")}));
    units.clear();
    srcDc->CollectUnitIDs(u("X"), units, true, false);
    EXPECT_EQ(units, (QStringList{u("X1"), u("X11"), u("X2")}));
    QStringList persons;
    src->exec(u("update a01 set flag1 = NULL where ID = 'a2'"));
    srcDc->CollectPersonIDs(persons, {u("X"), u("X1")}, true);
    EXPECT_EQ(persons, QStringList{u("P2")});
    QString first;
    srcDc->GetFirstPersonID(first);
    EXPECT_EQ(first, u("P1"));
    QStringList tables;
    srcDc->GetPersonTableIDs(tables);
    EXPECT_EQ(tables, (QStringList{u("a01"), u("c01"), u("c02")}));
    dst->exec(u("INSERT INTO org_unit (Unit_ID, LowerLevel) VALUES ('L1','X1')"));
    const QHash<QString, QString> map = dstDc->MapPackageUnits({u("X1"), u("X9")});
    EXPECT_EQ(map.value(u("X1")), u("L1"));
    EXPECT_EQ(map.value(u("X9")).size(), 36);
}

namespace {

// The unit rows of a package: Unit_ID -> "unit_name|flag1".
QHash<QString, QString> packageUnits(const QString &Package, const QString &Dir)
{
    QDir(Dir).removeRecursively();
    QDir().mkpath(Dir);
    EXPECT_TRUE(UnpackFileToFolder(Package, Dir));
    QFile f(Dir + u("/cxorg_unit.xml"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    DataPacket p;
    QString e;
    EXPECT_TRUE(DataPacketXml::decode(f.readAll(), &p, &e)) << e.toStdString();
    QHash<QString, QString> out;
    for (const QVariantList &r : std::as_const(p.rows))
        out.insert(r[p.fieldIndex(u("Unit_ID"))].toString(),
                   r[p.fieldIndex(u("unit_name"))].toString() + u'|' + r[p.fieldIndex(u("flag1"))].toString());
    return out;
}

} // namespace

// A unit another clerk saves while an incremental package is made (forced
// just before the units are marked sent) went in the package as it was read:
// it stays unsent and goes, as saved, in the next package; a receiver of all
// three packages ends with the saved unit. The package writes the units
// being sent as unsent ("0") and the others as stored.
TEST_F(DataPackageTest, AUnitSavedWhileAnIncrementalPackageIsMadeGoesInTheNextOne)
{
    const QString full = file(u("full.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), full, true, false)) << log.text().toStdString();
    ASSERT_TRUE(receive(full)) << error.toStdString();

    src->exec(u("update org_unit set unit_name = '一处改', flag = 0, flag1 = 0 where Unit_ID = 'X1'"));
    src->exec(u("update a01 set A0101 = '张三改', flag1 = 0 where ID = 'a1'"));
    bool edited = false;
    srcDc->Runner().BeforeStatement = [&](const QString &Sql) {
        if (!edited && Sql.contains(u("update org_unit set flag1 = 1"))) {
            edited = true;
            // What the unit page's save writes.
            src->exec(u("update org_unit set unit_name = '一处再改', flag = 0, flag1 = 0 where Unit_ID = 'X1'"));
        }
    };
    const QString inc1 = file(u("inc1.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), inc1, true, true)) << log.text().toStdString();
    srcDc->Runner().BeforeStatement = nullptr;
    ASSERT_TRUE(edited);
    QHash<QString, QString> units = packageUnits(inc1, file(u("look-inc1")));
    EXPECT_EQ(units.value(u("X1")), u("一处改|0"));
    EXPECT_EQ(units.value(u("X")), u("上级单位|1"));
    EXPECT_EQ(units.value(u("X2")), u("二处|1"));
    EXPECT_EQ(column(*src, u("select concat(Unit_ID, ':', flag1) from org_unit order by Unit_ID")),
              (QStringList{u("X:1"), u("X1:0"), u("X11:1"), u("X2:1")}));
    ASSERT_TRUE(receive(inc1)) << error.toStdString();

    src->exec(u("update a01 set flag1 = 0 where ID = 'a1'"));
    const QString inc2 = file(u("inc2.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), inc2, true, true)) << log.text().toStdString();
    units = packageUnits(inc2, file(u("look-inc2")));
    EXPECT_EQ(units.value(u("X1")), u("一处再改|0"));
    EXPECT_EQ(column(*src, u("select count(*) from org_unit where flag1 <> 1")), QStringList{u("0")});
    ASSERT_TRUE(receive(inc2)) << error.toStdString();
    EXPECT_EQ(column(*dst, u("select unit_name from org_unit where LowerLevel = 'X1'")), QStringList{u("一处再改")});
}

// A receive into a unit another clerk deletes just before the receive's
// first write (full and incremental packages): refused with its reason,
// nothing written; the receiver holds what the delete left.
TEST_F(DataPackageTest, AReceiveIntoAUnitDeletedMeanwhileIsRefusedAndWritesNothing)
{
    const QString full = file(u("full.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), full, true, false)) << log.text().toStdString();
    src->exec(u("update org_unit set flag1 = 0"));
    src->exec(u("update a01 set flag1 = 0 where ID = 'a1'"));
    const QString inc = file(u("inc.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), inc, true, true)) << log.text().toStdString();
    const QString y = u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, "
                        "hasChild) VALUES ('Y','-1','0','900','收方',0,1,0)");
    for (const QString &package : {full, inc}) {
        if (column(*dst, u("select count(*) from org_unit where Unit_ID = 'Y'")) == QStringList{u("0")})
            dst->exec(y);
        bool deleted = false;
        QString afterDelete;
        dstDc->Runner().BeforeStatement = [&](const QString &Sql) {
            if (!deleted && packagekit::firstWrite(Sql)) {
                deleted = true;
                auto other = connectTo(*dst);
                EXPECT_TRUE(other->DeleteUnitNode(u("Y"), u("0"), u("-1"), u("收方")));
                afterDelete = state(*dst);
            }
        };
        const bool ok = receive(package);
        dstDc->Runner().BeforeStatement = nullptr;
        ASSERT_TRUE(deleted) << package.toStdString();
        EXPECT_FALSE(ok) << package.toStdString();
        EXPECT_EQ(error, u("目标单位已被其他操作员删除，不能接收!"));
        EXPECT_TRUE(log.lines.contains(u("目标单位已被其他操作员删除，不能接收!"))) << log.text().toStdString();
        EXPECT_EQ(state(*dst), afterDelete);
        EXPECT_EQ(column(*dst, u("select Unit_ID from org_unit")), QStringList{u("Z")});
        EXPECT_EQ(column(*dst, u("select count(*) from a01")), QStringList{u("0")});
        EXPECT_FALSE(dstDc->TransactionOpen());
    }
}

// The other order: the receive holds its unit when a clerk's delete of it
// comes (forced just after the receive locked it). The delete waits for the
// receive, then finds the received units under the unit and refuses: nothing
// is left without its unit. The unit shows its children, counted as they are.
TEST_F(DataPackageTest, AUnitDeleteWaitsForTheReceiveIntoTheUnit)
{
    const QString full = file(u("full.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), full, true, false)) << log.text().toStdString();
    // W below Z: the delete locks Z, then W.
    dst->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, hasChild) "
                "VALUES ('W','Z','0','810','别处下',0,2,0)"));
    dst->exec(u("UPDATE org_unit SET hasChild = 1 WHERE Unit_ID = 'Z'"));
    packagekit::OtherClerk clerk(*dst);
    bool locked = false, started = false;
    dstDc->Runner().BeforeStatement = [&](const QString &Sql) {
        if (!locked) {
            locked = packagekit::firstWrite(Sql);
            return;
        }
        if (!started) {
            started = true;
            clerk.Start([](TMySQLDataCenter &Dc) { return Dc.DeleteUnitNode(u("W"), u("0"), u("Z"), u("别处下")); });
        }
    };
    const bool ok = receive(full, u("W"), 3);
    const bool removed = clerk.Join();
    dstDc->Runner().BeforeStatement = nullptr;
    ASSERT_TRUE(started);
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_FALSE(removed);
    EXPECT_EQ(messages.lastText(), u("该结点下存在子节点,不允许删除!"));
    EXPECT_EQ(column(*dst, u("select count(*) from org_unit o left join org_unit p on p.Unit_ID = o.Parent_ID "
                              "where o.Parent_ID <> '-1' and p.Unit_ID is null")),
              QStringList{u("0")});
    EXPECT_EQ(column(*dst, u("select count(*) from a01 a left join org_unit p on p.Unit_ID = a.parentID "
                              "where p.Unit_ID is null")),
              QStringList{u("0")});
    EXPECT_EQ(column(*dst, u("select count(*) from org_unit where Parent_ID = 'W'")), QStringList{u("1")});
    EXPECT_EQ(column(*dst, u("select hasChild from org_unit where Unit_ID in ('W', 'Z') order by Unit_ID")),
              (QStringList{u("1"), u("1")}));
}

// The receive's hasChild is the children as they are: an incremental
// package received under a unit without children marks it (the receive
// wrote no mark at all before); a full one merged into the unit itself with
// nothing below leaves the mark off.
TEST_F(DataPackageTest, TheTargetShowsChildrenExactlyWhenItHasThem)
{
    src->exec(u("update org_unit set flag1 = 0"));
    src->exec(u("update a01 set flag1 = 0 where ID = 'a1'"));
    const QString inc = file(u("inc.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X"), inc, true, true)) << log.text().toStdString();
    ASSERT_TRUE(receive(inc)) << error.toStdString();
    EXPECT_EQ(column(*dst, u("select hasChild from org_unit where Unit_ID = 'Y'")), QStringList{u("1")});

    const QString alone = file(u("alone.dps"));
    ASSERT_TRUE(exportFrom(*srcDc, u("X2"), alone, false, false)) << log.text().toStdString();
    ASSERT_TRUE(receive(alone, u("Z"), 1, false, false)) << error.toStdString();
    EXPECT_EQ(column(*dst, u("select count(*) from org_unit where Parent_ID = 'Z'")), QStringList{u("0")});
    EXPECT_EQ(column(*dst, u("select hasChild from org_unit where Unit_ID = 'Z'")), QStringList{u("0")});
}

// A package from an installation whose columns hold more: a value with more
// places, a larger fraction for an integer column or a longer text than the
// receiver's column refuses the whole package, naming the table, the field and
// the value, with nothing written; also on a session the server would let
// round and cut (no strict mode).
TEST_F(DataPackageTest, AValueTheReceiversColumnCannotHoldRefusesThePackage)
{
    const QString sixty = QString(60, QChar(0x5F20));
    const struct
    {
        const char *name;
        const char *alter;  // the sender's wider column
        const char *update; // the value it then holds
        QString refusal;
    } cases[] = {
        {"places", "ALTER TABLE c02 MODIFY C0203 decimal(12,3)", "UPDATE c02 SET C0203 = 0.125 WHERE ID = 'e1'",
         u("表 c02 的字段 C0203 的值 \"0.125\" 与本机的列不符: \"C0203\"最多2位小数!")},
        {"fraction", "ALTER TABLE c01 MODIFY C0102 decimal(10,1)", "UPDATE c01 SET C0102 = 1.5 WHERE ID = 'c1'",
         u("表 c01 的字段 C0102 的值 \"1.5\" 与本机的列不符: \"C0102\"必须是整数!")},
        {"text", "ALTER TABLE c01 MODIFY C0101 varchar(80)", nullptr,
         u("表 c01 的字段 C0101 的值 \"%1\" 与本机的列不符: \"C0101\"最多50个字符!").arg(sixty)},
    };
    for (const bool lenient : {false, true}) {
        for (const auto &c : cases) {
            src = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
            addTables(*src);
            seedSource();
            src->exec(QString::fromLatin1(c.alter));
            if (c.update)
                src->exec(QString::fromLatin1(c.update));
            else
                execBound(*src, u("UPDATE c01 SET C0101 = ? WHERE ID = 'c1'"), {sixty});
            srcDc = connectTo(*src);
            const QString pkg = file(QString::fromLatin1(c.name) + u(".dps"));
            ASSERT_TRUE(exportFrom(*srcDc, u("X"), pkg, true, false)) << c.name;
            if (lenient)
                dstDc->ExecSql(u("SET SESSION sql_mode = ''"));
            const QString before = state(*dst);
            EXPECT_FALSE(receive(pkg, u("Y"), 2, true, true)) << c.name;
            EXPECT_TRUE(error.contains(c.refusal)) << c.name << ": " << error.toStdString();
            EXPECT_FALSE(error.contains(u("Data truncated")) || error.contains(u("Data too long"))) << c.name;
            EXPECT_EQ(state(*dst), before) << c.name;
        }
    }
    // The same package into a column that holds the value is taken as it is.
    dst->exec(u("ALTER TABLE c01 MODIFY C0101 varchar(80)"));
    dstDc = connectTo(*dst);
    const QString pkg = file(u("text.dps"));
    ASSERT_TRUE(receive(pkg, u("Y"), 2, true, true)) << error.toStdString();
    EXPECT_EQ(column(*dst, u("select C0101 from c01 where C0101 like '张%'")), QStringList{sixty});
}
