// The online upload against the real MariaDB and the fake reporting server:
// what is read and sent, what is marked afterwards, and what stays when the
// server refuses or the marking fails.
#include "OnlineReportTestKit.h"

#include "ClientRequests.h"
#include "TSysVar.h"

using onlinekit::u;
using Outcome = TOnlineReportUpload::Outcome;

namespace {

class OnlineUploadTest : public onlinekit::OnlineReportTest
{
protected:
    Outcome upload(const TOnlineReportChoice &Choice, QList<bool> Answers = {true})
    {
        messages.answers = Answers;
        last = std::make_unique<TOnlineReportUpload>(*dc);
        return last->Run(Choice);
    }
    QString param61() { return lastRequest().command.ItemTexts.value(1); }

    std::unique_ptr<TOnlineReportUpload> last;
};

} // namespace

// The local unit alone: its unsent rows that meet the conditions, the unsent
// change orders, and the unit's row carrying the server's IDs; afterwards
// exactly those rows are reported, and the local Parent_ID stays.
TEST_F(OnlineUploadTest, OneUnitSendsItsUnsentRowsAndMarksThem)
{
    scriptServers({accepted()});
    TOnlineReportChoice c = choice();
    c.IncludeSub = false;
    ASSERT_EQ(upload(c), Outcome::Done);
    EXPECT_EQ(messages.messages.first().text, u("确要上传吗"));
    EXPECT_EQ(messages.lastText(), u("在线上报完成!"));
    EXPECT_EQ(messages.messages.last().kind, 2);

    const Sent sent = lastRequest();
    EXPECT_EQ(sent.command.ItemTexts.value(0), u("ctReportDataPerson"));
    EXPECT_EQ(sent.command.ItemTexts.value(1),
              u("org_unit,-2;t_sysorder,-3;a01,-1;c01,C0107,0,a$c01,C0101,1,1#2;xspictures,-1;0&L&S1&0&U8&PW9"));
    EXPECT_EQ(sent.command.ItemTexts.value(2), u("org_unit;t_sysorder;a01;c01;xspictures"));
    ASSERT_EQ(sent.sets.size(), 5);
    EXPECT_EQ(column(sent.sets[0], "Unit_ID"), QStringList{u("L")});
    EXPECT_EQ(column(sent.sets[0], "Remote_Unit_ID"), QStringList{u("S1")});
    EXPECT_EQ(column(sent.sets[0], "Parent_ID"), QStringList{u("SP")});
    EXPECT_EQ(column(sent.sets[1], "ID"), (QStringList{u("o1"), u("o3")}));
    EXPECT_EQ(column(sent.sets[2], "ID"), QStringList{u("p1")});
    EXPECT_EQ(column(sent.sets[3], "ID"), QStringList{u("c1")});
    EXPECT_TRUE(sent.sets[4].rows.isEmpty());

    EXPECT_EQ(state(), u("A/L/RA/1 A1/A/~/1 B/L/~/0 L/-1/S1/1 X/-1//0 |"
                         "p1/1 p2/1 p3/~ p4/0 p5/1 p6/0 |c1/1 c2/0 c3/0 c4/0 c5/1 |o1/1 o2/1 o3/1 |"));

    // Nothing is unsent any more: the next upload sends an empty order set and
    // no person row.
    scriptServers({accepted()});
    ASSERT_EQ(upload(c), Outcome::Done);
    const Sent again = lastRequest();
    ASSERT_EQ(again.sets.size(), 5);
    EXPECT_TRUE(again.sets[1].rows.isEmpty());
    EXPECT_FALSE(again.sets[1].fields.isEmpty());
    EXPECT_TRUE(again.sets[2].rows.isEmpty());
    EXPECT_TRUE(again.sets[3].rows.isEmpty());
}

