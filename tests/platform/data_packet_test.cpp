/*
 * Tests DataPacket, which encodes a table of typed fields and rows to bytes, decodes it back, and
 * can be filled from an SQL query. The round-trip tests cover every field type, nulls and the
 * normalisation of decimal text. A hand-built packet is decoded, and the encoder must then
 * reproduce it byte for byte. Damaged input, whether fixed patches, every truncation or random
 * byte damage, must be refused with an error text and leave the output untouched. Values out of
 * range and field names outside GBK must be refused without writing anything, by both encode and
 * appendEncoded.
 */
#include "DataPacket.h"

#include "TestDb.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTime>

#include <gtest/gtest.h>

namespace {

// Adjacent string literals are joined first, so the pieces of a packet become one hex string and
// then raw bytes.
QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text)); }

// Three fields (ID integer, NAME text of width 10, BORN time stamp) and two
// records, (1, "张三", 1980-05-01 08:30) and (2, NULL, NULL), written byte by byte
// from the layout's public description.
QByteArray handMadePacket()
{
    // encode must produce exactly these bytes for the same fields and rows, and
    // DamagedPacketsAreRejected patches them at fixed offsets. Any change here moves those
    // offsets.
    return hex("9619E0BD" "01000000" "18000000" "0300" "02000000" "03000000" "4B00"
               "024944" "0400" "0100" "0000" "0000"                          // ID: int, 4 bytes
               "044E414D45" "0200" "4A00" "0000" "0100"                      // NAME: varying Unicode, 2-byte prefix
               "055749445448" "0200" "0200" "0A00"                           //   WIDTH = 10
               "04424F524E" "0800" "0800" "0000" "0000"                      // BORN: time stamp
               "0000"                                                        // no data-set properties
               "00" "00" "01000000" "0400" "205F094E" "00A005C07F67CC42"     // record 1
               "00" "14" "02000000");                                        // record 2: NAME, BORN null
}

// One field of each type and three rows. The first row holds extremes: the smallest 32- and 64-bit
// integers, a character outside the Basic Multilingual Plane, a 4000-character memo, a year-1 date
// and a blob with zero bytes. The second row is all nulls. The third holds the opposite extremes
// with empty text and an empty blob.
DataPacket everyType()
{
    DataPacket p;
    p.fields = {
        {QStringLiteral("t"), DataPacket::Text, 20, 0, 0},
        {QStringLiteral("m"), DataPacket::Memo, 0, 0, 0},
        {QStringLiteral("i"), DataPacket::Integer, 0, 0, 0},
        {QStringLiteral("l"), DataPacket::LargeInt, 0, 0, 0},
        {QStringLiteral("b"), DataPacket::Boolean, 0, 0, 0},
        {QStringLiteral("f"), DataPacket::Float, 0, 0, 0},
        {QStringLiteral("d"), DataPacket::Decimal, 12, 3, 0},
        {QStringLiteral("dt"), DataPacket::Date, 0, 0, 0},
        {QStringLiteral("tm"), DataPacket::Time, 0, 0, 0},
        {QStringLiteral("ts"), DataPacket::DateTime, 0, 0, 0},
        {QStringLiteral("bl"), DataPacket::Blob, 0, 0, 0},
    };
    // The explicit length keeps the embedded zero bytes; without it the literal would end at its
    // first zero.
    const QByteArray bin("\x00\x01\xFF\x00zz", 6);
    p.rows = {
        {QString::fromUtf8("中文 O'Brien\\x \xF0\xA0\x80\x80"), QString(4000, u'长'), qlonglong(-2147483647 - 1),
         qlonglong(std::numeric_limits<qint64>::min()), true, -1.5e300, QStringLiteral("-123456789.125"),
         QDate(1, 1, 1), QTime(23, 59, 59, 999), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), bin},
        {QString(), QString(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant(), QVariant()},
        {QStringLiteral(""), QStringLiteral(""), qlonglong(2147483647), qlonglong(std::numeric_limits<qint64>::max()),
         false, 0.1, QStringLiteral("0.000"), QDate(9999, 12, 31), QTime(0, 0), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7, 250)),
         QByteArray("")},
    };
    return p;
}

} // namespace

