#include "GbkCodec.h"
#include "GuardedXmlSource.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

struct Read
{
    bool ok = false;
    QString refusal;
    QStringList values; // every attribute value, in order
    QByteArray handedOn; // the bytes the XML reader was given
};

Read readThrough(const QByteArray &Input, GuardedXmlSource::Encoding Coding, const GuardedXmlSource::Limits &Limits)
{
    QByteArray copy = Input;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    GuardedXmlSource source(buffer, Coding, Limits, QStringLiteral("test file"));
    EXPECT_TRUE(source.openReadOnly());
    QXmlStreamReader xml(&source);
    Read r;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            for (const QXmlStreamAttribute &a : xml.attributes())
                r.values << a.value().toString();
    }
    r.ok = !xml.hasError() && !source.refused();
    r.refusal = source.refusal();
    // The bytes handed on, read once more without the XML reader.
    buffer.seek(0);
    GuardedXmlSource again(buffer, Coding, Limits, QStringLiteral("test file"));
    again.openReadOnly();
    r.handedOn = again.readAll();
    return r;
}

const GuardedXmlSource::Limits Small{100, 300, 50};

} // namespace

// Every limit, and the declarations that are refused, at the byte where the
// input passes it; inputs within the limits read as before. The values are
// long enough to cross the source's read chunks.
TEST(GuardedXmlSource, RefusesWhatPassesALimitAndReadsTheRest)
{
    const QByteArray longValue(100, 'v'), tooLongValue(101, 'v');
    const struct
    {
        const char *what;
        QByteArray input;
        const char *refused; // the refusal holds this; empty: read
    } cases[] = {
        {"values at their limit", "<r a=\"" + longValue + "\" b='" + longValue + "'/>", ""},
        {"a value one byte past", "<r a=\"" + tooLongValue + "\"/>", "an attribute value is longer than 100 bytes"},
        {"a single-quoted value past", "<r a='" + tooLongValue + "'/>", "an attribute value"},
        {"a quote of the other kind inside a value", "<r a='\"" + longValue.left(98) + "\"'/>", ""},
        {"a tag past", "<r a=\"" + longValue + "\" b=\"" + longValue + "\" c=\"" + longValue + "\"/>",
         "a tag with its attributes is longer than 300 bytes"},
        {"blanks inside a tag", "<r" + QByteArray(400, ' ') + "/>", "a tag with its attributes"},
        {"blanks between tags", "<r>" + QByteArray(51, ' ') + "</r>", "a text between two tags is longer than 50"},
        {"text at its limit", "<r>" + QByteArray(50, '\n') + "</r>", ""},
        {"a long comment", "<r><!--" + QByteArray(400, '-').replace("--", "-x") + "--></r>", "a comment"},
        {"a comment with a tag in it", "<r><!-- <x a=\"" + tooLongValue + "\"> --></r>", ""},
        {"a long CDATA", "<r><![CDATA[" + QByteArray(400, ']') + "]]></r>", "CDATA"},
        {"a long instruction", "<?pi " + QByteArray(400, '?') + "?><r/>", "instruction"},
        {"a document type", "<!DOCTYPE r [<!ENTITY a 'aaaa'>]><r a=\"&a;\"/>", "document type declaration"},
        {"a conditional section", "<r><![IGNORE[x]]></r>", "document type declaration"},
    };
    QByteArray many;
    for (int i = 0; i < 60000; ++i)
        many += "<x/>\n";
    for (const auto &c : cases) {
        for (int chunked = 0; chunked < 2; ++chunked) {
            // The same input behind 300 KB of small elements: the limits hold
            // across the source's read chunks.
            const QByteArray input = chunked ? "<d>" + many + c.input + "</d>" : c.input;
            const Read r = readThrough(input, GuardedXmlSource::Encoding::AsIs, Small);
            if (!*c.refused) {
                EXPECT_TRUE(r.ok) << c.what << ": " << r.refusal.toStdString();
                EXPECT_EQ(r.handedOn, input) << c.what;
            } else {
                EXPECT_FALSE(r.ok) << c.what;
                EXPECT_TRUE(r.refusal.contains(QString::fromLatin1(c.refused))) << c.what << ": " << r.refusal.toStdString();
                EXPECT_TRUE(r.refusal.startsWith(u("the test file is refused"))) << r.refusal.toStdString();
                // Nothing of the chunk that passed a limit is handed on.
                EXPECT_LT(r.handedOn.size(), input.size()) << c.what;
            }
        }
    }
}

// GBK is decoded across the source's read chunks (256 KB) whatever the
// declaration says, or UTF-8 when the rule allows it; the declaration goes,
// and the reader takes the text as UTF-8.
TEST(GuardedXmlSource, DecodesGbkAcrossChunksAndDropsTheDeclaration)
{
    const GuardedXmlSource::Limits wide{1 << 30, 1 << 30, 1 << 30};
    QString value;
    for (int i = 0; i < 200000; ++i)
        value += i % 3 ? QChar(0x4E2D) : QChar(u'a'); // two-byte characters falling on every chunk offset
    const QByteArray body = "<r a=\"" + GbkCodec::fromUnicode(value) + "\"/>";
    for (const char *declaration : {"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", ""}) {
        const Read r = readThrough(declaration + body, GuardedXmlSource::Encoding::Gbk, wide);
        ASSERT_TRUE(r.ok) << declaration << r.refusal.toStdString();
        ASSERT_EQ(r.values.size(), 1);
        EXPECT_EQ(r.values.first(), value) << declaration;
        EXPECT_FALSE(r.handedOn.contains("<?xml"));
    }
    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"" + value.toUtf8() + "\"/>";
    const Read asUtf8 = readThrough(utf8, GuardedXmlSource::Encoding::GbkUnlessUtf8, wide);
    ASSERT_TRUE(asUtf8.ok);
    EXPECT_EQ(asUtf8.values.value(0), value);
    const Read bom = readThrough("\xEF\xBB\xBF<r a=\"" + value.toUtf8() + "\"/>", GuardedXmlSource::Encoding::GbkUnlessUtf8, wide);
    ASSERT_TRUE(bom.ok);
    EXPECT_EQ(bom.values.value(0), value);
    // A lead byte cut off by the file's end becomes a replacement character.
    const Read cut = readThrough("<r a=\"x\"/>\x81", GuardedXmlSource::Encoding::Gbk, wide);
    EXPECT_FALSE(cut.ok);
}