// Sub-units of two levels: every unit's unsent rows travel; a unit without a
// server ID gets a new key, stored also on a reported unit (only its
// Remote_Unit_ID changes); a reported unit with an ID is left alone.
TEST_F(OnlineUploadTest, SubUnitsOfTwoLevels)
{
    scriptServers({accepted()});
    TOnlineReportChoice c = choice();
    c.IncludeSub = true;
    ASSERT_EQ(upload(c), Outcome::Done);
    EXPECT_TRUE(param61().endsWith(u(";1&L&S1&0&U8&PW9"))) << param61().toStdString();
    const Sent sent = lastRequest();
    ASSERT_EQ(sent.sets.size(), 5);
    const DataPacket &units = sent.sets[0];
    QStringList ids = column(units, "Unit_ID");
    ids.sort();
    EXPECT_EQ(ids, (QStringList{u("A"), u("A1"), u("B"), u("L")}));
    QStringList persons = column(sent.sets[2], "ID");
    persons.sort();
    EXPECT_EQ(persons, (QStringList{u("p1"), u("p3"), u("p4")}));
    QStringList rows = column(sent.sets[3], "ID");
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u("c1"), u("c2")}));

    // The sent copy and the stored rows agree on the server IDs; Parent_ID
    // of the local unit went out as the server's and stayed "-1" here.
    const QStringList unitIDs = column(units, "Unit_ID");
    const QStringList remotes = column(units, "Remote_Unit_ID");
    const QStringList parents = column(units, "Parent_ID");
    for (int i = 0; i < unitIDs.size(); ++i) {
        const QString id = unitIDs.at(i);
        EXPECT_EQ(remotes.at(i), value(u("SELECT Remote_Unit_ID FROM org_unit WHERE Unit_ID='%1'").arg(id))) << id.toStdString();
        if (id == u("L"))
            EXPECT_EQ(parents.at(i), u("SP"));
        else
            EXPECT_EQ(parents.at(i), value(u("SELECT Parent_ID FROM org_unit WHERE Unit_ID='%1'").arg(id)));
    }
    EXPECT_EQ(value(u("SELECT Parent_ID FROM org_unit WHERE Unit_ID='L'")), u("-1"));
    EXPECT_EQ(value(u("SELECT Remote_Unit_ID FROM org_unit WHERE Unit_ID='A'")), u("RA"));
    const QString a1 = value(u("SELECT Remote_Unit_ID FROM org_unit WHERE Unit_ID='A1'"));
    const QString b = value(u("SELECT Remote_Unit_ID FROM org_unit WHERE Unit_ID='B'"));
    EXPECT_EQ(a1.size(), 36);
    EXPECT_EQ(b.size(), 36);
    EXPECT_NE(a1, b);
    EXPECT_EQ(value(u("SELECT GROUP_CONCAT(Unit_ID, flag ORDER BY Unit_ID) FROM org_unit")), u("A1,A11,B1,L1,X0"));
    EXPECT_EQ(value(u("SELECT GROUP_CONCAT(ID, IFNULL(flag,'~') ORDER BY ID) FROM a01")), u("p11,p21,p31,p41,p51,p60"));
    EXPECT_EQ(value(u("SELECT GROUP_CONCAT(ID, flag ORDER BY ID) FROM c01")), u("c11,c21,c30,c40,c51"));
}

// Without child nodes the sub-unit check box changes nothing.
TEST_F(OnlineUploadTest, IncludeWithoutChildNodesSendsTheUnitAlone)
{
    scriptServers({accepted()});
    TOnlineReportChoice c = choice();
    c.IncludeSub = true;
    c.Rebuild = true;
    c.LocalHasChildren = false;
    ASSERT_EQ(upload(c), Outcome::Done);
    EXPECT_EQ(messages.messages.first().text, u("确要上传吗"));
    EXPECT_TRUE(param61().endsWith(u(";0&L&S1&0&U8&PW9")));
    EXPECT_EQ(column(lastRequest().sets[0], "Unit_ID"), QStringList{u("L")});
}