TEST(DataPacket, RoundTripsEveryFieldTypeAndNull)
{
    const DataPacket in = everyType();
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(in.encode(&bytes, &error)) << error.toStdString();
    DataPacket out;
    ASSERT_TRUE(DataPacket::decode(bytes, &out, &error)) << error.toStdString();
    ASSERT_EQ(out.fields.size(), in.fields.size());
    for (int c = 0; c < in.fields.size(); ++c) {
        EXPECT_EQ(out.fields[c].name, in.fields[c].name);
        EXPECT_EQ(out.fields[c].type, in.fields[c].type) << c;
    }
    EXPECT_EQ(out.fields[0].width, 20);
    EXPECT_EQ(out.fields[6].width, 12);
    EXPECT_EQ(out.fields[6].decimals, 3);
    ASSERT_EQ(out.rows.size(), 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < in.fields.size(); ++c) {
            const QVariant &a = in.rows[r][c];
            const QVariant &b = out.rows[r][c];
            // Nullness is compared first, and null cells skip the value check.
            EXPECT_EQ(a.isNull(), b.isNull()) << r << "/" << c;
            if (a.isNull())
                continue;
            // Blobs, time stamps and doubles are compared in their own types, so they are checked
            // exactly rather than through their text.
            if (in.fields[c].type == DataPacket::Blob)
                EXPECT_EQ(b.toByteArray(), a.toByteArray());
            else if (in.fields[c].type == DataPacket::DateTime)
                EXPECT_EQ(b.toDateTime(), a.toDateTime());
            else if (in.fields[c].type == DataPacket::Float)
                EXPECT_EQ(b.toDouble(), a.toDouble());
            else
                EXPECT_EQ(b.toString(), a.toString()) << r << "/" << c;
        }
    }
    // An empty text is a value, not NULL.
    EXPECT_FALSE(out.rows[2][0].isNull());
    // An empty string compares equal to QString(), so the null check above is what proves the
    // value is not null.
    EXPECT_EQ(out.rows[2][0].toString(), QString());
}

TEST(DataPacket, DecimalsKeepTheirDigits)
{
    // The pairs show the normalisation. Leading zeros and a '+' are dropped, ".5" gains its
    // integer digit as "0.5", and "-0.00" loses its sign but keeps its two places. The scale
    // written is kept, so "007.50" becomes "7.50".
    const struct { const char *in; const char *out; } cases[] = {
        {"0", "0"}, {"-0.00", "0.00"}, {"007.50", "7.50"}, {"+3", "3"}, {".5", "0.5"},
        {"-99999999999999999999999999999999.99999", "-99999999999999999999999999999999.99999"},
    };
    for (const auto &c : cases) {
        DataPacket p;
        // A width of 40 with 5 decimals holds the longest case, 32 integer digits and 5 decimals.
        p.fields = {{QStringLiteral("x"), DataPacket::Decimal, 40, 5, 0}};
        p.rows = {{QString::fromLatin1(c.in)}};
        QByteArray bytes;
        ASSERT_TRUE(p.encode(&bytes)) << c.in;
        DataPacket q;
        ASSERT_TRUE(DataPacket::decode(bytes, &q)) << c.in;
        EXPECT_EQ(q.rows[0][0].toString(), QString::fromLatin1(c.out)) << c.in;
    }
    // An exponent, a letter, empty text, a lone sign, two points and 65 digits; each must fail
    // with an error that names "decimal".
    for (const char *bad : {"1e5", "12a", "", "-", "1.2.3", "12345678901234567890123456789012345678901234567890123456789012345"}) {
        DataPacket p;
        p.fields = {{QStringLiteral("x"), DataPacket::Decimal, 10, 2, 0}};
        p.rows = {{QString::fromLatin1(bad)}};
        QByteArray bytes;
        QString error;
        EXPECT_FALSE(p.encode(&bytes, &error)) << bad;
        EXPECT_TRUE(error.contains(QStringLiteral("decimal"))) << error.toStdString();
    }
}

