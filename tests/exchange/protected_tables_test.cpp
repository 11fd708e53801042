// The operator, system and metadata tables are never opened to a receive: a
// structure file (.PRP) that registers one of them in xstable is refused
// whole, and a registration already in the local xstable (however it got
// there) gives no receiver such a table to write. The two-file attack: a
// .PRP registering managers as a person table, then a unit data package
// (.dps) carrying a managers row with a plain password and every function.

#include "AdoXmlRecordset.h"
#include "DataPacket.h"
#include "DataPacketXml.h"
#include "IniFile.h"
#include "MessageRecorder.h"
#include "PackageTestKit.h"
#include "TCompressClass.h"
#include "TConfigPackage.h"
#include "TDataPackage.h"
#include "TExportTable.h"
#include "TMySQLDataCenter.h"
#include "TNodeData.h"
#include "TOnlineReportTable.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using packagekit::connectTo;
using packagekit::RecordedLog;

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Every table of a fresh schema but the information tables a receive may
// write (the basic person table, the units, the photos): the operator, role,
// function, change-order and metadata tables, read from the schema itself so
// that a table added to it later is covered too.
QStringList protectedTablesOfTheSchema(const qvtest::TestDb &Db)
{
    QSqlQuery q(Db.db());
    q.exec(u("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
             "AND TABLE_NAME NOT IN ('a01', 'org_unit', 'xspictures') ORDER BY TABLE_NAME"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

class ProtectedTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        src = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        dst = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        src->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, flag1, FLevel, "
                    "Flag_Order, hasChild) VALUES ('X','-1','0','100','发方',0,0,1,1,0)"));
        src->exec(u("INSERT INTO a01 (ID, unitID, parentID, personID, sort, flag, flag1, A0101) "
                    "VALUES ('a1','','X','P1',1,0,0,'张三')"));
        dst->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, FLevel, hasChild) "
                    "VALUES ('Y','-1','0','900','收方',0,1,0)"));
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

    QString file(const QString &Name) const { return tmp.path() + u'/' + Name; }

    QStringList rows(const qvtest::TestDb &Db, const QString &Sql) const
    {
        QSqlQuery q(Db.db());
        EXPECT_TRUE(q.exec(Sql)) << Sql.toStdString();
        QStringList out;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 12 && q.value(i).isValid(); ++i)
                cells << (q.isNull(i) ? u("~") : q.value(i).toString());
            out << cells.join(u'|');
        }
        return out;
    }

    // The source's structure file with one more xstable row (Table, Type)
    // and one xstableitem row for it, packed as Name.PRP.
    QString structureFileRegistering(const QString &Table, const QString &Type, const QString &Name)
    {
        const QString base = file(u("base.PRP"));
        if (!QFile::exists(base)) {
            TConfigPackage out(*srcDc);
            EXPECT_TRUE(out.ExportConfigPackage(base, nullptr));
        }
        const QString folder = file(u("prp-") + Name) + u'/';
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        EXPECT_TRUE(UnpackFileToFolder(base, folder));
        const auto append = [&](const char *T, const QList<std::pair<const char *, QString>> &Values) {
            const QString path = folder + QString::fromLatin1(T) + u(".mta");
            AdoXml::Recordset rs;
            QString error;
            ASSERT_TRUE(AdoXml::ReadFile(path, rs, error)) << error.toStdString();
            QVariantList row(rs.Fields.size());
            for (const auto &[field, value] : Values)
                row[rs.FieldIndex(QString::fromLatin1(field))] = value;
            rs.Rows << row;
            AdoXml::Writer w(path);
            ASSERT_TRUE(w.Begin(rs.Fields));
            for (const QVariantList &r : std::as_const(rs.Rows))
                ASSERT_TRUE(w.WriteRow(r));
            ASSERT_TRUE(w.Commit());
        };
        append("xstable", {{"tableID", Table}, {"tableName", u("人员")}, {"tableType", Type}, {"useable", u("1")}});
        append("xstableitem", {{"tableID", Table}, {"fieldID", u("Managers_Pwd")}, {"name", u("口令")},
                               {"type", u("varchar")}, {"length", u("5")}});
        const QString prp = file(Name + u(".PRP"));
        EXPECT_TRUE(PackFolderToFile(folder, prp));
        return prp;
    }

    // The source's full data package of X with its person table replaced by
    // one packet of Table holding Packet, packed as Name.dps.
    QString dataPackageCarrying(const QString &Table, const DataPacket &Packet, const QString &Name)
    {
        const QString base = file(u("base.dps"));
        if (!QFile::exists(base)) {
            TDataPackage p(*srcDc);
            TNodeData n;
            n.UnitID = u("X");
            n.UnitName = u("发方");
            n.FileName = base;
            EXPECT_TRUE(p.ExportDataPackage(n, true, false, &log, QString(), QString()));
        }
        const QString folder = file(u("dps-") + Name) + u'/';
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        EXPECT_TRUE(UnpackFileToFolder(base, folder));
        QByteArray bytes;
        QString error;
        EXPECT_TRUE(DataPacketXml::encode(Packet, &bytes, &error)) << error.toStdString();
        const QString packet = u("cx") + Table + u(".xml");
        QFile f(folder + packet);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        IniFile::WriteString(folder + u("maindata.ini"), u("SYS"), u("TableNames"), Table);
        IniFile::WriteString(folder + u("maindata.ini"), u("SYS"), u("TableFileNames"), packet);
        const QString dps = file(Name + u(".dps"));
        EXPECT_TRUE(PackFolderToFile(folder, dps));
        return dps;
    }

    bool receive(const QString &File, QString &Error)
    {
        TDataPackage p(*dstDc);
        TNodeData n;
        n.UnitID = u("Y");
        n.UnitName = u("收方");
        n.FileName = File;
        log.lines.clear();
        return p.ImportDataPackage(2, n, &log, false, false, true, Error);
    }

    QTemporaryDir tmp;
    std::unique_ptr<qvtest::TestDb> src, dst;
    std::unique_ptr<TMySQLDataCenter> srcDc, dstDc;
    RecordedLog log;
    qvtest::MessageRecorder messages;
};