// A rebuild asks its own question and sends every row of the subtree,
// reported or not, each unit under a new server ID; only the unsent rows
// are marked (the others are reported already).
TEST_F(OnlineUploadTest, RebuildSendsEveryRow)
{
    TOnlineReportChoice c = choice();
    c.IncludeSub = true;
    c.Rebuild = true;
    ASSERT_EQ(upload(c, {false}), Outcome::Cancelled);
    EXPECT_EQ(messages.lastText(), u("重新建立服务端子单位树, 会使服务端所有子单位下原有数据丢失，确定吗"));
    EXPECT_EQ(processing.connectionCount(), 0);

    scriptServers({accepted()});
    const QString before = state();
    ASSERT_EQ(upload(c), Outcome::Done);
    EXPECT_TRUE(param61().endsWith(u(";1&L&S1&1&U8&PW9")));
    const Sent sent = lastRequest();
    QStringList persons = column(sent.sets[2], "ID");
    persons.sort();
    EXPECT_EQ(persons, (QStringList{u("p1"), u("p2"), u("p3"), u("p4"), u("p5")}));
    QStringList rows = column(sent.sets[3], "ID");
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u("c1"), u("c2"), u("c5")}));
    for (const QString &f : column(sent.sets[0], "flag"))
        EXPECT_EQ(f, u("0"));
    EXPECT_EQ(value(u("SELECT COUNT(*) FROM org_unit WHERE flag = 1")), u("4"));
    EXPECT_NE(value(u("SELECT Remote_Unit_ID FROM org_unit WHERE Unit_ID='A'")), u("RA"));
    EXPECT_EQ(value(u("SELECT GROUP_CONCAT(ID, IFNULL(flag,'~') ORDER BY ID) FROM a01")), u("p11,p21,p31,p41,p51,p60"));
    EXPECT_NE(before, state());
}

// A local unit matched to another server unit than last time: No sends
// nothing; Yes sends everything with rebuild "1".
TEST_F(OnlineUploadTest, ChangedServerUnitIsAskedFor)
{
    db->exec(u("UPDATE org_unit SET Remote_Unit_ID = 'OLD', flag = 1 WHERE Unit_ID = 'L'"));
    const QString before = state();
    TOnlineReportChoice c = choice();
    c.IncludeSub = false;
    ASSERT_EQ(upload(c, {true, false}), Outcome::Cancelled);
    EXPECT_EQ(messages.lastText(), u("当前所对应单位编码和上一次不一样，确定选择对应关系是正确的吗"));
    EXPECT_EQ(dispatcher.connectionCount(), 0);
    EXPECT_EQ(state(), before);

    scriptServers({accepted()});
    ASSERT_EQ(upload(c, {true, true}), Outcome::Done);
    EXPECT_TRUE(param61().endsWith(u(";0&L&S1&1&U8&PW9")));
    const Sent sent = lastRequest();
    EXPECT_EQ(column(sent.sets[0], "flag"), QStringList{u("0")});
    EXPECT_EQ(column(sent.sets[2], "ID"), (QStringList{u("p1"), u("p2")}));
    EXPECT_EQ(value(u("SELECT CONCAT(Remote_Unit_ID, flag) FROM org_unit WHERE Unit_ID='L'")), u("S11"));
}

