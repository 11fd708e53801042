// The first-run download against a fake web service on 127.0.0.1 and the
// real database: what is sent, what lands in the tables, and that every
// failure leaves the tables and config.dat as they were.
#include "DataPacket.h"
#include "FakeSoapService.h"
#include "IMyHello.h"
#include "MessageRecorder.h"
#include "PeakMemory.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TBuildSettings.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TUserCenter.h"
#include "TWebDataCenter.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using qvtest::Answer;
using qvtest::FakeSoapService;
using qvtest::Request;

// Builds the connection text for the installation under test. It uses the test server's host, port
// and account, but the schema passed in, so the data centre under test sees only the fixture's own
// schema.
QString connectionText(const QString &schema)
{
    const qvtest::ServerInfo s = qvtest::testServer();
    TConnectionText t;
    t.Driver = QStringLiteral("QMYSQL");
    t.Host = s.host;
    t.Port = s.port;
    t.Database = schema;
    t.User = s.user;
    t.Password = s.password;
    return t.ToText();
}

// The rows a download brings: every table of the list with rows that carry
// quotes, Chinese and NULLs, made in a schema of their own and taken as the
// data packets the service sends.
struct SourceTables
{
    // The inserted rows cover a doubled single quote, embedded double quotes, Chinese text and
    // all-NULL columns. The loop then encodes every download table, including sysfunction, whose
    // rows come only from the seed, and stores each packet under its table name.
    SourceTables() : db(qvtest::TestDb::SchemaAndSeed)
    {
        db.exec(QString::fromUtf8(
            "INSERT INTO dic_area (ID, area_code, area_name) VALUES ('a1', '110000', '北京市'), "
            "('a2', '310000', 'O''Brien \"区\"'), ('a3', NULL, NULL)"));
        db.exec(QString::fromUtf8("INSERT INTO operator_role (Role_ID, Role_Name, Role_Memo, Fun_Acl) VALUES "
                                  "('r1', '录入员', NULL, 'M01,M02'), ('r2', '审核''员', '备注', NULL)"));
        db.exec(QString::fromUtf8("INSERT INTO unit_type (ID, type_code, type_name) VALUES ('t1', '1', '企业')"));
        db.exec(QString::fromUtf8(
            "INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, flag1, hasChild) VALUES "
            "('u1', '-1', '0', '100001', '下载的单位', 0, 0, 1), ('u2', 'u1', '1', NULL, '科室', 0, 0, 0)"));
        db.exec(QString::fromUtf8("INSERT INTO unit_dep (ID, dep_code, dep_name) VALUES ('d1', '01', '人事部')"));
        db.exec(QString::fromUtf8(
            "INSERT INTO operators (Managers_ID, Unit_ID, Managers_Name, Managers_LoginName, Fun_Acl) VALUES "
            "('o1', 'u1', '张三', 'zhang', 'M01'), ('o2', NULL, NULL, NULL, NULL)"));
        // Each table listed for download must give a packet, so a test never runs with one
        // missing. Any failure throws and the test stops before a fake service is set up.
        for (const QString &table : TWebDataCenter::DownloadTables()) {
            QSqlQuery q(db.db());
            if (!q.exec(QStringLiteral("SELECT * FROM ") + table))
                throw std::runtime_error("cannot read the source table");
            DataPacket packet;
            QString error;
            // encode runs only when fromQuery succeeded. packets[table] creates the entry that
            // encode fills.
            if (!DataPacket::fromQuery(q, &packet, &error) || !packet.encode(&packets[table], &error))
                throw std::runtime_error(error.toStdString());
        }
    }
    qvtest::TestDb db;
    QHash<QString, QByteArray> packets;
};

