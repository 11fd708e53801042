#pragma once

#include "DataPacket.h"
#include "GuardedXmlSource.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>

#include <memory>

// The XML form of the client-dataset data packet (the form a client dataset
// takes when it is saved under a name ending in ".xml"), on the field model of
// DataPacket, so that other installations read what we write and we read
// theirs. Written from the format's public description:
//
//   <?xml version="1.0" encoding="GB2312" standalone="yes"?>
//   <DATAPACKET Version="2.0">
//   <METADATA>
//   <FIELDS>
//   <FIELD attrname="ID" fieldtype="string" WIDTH="36"/>
//   <FIELD attrname="C0102" fieldtype="i4"/>
//   ...
//   </FIELDS>
//   <PARAMS/>
//   </METADATA>
//   <ROWDATA>
//   <ROW ID="..." C0102="5"/>
//   ...
//   </ROWDATA>
//   </DATAPACKET>
//
// A NULL value is an absent attribute; an empty text is an attribute with an
// empty value. Lines end in CR LF, one element per line.
//
// Details the public description leaves open, as chosen here:
//   - Field types written: Text "string" with WIDTH (characters), Memo
//     "bin.hex" SUBTYPE "WideText", Integer "i4", LargeInt "i8", Boolean
//     "boolean" ("TRUE"/"FALSE"), Float "r8", Decimal "fixed" with WIDTH
//     (precision) and DECIMALS (scale), Date "date", Time "time", DateTime
//     "dateTime", Blob "bin.hex" SUBTYPE "Binary". Also read: "string.uni",
//     "i1", "i2", "ui1", "ui2", "ui4" (Integer), "ui8" (LargeInt), "r4" and
//     "r8" SUBTYPE "Money" (Float), "fixedFMT" (Decimal), "SQLdateTime"
//     (DateTime), "bin.hex" SUBTYPE "Text" (Memo whose bytes are GBK). Any
//     other type makes the packet damaged.
//   - Dates "yyyyMMdd", times "hh:mm:sszzz" (milliseconds without a
//     separator, "10:38:29000"), date-times "yyyyMMddThh:mm:sszzz"; read also
//     without the milliseconds, and a date-time given as a date alone. The
//     empty date 1899-12-30 is an ordinary value ("18991230T00:00:00000").
//     Date-times carry no time zone: they are read as written.
//   - Decimals as exact decimal text with a "." ("-12.50"), floats in the
//     shortest form that reads back exactly, booleans "TRUE"/"FALSE" (read
//     also "1"/"0"/"true"/"false").
//   - bin.hex values are base64 (the public form); WideText is UTF-16LE.
//   - Non-ASCII text: the file is GBK under a GB2312 declaration; a character
//     GBK cannot hold is a character reference, as are CR, LF and TAB.
//     The reader takes GBK bytes under a declaration of GB2312, GBK or
//     GB18030 or none, and UTF-8 under a declaration of UTF-8 or a UTF-8
//     byte-order mark; a packet in UTF-16 or UTF-32 or declaring any other
//     encoding is refused. Character references are read in either.
//   - An empty attribute of a field that is not text (nor memo) reads as
//     NULL; so does an empty blob.
//   - ROW attributes that name no field (RowState, for one) are ignored;
//     elements inside a ROW, a second FIELDS, fields without a name or with
//     the name of an earlier field (ignoring case) make the packet damaged.
// Reading checks every value against its field's type and charges what it
// keeps to a ReaderBudget of the input's size (with its ceiling), so a damaged
// or hostile packet is an error, never a crash or a huge allocation. A file
// is read through GuardedXmlSource: an attribute value past MaxAttributeBytes,
// a ROW or other tag past MaxElementBytes, text between tags past
// MaxTextBytes, elements nested past ReaderBudget::MaxXmlDepth, or a document
// type declaration refuses the packet.
class DataPacketXml
{
public:
    static const char Declaration[];
    // A value holds one field (a memo or blob as base64, a wide memo in
    // UTF-16 under it); a row every field of one record.
    static constexpr qint64 MaxAttributeBytes = 16ll * 1024 * 1024;
    static constexpr qint64 MaxElementBytes = 32ll * 1024 * 1024;
    static constexpr qint64 MaxTextBytes = 1024 * 1024;

    // The lines before the first row and after the last (without line ends).
    static QStringList HeaderLines(const QList<DataPacket::Field> &Fields);
    static QStringList FooterLines();

    // The ROW element of one row: Values hold one value per field, either in
    // the model's types (see DataPacket) or as the text a database gives
    // ("yyyy-MM-dd hh:mm:ss" for a date-time, "12.50" for a decimal); a null
    // QVariant is NULL. False with Error for a value that does not fit its
    // field's type.
    static bool RowLine(const QList<DataPacket::Field> &Fields, const QVariantList &Values, QString &Line,
                        QString *Error = nullptr);

    // The same ROW element built in GBK bytes (the form a file holds), one
    // value at a time, for writers of whole-database packets: Line begins
    // with "<ROW", takes an AppendValue per value that is not NULL, in field
    // order, each after the field's AttributeHead, and ends with "/>".
    static QByteArray AttributeHead(const DataPacket::Field &Field);
    // Appends Value as RowLine writes it (the attribute's text and closing
    // quote after Head); false with Error as RowLine.
    static bool AppendValue(const DataPacket::Field &Field, const QByteArray &Head, const QVariant &Value,
                            QByteArray &Line, QString *Error = nullptr);
    // The same for a value given as a database's UTF-8 text, without a text
    // in between, where that text is in the plain form of its type (a text
    // field's any text, digits of an integer or decimal, "yyyy-MM-dd" of a
    // date, "yyyy-MM-dd hh:mm:ss" of a date-time); false, nothing appended,
    // for any other (AppendValue takes it then).
    static bool AppendUtf8Value(const DataPacket::Field &Field, const QByteArray &Head, const char *Utf8,
                                qsizetype Size, QByteArray &Line);

    // A whole packet as the bytes of a file, and back (for packets that fit
    // in memory; files go through the writer lines and Reader).
    static bool encode(const DataPacket &Packet, QByteArray *Bytes, QString *Error = nullptr);
    static bool decode(const QByteArray &Bytes, DataPacket *Packet, QString *Error = nullptr);

    // Reads a packet from a device as it goes: the fields first (ReadHeader),
    // then one row at a time (ReadRow), so that a packet of any size is read
    // in memory of one row plus a read buffer.
    class Reader
    {
    public:
        // Device is open for reading; InputSize bounds what may be kept
        // (the device's size when it has one): the field list no more than a
        // ReaderBudget of it; the rows are the caller's to budget.
        Reader(QIODevice &Device, qint64 InputSize);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

        // Reads up to the rows; false with errorString() when the packet is damaged.
        bool ReadHeader();
        const QList<DataPacket::Field> &Fields() const { return m_fields; }
        // The next row in the model's types (null: NULL). False at the end of
        // the rows and on an error (HasError tells which).
        bool ReadRow(QVariantList &Row);
        bool HasError() const { return !m_error.isEmpty(); }
        QString errorString() const { return m_error; }

    private:
        QXmlStreamReader::TokenType next();
        bool fail(const QString &Error);
        bool readField();

        GuardedXmlSource m_source;
        QXmlStreamReader m_xml;
        qint64 m_input;
        qint64 m_held = 0;
        bool m_inRows = false;
        bool m_done = false;
        QString m_error;
        QList<DataPacket::Field> m_fields;
        struct Lookup;
        std::unique_ptr<Lookup> m_lookup;
    };
};
