#include "ClientTestKit.h"
#include "DataPacket.h"
#include "SysConfig.h"
#include "TClientManager.h"
#include "TSysVar.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTableWidget>

using namespace clientkit;
using qvtest::FakeReportingServer;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

using Items = QList<QPair<quint16, QByteArray>>;

QByteArray reply(const Items &items)
{
    return FakeReportingServer::packet(101, items);
}

DataPacket sampleSet(const QString &name, int rows)
{
    DataPacket set;
    set.fields = {{QStringLiteral("Unit_ID"), DataPacket::Text, 36}, {name, DataPacket::Text, 20}};
    for (int i = 0; i < rows; ++i)
        set.rows.append({QStringLiteral("u%1").arg(i), QStringLiteral("  v%1 ").arg(i)});
    return set;
}

QByteArray bytesOf(const DataPacket &set)
{
    QByteArray bytes;
    EXPECT_TRUE(set.encode(&bytes));
    return bytes;
}

class ClientManagerTest : public ClientTest
{
protected:
    // A client that asks the dispatcher, which names the processing server.
    std::unique_ptr<TClientManager> client(const QString &command, TMInParam param = TMInParam())
    {
        dispatcher.script({{FakeReportingServer::dispatcherReply(QStringLiteral("127.0.0.1"),
                                                                QString::number(processing.port()))}});
        param.UseDispatcher = 1;
        auto c = std::make_unique<TClientManager>(QStringLiteral("127.0.0.1"), command, param, dispatcher.port());
        c->ConnectTimeoutMs = 2000;
        c->ReadTimeoutMs = 2000;
        return c;
    }

    QString runSelect(const QByteArray &answer, TMInParam param = TMInParam())
    {
        processing.script({{answer}});
        auto c = client(QStringLiteral("ctSelectTest"), param);
        return c->RunAndWait();
    }

    FakeReportingServer dispatcher;
    FakeReportingServer processing;
};

} // namespace

// A 3000-byte reply that arrives in 500-byte pieces is put together whole; the
// dispatcher and the processing server each get exactly their request.
TEST_F(ClientManagerTest, ReplyInPiecesIsReassembled)
{
    const QByteArray answer = reply({{0x01, "1"}, {0x5c, QByteArray(3000 - 6 - 12 - 1, 'x')}});
    ASSERT_EQ(answer.size(), 3000);
    processing.script({{answer, 500, 30}});
    TMInParam param;
    param.ParamText = QStringLiteral("p");
    param.Param1Text = QStringLiteral("q");
    RecordingLog threadLog;
    param.ThreadLogForm = &threadLog;
    auto c = client(QStringLiteral("ctSelectTest"), param);
    EXPECT_EQ(c->RunAndWait(), QString());
    EXPECT_EQ(c->ReceivedPacket, answer);
    EXPECT_EQ(c->SentPacket, c->BuildSelectRequest());
    EXPECT_EQ(dispatcher.requests(), QList<QByteArray>{c->BuildDispatchRequest()});
    EXPECT_EQ(processing.requests(), QList<QByteArray>{c->BuildSelectRequest()});
    ASSERT_EQ(threadLog.lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]<TheadIndex:1>IP: "
                                                  "'127\\.0\\.0\\.1',Port:'%1'$")
                                       .arg(processing.port()))
                    .match(threadLog.lines.first())
                    .hasMatch())
        << threadLog.lines.first().toStdString();
    EXPECT_TRUE(threadLog.allOnMainThread());
    // The dispatcher's host went through the resolver on the user-interface thread.
    ASSERT_FALSE(resolver.threads.isEmpty());
    for (QThread *t : std::as_const(resolver.threads))
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    EXPECT_EQ(SysVar.LastServerIP, u("127.0.0.1"));
    EXPECT_EQ(ReadConfigString(QStringLiteral("srvconfig"), QStringLiteral("LastServerIP"), QString()), u("127.0.0.1"));
}