// A data centre on the installation's own schema, config.dat in a folder of
// its own, and the download client pointed at the fake service.
struct DownloadFixture
{
    // Sets up a fresh installation. SysVar is copied before anything changes it, config.dat in the
    // temporary folder says IsInited=0, and every downloaded table but sysfunction gets one old
    // row. The failure tests must find those rows untouched.
    explicit DownloadFixture(FakeSoapService *Service) : db(qvtest::TestDb::SchemaAndSeed)
    {
        saved = SysVar;
        SysVar.SysPath = dir.path() + QLatin1Char('/');
        SysVar.ConnectionString = connectionText(db.schema());
        SysVar.IsInited = false;
        // The text uses CRLF line ends and holds only the sys section.
        writeConfig("[sys]\r\nIsInited=0\r\nInitWay=2\r\n");
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        // Connect reports a failure by filling error, not through a return value, so the text is
        // checked.
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        // SysVar.DataCenter points at this fixture's data centre until the destructor restores the
        // saved SysVar.
        SysVar.DataCenter = dc.get();
        // Rows the installation already has, in every downloaded table.
        db.exec(QString::fromUtf8("INSERT INTO dic_area (ID, area_code, area_name) VALUES ('old', '1', '旧')"));
        db.exec(QString::fromUtf8("INSERT INTO operator_role (Role_ID, Role_Name) VALUES ('oldr', '旧角色')"));
        db.exec(QString::fromUtf8("INSERT INTO unit_type (ID, type_code, type_name) VALUES ('oldt', '9', '旧')"));
        db.exec(QString::fromUtf8("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name) VALUES "
                                  "('oldu', '-1', '0', '旧单位')"));
        db.exec(QString::fromUtf8("INSERT INTO unit_dep (ID, dep_code, dep_name) VALUES ('oldd', '9', '旧')"));
        db.exec(QString::fromUtf8("INSERT INTO operators (Managers_ID, Managers_Name) VALUES ('oldo', '旧')"));
        client = std::make_shared<THTTPRIO>();
        // Short transfer and call limits bound the silence case. The failure test allows 10000 ms
        // in all.
        client->TransferTimeoutMs = 1500;
        client->CallLimitMs = 4000;
        if (Service)
            web.Service = CreateMyHelloClient(false, Service->soapUrl(), client);
        else
            web.Service = CreateMyHelloClient(false, QStringLiteral("http://127.0.0.1:1/soap/IMyHello"), client);
        // Clears whatever setup recorded, because the tests count the messages the download alone
        // shows.
        rec.clear();
    }
    // dc is reset before SysVar is restored, so the saved state comes back only after the data
    // centre that SysVar.DataCenter pointed at is gone.
    ~DownloadFixture()
    {
        dc.reset();
        SysVar = saved;
    }

