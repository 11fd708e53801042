#pragma once

#include "ClientTestKit.h"
#include "DataPacket.h"
#include "TClientManager.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TOnlineReportUpload.h"
#include "TestDb.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>
#include <stdexcept>

namespace onlinekit {

inline QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// A schema with the seed and a small unit tree, persons and change orders,
// the data centre of the settings record connected to it, and a dispatcher
// and processing server on 127.0.0.1.
//
// Units: L (the local unit, top) with the children A (reported, server ID
// "RA") and B (unsent), A with the child A1 (reported, no server ID yet);
// X, a further top unit. Person rows (a01): p1 L unsent, p2 L reported, p3 A
// flag NULL, p4 A1 unsent, p5 B reported, p6 X unsent. c01 rows (type 2, the
// conditions 学校 C0107 typed and 类别 C0101 among QX 1 甲, 2 乙, 3 丙):
// c1 L (1, a), c2 A1 (2, a), c3 L (3, a), c4 L (1, b) unsent, c5 A (1, a)
// reported. Change orders: o1 and o3 unsent, o2 sent.
class OnlineReportTest : public clientkit::ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        TClientManager::SetDefaultTimeouts(2000, 2000);
        SysVar.ServerIP = QStringLiteral("127.0.0.1");
        SysVar.ServerPort = QString::number(dispatcher.port());
        db = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db->schema();
        t.User = s.user;
        t.Password = s.password;
        SysVar.ConnectionString = t.ToText();
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        dc->Connect(error);
        ASSERT_EQ(error, QString());
        SysVar.DataCenter = dc.get();
        seed();
    }
    void TearDown() override
    {
        SysVar.DataCenter = nullptr;
        dc.reset();
        db.reset();
        TClientManager::SetDefaultTimeouts(10000, 30000);
        ClientTest::TearDown();
    }

    void seed()
    {
        db->exec(u("CREATE TABLE c01 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
                   "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
                   "C0101 varchar(20), C0107 varchar(50), PRIMARY KEY (ID)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        db->exec(u("INSERT INTO xstable (tableID, tableName, tableType, useable) VALUES ('c01', '履历', '2', '1')"));
        db->exec(u("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, sort, "
                   "TransFieldKey, TransMuti, flag) VALUES "
                   "('c01','C0107','学校','varchar','50','','1',1,1,0,NULL), "
                   "('c01','C0101','类别','varchar','20','QX','1',2,1,1,'0'), "
                   "('c01','C0102','不用','varchar','20','','0',3,1,0,NULL), "
                   "('c01','C0103','非键','varchar','20','','1',4,0,0,NULL)"));
        db->exec(u("INSERT INTO xsdic (dicID, dicDescription, dicType, hasChild) VALUES ('QX', '类别', '0', '1')"));
        db->exec(u("INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, rootFlag) "
                   "VALUES ('QX','1','甲','0','QX','0',1), ('QX','2','乙','0','QX','0',2), ('QX','3','丙','0','QX','0',3)"));
        db->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, Remote_Unit_ID, unit_code, unit_name, flag, FLevel) "
                   "VALUES ('L','-1','0','','001','本地',0,1), ('A','L','0','RA','002','甲单位',1,2), "
                   "('B','L','0',NULL,'003','乙单位',0,2), ('A1','A','0',NULL,'004','甲下',1,3), "
                   "('X','-1','0','','009','别处',0,1)"));
        db->exec(u("INSERT INTO a01 (ID, unitID, parentID, personID, flag, A0101) VALUES "
                   "('p1','','L','P1',0,'一'), ('p2','','L','P2',1,'二'), ('p3','','A','P3',NULL,'三'), "
                   "('p4','','A1','P4',0,'四'), ('p5','','B','P5',1,'五'), ('p6','','X','P6',0,'六')"));
        db->exec(u("INSERT INTO c01 (ID, parentID, personID, flag, C0101, C0107) VALUES "
                   "('c1','L','P1',0,'1','a'), ('c2','A1','P4',0,'2','a'), ('c3','L','P1',0,'3','a'), "
                   "('c4','L','P2',0,'1','b'), ('c5','A','P3',1,'1','a')"));
        db->exec(u("INSERT INTO t_sysorder (ID, FType, FTableID, FKeyFieldID, FKeyFieldValue, FDate, Flag, Flag1) VALUES "
                   "('o1','delete','a01','id','q1',NOW(),'0','0'), ('o2','delete','c01','id','q2',NOW(),'1','0'), "
                   "('o3','delete','org_unit','Unit_ID','RZ',NOW(),NULL,'0')"));
    }

    // Every flag and server ID of the tables the upload touches, as one text.
    QString state() const
    {
        QString out;
        const char *queries[] = {
            "SELECT Unit_ID, Parent_ID, IFNULL(Remote_Unit_ID,'~'), IFNULL(flag,'~') FROM org_unit ORDER BY Unit_ID",
            "SELECT ID, IFNULL(flag,'~') FROM a01 ORDER BY ID", "SELECT ID, IFNULL(flag,'~') FROM c01 ORDER BY ID",
            "SELECT ID, IFNULL(Flag,'~') FROM t_sysorder ORDER BY ID"};
        for (const char *sql : queries) {
            QSqlQuery q(db->db());
            if (!q.exec(QString::fromLatin1(sql)))
                throw std::runtime_error("state query failed");
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i).toString();
                out += row.join(u'/') + u' ';
            }
            out += u'|';
        }
        return out;
    }

    QString value(const QString &Sql) const { return db->scalar(Sql).toString(); }

    void scriptServers(const QList<QByteArray> &Answers)
    {
        QList<qvtest::FakeReportingServer::Action> dispatch;
        QList<qvtest::FakeReportingServer::Action> answers;
        for (const QByteArray &a : Answers) {
            dispatch.append({qvtest::FakeReportingServer::dispatcherReply(QStringLiteral("127.0.0.1"),
                                                                          QString::number(processing.port()))});
            answers.append({a});
        }
        dispatcher.script(dispatch);
        processing.script(answers);
    }
    static QByteArray accepted() { return qvtest::FakeReportingServer::packet(103, {{0x01, "1"}}); }

    // The last request the processing server got, with its data sets.
    struct Sent
    {
        TClientCommand command;
        QList<DataPacket> sets;
    };
    Sent lastRequest() const
    {
        Sent s;
        const QList<QByteArray> got = processing.requests();
        if (got.isEmpty())
            return s;
        DecodePacket(got.last(), s.command);
        for (int i = 3; i < s.command.ItemData.size(); ++i) {
            DataPacket p;
            EXPECT_TRUE(DataPacket::decode(s.command.ItemData.at(i), &p));
            s.sets << p;
        }
        return s;
    }

    // The texts of one column of a data set, in row order.
    static QStringList column(const DataPacket &Set, const char *Name)
    {
        QStringList out;
        const int i = Set.fieldIndex(QString::fromLatin1(Name));
        for (const QVariantList &row : Set.rows)
            out << (i >= 0 ? DataPacket::valueText(row.value(i), Set.fields.at(i).type) : QStringLiteral("?"));
        return out;
    }

    // The choice of the fixture's tabs: a01 (hidden), c01 with 学校 = School
    // and the items checked, xspictures.
    TOnlineReportChoice choice(const QString &School = QStringLiteral("a"), QList<bool> Checked = {true, true, false})
    {
        TOnlineReportChoice c;
        c.HasLocalUnit = true;
        c.LocalUnitID = QStringLiteral("L");
        c.LocalHasChildren = true;
        c.HasServerUnit = true;
        c.ServerUnitID = QStringLiteral("S1");
        c.ServerParentID = QStringLiteral("SP");
        c.ServerUserID = QStringLiteral("U8");
        c.ServerPassword = QStringLiteral("PW9");
        TOnlineReportTab a01{QStringLiteral("a01"), u("基本信息表"), true, {}};
        TOnlineReportCondition school{QStringLiteral("C0107"), u("学校"), false, School, {}};
        TOnlineReportCondition kind{QStringLiteral("C0101"), u("类别"), true, QString(),
                                    {{QStringLiteral("1"), u("甲"), Checked.value(0)},
                                     {QStringLiteral("2"), u("乙"), Checked.value(1)},
                                     {QStringLiteral("3"), u("丙"), Checked.value(2)}}};
        TOnlineReportTab c01{QStringLiteral("c01"), u("履历"), false, {school, kind}};
        TOnlineReportTab pictures{QStringLiteral("xspictures"), u("照片表"), false, {}};
        c.Tabs = {a01, c01, pictures};
        return c;
    }

    std::unique_ptr<qvtest::TestDb> db;
    std::unique_ptr<TMySQLDataCenter> dc;
    qvtest::FakeReportingServer dispatcher;
    qvtest::FakeReportingServer processing;
};

} // namespace onlinekit
