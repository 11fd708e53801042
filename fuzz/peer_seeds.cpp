// Writes the starting corpora of the peer and photo targets into the folder
// given as argument, made by our own writers and from the texts the tests
// use: server-reply/ (dispatcher and processing-server replies), first-run/
// (SOAP replies, a service description, a packet as hexadecimal text),
// connection-text/ and photo/ (JPEG and BMP files, a stored photo as hex).

#include "DataPacket.h"
#include "SeedFiles.h"
#include "SheetHelpers.h"
#include "UnitClientPublic.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

// Fills a TClientCommand from the code and the items, then encodes it with EncodePacket. The four
// item lists grow together, one entry per item, so index i of each list describes the same item.
// If encoding fails, only g_failures rises: whatever EncodePacket left in the output is still
// returned and written, and the run ends with exit code 1.
QByteArray packet(quint16 Code, const QList<QPair<quint16, QByteArray>> &Items)
{
    TClientCommand c;
    c.Code = QString::number(Code);
    quint64 total = 6;
    for (const auto &item : Items) {
        // Each id becomes "$" followed by two lowercase hex digits, so 0x5c gives "$5c" and 0x01
        // gives "$01".
        c.ItemIds << QStringLiteral("$%1").arg(item.first, 2, 16, QLatin1Char('0'));
        c.ItemLengths << QString::number(item.second.size());
        c.ItemTexts << QString();
        c.ItemData << item.second;
        // The total counts 6 for the header plus 6 and the data size for each item: the dispatcher
        // reply's items of 1, 9 and 5 bytes give 6 + 7 + 15 + 11 = 39.
        total += 6 + quint64(item.second.size());
    }
    c.ItemCount = int(Items.size());
    c.TotalLength = QString::number(total);
    QByteArray out;
    if (!EncodePacket(c, out))
        ++g_failures;
    return out;
}

QByteArray sampleSet()
{
    // Four fields, one of them with a non-ASCII name, and two rows. The second row holds a null
    // text and a null date, so the seed carries both the filled and the null encodings.
    DataPacket set;
    set.fields = {{QStringLiteral("Unit_ID"), DataPacket::Text, 36, 0, 0},
                  {QString::fromUtf8("单位名称"), DataPacket::Text, 50, 0, 0},
                  {QStringLiteral("FLevel"), DataPacket::Integer, 0, 0, 0},
                  {QStringLiteral("cDate"), DataPacket::Date, 0, 0, 0}};
    set.rows = {{QStringLiteral("u1"), QString::fromUtf8("上级单位"), 1, QDate(2024, 1, 2)},
                {QStringLiteral("u2"), QVariant(), 2, QVariant()}};
    QByteArray bytes;
    if (!set.encode(&bytes))
        ++g_failures;
    return bytes;
}