// What the dispatcher answers decides whether the processing server is asked.
TEST_F(ClientManagerTest, DispatcherFailuresNeverReachTheProcessingServer)
{
    struct Case
    {
        const char *name;
        QByteArray dispatcherReply;
        const char *pattern; // the whole error text
    };
    const Case cases[] = {
        {"no $56", FakeReportingServer::packet(28, {{0x01, "1"}, {0x55, "127.0.0.1"}}),
         "^\\[[-0-9: ]{19}\\]<TheadIndex:1>\\[错误\\]IP: '127\\.0\\.0\\.1',Port:''$"},
        {"no $55 and no last address", FakeReportingServer::packet(28, {{0x56, "5000"}}), "^域名解析不成功2$"},
        {"unresolvable $55", FakeReportingServer::packet(28, {{0x55, "nowhere.invalid"}, {0x56, "5000"}}),
         "^域名nowhere\\.invalid解析不成功2$"},
        {"port 0", FakeReportingServer::dispatcherReply(QStringLiteral("127.0.0.1"), QStringLiteral("0")),
         "^出错信息：.*'0'"},
        {"port 70000", FakeReportingServer::dispatcherReply(QStringLiteral("127.0.0.1"), QStringLiteral("70000")),
         "^出错信息：.*'70000'"},
        {"port text", FakeReportingServer::dispatcherReply(QStringLiteral("127.0.0.1"), QStringLiteral("8x")),
         "^出错信息：.*'8x'"},
        {"dispatcher cut short", FakeReportingServer::dispatcherReply(QStringLiteral("127.0.0.1"), QStringLiteral("5000")).chopped(1),
         "出错编号：1（[^）]+）, 请检查服务器是否打开$"},
    };
    for (const Case &c : cases) {
        SysVar.LastServerIP.clear();
        processing.script({{reply({{0x01, "1"}})}});
        RecordingLog threadLog;
        TMInParam param;
        param.ThreadLogForm = &threadLog;
        auto m = client(QStringLiteral("ctSelectTest"), param);
        dispatcher.script({{c.dispatcherReply}});
        const QString error = m->RunAndWait();
        EXPECT_TRUE(QRegularExpression(u(c.pattern)).match(error).hasMatch()) << c.name << ": " << error.toStdString();
        EXPECT_EQ(processing.connectionCount(), 0) << c.name;
    }
    // The "[错误]" line went to the thread log as well; the unresolved hosts were shown.
    bool shown = false;
    for (const auto &m : std::as_const(messages.messages))
        shown = shown || (m.text == u("域名nowhere.invalid解析不成功2") && m.kind == 2);
    EXPECT_TRUE(shown);
    EXPECT_EQ(boxes.size(), 3); // the three bad ports, through the client's own box
}

// Only "1" is success; every other reply fails with its own text.
TEST_F(ClientManagerTest, ResultItemDecidesTheOutcome)
{
    const QString serialText = u("此手机未注册或IMEI") + TClientManager::DeviceSerial() + u("和注册的IMEI不同，请重新注册!");
    struct Case
    {
        const char *name;
        QByteArray answer;
        QString error;
    };
    const QString empty = u("返回结果为空，请重试");
    const Case cases[] = {
        {"1", reply({{0x01, "1"}}), QString()},
        {"-100", reply({{0x01, "-100"}, {0x5c, u("单位未授权").toUtf8()}}), u("单位未授权")},
        {"-100 without text", reply({{0x01, "-100"}}), empty},
        {"-1", reply({{0x01, "-1"}}), serialText},
        {"0", reply({{0x01, "0"}}), empty},
        {"$01 missing", reply({{0x5c, "x"}}), empty},
        {"1 with a blank", reply({{0x01, " 1"}}), empty},
        {"total length 0", QByteArray::fromHex("650000000000"), empty},
        {"total length 0 with a good item", QByteArray::fromHex("650000000000") + QByteArray::fromHex("010001000000") + "1",
         empty},
        {"bare header", QByteArray::fromHex("650006000000"), empty},
    };
    for (const Case &c : cases) {
        RecordingLog log;
        TMInParam param;
        param.LogForm = &log;
        EXPECT_EQ(runSelect(c.answer, param), c.error) << c.name;
        if (!c.error.isEmpty()) {
            ASSERT_FALSE(log.lines.isEmpty()) << c.name;
            EXPECT_EQ(log.lines.last(), c.error) << c.name;
        }
    }
}

