/*
 * Tests the request wrappers against two fake reporting servers. The dispatcher answers with the
 * address of the processing server, and the processing server gives the scripted reply. The
 * fixture points SysVar at the dispatcher, shortens the client timeouts, and installs a
 * server-config opener that records each mode and can change ServerIP. Requests are checked by
 * decoding what the processing server received; results are checked through the error text, the
 * filled data sets, the messages shown and the opener calls.
 */
#include "ClientRequests.h"
#include "ClientTestKit.h"
#include "DataPacket.h"
#include "SysConfig.h"
#include "TClientManager.h"

using namespace clientkit;
using qvtest::FakeReportingServer;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

class ClientRequestsTest : public ClientTest
{
protected:
    // The base SetUp runs first. The timeouts are then cut to 2000 so a failing exchange ends
    // quickly, and TearDown puts back 10000/30000 and the previous opener.
    void SetUp() override
    {
        ClientTest::SetUp();
        TClientManager::SetDefaultTimeouts(2000, 2000);
        SysVar.ServerIP = QStringLiteral("127.0.0.1");
        SysVar.ServerPort = QString::number(dispatcher.port());
        // The opener records each mode it is called with. It replaces ServerIP only when
        // nextServerIP is non-null, so an empty but non-null string clears the address.
        previousOpener = SetServerConfigOpener([this](int Mode) {
            openerModes.append(Mode);
            if (!nextServerIP.isNull())
                SysVar.ServerIP = nextServerIP;
            return true;
        });
    }
    void TearDown() override
    {
        SetServerConfigOpener(previousOpener);
        TClientManager::SetDefaultTimeouts(10000, 30000);
        ClientTest::TearDown();
    }

    // Scripts one exchange on each server: the dispatcher's reply names the processing server's
    // port, and the processing server then returns the given answer.
    void scriptServers(const QByteArray &answer)
    {
        dispatcher.script({{FakeReportingServer::dispatcherReply(QStringLiteral("127.0.0.1"),
                                                                QString::number(processing.port()))}});
        processing.script({{answer}});
    }

    // Decodes the last packet the processing server received. If none arrived it records a failure
    // and returns an empty command.
    TClientCommand lastRequest()
    {
        TClientCommand c;
        const QList<QByteArray> got = processing.requests();
        EXPECT_FALSE(got.isEmpty());
        if (!got.isEmpty())
            DecodePacket(got.last(), c);
        return c;
    }

    // Collects the shown message texts and expects every one of them to have kind 2.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &m : messages.messages) {
            EXPECT_EQ(m.kind, 2) << m.text.toStdString();
            texts << m.text;
        }
        return texts;
    }

    FakeReportingServer dispatcher;
    FakeReportingServer processing;
    TServerConfigOpener previousOpener;
    QList<int> openerModes;
    QString nextServerIP; // null: the opener leaves the address as it is
};

} // namespace