// The whole attack, both halves: the structure file is refused and changes
// nothing; and even with managers registered as a person table here (as the
// structure file would have left it before), the data package is refused
// and no operator is added.
TEST_F(ProtectedTablesTest, AStructureFileThenADataPackageCannotAddAnOperator)
{
    const QStringList operatorsBefore = rows(*dst, u("SELECT * FROM managers ORDER BY Managers_ID"));
    const QStringList registeredBefore = rows(*dst, u("SELECT tableID, tableType FROM xstable ORDER BY tableID"));
    const QString prp = structureFileRegistering(u("managers"), u("1"), u("managers"));
    TConfigPackage in(*dstDc);
    EXPECT_FALSE(in.ImportConfigPackage(prp, nullptr, 0));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.lastText().contains(u("登记了系统表\"managers\""))) << messages.lastText().toStdString();
    EXPECT_EQ(rows(*dst, u("SELECT tableID, tableType FROM xstable ORDER BY tableID")), registeredBefore);
    EXPECT_EQ(in.LastStructureStatements, 0);

    dst->exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('managers','人员','1','1')"));
    DataPacket p;
    for (const char *f : {"Managers_ID", "Unit_ID", "Managers_Name", "Managers_LoginName", "Managers_Pwd", "Fun_Acl",
                          "Flag_admin"})
        p.fields.append({QString::fromLatin1(f), DataPacket::Text, 200});
    p.rows.append({u("m-intruder"), u("X"), u("admin"), u("intruder"), u("plain"),
                   u("1,2,3,4,5,6,7,8,9;all;all;all"), u("1")});
    QString error;
    EXPECT_FALSE(receive(dataPackageCarrying(u("managers"), p, u("operator")), error));
    EXPECT_TRUE(error.contains(u("managers"))) << error.toStdString();
    EXPECT_EQ(rows(*dst, u("SELECT * FROM managers ORDER BY Managers_ID")), operatorsBefore);
    EXPECT_EQ(dst->scalar(u("SELECT COUNT(*) FROM managers WHERE Managers_LoginName = 'intruder'")).toInt(), 0);
}