// Replies that are no whole packet fail; nothing of them is stored.
TEST_F(ClientManagerTest, BrokenRepliesFail)
{
    const QByteArray whole = reply({{0x01, "1"}, {0x5c, "2"}, {0x60, bytesOf(sampleSet(u("a"), 3))}});
    QByteArray oversize = QByteArray::fromHex("6500") + QByteArray(4, '\0') + whole.mid(6);
    PutLE32(oversize, 2, TClientManager::MaxReplyLength + 1);
    QByteArray huge = oversize;
    PutLE32(huge, 2, 0xFFFFFFFFu);
    struct Case
    {
        const char *name;
        QByteArray answer;
        const char *pattern;
    };
    const Case cases[] = {
        {"nothing", QByteArray(), "出错编号：1（服务器关闭了连接：[^）]+）, 请检查服务器是否打开$"},
        {"closed mid-reply", whole.left(whole.size() - 10), "出错编号：1（[^）]+）, 请检查服务器是否打开$"},
        {"cut in the header", whole.left(4), "出错编号：1（[^）]+）, 请检查服务器是否打开$"},
        {"over the cap", oversize, "^出错信息：.*268435457.*268435456"},
        {"length 0xFFFFFFFF", huge, "^出错信息：.*4294967295.*268435456"},
    };
    for (const Case &c : cases) {
        DataPacket target = sampleSet(u("old"), 1);
        processing.script({{c.answer}});
        RecordingLog errors;
        TMInParam param;
        param.ErrorLogForm = &errors;
        auto m = client(QStringLiteral("ctSelectReportData"), param);
        m->ReplyDataSets = {&target};
        const QString error = m->RunAndWait();
        EXPECT_TRUE(QRegularExpression(u(c.pattern)).match(error).hasMatch()) << c.name << ": " << error.toStdString();
        EXPECT_EQ(target.fields.at(1).name, u("old")) << c.name;
        ASSERT_FALSE(errors.lines.isEmpty()) << c.name;
        EXPECT_EQ(errors.lines.last(), error) << c.name;
        EXPECT_LE(m->ReceivedPacket.size(), c.answer.size()) << c.name;
        EXPECT_EQ(m->SentPacket, m->BuildSelectRequest()) << c.name;
    }
    EXPECT_TRUE(boxes.isEmpty()); // an error log window takes the failure in place of the box
}

// However the reply's bytes arrive (the header split over reads, pieces just
// under, at and over one read, items crossing the reads), it is put together
// byte for byte: an empty item, a data set and a last item that ends the packet.
TEST_F(ClientManagerTest, ReplyPiecesAtReadBoundaries)
{
    const DataPacket set = sampleSet(u("boundary"), 300);
    const QByteArray answer = reply({{0x01, "1"}, {0x5c, ""}, {0x60, bytesOf(set)}, {0x63, QByteArray(1030, 'z')}});
    ASSERT_GT(answer.size(), 4 * 1024);
    for (const int piece : {0, 1, 5, 7, 1023, 1024, 1025, 4096}) {
        SCOPED_TRACE(piece);
        DataPacket target;
        processing.script({{answer, piece, 0}});
        auto m = client(QStringLiteral("ctSelectReportData"));
        m->ReplyDataSets = {&target};
        EXPECT_EQ(m->RunAndWait(), QString());
        EXPECT_EQ(m->ReceivedPacket, answer);
        EXPECT_EQ(target.fields.at(1).name, u("boundary"));
        EXPECT_EQ(target.rows, set.rows);
    }
}