QByteArray envelope(const QByteArray &Inner)
{
    // The envelope declares the xsi namespace so that an inner element can carry xsi:nil, as the
    // "nil" seed does; const char * plus QByteArray yields a QByteArray.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>"
           + Inner + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

QByteArray picture(const char *Format, int W, int H)
{
    // A white picture with a dark blue block of half its width and height, set 2 pixels in, so it
    // is not one flat colour; 120 by 160 gives a 60 by 80 block.
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(2, 2, W / 2, H / 2, Qt::darkBlue);
    // Painting is ended before the writer reads the image.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    // Only JPEG output takes StoredJpegQuality; BMP has no quality setting here.
    if (QByteArray(Format) == "jpeg")
        writer.setQuality(StoredJpegQuality);
    if (!writer.write(image))
        ++g_failures;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is read when QGuiApplication is built, so it has to be set first; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // mkpath also makes missing parent folders and succeeds when a folder already exists.
    for (const char *sub : {"server-reply", "first-run", "connection-text", "photo"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));

    // The replies the client tests script.
    const QString replies = root + QStringLiteral("/server-reply/");
    put(replies + QStringLiteral("dispatcher"), packet(28, {{0x01, "1"}, {0x55, "127.0.0.1"}, {0x56, "56881"}}));
    put(replies + QStringLiteral("select"),
        packet(101, {{0x01, "1"}, {0x5c, ""}, {0x60, sampleSet()}, {0x60, sampleSet()}}));
    // The reason text is non-ASCII and goes in as UTF-8 bytes.
    put(replies + QStringLiteral("refused"), packet(103, {{0x01, "-100"}, {0x5c, QString::fromUtf8("单位未注册").toUtf8()}}));
    put(replies + QStringLiteral("unregistered"), packet(103, {{0x01, "-1"}}));
    // A reply with no items: its total length is 6, the header alone.
    put(replies + QStringLiteral("bare-header"), packet(103, {}));
    // 2981 bytes bring the total to 6 + (6 + 1) + (6 + 2981) = 3000.
    put(replies + QStringLiteral("long"), packet(101, {{0x01, "1"}, {0x5c, QByteArray(2981, 'x')}}));

    // The first-run service as its fake in the tests answers.
    const QString firstRun = root + QStringLiteral("/first-run/");
    const QByteArray ret = "<NS1:GetDataResponse xmlns:NS1=\"urn:MyHelloIntf-IMyHello\"><return>";
    QByteArray b64 = sampleSet().toBase64();
    // CRLF goes in at 76 and then every 78 bytes, counting the 2 bytes already inserted, so every
    // line but the last holds 76 characters: 200 characters get breaks at 76 and 154, giving lines
    // of 76, 76 and 48.
    for (qsizetype i = 76; i < b64.size(); i += 78)
        b64.insert(i, "\r\n");
    // Each first-run seed puts one letter before its content: 'S' before the SOAP replies, 'D'
    // before the service description, 'H' before the hex text.
    put(firstRun + QStringLiteral("packet"), 'S' + envelope(ret + b64 + "</return></NS1:GetDataResponse>"));
    // A return element that is present but empty, unlike the nil one in the next seed.
    put(firstRun + QStringLiteral("empty"), 'S' + envelope(ret + "</return></NS1:GetDataResponse>"));
    put(firstRun + QStringLiteral("nil"), 'S' + envelope("<NS1:GetDataResponse xmlns:NS1=\"urn:MyHelloIntf-IMyHello\">"
                                                         "<return xsi:nil=\"true\"/></NS1:GetDataResponse>"));
    put(firstRun + QStringLiteral("fault"),
        'S' + envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>表不存在: dic_area"
                       "</faultstring></SOAP-ENV:Fault>"));
    put(firstRun + QStringLiteral("welcome"),
        'S' + envelope("<NS1:WelcomeResponse xmlns:NS1=\"urn:MyHelloIntf-IMyHello\"><return>Hello</return>"
                       "</NS1:WelcomeResponse>"));
    // A service of another name with its own address comes before the one named IMyHelloservice,
    // so the two addresses differ.
    put(firstRun + QStringLiteral("description"),
        "D<?xml version=\"1.0\"?><definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" name=\"IMyHelloservice\">"
        "<service name=\"Other\"><port name=\"IMyHelloPort\"><soap:address location=\"http://127.0.0.1:1/x\"/>"
        "</port></service><service name=\"IMyHelloservice\"><port name=\"IMyHelloPort\" binding=\"b\">"
        "<soap:address location=\"http://127.0.0.1:5678/soap/IMyHello\"/></port></service></definitions>");
    put(firstRun + QStringLiteral("hex-packet"), 'H' + StreamToHex(sampleSet()).toLatin1());

    // The forms of the README and the tests.
    const QString texts = root + QStringLiteral("/connection-text/");
    put(texts + QStringLiteral("mysql"),
        "Driver=QMYSQL;Host=127.0.0.1;Port=33917;Database=velmdb_c;User=qorvel;Password=secret");
    // A braced password that holds ';', and an empty Host as the last pair.
    put(texts + QStringLiteral("sqlserver"), "Driver=QODBC;Port=1433;Database=velmdb_c;User=sa;Password={p;w};Host=");
    // Lower-case keys, spaces around '=' and ';', "}}" inside a braced value, and a braced value
    // that is itself a ';'-separated list.
    put(texts + QStringLiteral("braces"),
        "driver=qmysql; server = db ;PWD={a;b}}c} ;Options={UNIX_SOCKET=/run/m.sock;MYSQL_OPT_CONNECT_TIMEOUT=5};"
        "OdbcDriver={FreeTDS};uid=x;Other=1");

    // Photos: files as the operator loads them, a stored photo as hex and as bytes.
    const QString photos = root + QStringLiteral("/photo/");
    // One JPEG is used twice: as a loaded file and as stored bytes.
    const QByteArray jpeg = picture("jpeg", 120, 160);
    put(photos + QStringLiteral("jpeg-file"), 'J' + jpeg);
    put(photos + QStringLiteral("bmp-file"), 'B' + picture("bmp", 40, 30));
    // A different JPEG with odd width and height, given as hex text.
    put(photos + QStringLiteral("stored-hex"), 'H' + StreamToHex(picture("jpeg", 97, 137)).toLatin1());
    put(photos + QStringLiteral("stored-bytes"), 'S' + jpeg);
    // The exit code is 1 when g_failures was raised anywhere above.
    return g_failures == 0 ? 0 : 1;
}