TEST(ClientRequests, JoiningRule)
{
    struct Case
    {
        QStringList items;
        const char *separator;
        const char *joined;
    };
    // Leading empty items are dropped, but empty items after the first non-empty one are kept. So
    // "", "a", "", "b" joined with "&" gives "a&&b", and a list of only empty items gives "".
    const Case cases[] = {
        {{}, ";", ""},
        {{u("a")}, ";", "a"},
        {{u("a"), u("b")}, ";", "a;b"},
        {{u(""), u(""), u("a")}, ";", "a"},
        {{u("a"), u(""), u("b")}, "&", "a&&b"},
        {{u("a"), u(""), u("")}, ";", "a;;"},
        {{u(""), u("a"), u(""), u("b")}, "&", "a&&b"},
        {{u(""), u("")}, ";", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JoinRequestList(c.items, u(c.separator)), u(c.joined)) << c.joined;
}

// A report through the wrapper: the items as the online report builds them,
// the resolver on the user-interface thread, the last good address saved.
TEST_F(ClientRequestsTest, ReportRequestThroughTheServers)
{
    scriptServers(FakeReportingServer::packet(103, {{0x01, "1"}}));
    DataPacket units;
    units.fields = {{QStringLiteral("unit_ID"), DataPacket::Text, 36}};
    units.rows = {{QStringLiteral("u1")}};
    DataPacket orders;
    orders.fields = {{QStringLiteral("FType"), DataPacket::Text, 10}};
    QString error = QStringLiteral("stale");
    // Sends the tables list joined by ";", then ";", then the values joined by "&" as one item.
    // The names are sent as another ";"-joined item, and each data set follows in the order given.
    RunReportRequest(QStringLiteral("ctReportDataPerson"), {u("t_sysorder,-3"), u("org_unit,-2"), u("a01,-1")},
                     {u("1"), u("L1"), u(""), u("0"), u("user"), u("pw")}, error, {&orders, &units},
                     {u("t_sysorder"), u("org_unit"), u("a01")});
    // The stale error text is reset to empty when the request succeeds.
    EXPECT_EQ(error, QString());
    const TClientCommand sent = lastRequest();
    EXPECT_EQ(sent.Code, u("102"));
    EXPECT_EQ(sent.ItemTexts.mid(0, 3), (QStringList{u("ctReportDataPerson"), u("t_sysorder,-3;org_unit,-2;a01,-1;1&L1&&0&user&pw"),
                                                     u("t_sysorder;org_unit;a01")}));
    // Five items: three texts, then orders at index 3 and units at index 4.
    ASSERT_EQ(sent.ItemCount, 5);
    DataPacket second;
    ASSERT_TRUE(DataPacket::decode(sent.ItemData.at(4), &second));
    EXPECT_EQ(second.rows, units.rows);

    ASSERT_GE(resolver.threads.size(), 2); // ServerIP here, $55 from the thread
    for (QThread *t : std::as_const(resolver.threads))
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    // After success the address that worked is saved under srvconfig/LastServerIP. No message is
    // shown and the opener is never called.
    EXPECT_EQ(ReadConfigString(QStringLiteral("srvconfig"), QStringLiteral("LastServerIP"), QString()), u("127.0.0.1"));
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_TRUE(openerModes.isEmpty());
}

TEST_F(ClientRequestsTest, SelectRequestFillsTheDataSet)
{
    DataPacket set;
    set.fields = {{QStringLiteral("Unit_ID"), DataPacket::Text, 36}, {QStringLiteral("hasChildS"), DataPacket::Text, 1}};
    set.rows = {{QStringLiteral("s1"), QStringLiteral("1")}, {QStringLiteral("s2"), QStringLiteral("0")}};
    QByteArray bytes;
    ASSERT_TRUE(set.encode(&bytes));
    // The reply carries status "1", an empty $5c text, and the encoded set as a $60 item, which
    // the wrapper decodes into the caller's data set.
    scriptServers(FakeReportingServer::packet(101, {{0x01, "1"}, {0x5c, ""}, {0x60, bytes}}));
    DataPacket received;
    QString error;
    RunSelectRequest(QStringLiteral("ctSelectNextsUnitByUserPW"), {u("-1")}, {u("user"), u("pw")}, error, {&received});
    EXPECT_EQ(error, QString());
    EXPECT_EQ(received.rows, set.rows);
    const TClientCommand sent = lastRequest();
    EXPECT_EQ(sent.Code, u("100"));
    EXPECT_EQ(sent.ItemTexts, (QStringList{u("ctSelectNextsUnitByUserPW"), u("-1"), u("user;pw")}));

    // A refusal reaches the caller as the server's text.
    scriptServers(FakeReportingServer::packet(101, {{0x01, "-100"}, {0x5c, u("用户名或密码不正确").toUtf8()}}));
    RunSelectRequest(QStringLiteral("ctSelectNextsUnitByUserPW"), {u("-1")}, {u("user"), u("bad")}, error, {&received});
    EXPECT_EQ(error, u("用户名或密码不正确"));
}

// No address: the settings dialog (mode 0) is opened once; an address that
// never comes is a failed request.
TEST_F(ClientRequestsTest, MissingOrUnresolvableAddress)
{
    const QString noAddress = u("没有IP地址，请设置");
    QString error;

    // With no address the message is shown twice and the opener runs once in mode 0. The
    // dispatcher is never contacted.
    SysVar.ServerIP.clear();
    RunSelectRequest(QStringLiteral("ctSelectTest"), {}, {}, error, {});
    EXPECT_EQ(error, noAddress);
    EXPECT_EQ(messageTexts(), (QStringList{noAddress, noAddress}));
    EXPECT_EQ(openerModes, QList<int>{0});
    EXPECT_EQ(dispatcher.connectionCount(), 0);

    // The dialog supplies an address: the request runs.
    messages.clear();
    openerModes.clear();
    // This time the opener supplies an address, so only one message is shown before the request
    // runs.
    nextServerIP = QStringLiteral("127.0.0.1");
    scriptServers(FakeReportingServer::packet(101, {{0x01, "1"}}));
    RunSelectRequest(QStringLiteral("ctSelectTest"), {}, {}, error, {});
    EXPECT_EQ(error, QString());
    EXPECT_EQ(messageTexts(), QStringList{noAddress});
    EXPECT_EQ(openerModes, QList<int>{0});
    EXPECT_EQ(dispatcher.connectionCount(), 1);

    // A name that does not resolve, and no last good address to fall back on.
    const QString unresolved = u("域名nowhere.invalid解析不成功，请重试或重新配置");
    // LastServerIP is cleared so the unresolvable name has no saved address to fall back on. No
    // connection is attempted and the count stays at 1.
    SysVar.LastServerIP.clear();
    messages.clear();
    openerModes.clear();
    SysVar.ServerIP = QStringLiteral("nowhere.invalid");
    nextServerIP = QString();
    RunSelectRequest(QStringLiteral("ctSelectTest"), {}, {}, error, {});
    EXPECT_EQ(error, unresolved);
    EXPECT_EQ(messageTexts(), (QStringList{unresolved, unresolved}));
    EXPECT_EQ(openerModes, QList<int>{0});
    EXPECT_EQ(dispatcher.connectionCount(), 1);

    // ... the dialog clears it ...
    messages.clear();
    openerModes.clear();
    // An empty but non-null string clears ServerIP, so the resolve failure is followed by the
    // missing-address error.
    nextServerIP = QStringLiteral("");
    RunSelectRequest(QStringLiteral("ctSelectTest"), {}, {}, error, {});
    EXPECT_EQ(error, noAddress);
    EXPECT_EQ(messageTexts(), (QStringList{unresolved, noAddress}));

    // ... or gives a good one.
    messages.clear();
    SysVar.ServerIP = QStringLiteral("nowhere.invalid");
    nextServerIP = QStringLiteral("127.0.0.1");
    scriptServers(FakeReportingServer::packet(101, {{0x01, "1"}}));
    RunSelectRequest(QStringLiteral("ctSelectTest"), {}, {}, error, {});
    EXPECT_EQ(error, QString());
    EXPECT_EQ(messageTexts(), QStringList{unresolved});
    // The connection count is cumulative over the test, so the successful retry brings it to 2.
    EXPECT_EQ(dispatcher.connectionCount(), 2);
    for (QThread *t : std::as_const(resolver.threads))
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
}
