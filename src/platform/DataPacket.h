#pragma once

#include "ReaderBudget.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

class QSqlQuery;
class QSqlRecord;

// A data set in the binary data-packet layout of the client-dataset engine, the
// form in which other installations, the reporting server and the first-run web
// service exchange tables. Written from the layout's public description:
//
//   offset size
//   0      4    signature 96 19 E0 BD
//   4      4    version (we write 1; 1 to 3 are read)
//   8      4    length of this fixed header: 24
//   12     2    field count
//   14     4    record count
//   18     4    packet flags: 1 metadata included, 2 data offset given (we write 3)
//   22     2    offset of the first record from the start of the packet
//   24          field descriptors, then the data-set properties, then the records
//
// Field descriptor: name (1-byte length + bytes), size (u16), type (u16), attributes
// (u16), property count (u16), properties. Property: name (1-byte length + bytes),
// size (u16), type (u16), data; a varying type (0x40) means "size" is the width of a
// length prefix that precedes the data, an array type (0x80) a u32 element count
// followed by count * size bytes. Data-set properties: count (u16), properties.
//
// Field types (low six bits; 0x40 varying, 0x80 array): 1 signed integer, 2 unsigned
// integer, 3 Boolean, 4 IEEE double, 5 BCD, 6 date, 7 time, 8 time stamp, 9 multi-byte
// string, 10 Unicode string, 11 bytes. For fixed types "size" is the value's width;
// for varying types it is the width (1, 2 or 4) of the value's length prefix.
//
// Record: status byte (we write 0, unmodified), then two bits per field in
// ceil(fields/4) bytes, field i in bits 2*(i%4) of byte i/4; a non-zero pair means
// the field has no data in this record (1 = NULL); then the data of every other
// field in field order. All integers are little-endian.
//
// Details the public description leaves open, as chosen here:
//   - Dates count days from 0001-01-01 as day 1; times are milliseconds since
//     midnight; time stamps are an IEEE double of milliseconds (days * 86400000 +
//     time), so 1899-12-30 00:00 is 693594 * 86400000.
//   - A varying length counts bytes, also for Unicode strings (UTF-16LE).
//   - BCD values take 34 bytes: precision (digit count, 1..64), then sign (bit 7) and
//     decimal places (low six bits), then the digits as nibbles, most significant
//     first, high nibble first. Field properties WIDTH and DECIMALS (u16) carry the
//     column's declared precision and scale.
//   - Texts are written as Unicode strings (type 10) with a WIDTH property (the
//     declared length in characters) when one is known, long texts as varying bytes
//     with a 4-byte prefix and SUBTYPE "WideText", binary data as varying bytes with
//     SUBTYPE "Binary". Multi-byte strings (type 9) and SUBTYPE "Text" are read as GBK,
//     the code page of the peers. Field names are GBK.
//   - No data-set properties are written; those read are skipped.
//   - Bytes after the last record make the packet damaged.
// Decoding checks every length against the bytes that are actually there before
// using it, so a damaged packet is an error, never a crash or a huge allocation.
class DataPacket
{
public:
    enum FieldType {
        Text,     // QString (Unicode string)
        Memo,     // QString without a useful width (long text)
        Integer,  // qint64 held in 4 bytes
        LargeInt, // qint64 held in 8 bytes
        Boolean,  // bool
        Float,    // double
        Decimal,  // exact decimal text such as "-12.50"
        Date,     // QDate
        Time,     // QTime
        DateTime, // QDateTime (date and time as written, no time-zone conversion)
        Blob,     // QByteArray
    };

    struct Field
    {
        QString name;
        FieldType type = Text;
        int width = 0;    // Text: declared characters; Decimal: precision
        int decimals = 0; // Decimal: scale
        quint16 attributes = 0; // 1 hidden, 2 read-only, 4 required, 8 link
    };

    QList<Field> fields;
    // One list per record, one value per field; a null QVariant is NULL.
    QList<QVariantList> rows;

    bool isEmpty() const { return rows.isEmpty(); }
    int fieldIndex(const QString &name) const; // ignoring case; -1 when missing

    // Returns false with a reason when the data cannot be put in this layout
    // (a field name longer than 255 bytes, a value that does not fit its type).
    bool encode(QByteArray *packet, QString *error = nullptr) const;
    // The same packet appended to what out holds (nothing appended on failure).
    bool appendEncoded(QByteArray *out, QString *error = nullptr) const;
    // The rows decoded are held to a ReaderBudget of the packet's size that
    // never passes ceiling: a received table's reader passes the received
    // file's ceiling (MaxReceiveHeldMB), what is left of it when it holds more.
    // held, when given, gets what the rows were charged (so that a reader of
    // several packets holds them all within one ceiling).
    static bool decode(const QByteArray &packet, DataPacket *result, QString *error = nullptr,
                       qint64 ceiling = ReaderBudget::HeldCeilingBytes, qint64 *held = nullptr);

    // What one row of Fields values holds in rows, values themselves
    // included; HeldValueBytes what a value holds besides (a text's or a
    // byte array's block); HeldRowBytes the two for a row as it stands.
    static qint64 HeldRecordBytes(int Fields);
    static qint64 HeldValueBytes(const QVariant &Value);
    static qint64 HeldRowBytes(const QVariantList &Row);

    // Takes the fields of an active SELECT and every remaining row.
    static bool fromQuery(QSqlQuery &query, DataPacket *result, QString *error = nullptr);
    // The fields of a result's record (mysql: the record comes from the MySQL
    // driver, whose column lengths are bytes and whose decimals look like doubles).
    static QList<Field> fieldsOf(const QSqlRecord &record, bool mysql);

    // The text form of a value as the importers use it ("" for NULL).
    static QString valueText(const QVariant &value, FieldType type);

private:
    bool encodeAfter(QByteArray &out, QString *error) const;
};