// A reply that announces far more than it sends fails as a lost connection,
// and the received packet holds what came, not room for what was announced.
TEST_F(ClientManagerTest, ReplyCutShortKeepsOnlyWhatCame)
{
    QByteArray answer = reply({{0x01, "1"}, {0x5c, QByteArray(5000, 'x')}});
    PutLE32(answer, 2, 200u * 1024u * 1024u);
    processing.script({{answer}});
    auto m = client(QStringLiteral("ctSelectReportData"));
    const QString error = m->RunAndWait();
    EXPECT_TRUE(QRegularExpression(u("出错编号：1（[^）]+）, 请检查服务器是否打开$")).match(error).hasMatch()) << error.toStdString();
    EXPECT_EQ(m->ReceivedPacket, answer);
    EXPECT_LT(m->ReceivedPacket.capacity(), 1024 * 1024);
}

TEST_F(ClientManagerTest, RefusedAndSilentServers)
{
    // A refused dispatcher gives the socket's error code (connection refused is 0) with what it
    // means and the socket's own text.
    TMInParam param;
    param.UseDispatcher = 1;
    TClientManager refused(QStringLiteral("127.0.0.1"), QStringLiteral("ctSelectTest"), param,
                           FakeReportingServer::unusedPort());
    refused.ReadTimeoutMs = 1000;
    EXPECT_TRUE(QRegularExpression(u("^\\[[-0-9: ]{19}\\]出错编号：0（服务器拒绝连接：Connection refused）, 请检查服务器是否打开$"))
                    .match(refused.RunAndWait())
                    .hasMatch())
        << refused.ErrorText.toStdString();
    EXPECT_EQ(processing.connectionCount(), 0);

    // A processing server that never answers ends by the read timeout (code 5).
    processing.script({{QByteArray(), 0, 0, 5000}});
    auto silent = client(QStringLiteral("ctSelectTest"));
    silent->ReadTimeoutMs = 300;
    QElapsedTimer timer;
    timer.start();
    const QString error = silent->RunAndWait();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(QRegularExpression(u("\\]出错编号：5（等待服务器超时：[^）]+）, 请检查服务器是否打开$")).match(error).hasMatch())
        << error.toStdString();
}

// A server that sends its reply a byte at a time, each byte well within the
// limit of one read, is cut off at the reply's deadline: the request fails as a
// lost connection does, the connection is closed before the reply is whole,
// and a trickling dispatcher never leads to the processing server.
TEST_F(ClientManagerTest, ReplyThatTricklesFailsAtItsDeadline)
{
    EXPECT_EQ(TClientManager(QStringLiteral("127.0.0.1"), QStringLiteral("ctSelectTest"), TMInParam(), 1).ReplyDeadlineMs,
              120000);
    SysVar.ReplyDeadlineSeconds = 1;
    const QByteArray answer = reply({{0x01, "1"}, {0x5c, QByteArray(400, 'x')}});
    for (const bool atDispatcher : {false, true}) {
        SCOPED_TRACE(atDispatcher ? "dispatcher" : "processing server");
        // One byte every 20 ms: 8 s for the whole reply, 2 s allowed per read.
        FakeReportingServer &peer = atDispatcher ? dispatcher : processing;
        const int cutBefore = peer.repliesCutShort();
        const int processingBefore = processing.connectionCount();
        TMInParam param;
        RecordingLog errors;
        param.ErrorLogForm = &errors;
        auto c = client(QStringLiteral("ctSelectTest"), param);
        EXPECT_EQ(c->ReplyDeadlineMs, 1000);
        if (atDispatcher) {
            // The address comes last: cut off, the reply names no server.
            const QByteArray whole = FakeReportingServer::packet(
                28, {{0x01, "1"}, {0x5c, QByteArray(400, 'x')}, {0x55, "127.0.0.1"}, {0x56, QByteArray::number(processing.port())}});
            dispatcher.script({{whole, 1, 20}});
        } else {
            processing.script({{answer, 1, 20}});
        }
        QElapsedTimer timer;
        timer.start();
        const QString error = c->RunAndWait();
        const qint64 took = timer.elapsed();
        EXPECT_GE(took, 1000);
        EXPECT_LT(took, 2500) << "the reply took " << took << " ms with a deadline of 1000 ms";
        EXPECT_TRUE(QRegularExpression(u("^\\[[-0-9: ]{19}\\]出错编号：5（[^）]+）, 请检查服务器是否打开$")).match(error).hasMatch())
            << error.toStdString();
        EXPECT_EQ(errors.lines.value(0), error);
        EXPECT_LT(c->ReceivedPacket.size(), answer.size());
        // The server sees the connection go long before its reply is through.
        QElapsedTimer wait;
        wait.start();
        while (peer.repliesCutShort() == cutBefore && wait.elapsed() < 60000)
            QThread::msleep(20);
        EXPECT_EQ(peer.repliesCutShort(), cutBefore + 1) << "waited " << wait.elapsed() << " ms for the server to see the cut";
        if (atDispatcher) {
            EXPECT_EQ(processing.connectionCount(), processingBefore);
        }
    }
}