// Each protected table, registered under each information type and in
// another spelling: the structure file that names it is refused with that
// name and leaves xstable as it was; registered here by hand, no receiver's
// list of target tables (person tables, organisation and photo tables, the
// export's and the upload's lists) holds it, and a data package naming it is
// refused with the table unchanged.
TEST_F(ProtectedTablesTest, EveryProtectedTableIsRefusedByEveryReceiver)
{
    const QStringList tables = protectedTablesOfTheSchema(*dst);
    for (const char *t : {"managers", "operators", "operator_role", "sysfunction", "t_sysorder", "xstable",
                          "xstableitem", "xspageperiod", "xsdic", "xsdicitem"})
        ASSERT_TRUE(tables.contains(QString::fromLatin1(t), Qt::CaseInsensitive)) << t;
    const QStringList registeredBefore = rows(*dst, u("SELECT tableID, tableType FROM xstable ORDER BY tableID"));
    int n = 0;
    for (const QString &table : tables) {
        const QString spelling = n % 2 ? table.toUpper() : table;
        const QString type = QString::number(1 + n % 4);
        const std::string what = (spelling + u(" type ") + type).toStdString();
        ++n;

        messages.clear();
        TConfigPackage in(*dstDc);
        EXPECT_FALSE(in.ImportConfigPackage(structureFileRegistering(spelling, type, table), nullptr, 0)) << what;
        EXPECT_TRUE(messages.lastText().contains(u("登记了系统表\"") + spelling + u'"'))
            << what << ": " << messages.lastText().toStdString();
        EXPECT_EQ(rows(*dst, u("SELECT tableID, tableType FROM xstable ORDER BY tableID")), registeredBefore) << what;

        QSqlQuery add(dst->db());
        add.prepare(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES (?, '表', ?, '1')"));
        add.addBindValue(spelling);
        add.addBindValue(type);
        ASSERT_TRUE(add.exec()) << what;
        const QStringList everyType{u("1"), u("2"), u("3"), u("4")};
        EXPECT_FALSE(dstDc->InformationTableIDs(everyType).contains(table.toLower())) << what;
        QStringList personTables;
        dstDc->GetPersonTableIDs(personTables);
        EXPECT_FALSE(personTables.contains(spelling)) << what;
        for (const TExportTable &e : dstDc->ExportPersonTables())
            EXPECT_NE(e.TableID.toLower(), table.toLower()) << what;
        for (const TOnlineReportTable &o : dstDc->OnlineReportTables())
            EXPECT_NE(o.TableID.toLower(), table.toLower()) << what;

        const QStringList before = rows(*dst, u("SELECT * FROM ") + table);
        DataPacket p;
        p.fields.append({u("ID"), DataPacket::Text, 36});
        p.rows.append({u("intruder")});
        QString error;
        EXPECT_FALSE(receive(dataPackageCarrying(spelling, p, table), error)) << what;
        EXPECT_TRUE(error.contains(spelling)) << what << ": " << error.toStdString();
        EXPECT_EQ(rows(*dst, u("SELECT * FROM ") + table), before) << what;

        QSqlQuery drop(dst->db());
        drop.prepare(u("DELETE FROM xstable WHERE tableID = ?"));
        drop.addBindValue(spelling);
        ASSERT_TRUE(drop.exec()) << what;
    }
}

} // namespace
