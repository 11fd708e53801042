// The XML data packet: every field type and NULL through a round trip, the
// exact text we write, a packet made by hand from the format's description
// (GBK, UTF-8 with its declaration, character references), and damaged
// packets refused with an error.

#include "DataPacketXml.h"
#include "ReaderBudget.h"
#include "GbkCodec.h"

#include <QBuffer>
#include <QDateTime>
#include <QTimeZone>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Converts a UTF-8 literal to QString; every literal holding Chinese text or characters beyond the
// BMP goes through it.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Builds one field of each DataPacket type and three rows: row 0 of hard values, row 1 all NULL,
// row 2 of empty and zero-like values. Text gets width 36 and Decimal gets width 12 with 2
// decimals, so the round trip can check both attributes.
DataPacket allTypes()
{
    DataPacket p;
    p.fields = {{QStringLiteral("ID"), DataPacket::Text, 36},
                {QStringLiteral("Memo"), DataPacket::Memo},
                {QStringLiteral("N"), DataPacket::Integer},
                {QStringLiteral("Big"), DataPacket::LargeInt},
                {QStringLiteral("Yes"), DataPacket::Boolean},
                {QStringLiteral("F"), DataPacket::Float},
                {QStringLiteral("Amount"), DataPacket::Decimal, 12, 2},
                {QStringLiteral("Born"), DataPacket::Date},
                {QStringLiteral("At"), DataPacket::Time},
                {QStringLiteral("Stamp"), DataPacket::DateTime},
                {QStringLiteral("Photo"), DataPacket::Blob}};
    // Values follow the field order, so index 10 is the blob. 9007199254740993 is 2^53+1, which a
    // double cannot hold exactly, so reading back the same number shows the LargeInt did not pass
    // through floating point. The blob holds a NUL and 0xFF, and the text holds quotes, markup
    // characters, CR, LF, tab and a character outside the BMP.
    p.rows.append({u("张三\"<&>\r\n\t\U00020000"), u("长文本\r\n第二行\U00020001"), qint64(-42),
                   qint64(9007199254740993LL), true, 0.1, QStringLiteral("-12.50"), QDate(1899, 12, 30),
                   QTime(10, 38, 29, 7), QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC),
                   QByteArray("\x00\xFF\x10jpeg", 7)});
    // QVariantList(n) holds n default-constructed, null QVariants, one per field.
    p.rows.append(QVariantList(p.fields.size())); // every value NULL
    // The empty QByteArray at index 10 is expected to come back NULL, not as an empty blob.
    p.rows.append({QStringLiteral(""), QStringLiteral(""), qint64(0), qint64(0), false, -1.5e300, QStringLiteral("0.00"),
                   QDate(2010, 1, 31), QTime(0, 0), QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59), Qt::UTC),
                   QByteArray("")});
    // Field 0 of row 2 is set to an empty string once more after the row is built; the round trip
    // expects it back empty but not NULL.
    p.rows[2][0] = QStringLiteral("");
    return p;
}

} // namespace

// Encodes allTypes(), decodes the bytes, and compares names, types, width and decimals, then every
// value.
TEST(DataPacketXmlTest, EveryTypeAndNullSurviveARoundTrip)
{
    const DataPacket in = allTypes();
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(DataPacketXml::encode(in, &bytes, &error)) << error.toStdString();
    DataPacket out;
    ASSERT_TRUE(DataPacketXml::decode(bytes, &out, &error)) << error.toStdString();
    ASSERT_EQ(out.fields.size(), in.fields.size());
    for (int f = 0; f < in.fields.size(); ++f) {
        EXPECT_EQ(out.fields[f].name, in.fields[f].name);
        EXPECT_EQ(out.fields[f].type, in.fields[f].type) << f;
    }
    EXPECT_EQ(out.fields[0].width, 36);
    EXPECT_EQ(out.fields[6].width, 12);
    EXPECT_EQ(out.fields[6].decimals, 2);
    ASSERT_EQ(out.rows.size(), 3);
    for (int r = 0; r < 3; ++r) {
        for (int f = 0; f < in.fields.size(); ++f) {
            const QVariant &a = in.rows[r][f], &b = out.rows[r][f];
            SCOPED_TRACE(testing::Message() << "row " << r << " field " << f);
            // Row 1 is all NULL and row 2's field 10 is the empty blob. Both must read back NULL,
            // so equality with the input is not checked for them.
            if (r == 1 || (r == 2 && f == 10)) {
                // NULL, and an empty blob (no bytes is written as an empty attribute, read as NULL)
                EXPECT_TRUE(b.isNull());
                continue;
            }
            // DateTimes are compared as ISO text with milliseconds. That covers the date, the time
            // to the millisecond and the trailing "Z" of UTC, not only the instant.
            if (in.fields[f].type == DataPacket::DateTime)
                EXPECT_EQ(b.toDateTime().toString(Qt::ISODateWithMs), a.toDateTime().toString(Qt::ISODateWithMs));
            else
                EXPECT_EQ(b, a);
        }
    }
    // An empty text stays an empty text, not NULL.
    EXPECT_FALSE(out.rows[2][0].isNull());
    EXPECT_TRUE(out.rows[2][0].toString().isEmpty());
}