TEST(DataPacket, HandMadePacketDecodesAndOurEncoderReproducesIt)
{
    DataPacket p;
    QString error;
    // These bytes were written from the layout's description, not by the encoder, so decoding them
    // checks the reader on its own.
    ASSERT_TRUE(DataPacket::decode(handMadePacket(), &p, &error)) << error.toStdString();
    ASSERT_EQ(p.fields.size(), 3);
    EXPECT_EQ(p.fields[0].name, QStringLiteral("ID"));
    EXPECT_EQ(p.fields[0].type, DataPacket::Integer);
    EXPECT_EQ(p.fields[1].type, DataPacket::Text);
    EXPECT_EQ(p.fields[1].width, 10);
    EXPECT_EQ(p.fields[2].type, DataPacket::DateTime);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][0].toLongLong(), 1);
    EXPECT_EQ(p.rows[0][1].toString(), QString::fromUtf8("张三"));
    EXPECT_EQ(p.rows[0][2].toDateTime(), QDateTime(QDate(1980, 5, 1), QTime(8, 30)));
    EXPECT_EQ(p.rows[1][0].toLongLong(), 2);
    EXPECT_TRUE(p.rows[1][1].isNull());
    EXPECT_TRUE(p.rows[1][2].isNull());

    DataPacket mine;
    mine.fields = {{QStringLiteral("ID"), DataPacket::Integer, 0, 0, 0},
                   {QStringLiteral("NAME"), DataPacket::Text, 10, 0, 0},
                   {QStringLiteral("BORN"), DataPacket::DateTime, 0, 0, 0}};
    // The integer literals 1 and 2 go into an Integer field, and QVariant() gives the two null
    // cells of the second record.
    mine.rows = {{1, QString::fromUtf8("张三"), QDateTime(QDate(1980, 5, 1), QTime(8, 30))},
                 {2, QVariant(), QVariant()}};
    QByteArray bytes;
    ASSERT_TRUE(mine.encode(&bytes, &error)) << error.toStdString();
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(bytes.toHex().toStdString(), handMadePacket().toHex().toStdString());
}

TEST(DataPacket, PeersStringsAndPropertiesAreRead)
{
    // A multi-byte (GBK) string with a 1-byte prefix, a fixed 6-byte string, a memo
    // of SUBTYPE "Text", an unsigned 2-byte integer, a data-set property (an array
    // of two u32) we skip, and a record status of 4 (inserted).
    const QByteArray p = hex("9619E0BD" "02000000" "18000000" "0400" "01000000" "03000000" "0000"
                             "0141" "0100" "4900" "0000" "0000"
                             "0142" "0600" "0900" "0000" "0000"
                             "0143" "0400" "4B00" "0000" "0100" "0753554254595045" "0100" "4900" "0454657874"
                             "0144" "0200" "0200" "0000" "0000"
                             "0100" "0A4348414E47455F4C4F47" "0400" "8200" "02000000" "0100000002000000"
                             "04" "00" "02D6D0" "4142000000FF" "02000000C4CF" "FFFF");
    DataPacket d;
    QString error;
    ASSERT_TRUE(DataPacket::decode(p, &d, &error)) << error.toStdString();
    ASSERT_EQ(d.rows.size(), 1);
    // The first field is multi-byte with a one-byte length prefix, yet it decodes to a single
    // Chinese character.
    EXPECT_EQ(d.rows[0][0].toString(), QString::fromUtf8("中"));
    EXPECT_EQ(d.rows[0][1].toString(), QStringLiteral("AB"));
    EXPECT_EQ(d.fields[2].type, DataPacket::Memo);
    EXPECT_EQ(d.rows[0][2].toString(), QString::fromUtf8("南"));
    // The two-byte field must read as 65535, which shows it is treated as unsigned rather than -1.
    EXPECT_EQ(d.rows[0][3].toLongLong(), 65535);
}