    // WriteOnly truncates, so the file holds exactly the text given.
    void writeConfig(const QByteArray &text) const
    {
        QFile f(dir.filePath(QStringLiteral("config.dat")));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    // Returns the raw bytes of config.dat, so a failure test can compare them byte for byte with
    // the state before.
    QByteArray config() const
    {
        QFile f(dir.filePath(QStringLiteral("config.dat")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // The rows of every downloaded table and of managers, as one text.
    QString snapshot() const
    {
        QString out;
        QStringList tables = TWebDataCenter::DownloadTables();
        tables << QStringLiteral("managers");
        for (const QString &table : tables) {
            QSqlQuery q(db.db());
            q.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"));
            out += table + QLatin1Char(':');
            while (q.next()) {
                for (int c = 0; c < q.record().count(); ++c)
                    out += q.value(c).isNull() ? QStringLiteral("<null>|") : q.value(c).toString() + QLatin1Char('|');
                out += QLatin1Char(';');
            }
            out += QLatin1Char('\n');
        }
        return out;
    }
    // Gives one MD5 per row, over every column joined by '|', and concatenates them in order. The
    // column list comes from this fixture's schema and is used for both schemas, so both sides are
    // hashed over the same columns in the same order.
    QString checksum(const QString &schema, const QString &table) const
    {
        return db.scalar(QStringLiteral("SELECT GROUP_CONCAT(MD5(CONCAT_WS('|', %2)) ORDER BY 1) FROM %1.%3")
                             .arg(schema, columnsOf(table), table))
            .toString();
    }
    QString columnsOf(const QString &table) const
    {
        // Every column, a NULL written apart from an empty text.
        QSqlQuery q(db.db());
        // Ordering by ORDINAL_POSITION makes the column list, and so each row's hash, follow the
        // table's own column order.
        q.exec(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%1' "
                              "AND TABLE_NAME = '%2' ORDER BY ORDINAL_POSITION")
                   .arg(db.schema(), table));
        QStringList cols;
        while (q.next())
            cols << QStringLiteral("IFNULL(`%1`, '<null>')").arg(q.value(0).toString());
        return cols.join(QLatin1Char(','));
    }

    // Members are destroyed in reverse order, so web and client go before the database and the
    // temporary folder they depend on.
    TSysVar saved;
    QTemporaryDir dir;
    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    std::unique_ptr<TMySQLDataCenter> dc;
    std::shared_ptr<THTTPRIO> client;
    TWebDataCenter web;
};

} // namespace

// With every table answered by its packet, the download must succeed without showing any message.
// Each table must then hash the same as its source, and IsInited must be set both in SysVar and in
// config.dat.
TEST(FirstRunDownload, AFullDownloadImportsEveryTableRowForRowAndInitialises)
{
    SourceTables source;
    FakeSoapService service;
    for (const QString &table : TWebDataCenter::DownloadTables())
        service.set(table, {Answer::Packet, source.packets.value(table)});
    DownloadFixture f(&service);

    ASSERT_TRUE(f.web.DownloadInitData()) << f.rec.lastText().toStdString();
    EXPECT_TRUE(f.rec.messages.isEmpty()) << f.rec.lastText().toStdString();
    for (const QString &table : TWebDataCenter::DownloadTables()) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(f.checksum(f.db.schema(), table), f.checksum(source.db.schema(), table));
    }
    EXPECT_TRUE(SysVar.IsInited);
    // Reads the flag back through the config reader, which is separate from the in-memory
    // SysVar.IsInited checked above.
    EXPECT_EQ(ReadConfigString(QStringLiteral("sys"), QStringLiteral("IsInited"), QString()), QStringLiteral("1"));

    // The requests: one POST per table, in the listed order, names exact.
    const QList<Request> requests = service.requests();
    QStringList asked;
    for (const Request &r : requests) {
        asked << r.table;
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/soap/IMyHello");
        // The SOAPAction header keeps its surrounding double quotes and names the GetData
        // operation of the IMyHello namespace.
        EXPECT_EQ(r.soapAction, "\"urn:MyHelloIntf-IMyHello#GetData\"");
        EXPECT_EQ(r.contentType, "text/xml; charset=utf-8");
        // Accepts the namespace either on the GetData element or declared elsewhere in the body.
        EXPECT_TRUE(r.body.contains("GetData xmlns:NS1=\"urn:MyHelloIntf-IMyHello\"")
                    || r.body.contains("xmlns:NS1=\"urn:MyHelloIntf-IMyHello\""))
            << r.body.toStdString();
    }
    // One request per table, in list order. A repeated or skipped table would break this equality.
    EXPECT_EQ(asked, TWebDataCenter::DownloadTables());
}

// The managers table starts empty, so the download must create the admin row itself.
TEST(FirstRunDownload, AfterADownloadIntoAnEmptyDatabaseAdminLogsInWithTheInitialPassword)
{
    SourceTables source;
    FakeSoapService service;
    for (const QString &table : TWebDataCenter::DownloadTables())
        service.set(table, {Answer::Packet, source.packets.value(table)});
    DownloadFixture f(&service);
    ASSERT_EQ(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM managers")).toInt(), 0);

    ASSERT_TRUE(f.web.DownloadInitData()) << f.rec.lastText().toStdString();
    // u1 is the downloaded org_unit row whose Parent_ID is '-1'.
    EXPECT_EQ(f.db.scalar(QStringLiteral("SELECT Unit_ID FROM managers WHERE Managers_LoginName = 'admin'")).toString(),
              QStringLiteral("u1"));
    const QString stored = f.db.scalar(QStringLiteral("SELECT Managers_Pwd FROM managers")).toString();
    // The password is stored as a pbkdf2-sha256 hash text, not as the plain initial password.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$"))) << stored.toStdString();
    // The admin's Fun_Acl must equal the enabled function codes, trimmed and joined by
    // GROUP_CONCAT's default comma, ordered by level, then Flag_Order, then code.
    EXPECT_EQ(f.db.scalar(QStringLiteral("SELECT Fun_Acl FROM managers")).toString(),
              f.db.scalar(QStringLiteral("SELECT GROUP_CONCAT(TRIM(Fun_Code) ORDER BY Fun_Level, Flag_Order, Fun_Code) "
                                         "FROM sysfunction WHERE Flag_Use = 1")).toString());

    TUserCenter user;
    user.UserLoginName = QStringLiteral("admin");
    user.UserPassWord = TBuildSettings::InitialOperatorPassword();
    // Logging in with the built-in initial password proves the stored hash matches it.
    EXPECT_TRUE(f.dc->Login(user));
}

// No packets are needed here. Even-indexed tables get an empty result and odd-indexed ones a nil
// result, so the first table is empty, the second nil, and so on.
TEST(FirstRunDownload, EmptyResultsEmptyTheSystemTablesKeepTheRestAndInitialise)
{
    FakeSoapService service;
    const QList<Answer::Kind> kinds = {Answer::Empty, Answer::Nil};
    for (int i = 0; i < TWebDataCenter::DownloadTables().size(); ++i)
        service.set(TWebDataCenter::DownloadTables().at(i), {kinds.at(i % 2), {}});
    DownloadFixture f(&service);
    const QString before = f.snapshot();

    ASSERT_TRUE(f.web.DownloadInitData()) << f.rec.lastText().toStdString();
    // These three tables lose their old rows.
    for (const char *cleared : {"sysfunction", "operators", "operator_role"})
        EXPECT_EQ(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(cleared))).toInt(), 0)
            << cleared;
    // These keep the single old row the fixture inserted. An empty answer does not clear them.
    for (const char *kept : {"dic_area", "unit_type", "org_unit", "unit_dep"})
        EXPECT_EQ(f.db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(kept))).toInt(), 1) << kept;
    // Confirms the old org_unit row was there before the download, so the count of 1 above is that
    // same kept row.
    EXPECT_TRUE(before.contains(QString::fromUtf8("旧单位")));
    EXPECT_TRUE(SysVar.IsInited);
    EXPECT_TRUE(f.config().contains("IsInited=1"));
}