// Compares the encoder's bytes with a golden packet: a GB2312 declaration, CRLF after each
// element, and DECIMALS written before WIDTH.
TEST(DataPacketXmlTest, WritesTheFormExactly)
{
    DataPacket p;
    p.fields = {{QStringLiteral("ID"), DataPacket::Text, 36},
                {QStringLiteral("N"), DataPacket::Integer},
                {QStringLiteral("Amount"), DataPacket::Decimal, 10, 2},
                {QStringLiteral("cDate"), DataPacket::DateTime},
                {QStringLiteral("Born"), DataPacket::Date}};
    // Values as a database gives them as text.
    p.rows.append({u("李\"四"), QStringLiteral("7"), QStringLiteral("3.10"), QStringLiteral("2010-03-04 05:06:07"),
                   QStringLiteral("1899-12-30")});
    // Only ID is set, and the golden line is <ROW ID="x"/>, so a NULL value writes no attribute at
    // all. The first row gives typed fields as text: "2010-03-04 05:06:07" must come out as
    // 20100304T05:06:07000, "1899-12-30" as 18991230, and "3.10" keeps its trailing zero.
    p.rows.append({QStringLiteral("x"), QVariant(), QVariant(), QVariant(), QVariant()});
    QByteArray bytes;
    ASSERT_TRUE(DataPacketXml::encode(p, &bytes));
    // The golden text is converted with GbkCodec so its bytes are in the encoding the declaration
    // names. The quote inside the ID is expected as &quot;.
    const QByteArray golden = GbkCodec::fromUnicode(u(
        "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\r\n"
        "<DATAPACKET Version=\"2.0\">\r\n"
        "<METADATA>\r\n"
        "<FIELDS>\r\n"
        "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"36\"/>\r\n"
        "<FIELD attrname=\"N\" fieldtype=\"i4\"/>\r\n"
        "<FIELD attrname=\"Amount\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>\r\n"
        "<FIELD attrname=\"cDate\" fieldtype=\"dateTime\"/>\r\n"
        "<FIELD attrname=\"Born\" fieldtype=\"date\"/>\r\n"
        "</FIELDS>\r\n"
        "<PARAMS/>\r\n"
        "</METADATA>\r\n"
        "<ROWDATA>\r\n"
        "<ROW ID=\"李&quot;四\" N=\"7\" Amount=\"3.10\" cDate=\"20100304T05:06:07000\" Born=\"18991230\"/>\r\n"
        "<ROW ID=\"x\"/>\r\n"
        "</ROWDATA>\r\n"
        "</DATAPACKET>\r\n"));
    EXPECT_EQ(bytes, golden);
}