// A refusal of the server and a failing marking (a trigger raising on the
// change-order update, after the unit rows were updated) each leave every
// flag and server ID as it was.
TEST_F(OnlineUploadTest, RefusalOrFailedMarkingChangesNothing)
{
    const QString before = state();
    TOnlineReportChoice c = choice();
    c.IncludeSub = true;
    scriptServers({qvtest::FakeReportingServer::packet(103, {{0x01, "-100"}, {0x5c, u("单位未登记").toUtf8()}})});
    ASSERT_EQ(upload(c), Outcome::Refused);
    EXPECT_EQ(messages.lastText(), u("上报不成功。\r\n服务器返回信息：单位未登记"));
    EXPECT_EQ(messages.messages.last().kind, 1);
    EXPECT_EQ(state(), before);

    db->exec(u("CREATE TRIGGER t_sysorder_refuse BEFORE UPDATE ON t_sysorder FOR EACH ROW "
               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'orders are locked'"));
    scriptServers({accepted()});
    ASSERT_EQ(upload(c), Outcome::MarkFailed);
    EXPECT_TRUE(messages.lastText().startsWith(u("上传标志更新不成功，详细：")));
    EXPECT_TRUE(messages.lastText().contains(u("orders are locked"))) << messages.lastText().toStdString();
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(dc->TransactionOpen());
}

// Rows written by another client between the read and the marking were not
// sent and stay unsent; the rows that were sent are marked.
TEST_F(OnlineUploadTest, MarkingTouchesOnlyTheSentRows)
{
    scriptServers({accepted()});
    bool inserted = false;
    dc->Runner().BeforeStatement = [&](const QString &Sql) {
        if (!inserted && Sql.trimmed().startsWith(u("update"))) {
            inserted = true;
            db->exec(u("INSERT INTO a01 (ID, parentID, personID, flag) VALUES ('late','L','P9',0)"));
            db->exec(u("INSERT INTO c01 (ID, parentID, personID, flag, C0101, C0107) VALUES "
                       "('clate','L','P9',0,'1','a')"));
            db->exec(u("INSERT INTO t_sysorder (ID, FType, FTableID, Flag) VALUES ('olate','delete','a01','0')"));
        }
    };
    TOnlineReportChoice c = choice();
    c.IncludeSub = false;
    ASSERT_EQ(upload(c), Outcome::Done);
    dc->Runner().BeforeStatement = nullptr;
    ASSERT_TRUE(inserted);
    EXPECT_EQ(value(u("SELECT flag FROM a01 WHERE ID='late'")), u("0"));
    EXPECT_EQ(value(u("SELECT flag FROM c01 WHERE ID='clate'")), u("0"));
    EXPECT_EQ(value(u("SELECT Flag FROM t_sysorder WHERE ID='olate'")), u("0"));
    EXPECT_EQ(value(u("SELECT flag FROM a01 WHERE ID='p1'")), u("1"));
    EXPECT_EQ(value(u("SELECT flag FROM c01 WHERE ID='c1'")), u("1"));
}

// A row another clerk saves between the read and the marking was sent as it
// was before: it stays unsent, and the next upload sends it as saved. The
// rows nobody touched are marked.
TEST_F(OnlineUploadTest, ARowSavedWhileTheUploadRunsIsSentNextTime)
{
    scriptServers({accepted(), accepted()});
    bool edited = false;
    dc->Runner().BeforeStatement = [&](const QString &Sql) {
        if (!edited && Sql.trimmed().startsWith(u("update"))) {
            edited = true;
            // What a save writes: the values, flag 0 and the time.
            db->exec(u("UPDATE a01 SET A0101='一改', flag=0, cDate=NOW() WHERE ID='p1'"));
            db->exec(u("UPDATE c01 SET cDate='2026-01-02 03:04:05', flag=0 WHERE ID='c1'"));
        }
    };
    TOnlineReportChoice c = choice();
    c.IncludeSub = false;
    ASSERT_EQ(upload(c), Outcome::Done) << messages.lastText().toStdString();
    dc->Runner().BeforeStatement = nullptr;
    ASSERT_TRUE(edited);
    EXPECT_EQ(column(lastRequest().sets[2], "A0101"), QStringList{u("一")});
    EXPECT_EQ(value(u("SELECT flag FROM a01 WHERE ID='p1'")), u("0"));
    EXPECT_EQ(value(u("SELECT flag FROM c01 WHERE ID='c1'")), u("0"));
    EXPECT_EQ(value(u("SELECT GROUP_CONCAT(ID, IFNULL(Flag,'~') ORDER BY ID) FROM t_sysorder")), u("o11,o21,o31"));

    ASSERT_EQ(upload(c), Outcome::Done);
    const Sent again = lastRequest();
    ASSERT_EQ(again.sets.size(), 5);
    EXPECT_EQ(column(again.sets[2], "ID"), QStringList{u("p1")});
    EXPECT_EQ(column(again.sets[2], "A0101"), QStringList{u("一改")});
    EXPECT_EQ(column(again.sets[3], "ID"), QStringList{u("c1")});
    EXPECT_TRUE(again.sets[1].rows.isEmpty());
    EXPECT_EQ(value(u("SELECT flag FROM a01 WHERE ID='p1'")), u("1"));
    EXPECT_EQ(value(u("SELECT flag FROM c01 WHERE ID='c1'")), u("1"));
}

// A unit another clerk saves between the read and the marking (forced at the
// marking's first statement) went out as it was: it stays unsent, keeps the
// server ID it went under, and the next upload sends it as saved under that
// same ID. The units nobody touched are marked.
TEST_F(OnlineUploadTest, AUnitSavedWhileTheUploadRunsIsSentNextTime)
{
    scriptServers({accepted(), accepted()});
    bool edited = false;
    dc->Runner().BeforeStatement = [&](const QString &Sql) {
        const QString s = Sql.trimmed();
        if (!edited && (s.startsWith(u("update"), Qt::CaseInsensitive) || s.contains(u("FOR UPDATE")))) {
            edited = true;
            // What the unit page's save writes.
            db->exec(u("UPDATE org_unit SET unit_name='乙单位改', flag=0, flag1=0 WHERE Unit_ID='B'"));
            db->exec(u("UPDATE org_unit SET unit_tel='123', flag=0, flag1=0 WHERE Unit_ID='L'"));
        }
    };
    TOnlineReportChoice c = choice();
    c.IncludeSub = true;
    ASSERT_EQ(upload(c), Outcome::Done) << messages.lastText().toStdString();
    dc->Runner().BeforeStatement = nullptr;
    ASSERT_TRUE(edited);
    const DataPacket first = lastRequest().sets[0];
    const int id = first.fieldIndex(u("Unit_ID"));
    const auto sentAs = [&](const DataPacket &Set, const char *Unit, const char *Field) {
        for (const QVariantList &row : Set.rows)
            if (row.at(Set.fieldIndex(u("Unit_ID"))).toString() == u(Unit))
                return row.at(Set.fieldIndex(u(Field))).toString();
        return u("<not sent>");
    };
    ASSERT_GE(id, 0);
    const QString remoteB = sentAs(first, "B", "Remote_Unit_ID");
    EXPECT_EQ(remoteB.size(), 36);
    EXPECT_EQ(sentAs(first, "B", "unit_name"), u("乙单位"));
    // The edited units keep their unsent mark and learnt their server IDs;
    // A1 (reported before, a new server ID) and A are as an untouched upload leaves them.
    EXPECT_EQ(value(u("SELECT CONCAT(Remote_Unit_ID, '/', flag) FROM org_unit WHERE Unit_ID='B'")), remoteB + u("/0"));
    EXPECT_EQ(value(u("SELECT CONCAT(Remote_Unit_ID, '/', flag) FROM org_unit WHERE Unit_ID='L'")), u("S1/0"));
    EXPECT_EQ(value(u("SELECT CONCAT(Remote_Unit_ID, '/', flag) FROM org_unit WHERE Unit_ID='A1'")),
              sentAs(first, "A1", "Remote_Unit_ID") + u("/1"));
    EXPECT_EQ(value(u("SELECT CONCAT(Remote_Unit_ID, '/', flag) FROM org_unit WHERE Unit_ID='A'")), u("RA/1"));
    // The persons were not touched: marked as always.
    EXPECT_EQ(value(u("SELECT flag FROM a01 WHERE ID='p1'")), u("1"));

    ASSERT_EQ(upload(c), Outcome::Done);
    const DataPacket again = lastRequest().sets[0];
    EXPECT_EQ(sentAs(again, "B", "unit_name"), u("乙单位改"));
    EXPECT_EQ(sentAs(again, "B", "flag"), u("0"));
    EXPECT_EQ(sentAs(again, "B", "Remote_Unit_ID"), remoteB);
    EXPECT_EQ(sentAs(again, "L", "unit_tel"), u("123"));
    EXPECT_EQ(sentAs(again, "L", "flag"), u("0"));
    EXPECT_EQ(sentAs(again, "A1", "flag"), u("1"));
    EXPECT_EQ(value(u("SELECT GROUP_CONCAT(Unit_ID, flag ORDER BY Unit_ID) FROM org_unit")), u("A1,A11,B1,L1,X0"));
    EXPECT_EQ(value(u("SELECT Remote_Unit_ID FROM org_unit WHERE Unit_ID='B'")), remoteB);
}

// A typed value is a value: quotes in it select nothing and break nothing.
TEST_F(OnlineUploadTest, TypedValueIsBound)
{
    scriptServers({accepted()});
    TOnlineReportChoice c = choice(u("x' or '1'='1"), {true, true, true});
    c.IncludeSub = true;
    ASSERT_EQ(upload(c), Outcome::Done);
    const Sent sent = lastRequest();
    ASSERT_EQ(sent.sets.size(), 5);
    EXPECT_TRUE(sent.sets[3].rows.isEmpty());
    EXPECT_EQ(value(u("SELECT GROUP_CONCAT(ID, flag ORDER BY ID) FROM c01")), u("c10,c20,c30,c40,c51"));
}

// Nothing chosen, or an empty condition: nothing is read or sent.
TEST_F(OnlineUploadTest, MissingChoiceStopsFirst)
{
    TOnlineReportChoice c = choice();
    c.HasLocalUnit = false;
    EXPECT_EQ(upload(c), Outcome::Stopped);
    EXPECT_EQ(messages.lastText(), u("请选择本地单位!"));
    c = choice();
    c.HasServerUnit = false;
    EXPECT_EQ(upload(c), Outcome::Stopped);
    EXPECT_EQ(messages.lastText(), u("请选择目标单位!"));
    c = choice(u("  "));
    EXPECT_EQ(upload(c), Outcome::Stopped);
    EXPECT_EQ(messages.lastText(), u("履历下的 '学校'不能为空"));
    EXPECT_EQ(messages.messages.last().kind, 2);
    EXPECT_EQ(last->Stop.Tab, 1);
    EXPECT_EQ(last->Stop.Condition, 0);
    EXPECT_EQ(dispatcher.connectionCount(), 0);
}

// A report table that cannot be read fails the upload before anything is sent.
TEST_F(OnlineUploadTest, UnreadableTableFailsBeforeSending)
{
    const QString before = state();
    TOnlineReportChoice c = choice();
    c.Tabs.append({u("c77"), u("无表"), false, {}});
    ASSERT_EQ(upload(c), Outcome::Failed);
    EXPECT_TRUE(messages.lastText().startsWith(u("上传失败，详细："))) << messages.lastText().toStdString();
    EXPECT_EQ(dispatcher.connectionCount(), 0);
    EXPECT_EQ(state(), before);
}

// The subtree walk: depth first, every unit once, also with a loop in the
// parent links and with 10,000 units in one statement.
TEST_F(OnlineUploadTest, CollectSubUnitIds)
{
    QStringList ids;
    TOnlineReportUpload::CollectSubUnitIds(*dc, u("L"), ids);
    EXPECT_EQ(ids, (QStringList{u("A"), u("A1"), u("B")}));
    db->exec(u("UPDATE org_unit SET Parent_ID = 'A1' WHERE Unit_ID = 'L'"));
    ids.clear();
    TOnlineReportUpload::CollectSubUnitIds(*dc, u("L"), ids);
    EXPECT_EQ(ids, (QStringList{u("A"), u("A1"), u("B")}));

    db->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, flag) "
               "SELECT CONCAT('N', seq), IF(seq < 10, 'X', CONCAT('N', seq DIV 10)), 0 FROM seq_1_to_9999"));
    SysVar.SqlRecorder.clear();
    SysVar.VersionType = QStringLiteral("0");
    ids.clear();
    TOnlineReportUpload::CollectSubUnitIds(*dc, u("X"), ids);
    EXPECT_EQ(SysVar.SqlRecorder.size(), 1);
    EXPECT_EQ(ids.size(), 9999);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 9999);
    EXPECT_EQ(ids.mid(0, 3), (QStringList{u("N1"), u("N10"), u("N100")}));
}

// Uploading a large subtree: the unit list is bound in pieces.
TEST_F(OnlineUploadTest, TenThousandUnits)
{
    db->exec(u("INSERT INTO org_unit (Unit_ID, Parent_ID, flag) "
               "SELECT CONCAT('N', seq), IF(seq < 10, 'L', CONCAT('N', seq DIV 10)), 0 FROM seq_1_to_9999"));
    db->exec(u("INSERT INTO a01 (ID, parentID, personID, flag) SELECT CONCAT('q', seq), CONCAT('N', seq), "
               "CONCAT('Q', seq), 0 FROM seq_1_to_9999"));
    scriptServers({accepted()});
    TOnlineReportChoice c = choice();
    c.IncludeSub = true;
    ASSERT_EQ(upload(c), Outcome::Done);
    const Sent sent = lastRequest();
    EXPECT_EQ(sent.sets[0].rows.size(), 10003);
    EXPECT_EQ(sent.sets[2].rows.size(), 9999 + 3);
    EXPECT_EQ(value(u("SELECT COUNT(*) FROM a01 WHERE flag = 1")), u("10004"));
}