// Each case breaks one step: no listener, a SOAP fault, status 500, a cut reply, garbage, a
// non-base64 result, silence, a reply over the cap, a damaged packet, and an insert refused by a
// trigger. Every case must show exactly one message, finish within 10 s, and leave the tables,
// config.dat and IsInited as they were.
TEST(FirstRunDownload, EveryFailureLeavesTheTablesAndConfigAsTheyWere)
{
    SourceTables source;
    struct Case
    {
        const char *name;
        bool listening;
        QString table;    // the table whose answer fails
        Answer answer;
        QString message;  // the start of the one message shown
        const char *trigger; // a failing insert into this table
    };
    // The prefix of every connection-level failure message. The detail follows it.
    const QString unreachable = QString::fromUtf8("远程服务器连接不成功，请重试\n\n详细：");
    const QList<Case> cases = {
        {"nothing listening", false, {}, {}, unreachable, ""},
        {"a fault for unit_dep", true, QStringLiteral("unit_dep"), {Answer::Fault, {}},
         unreachable + QString::fromUtf8("表不存在: unit_dep"), ""},
        {"status 500 without body", true, QStringLiteral("org_unit"), {Answer::Status500, {}}, unreachable, ""},
        {"a reply cut short", true, QStringLiteral("operators"), {Answer::Cut, source.packets.value(QStringLiteral("operators"))},
         unreachable, ""},
        {"garbage", true, QStringLiteral("dic_area"), {Answer::Garbage, {}}, unreachable, ""},
        {"a result that is not base64", true, QStringLiteral("unit_type"), {Answer::NotBase64, {}}, unreachable, ""},
        {"silence", true, QStringLiteral("operator_role"), {Answer::Silence, {}}, unreachable, ""},
        {"a reply over the cap", true, QStringLiteral("sysfunction"), {Answer::Huge, QByteArray(300 * 1024, 'x')},
         unreachable, ""},
        {"a damaged packet for operators", true, QStringLiteral("operators"),
         {Answer::Packet, source.packets.value(QStringLiteral("operators")).left(40)}, QString::fromUtf8("数据包已损坏"), ""},
        {"a failing insert into sysfunction", true, {}, {}, QStringLiteral("no functions here"), "sysfunction"},
    };
    // Each case gets a fresh service and fixture, so no state carries from one case to the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSoapService service;
        for (const QString &table : TWebDataCenter::DownloadTables())
            service.set(table, {Answer::Packet, source.packets.value(table)});
        if (!c.table.isEmpty())
            service.set(c.table, c.answer);
        // A null service makes the fixture use the address where nothing listens.
        DownloadFixture f(c.listening ? &service : nullptr);
        // A 200 KB cap is below the 300 KB reply of the over-the-cap case, so only that case hits
        // it.
        f.client->ReplyLimit = 200 * 1024;
        // Only the last case names a table. Its trigger refuses every insert into sysfunction with
        // the given text, and that text must become the message shown.
        if (*c.trigger)
            f.db.exec(QStringLiteral("CREATE TRIGGER refuse_rows BEFORE INSERT ON %1 FOR EACH ROW "
                                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no functions here'")
                          .arg(QLatin1String(c.trigger)));
        const QString before = f.snapshot();
        const QByteArray configBefore = f.config();

        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(f.web.DownloadInitData());
        EXPECT_LT(t.elapsed(), 10000);
        ASSERT_EQ(f.rec.messages.size(), 1);
        EXPECT_TRUE(f.rec.lastText().startsWith(c.message)) << f.rec.lastText().toStdString();
        if (c.message == unreachable) {
            EXPECT_GT(f.rec.lastText().size(), unreachable.size()); // the reason follows
        }
        // The trigger case fails after the earlier tables were fetched. An unchanged snapshot
        // shows that nothing written before the failure was kept.
        EXPECT_EQ(f.snapshot(), before);
        EXPECT_EQ(f.config(), configBefore);
        EXPECT_FALSE(SysVar.IsInited);
    }
}