// Decodes one body twice: once as GBK bytes behind a declaration that names no encoding, once as
// UTF-8 with a declaration. Both passes must give the same fields and rows. The type names map as
// i2 to Integer, r8 to Float, and bin.hex with SUBTYPE Text to Memo. A RowState attribute and a
// PARAMS element with attributes must be accepted.
TEST(DataPacketXmlTest, ReadsAHandMadePacketInEitherEncoding)
{
    // As another installation writes it: other field types, a RowState,
    // PARAMS with content, milliseconds absent, a memo of GBK bytes.
    const QString body = u(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"Name\" fieldtype=\"string.uni\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"Small\" fieldtype=\"i2\"/>"
        "<FIELD attrname=\"Pay\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>"
        "<FIELD attrname=\"When\" fieldtype=\"SQLdateTime\"/>"
        "<FIELD attrname=\"Note\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "<FIELD attrname=\"Ok\" fieldtype=\"boolean\"/>"
        "</FIELDS><PARAMS CHANGE_LOG=\"1 0 4\" LCID=\"2052\"/></METADATA>"
        "<ROWDATA><ROW RowState=\"4\" Name=\"王五&#x20000;&#13;&#10;\" Small=\"-3\" Pay=\"12.5\" "
        "When=\"20011231T23:59:59\" Note=\"") + QString::fromLatin1(GbkCodec::fromUnicode(u("备注")).toBase64())
        + u("\" Ok=\"true\"/><ROW/></ROWDATA></DATAPACKET>");
    // The declaration names no encoding and is followed by spaces. The test expects such bytes to
    // be read as GBK, or the Chinese name would not match.
    const QByteArray gbk = "<?xml version=\"1.0\" standalone=\"yes\"?>  " + GbkCodec::fromUnicode(body);
    // The body is reused unchanged, so any difference between the passes comes from the encoding
    // alone.
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body.toUtf8();
    for (const QByteArray &bytes : {gbk, utf8}) {
        DataPacket p;
        QString error;
        ASSERT_TRUE(DataPacketXml::decode(bytes, &p, &error)) << error.toStdString();
        ASSERT_EQ(p.fields.size(), 6);
        EXPECT_EQ(p.fields[1].type, DataPacket::Integer);
        EXPECT_EQ(p.fields[2].type, DataPacket::Float);
        EXPECT_EQ(p.fields[4].type, DataPacket::Memo);
        ASSERT_EQ(p.rows.size(), 2);
        // &#x20000; must become U+20000, and &#13;&#10; must become CR LF. XML attribute
        // normalization would turn literal line breaks into spaces, so references are the only way
        // they survive.
        EXPECT_EQ(p.rows[0][0].toString(), u("王五\U00020000\r\n"));
        EXPECT_EQ(p.rows[0][1].toLongLong(), -3);
        EXPECT_EQ(p.rows[0][2].toDouble(), 12.5);
        // The SQLdateTime value has no milliseconds and is still accepted.
        EXPECT_EQ(p.rows[0][3].toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                  QStringLiteral("2001-12-31 23:59:59"));
        // The Note attribute is base64 of GBK bytes, and it must read as the same Chinese text
        // even when the packet itself is UTF-8.
        EXPECT_EQ(p.rows[0][4].toString(), u("备注"));
        EXPECT_EQ(p.rows[0][5].toBool(), true);
        // An empty <ROW/> yields a row of the full field count with every value NULL.
        for (const QVariant &v : p.rows[1])
            EXPECT_TRUE(v.isNull());
    }
}

// Drives DataPacketXml::Reader directly over a QBuffer: ReadHeader must succeed before any
// ReadRow. Each row's memo is 3000+i characters long, so a dropped, repeated or truncated row
// fails the length check.
TEST(DataPacketXmlTest, ReadsRowsAcrossReadChunks)
{
    // Rows larger than the reader's chunk, Chinese text split at chunk ends.
    DataPacket p;
    p.fields = {{QStringLiteral("T"), DataPacket::Memo}, {QStringLiteral("S"), DataPacket::Text, 50}};
    for (int i = 0; i < 300; ++i)
        p.rows.append({QString(3000 + i, QChar(0x4E2D)), u("汉字") + QString::number(i)});
    QByteArray bytes;
    ASSERT_TRUE(DataPacketXml::encode(p, &bytes));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    DataPacketXml::Reader reader(buffer, bytes.size());
    ASSERT_TRUE(reader.ReadHeader()) << reader.errorString().toStdString();
    QVariantList row;
    int n = 0;
    // ReadRow returning false ends the loop on both end of data and failure. HasError afterwards
    // tells the two apart, and n must reach 300.
    while (reader.ReadRow(row)) {
        ASSERT_EQ(row[0].toString().size(), 3000 + n);
        ASSERT_EQ(row[1].toString(), u("汉字") + QString::number(n));
        ++n;
    }
    EXPECT_FALSE(reader.HasError()) << reader.errorString().toStdString();
    EXPECT_EQ(n, 300);
}