// A server that takes the request a byte at a time, just fast enough that
// each write gets somewhere within its limit, holds an upload no longer than
// the request's deadline: the connection closes and the request fails as a
// lost connection does.
TEST_F(ClientManagerTest, RequestTakenSlowlyFailsAtItsDeadline)
{
    EXPECT_EQ(TClientManager(QStringLiteral("127.0.0.1"), QStringLiteral("ctReportData"), TMInParam(), 1).RequestDeadlineMs,
              120000);
    SysVar.ReplyDeadlineSeconds = 1;
    // Far more than the kernel's buffers hold: most of it waits for the reader.
    DataPacket set;
    set.fields = {{QStringLiteral("Unit_ID"), DataPacket::Text, 36}, {QStringLiteral("note"), DataPacket::Memo, 0}};
    for (int i = 0; i < 12; ++i)
        set.rows.append({QStringLiteral("u%1").arg(i), QString(1 << 20, QChar(u'x'))});
    FakeReportingServer::Action slow;
    slow.reply = reply({{0x01, "1"}});
    slow.requestPieceSize = 1;
    slow.requestPieceDelayMs = 1;
    processing.script({slow});
    TMInParam param;
    RecordingLog errors;
    param.ErrorLogForm = &errors;
    param.ParamText = QStringLiteral("org_unit,-2;1&a&b");
    auto c = client(QStringLiteral("ctReportDataPerson"), param);
    c->UploadDataSets = {&set};
    // Each write may wait far longer than the whole request may take.
    c->ReadTimeoutMs = 20000;
    EXPECT_EQ(c->RequestDeadlineMs, 1000);
    QElapsedTimer timer;
    timer.start();
    const QString error = c->RunAndWait();
    const qint64 took = timer.elapsed();
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 6000) << "the send took " << took << " ms with a deadline of 1000 ms";
    EXPECT_TRUE(QRegularExpression(u("^\\[[-0-9: ]{19}\\]出错编号：5（[^）]+）, 请检查服务器是否打开$")).match(error).hasMatch())
        << error.toStdString();
    EXPECT_EQ(errors.lines.value(0), error);
    EXPECT_EQ(processing.connectionCount(), 1);
}