// Replies from a hostile or broken service are refused as they arrive, by
// the guard and by their size (declared, then read), in Chinese, within
// bounded memory and time; nothing changes.
TEST(FirstRunDownload, HostileRepliesAreRefusedAsTheyArriveWithinBoundedMemory)
{
    // Only org_unit's answer changes. Each case sets its own ReplyLimit, must fail within 3 s
    // while the process grows by less than 64 MB, and must show the connection prefix followed by
    // the case's reason.
    SourceTables source;
    struct Case
    {
        const char *name;
        Answer answer;
        // The same declared gigabyte gets the budget message under MaxReplyBytes, but the 64 MB
        // limit's own message once ReplyLimit is lowered to 64 MB.
        qint64 replyLimit; // THTTPRIO::ReplyLimit
        const char *reason; // what the message's detail holds
    };
    const QList<Case> cases = {
        // 3 MB of nested start tags (10 MB grew the process by 1.8 GB).
        {"a reply of nested tags", {Answer::Nested, QByteArray(1'000'000, Qt::Uninitialized)}, THTTPRIO::MaxReplyBytes,
         "元素嵌套超过32层"},
        {"a reply in UTF-16", {Answer::Utf16, source.packets.value(QStringLiteral("org_unit"))}, THTTPRIO::MaxReplyBytes,
         "文件是UTF-16LE(按字节顺序标记)编码"},
        // 1 GB declared and never sent: refused on its headers, not timed out,
        // by what the budget leaves a reply (below MaxReplyBytes).
        {"a declared gigabyte", {Answer::Declared, QByteArray(1 << 30, Qt::Uninitialized)}, THTTPRIO::MaxReplyBytes,
         "超过了首次下载的数据同时能占用的内存 (MaxReceiveHeldMB) 所允许的大小"},
        {"a declared gigabyte past the reply's own limit", {Answer::Declared, QByteArray(1 << 30, Qt::Uninitialized)},
         64 << 20, "服务的回复超过了64 MB的上限"},
        // 64 MB without a declared length: refused at the piece that passes 2 MB.
        {"an undeclared 64 MB", {Answer::Undeclared, QByteArray(64 << 20, Qt::Uninitialized)}, 2 << 20,
         "服务的回复超过了2 MB的上限"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSoapService service;
        for (const QString &table : TWebDataCenter::DownloadTables())
            service.set(table, {Answer::Packet, source.packets.value(table)});
        service.set(QStringLiteral("org_unit"), c.answer);
        DownloadFixture f(&service);
        f.client->ReplyLimit = c.replyLimit;
        const QString before = f.snapshot();
        // Growth is measured from here, so the fixture's setup is not counted against the 64 MB.
        qvtest::PeakMemory peak;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(f.web.DownloadInitData());
        EXPECT_LT(t.elapsed(), 3000); // well before the fixture's time-out
        EXPECT_LT(peak.growthMb(), 64);
        ASSERT_EQ(f.rec.messages.size(), 1);
        EXPECT_TRUE(f.rec.lastText().startsWith(QString::fromUtf8("远程服务器连接不成功，请重试\n\n详细：")))
            << f.rec.lastText().toStdString();
        EXPECT_TRUE(f.rec.lastText().contains(QString::fromUtf8(c.reason))) << f.rec.lastText().toStdString();
        EXPECT_EQ(f.snapshot(), before);
        EXPECT_FALSE(SysVar.IsInited);
    }
}

// Each reply is read within the received file's budget: it is held several
// times over while it is read and decoded (ReplyHeldPerByte), so a reply
// past a sixth of the budget is refused as it arrives, before anything is
// written, while one within it downloads as before. The packets wait in
// scratch files, never all in memory together.
TEST(FirstRunDownload, EachReplyIsReadWithinTheReceivedFilesBudget)
{
    // With MaxReceiveHeldMB at 2, a sixth of the budget is 2 × 1048576 / 6 = 349525 bytes, rounded
    // down. The 410 KB reply for sysfunction is past that, while the real packets are far below
    // it.
    SourceTables source;
    FakeSoapService service;
    for (const QString &table : TWebDataCenter::DownloadTables())
        service.set(table, {Answer::Packet, source.packets.value(table)});
    // 300 KB of packet: 410 KB of reply, past a sixth of 2 MB.
    service.set(QStringLiteral("sysfunction"), {Answer::Packet, QByteArray(300 * 1024, 'p')});
    DownloadFixture f(&service);
    // Set after the fixture saved SysVar, so the fixture's destructor restores the old value.
    SysVar.MaxReceiveHeldMB = 2;
    const QString before = f.snapshot();
    EXPECT_FALSE(f.web.DownloadInitData());
    ASSERT_EQ(f.rec.messages.size(), 1);
    EXPECT_TRUE(f.rec.lastText().contains(QString::fromUtf8(
        "服务的回复超过349525字节, 超过了首次下载的数据同时能占用的内存 (MaxReceiveHeldMB) 所允许的大小")))
        << f.rec.lastText().toStdString();
    const QList<Request> requests = service.requests();
    // Seven requests with sysfunction last means every table was asked before the refusal, and
    // still nothing was written.
    ASSERT_EQ(requests.size(), 7);
    EXPECT_EQ(requests.last().table, QStringLiteral("sysfunction"));
    EXPECT_EQ(f.snapshot(), before);

    // The real tables, far within it.
    FakeSoapService real;
    for (const QString &table : TWebDataCenter::DownloadTables())
        real.set(table, {Answer::Packet, source.packets.value(table)});
    // g saves SysVar while f's changes are in place. The destructors run g first, then f, so the
    // original SysVar comes back last.
    DownloadFixture g(&real);
    SysVar.MaxReceiveHeldMB = 2;
    EXPECT_TRUE(g.web.DownloadInitData()) << g.rec.lastText().toStdString();
}

TEST(FirstRunDownload, TheDescriptionModeFindsTheEndpointInTheServicesDescription)
{
    SourceTables source;
    FakeSoapService service;
    for (const QString &table : TWebDataCenter::DownloadTables())
        service.set(table, {Answer::Packet, source.packets.value(table)});
    DownloadFixture f(&service);
    // In description mode the client takes the WSDL address, and the service and port names, on
    // the shared client the fixture holds.
    f.web.Service = CreateMyHelloClient(true, service.wsdlUrl(), f.client);
    EXPECT_EQ(f.client->WSDLLocation, service.wsdlUrl());
    EXPECT_EQ(f.client->Service, QStringLiteral("IMyHelloservice"));
    EXPECT_EQ(f.client->Port, QStringLiteral("IMyHelloPort"));

    ASSERT_TRUE(f.web.DownloadInitData()) << f.rec.lastText().toStdString();
    const QList<Request> requests = service.requests();
    // One GET for the description plus seven POSTs: the description is read once, not before every
    // call.
    ASSERT_EQ(requests.size(), 8);
    EXPECT_EQ(requests.first().method, "GET"); // the description, read once
    EXPECT_EQ(requests.first().path, "/wsdl/IMyHello");
    for (int i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests.at(i).path, "/soap/IMyHello");
}

TEST(FirstRunDownload, TheClientsDefaultsAndTheEnvelope)
{
    // With an empty address, each mode falls back to its default on localhost:5678, the plain one
    // as a SOAP URL and the described one as a WSDL location.
    auto plain = std::dynamic_pointer_cast<THTTPRIO>(CreateMyHelloClient(false, QString()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->URL, QStringLiteral("http://localhost:5678/soap/IMyHello"));
    auto described = std::dynamic_pointer_cast<THTTPRIO>(CreateMyHelloClient(true, QString()));
    ASSERT_TRUE(described);
    EXPECT_EQ(described->WSDLLocation, QStringLiteral("http://localhost:5678/wsdl/IMyHello"));

    // The parameter is escaped; the reply's result may carry any prefix.
    const QByteArray body = THTTPRIO::RequestEnvelope(QStringLiteral("GetData"), QStringLiteral("AStr"),
                                                      QStringLiteral("a<b&\"c\""));
    // The parameter text is XML-escaped, so '<' and '&' cannot break the envelope.
    EXPECT_TRUE(body.contains("a&lt;b&amp;")) << body.toStdString();
    // The result is found by the operation name plus Response, whatever namespace prefix the reply
    // uses.
    EXPECT_EQ(THTTPRIO::ParseResponse("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
                                      "<m:WelcomeResponse xmlns:m=\"urn:x\"><m:return>你好</m:return>"
                                      "</m:WelcomeResponse></e:Body></e:Envelope>",
                                      QStringLiteral("Welcome")),
              QString::fromUtf8("你好"));
    // A body without the expected response element throws EMyHelloError instead of returning empty
    // text.
    EXPECT_THROW(THTTPRIO::ParseResponse("<e:Envelope xmlns:e=\"x\"><e:Body><Other/></e:Body></e:Envelope>",
                                         QStringLiteral("GetData")),
                 EMyHelloError);
}