TEST(DataPacketXmlTest, DamagedPacketsAreRefused)
{
    const QByteArray head = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                            "<FIELD attrname=\"N\" fieldtype=\"i4\"/><FIELD attrname=\"D\" fieldtype=\"date\"/>"
                            "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    const QByteArray tail = "</ROWDATA></DATAPACKET>";
    // Writes each ASCII byte followed by a zero byte, which is UTF-16LE with no byte-order mark;
    // "<" becomes 3C 00.
    const auto utf16 = [](const QByteArray &Ascii) {
        QByteArray out;
        for (const char c : Ascii)
            out += QByteArray(1, c) + QByteArray(1, '\0');
        return out;
    };
    // Each case must fail to decode. Cases with no error text pass "", which every QString
    // contains, so only the first four check wording. "field named twice" uses X and x, so names
    // clash regardless of case. The depth case opens MaxXmlDepth ROW elements inside DATAPACKET
    // and ROWDATA. tail.left(10) is exactly "</ROWDATA>".
    const struct
    {
        const char *why;
        QByteArray bytes;
        const char *error = ""; // a part of the error text
    } cases[] = {
        {"UTF-16 without mark", utf16(head + "<ROW N=\"1\"/>" + tail), "UTF-16LE"},
        {"UTF-32 with its mark", QByteArray("\x00\x00\xFE\xFF", 4) + head + tail, "UTF-32BE"},
        {"a declaration of another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + head + tail,
         "ISO-8859-1"},
        {"rows nested past the depth", head + QByteArray("<ROW>").repeated(ReaderBudget::MaxXmlDepth) + tail, "元素嵌套超过"},
        {"empty file", QByteArray()},
        {"not XML", "hello"},
        {"another root", "<root/>"},
        {"cut inside the rows", head + "<ROW N=\"1\"/><ROW N="},
        {"no rows part", "<DATAPACKET><METADATA><FIELDS/></METADATA></DATAPACKET>"},
        {"unknown field type", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"X\" fieldtype=\"nested\"/></FIELDS>"
                               "</METADATA><ROWDATA/></DATAPACKET>"},
        {"field without a name", "<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA>"
                                 "<ROWDATA/></DATAPACKET>"},
        {"field named twice", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"X\" fieldtype=\"i4\"/>"
                              "<FIELD attrname=\"x\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA/></DATAPACKET>"},
        {"integer that is no number", head + "<ROW N=\"1a\"/>" + tail},
        {"impossible date", head + "<ROW D=\"20010230\"/>" + tail},
        {"element inside a row", head + "<ROW N=\"1\"><X/></ROW>" + tail},
        {"other element among rows", head + "<ROWX/>" + tail},
        {"elements after the rows", head + tail.left(10) + "<X/></DATAPACKET>"},
        {"bad base64", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
                       "</FIELDS></METADATA><ROWDATA><ROW B=\"@@@\"/></ROWDATA></DATAPACKET>"},
    };
    for (const auto &c : cases) {
        DataPacket p;
        QString error;
        EXPECT_FALSE(DataPacketXml::decode(c.bytes, &p, &error)) << c.why;
        EXPECT_FALSE(error.isEmpty()) << c.why;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.why << ": " << error.toStdString();
        // A failed decode leaves no rows, even in the cut case where one complete row came before
        // the damage.
        EXPECT_TRUE(p.rows.isEmpty()) << c.why;
    }
}

// A blob whose base64 decodes to no bytes (an empty value, or a lone
// incomplete group) is NULL, as we write an empty blob: it reads the same
// after a write and a read.
TEST(DataPacketXmlTest, ABlobOfNoBytesIsNullAndStaysSo)
{
    // Three rows: an empty value, "0" (one base64 character), and "AA==", which decodes to a
    // single 0x00 byte. That zero byte is a real value, not NULL, and must survive an encode and a
    // second decode unchanged.
    const QByteArray packet = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"B\" fieldtype=\"bin.hex\" "
                              "SUBTYPE=\"Binary\"/></FIELDS></METADATA><ROWDATA><ROW B=\"\"/><ROW B=\"0\"/>"
                              "<ROW B=\"AA==\"/></ROWDATA></DATAPACKET>";
    DataPacket first, second;
    QString error;
    ASSERT_TRUE(DataPacketXml::decode(packet, &first, &error)) << error.toStdString();
    ASSERT_EQ(first.rows.size(), 3);
    EXPECT_TRUE(first.rows[0][0].isNull());
    EXPECT_TRUE(first.rows[1][0].isNull());
    EXPECT_EQ(first.rows[2][0].toByteArray(), QByteArray(1, '\0'));
    QByteArray written;
    ASSERT_TRUE(DataPacketXml::encode(first, &written, &error)) << error.toStdString();
    ASSERT_TRUE(DataPacketXml::decode(written, &second, &error)) << error.toStdString();
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(second.rows[r][0].isNull(), first.rows[r][0].isNull()) << r;
        EXPECT_EQ(second.rows[r][0].toByteArray(), first.rows[r][0].toByteArray()) << r;
    }
}