// $01, $5c, $60, $60: the two data sets go to the first two receiving sets.
TEST_F(ClientManagerTest, SelectReplyFillsDataSets)
{
    const DataPacket first = sampleSet(u("first"), 2);
    const DataPacket second = sampleSet(u("second"), 0);
    const QByteArray answer = reply({{0x01, "1"}, {0x5c, ""}, {0x60, bytesOf(first)}, {0x60, bytesOf(second)}});
    DataPacket a, b, c = sampleSet(u("untouched"), 1);
    processing.script({{answer}});
    auto m = client(QStringLiteral("ctSelectNextsUnit"));
    m->ReplyDataSets = {&a, &b, &c};
    EXPECT_EQ(m->RunAndWait(), QString());
    EXPECT_EQ(a.fields.at(1).name, u("first"));
    EXPECT_EQ(a.rows, first.rows);
    EXPECT_EQ(b.fields.at(1).name, u("second"));
    EXPECT_TRUE(b.rows.isEmpty());
    EXPECT_EQ(c.fields.at(1).name, u("untouched"));

    // A damaged set is skipped, the next one still lands; a report never stores sets.
    const QByteArray damaged = reply({{0x01, "1"}, {0x5c, ""}, {0x60, "junk"}, {0x60, bytesOf(first)}});
    DataPacket x = sampleSet(u("x"), 1), y;
    processing.script({{damaged}});
    auto again = client(QStringLiteral("ctSelectTest"));
    again->ReplyDataSets = {&x, &y};
    EXPECT_EQ(again->RunAndWait(), QString());
    EXPECT_EQ(x.fields.at(1).name, u("x"));
    EXPECT_EQ(y.rows, first.rows);

    DataPacket z = sampleSet(u("z"), 1);
    processing.script({{answer}});
    auto report = client(QStringLiteral("ctReportData"));
    report->ReplyDataSets = {&z};
    EXPECT_EQ(report->RunAndWait(), QString());
    EXPECT_EQ(z.fields.at(1).name, u("z"));
}

// The data sets of a reply are held together within the budget of a received
// file: a set that would pass what the reply and the sets before it leave is
// not taken (without a ceiling each took 64 bytes a byte of the reply).
TEST_F(ClientManagerTest, ReplyDataSetsAreHeldWithinTheReceivedFilesBudget)
{
    DataPacket nulls;
    nulls.fields = {{u("a"), DataPacket::Integer}, {u("b"), DataPacket::Integer}};
    nulls.rows = QList<QVariantList>(5000, QVariantList(2)); // 600 KB once decoded
    const QByteArray bytes = bytesOf(nulls);
    const QByteArray answer = reply({{0x01, "1"}, {0x5c, ""}, {0x60, bytes}, {0x60, bytes}});
    SysVar.MaxReceiveHeldMB = 1;
    DataPacket a, b = sampleSet(u("untouched"), 1);
    processing.script({{answer}});
    auto m = client(QStringLiteral("ctSelectNextsUnit"));
    m->ReplyDataSets = {&a, &b};
    const QString error = m->RunAndWait();
    SysVar.MaxReceiveHeldMB = TSysVar::DefaultMaxReceiveHeldMB;
    EXPECT_EQ(error, QString());
    EXPECT_EQ(a.rows.size(), 5000);
    EXPECT_EQ(b.fields.at(1).name, u("untouched"));
}

// With a result grid the third item fills it, on the user-interface thread.
TEST_F(ClientManagerTest, SelectReplyFillsTheGrid)
{
    QTableWidget grid;
    TMInParam param;
    param.ResultGrid = &grid;
    const DataPacket set = sampleSet(u("名称"), 2);
    EXPECT_EQ(runSelect(reply({{0x01, "1"}, {0x5c, ""}, {0x60, bytesOf(set)}}), param), QString());
    ASSERT_EQ(grid.rowCount(), 3);
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.item(0, 0)->text(), u("[行]"));
    EXPECT_EQ(grid.item(0, 2)->text(), u("名称"));
    EXPECT_EQ(grid.item(2, 0)->text(), u("2"));
    EXPECT_EQ(grid.item(2, 2)->text(), u("v1"));
    EXPECT_EQ(grid.columnWidth(1), 290);
    EXPECT_EQ(grid.columnWidth(2), 120);
}