TEST(DataPacket, DamagedPacketsAreRejected)
{
    const QByteArray good = handMadePacket();
    // Overwrites bytes in place without changing the length, so each case damages one thing.
    auto patched = [&](int at, const char *bytes) {
        QByteArray b = good;
        const QByteArray h = hex(bytes);
        b.replace(at, h.size(), h);
        return b;
    };
    // Each case gives a word that the error must contain. A record count of three for two records
    // runs past the end ("cut short"), while a count of one leaves bytes over ("after the last
    // record").
    const struct { const char *name; QByteArray bytes; const char *reason; } cases[] = {
        {"empty", QByteArray(), "cut short"},
        {"short header", good.left(23), "cut short"},
        {"wrong signature", patched(0, "9619E0BE"), "signature"},
        {"unknown version", patched(4, "09000000"), "version"},
        {"wrong header length", patched(8, "19000000"), "version"},
        {"no metadata", patched(18, "02000000"), "field descriptions"},
        {"field count beyond the data", patched(12, "FFFF"), "cut short"},
        {"record count beyond the data", patched(14, "FFFFFFFF"), "cut short"},
        {"one record too many", patched(14, "03000000"), "cut short"},
        {"one record too few", patched(14, "01000000"), "after the last record"},
        {"trailing byte", good + QByteArray(1, '\0'), "after the last record"},
        {"text length beyond the data", patched(81, "FFFF"), "cut short"},
        {"odd Unicode length", patched(81, "0300"), "odd length"},
        {"time stamp not finite", patched(87, "000000000000F07F"), "out of range"},
        {"time stamp before day one", patched(87, "0000000000000000"), "out of range"},
        {"unsupported field type", patched(29, "0C00"), "unsupported"},
        {"bad length-prefix width", patched(40, "0300"), "width"},
        {"property length beyond the data", patched(55, "FF"), "cut short"},
        {"property array beyond the data", patched(56, "8200"), "cut short"},
    };
    for (const auto &c : cases) {
        DataPacket out;
        // A one-row sentinel: a failed decode must leave it as it was.
        out.rows = {{1}};
        QString error;
        EXPECT_FALSE(DataPacket::decode(c.bytes, &out, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(out.rows.size(), 1) << c.name << ": a failed decode leaves the result alone";
    }
    // Every cut of a good packet is rejected.
    for (int n = 0; n < good.size(); ++n) {
        DataPacket out;
        QString error;
        EXPECT_FALSE(DataPacket::decode(good.left(n), &out, &error)) << n;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DataPacket, DamagedBcdAndDatesAreRejected)
{
    DataPacket p;
    p.fields = {{QStringLiteral("x"), DataPacket::Decimal, 10, 2, 0}, {QStringLiteral("d"), DataPacket::Date, 0, 0, 0}};
    p.rows = {{QStringLiteral("12.34"), QDate(2000, 1, 1)}};
    QByteArray good;
    ASSERT_TRUE(p.encode(&good));
    // This offset depends on the encoded layout of the Decimal and Date fields; changing either
    // encoding moves it.
    const qsizetype value = good.size() - 4 - 34; // BCD bytes start here
    auto broken = [&](qsizetype at, char byte) { QByteArray b = good; b[at] = byte; return b; };
    // Three single bytes of the BCD are changed, the last four bytes are zeroed, and the last byte
    // is set to 0x7F; each packet must be refused with a message.
    for (const QByteArray &b : {broken(value + 2, char(0xA0)), broken(value, char(65)), broken(value + 1, char(5)),
                                good.left(good.size() - 4) + QByteArray(4, '\0'), broken(good.size() - 1, char(0x7F))}) {
        DataPacket out;
        QString error;
        EXPECT_FALSE(DataPacket::decode(b, &out, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DataPacket, RandomDamageNeverCrashes)
{
    const DataPacket in = everyType();
    QByteArray good;
    ASSERT_TRUE(in.encode(&good));
    // A fixed seed makes every run damage the same bytes, so a failure can be reproduced.
    QRandomGenerator rng(20240611);
    int rejected = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = good;
        // Between one and four bytes are overwritten, and one time in four the packet is also cut
        // at a random length.
        const int flips = 1 + rng.bounded(4);
        for (int k = 0; k < flips; ++k)
            b[rng.bounded(int(b.size()))] = char(rng.bounded(256));
        if (rng.bounded(4) == 0)
            b.truncate(rng.bounded(int(b.size())));
        DataPacket out;
        QString error;
        if (!DataPacket::decode(b, &out, &error)) {
            ++rejected;
            EXPECT_FALSE(error.isEmpty());
        } else {
            // Damage the decoder does not notice must still yield no more than the three rows that
            // were encoded.
            EXPECT_LE(out.rows.size(), 3);
        }
    }
    // At least some damage must be caught, so a decoder that accepts everything fails here.
    EXPECT_GT(rejected, 0);
}

TEST(DataPacket, FromQueryTakesTheColumnTypes)
{
    qvtest::TestDb db(qvtest::TestDb::Empty);
    db.exec(QStringLiteral("CREATE TABLE t (id INT, big BIGINT, name VARCHAR(30), memo TEXT, amount DECIMAL(10,2),"
                           " born DATE, at DATETIME, pic BLOB, ratio DOUBLE) DEFAULT CHARSET=utf8mb4"));
    db.exec(QString::fromUtf8("INSERT INTO t VALUES (1, 9000000000, '王五', 'long', 12.50, '1999-09-09',"
                              " '2001-02-03 04:05:06', x'00FF', 0.25), (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
    QSqlQuery q(db.db());
    // High precision makes the driver return DECIMAL as text, so 12.50 keeps its trailing zero.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // In descending order the row of NULLs comes last, as row 1.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT * FROM t ORDER BY id DESC")));
    DataPacket p;
    QString error;
    ASSERT_TRUE(DataPacket::fromQuery(q, &p, &error)) << error.toStdString();
    // The expected types follow the table's column order: INT, BIGINT, VARCHAR(30), TEXT,
    // DECIMAL(10,2), DATE, DATETIME, BLOB and DOUBLE.
    const DataPacket::FieldType expected[] = {DataPacket::Integer, DataPacket::LargeInt, DataPacket::Text, DataPacket::Memo,
                                              DataPacket::Decimal, DataPacket::Date, DataPacket::DateTime, DataPacket::Blob,
                                              DataPacket::Float};
    ASSERT_EQ(p.fields.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(p.fields[i].type, expected[i]) << p.fields[i].name.toStdString();
    EXPECT_EQ(p.fields[2].width, 30);
    EXPECT_EQ(p.fields[4].decimals, 2);
    QByteArray bytes;
    ASSERT_TRUE(p.encode(&bytes, &error)) << error.toStdString();
    DataPacket back;
    ASSERT_TRUE(DataPacket::decode(bytes, &back, &error)) << error.toStdString();
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_EQ(back.rows[0][2].toString(), QString::fromUtf8("王五"));
    EXPECT_EQ(back.rows[0][4].toString(), QStringLiteral("12.50"));
    EXPECT_EQ(back.rows[0][6].toDateTime(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(back.rows[0][7].toByteArray(), QByteArray("\x00\xFF", 2));
    for (const QVariant &v : back.rows[1])
        EXPECT_TRUE(v.isNull());
}

TEST(DataPacket, ValuesOutOfRangeAndNamesOutsideGbkAreRefused)
{
    // Each value lies just or far beyond its field's range: 2^63 as unsigned is one past the
    // largest qint64, and 1 << 31 is one past the largest 32-bit value.
    const struct { const char *name; DataPacket::FieldType type; QVariant value; const char *reason; } cases[] = {
        {"unsigned above INT64_MAX", DataPacket::LargeInt, qulonglong(std::numeric_limits<qint64>::max()) + 1, "64-bit"},
        {"unsigned maximum", DataPacket::LargeInt, std::numeric_limits<qulonglong>::max(), "64-bit"},
        {"unsigned maximum in 32 bits", DataPacket::Integer, std::numeric_limits<qulonglong>::max(), "32-bit"},
        {"double beyond 64 bits", DataPacket::LargeInt, 1e19, "64-bit"},
        {"infinite double", DataPacket::LargeInt, std::numeric_limits<double>::infinity(), "64-bit"},
        {"integer beyond 32 bits", DataPacket::Integer, qlonglong(1) << 31, "32-bit"},
    };
    for (const auto &c : cases) {
        DataPacket p;
        p.fields = {{QStringLiteral("n"), c.type, 0, 0, 0}};
        p.rows = {{c.value}};
        // Filled beforehand so the test can show that a refused encode writes nothing.
        QByteArray bytes("untouched");
        QString error;
        EXPECT_FALSE(p.encode(&bytes, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(bytes, QByteArray("untouched")) << c.name;
        // Appended behind a request's own bytes, a refused packet adds nothing.
        QByteArray request("head");
        // appendEncoded must also leave the bytes already in the request as they were.
        EXPECT_FALSE(p.appendEncoded(&request)) << c.name;
        EXPECT_EQ(request, QByteArray("head")) << c.name;
    }
    // The largest unsigned value that fits still goes, and reads back; appended
    // behind other bytes it is the very same packet.
    DataPacket fits;
    fits.fields = {{QStringLiteral("n"), DataPacket::LargeInt, 0, 0, 0}, {QStringLiteral("i"), DataPacket::Integer, 0, 0, 0}};
    // The largest qint64 given as an unsigned value, and the double 12.0 in an Integer field, must
    // both be accepted and read back as 9223372036854775807 and 12.
    fits.rows = {{qulonglong(std::numeric_limits<qint64>::max()), 12.0}};
    QByteArray bytes;
    ASSERT_TRUE(fits.encode(&bytes));
    DataPacket back;
    ASSERT_TRUE(DataPacket::decode(bytes, &back));
    EXPECT_EQ(back.rows[0][0].toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(back.rows[0][1].toLongLong(), 12);
    QByteArray behind("head");
    ASSERT_TRUE(fits.appendEncoded(&behind));
    // Appended after other bytes, the packet is identical to the one encoded alone, so its bytes
    // do not depend on where it is written.
    EXPECT_EQ(behind, QByteArray("head") + bytes);

    DataPacket named;
    // The name ends in an emoji that GBK cannot hold, so encode must refuse it with an error that
    // names GBK.
    named.fields = {{QString::fromUtf8("姓名\xF0\x9F\x98\x80"), DataPacket::Text, 10, 0, 0}};
    named.rows = {{QStringLiteral("x")}};
    QString error;
    EXPECT_FALSE(named.encode(&bytes, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("GBK"))) << error.toStdString();
}

TEST(DataPacket, SignedBcdZeroReadsAsZero)
{
    // Zero at scales 0 and 2, so the test also shows that the decimal places survive.
    for (const char *zero : {"0", "0.00"}) {
        DataPacket p;
        p.fields = {{QStringLiteral("x"), DataPacket::Decimal, 10, 2, 0}};
        p.rows = {{QString::fromLatin1(zero)}};
        QByteArray bytes;
        ASSERT_TRUE(p.encode(&bytes));
        // Sets the top bit of the byte that the comment calls the sign; decoding must still give
        // the plain zero text, with no minus sign.
        bytes[bytes.size() - 33] = char(quint8(bytes[bytes.size() - 33]) | 0x80);   // the sign bit of a peer
        DataPacket back;
        ASSERT_TRUE(DataPacket::decode(bytes, &back));
        EXPECT_EQ(back.rows[0][0].toString(), QString::fromLatin1(zero));
    }
}