// RowLine refuses "12x" for an Integer field and gives an error text. encode refuses a field named
// "a b", since a space cannot appear in an XML attribute name.
TEST(DataPacketXmlTest, RefusesValuesThatDoNotFitTheirField)
{
    const QList<DataPacket::Field> fields{{QStringLiteral("N"), DataPacket::Integer}};
    QString line, error;
    EXPECT_FALSE(DataPacketXml::RowLine(fields, {QStringLiteral("12x")}, line, &error));
    EXPECT_FALSE(error.isEmpty());
    DataPacket p;
    p.fields = {{QStringLiteral("a b"), DataPacket::Text}};
    QByteArray bytes;
    EXPECT_FALSE(DataPacketXml::encode(p, &bytes, &error));
}

TEST(DataPacketXmlTest, ByteRowsAreTheBytesOfRowLine)
{
    // A database's text of each value: the byte path either writes exactly
    // what RowLine's line becomes in GBK, or declines (false, nothing
    // appended) and the value's text goes through AppendValue.
    struct Case
    {
        // Plain is whether AppendUtf8Value is expected to accept the UTF-8 text, writing bytes,
        // rather than decline.
        DataPacket::FieldType Type;
        const char *Utf8;
        bool Plain;
    };
    // Declined here: 19-digit LargeInt, a leading space, a leading plus, Feb 29 of 2023, a date
    // carrying a time, 24:00:00, a DateTime without time, and all Time and Float values.
    const Case cases[] = {
        {DataPacket::Text, "张三 \"<a&b>\"\r\n\t", true},
        {DataPacket::Text, "", true},
        {DataPacket::Text, "\xF0\xA0\x80\x80 x", true}, // outside GBK: a reference
        {DataPacket::Integer, "-123", true},
        {DataPacket::LargeInt, "1234567890123456789", false}, // 19 digits
        {DataPacket::Integer, " 5", false},
        {DataPacket::Decimal, "-12.50", true},
        {DataPacket::Decimal, ".5", true},
        {DataPacket::Decimal, "7.", true},
        {DataPacket::Decimal, "+7", false},
        {DataPacket::Date, "1899-12-30", true},
        {DataPacket::Date, "2023-02-29", false},
        {DataPacket::Date, "2023-02-28 00:00:00", false},
        {DataPacket::DateTime, "2024-02-29 23:59:59", true},
        {DataPacket::DateTime, "2024-02-29 24:00:00", false},
        {DataPacket::DateTime, "2024-02-29", false},
        {DataPacket::Time, "10:38:29", false},
        {DataPacket::Float, "1.5", false},
    };
    for (const Case &c : cases) {
        // Every case uses width 12 and 2 decimals. The head is computed once and passed to both
        // append paths.
        const QList<DataPacket::Field> fields{{QStringLiteral("F1"), c.Type, 12, 2}};
        const QByteArray head = DataPacketXml::AttributeHead(fields.at(0));
        // Starts from "<ROW" so that, with "/>" appended, the bytes form a whole element to
        // compare with RowLine's line.
        QByteArray bytes = "<ROW";
        const bool plain = DataPacketXml::AppendUtf8Value(fields.at(0), head, c.Utf8, qsizetype(strlen(c.Utf8)), bytes);
        EXPECT_EQ(plain, c.Plain) << c.Utf8;
        if (!plain) {
            EXPECT_EQ(bytes, "<ROW") << c.Utf8;
            QString error;
            const bool fits = DataPacketXml::AppendValue(fields.at(0), head, QString::fromUtf8(c.Utf8), bytes, &error);
            // When AppendValue also refuses, RowLine must refuse the same text, so the two paths
            // agree on what fits a field.
            if (!fits) {
                QString line;
                EXPECT_FALSE(DataPacketXml::RowLine(fields, {QString::fromUtf8(c.Utf8)}, line)) << c.Utf8;
                continue;
            }
        }
        bytes += "/>";
        QString line;
        ASSERT_TRUE(DataPacketXml::RowLine(fields, {QString::fromUtf8(c.Utf8)}, line)) << c.Utf8;
        // The byte path's output must equal RowLine's line converted to GBK, byte for byte.
        EXPECT_EQ(bytes, GbkCodec::fromUnicode(line)) << c.Utf8;
    }
}