// An unknown command connects but sends nothing; a report sends its data sets.
TEST_F(ClientManagerTest, CommandsAndTheRequestLog)
{
    RecordingLog log;
    TMInParam param;
    param.LogForm = &log;
    processing.script({{reply({{0x01, "1"}})}});
    auto unknown = client(QStringLiteral("ctNoSuchThing"), param);
    const QString error = unknown->RunAndWait();
    EXPECT_TRUE(QRegularExpression(u("^\\[[-0-9: ]{19}\\]未定义类型或相关编码$")).match(error).hasMatch())
        << error.toStdString();
    EXPECT_EQ(log.lines, QStringList{error});
    EXPECT_TRUE(unknown->SentPacket.isEmpty());
    // The connection was made (and closed) without a byte.
    QElapsedTimer waited;
    waited.start();
    while (processing.requests().isEmpty() && waited.elapsed() < 3000)
        QThread::msleep(5);
    EXPECT_EQ(processing.requests(), QList<QByteArray>{QByteArray()});

    // A report with a dump: request and reply lines, both dumps, all on the UI thread.
    RecordingLog reportLog;
    param.LogForm = &reportLog;
    param.DumpPackets = 1;
    param.ParamText = QStringLiteral("org_unit,-2;1&a&b");
    const DataPacket set = sampleSet(u("a"), 1);
    const QByteArray answer = reply({{0x01, "1"}});
    processing.script({{answer}});
    auto report = client(QStringLiteral("ctReportDataPerson"), param);
    report->UploadDataSets = {&set};
    EXPECT_EQ(report->RunAndWait(), QString());
    const QList<QByteArray> got = processing.requests();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.last(), report->BuildReportRequest());
    TClientCommand sent;
    ASSERT_TRUE(DecodePacket(got.last(), sent));
    EXPECT_EQ(sent.Code, u("102"));
    EXPECT_EQ(sent.ItemIds, (QStringList{u("$62"), u("$61"), u("$63"), u("$60")}));
    DataPacket back;
    ASSERT_TRUE(DataPacket::decode(sent.ItemData.at(3), &back));
    EXPECT_EQ(back.rows, set.rows);

    QStringList expected;
    expected << u("[") + u("T") + u("]<Index:1>[发出请求: ]") + PacketToText(report->SentPacket);
    expected << report->PacketDumpLines(report->SentPacket, u("发送"));
    expected << u("[") + u("T") + u("]<Index:1>[服务器返回: ]") + PacketToText(answer);
    expected << report->PacketDumpLines(answer, u("接收"));
    QStringList lines = reportLog.lines;
    for (QString &line : lines)
        line.replace(QRegularExpression(u("^\\[[-0-9: ]{19}\\]")), u("[T]"));
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(reportLog.allOnMainThread());
}

// Without the dispatcher the request goes straight to the given address.
TEST_F(ClientManagerTest, TestRequestWithoutDispatcher)
{
    processing.script({{reply({{0x01, "1"}})}});
    TClientManager direct(QStringLiteral("127.0.0.1"), QStringLiteral("ctTestStr"), TMInParam(), processing.port());
    EXPECT_EQ(direct.RunAndWait(), QString());
    EXPECT_EQ(dispatcher.connectionCount(), 0);
    const QList<QByteArray> got = processing.requests();
    ASSERT_EQ(got.size(), 1);
    TClientCommand sent;
    ASSERT_TRUE(DecodePacket(got.first(), sent));
    EXPECT_EQ(sent.Code, u("65535"));
    EXPECT_EQ(sent.ItemTexts, (QStringList{TClientManager::DeviceSerial(), TClientManager::TestPhoneNumber(), QString(),
                                           u("a你b好")}));
    EXPECT_EQ(sent.ItemLengths.at(3), u("8"));
}
