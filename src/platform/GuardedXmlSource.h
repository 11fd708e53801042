#pragma once

#include "ReaderBudget.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// An XML file from outside (a person file's document, a data packet, a
// recordset of a structure file, a part of a workbook) as its reader takes
// it: read from its device a chunk at a time, decoded to UTF-8 as the
// reader's encoding rule says, and handed on to a QXmlStreamReader
// (setDevice) while it is scanned, so that no reader ever holds the file whole.
//
// The encoding is decided before anything is counted, from the first bytes
// as XML's own detection does: a byte-order mark, the zero bytes of a
// two- or four-byte encoding without one, else the declaration. An encoding
// the format does not use is refused (none of these files is UTF-16 or
// UTF-32; a reader that took one while the scan counted single bytes would
// see other characters than the scan). What is handed on is always UTF-8,
// and starts with a declaration saying so in place of the file's own: the
// reader then reads exactly the bytes that were scanned.
//
// QXmlStreamReader holds a whole attribute value, tag, text run or comment
// before it hands any of it out, in several copies: an input of a few
// megabytes compressed could make it hold gigabytes. So the scan refuses the
// input, before the reader sees the bytes, when one attribute value, one tag
// (with its attributes), one comment, processing instruction or CDATA section,
// or one run of text between two tags is longer than its limit, when the
// elements nest deeper than Depth (the reader holds every open element), or
// when one element carries more than Attributes attributes (the reader checks
// each against all before it: time by the square of their number); it
// refuses a document type declaration too (its entities could expand a short
// value into a long one, and none of these files has one). After a refusal the device
// ends: the reader then reports an early end, and refusal() tells the reason,
// which the caller reports in its place.
//
// Memory: one chunk of the source and its UTF-8 form, whatever the input.
class GuardedXmlSource : public QIODevice
{
public:
    enum class Encoding {
        // GBK whatever the declaration says; any byte-order mark is refused.
        Gbk,
        // GBK, unless a UTF-8 byte-order mark or a declaration of UTF-8;
        // a declaration of any other encoding than GB2312, GBK or GB18030 is refused.
        GbkUnlessUtf8,
        // UTF-8 (with or without its byte-order mark); a declaration of any
        // other encoding is refused.
        Utf8,
    };
    struct Limits
    {
        qint64 Attribute; // bytes of one attribute value
        qint64 Markup;    // bytes of one tag with its attributes, comment, instruction or CDATA
        qint64 Text;      // bytes of text between two tags
        int Depth = ReaderBudget::MaxXmlDepth; // levels of elements, an empty one counted where it stands
        int Attributes = ReaderBudget::MaxXmlAttributes; // attributes of one element
    };
    // What is handed on in place of the file's declaration.
    static constexpr char Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    // What names the input in the refusal ("person file", "XML data packet").
    GuardedXmlSource(QIODevice &Source, Encoding Coding, const Limits &Limit, const QString &What);

    // Opens the device for reading (the source must be open).
    bool openReadOnly();

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

    bool refused() const { return !m_refusal.isEmpty(); }
    QString refusal() const { return m_refusal; }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool fill();
    // Decides the encoding from the first bytes (the BOM and the declaration go).
    bool start(QByteArray &Bytes);
    bool scan(const char *P, qsizetype N);
    // Why empty: a document type declaration.
    bool refuse(const QString &Why, qint64 Limit);
    bool refuseText(const QString &Text);

    enum class State {
        Text,
        Open,
        Bang,
        BangDash,
        CdataOpen,
        Comment,
        CommentDash,
        CommentDashDash,
        Cdata,
        CdataBracket,
        CdataBracketBracket,
        Instruction,
        InstructionQuestion,
        Tag,
        Quoted,
    };

    QIODevice &m_source;
    Encoding m_coding;
    Limits m_limit;
    QString m_what;
    QString m_refusal;
    bool m_started = false;
    bool m_utf8 = false;
    bool m_sourceDone = false;
    QByteArray m_carry; // an incomplete character at the end of a chunk
    QByteArray m_out;   // decoded and scanned, not yet read
    qsizetype m_outAt = 0;
    // The scan.
    State m_state = State::Text;
    char m_quote = 0;
    int m_cdataMatched = 0;
    qint64 m_run = 0;   // bytes of the text run or the markup being scanned
    qint64 m_value = 0; // bytes of the attribute value being scanned
    qint64 m_offset = 0; // bytes scanned before the chunk
    int m_depth = 0;       // elements open
    bool m_endTag = false; // the tag being scanned is an end tag
    bool m_slash = false;  // the last byte of the tag scanned outside quotes was "/"
    int m_attributes = 0;  // attribute values begun in the tag being scanned
};
