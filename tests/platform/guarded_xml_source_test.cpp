#include "GbkCodec.h"
#include "GuardedXmlSource.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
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
            const Read r = readThrough(input, GuardedXmlSource::Encoding::Utf8, Small);
            if (!*c.refused) {
                EXPECT_TRUE(r.ok) << c.what << ": " << r.refusal.toStdString();
                EXPECT_EQ(r.handedOn, QByteArray(GuardedXmlSource::Declaration) + input) << c.what;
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
        // Only the declaration of what is handed on: UTF-8.
        EXPECT_TRUE(r.handedOn.startsWith(GuardedXmlSource::Declaration));
        EXPECT_EQ(r.handedOn.count(QByteArrayView("<?xml")), 1);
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

namespace {

QByteArray utf16le(const QString &Text)
{
    return QByteArray(reinterpret_cast<const char *>(Text.utf16()), Text.size() * 2);
}
QByteArray swapped(QByteArray Bytes, int Width)
{
    for (qsizetype i = 0; i + Width <= Bytes.size(); i += Width)
        std::reverse(Bytes.begin() + i, Bytes.begin() + i + Width);
    return Bytes;
}
QByteArray utf32le(const QString &Text)
{
    QByteArray out;
    for (const char32_t c : Text.toUcs4())
        for (int i = 0; i < 4; ++i)
            out += char((c >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

// The encoding is decided from the first bytes before anything is counted,
// and an encoding the file's format does not use is refused whatever the
// limits: a UTF-16 document whose every byte is below 0x80 (U+3E22 U+3E3C is
// '">' '<>' byte by byte) would otherwise keep ending the tag the scan counts
// while the XML reader reads one long value. What the reader is given is
// always UTF-8, under a declaration saying so.
TEST(GuardedXmlSource, RefusesAForeignEncodingBeforeCountingAnything)
{
    using E = GuardedXmlSource::Encoding;
    const GuardedXmlSource::Limits wide{1 << 30, 1 << 30, 1 << 30};
    QString attack = u("<r a=\"");
    for (int i = 0; i < 300; ++i)
        attack += QChar(0x3E22) + QString(QChar(0x3E3C));
    attack += u("\"/>");
    const QString doctype = u("<!DOCTYPE r [<!ENTITY a 'aaaa'>]><r a=\"&a;\"/>");
    const QString declared16 = u("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"x\"/>");
    const struct
    {
        const char *what;
        QByteArray input;
        const char *found; // in the refusal
    } wideOnes[] = {
        {"UTF-16LE without mark, every byte below 0x80", utf16le(attack), "UTF-16LE(没有字节顺序标记"},
        {"UTF-16LE with its mark", "\xFF\xFE" + utf16le(attack), "UTF-16LE(按字节顺序标记)"},
        {"UTF-16BE without mark", swapped(utf16le(attack), 2), "UTF-16BE(没有字节顺序标记"},
        {"UTF-16BE with its mark", "\xFE\xFF" + swapped(utf16le(attack), 2), "UTF-16BE(按字节顺序标记)"},
        {"UTF-32LE without mark", utf32le(attack), "UTF-32LE(没有字节顺序标记"},
        {"UTF-32LE with its mark", QByteArray("\xFF\xFE\x00\x00", 4) + utf32le(attack), "UTF-32LE(按字节顺序标记)"},
        {"UTF-32BE without mark", swapped(utf32le(attack), 4), "UTF-32BE(没有字节顺序标记"},
        {"UTF-32BE with its mark", QByteArray("\x00\x00\xFE\xFF", 4) + swapped(utf32le(attack), 4),
         "UTF-32BE(按字节顺序标记)"},
        {"a document type in UTF-16LE", utf16le(doctype), "UTF-16LE"},
        {"a document type in UTF-16BE with its mark", "\xFE\xFF" + swapped(utf16le(doctype), 2), "UTF-16BE"},
        {"a declaration of UTF-16 in UTF-16", utf16le(declared16), "UTF-16LE"},
    };
    for (const auto &c : wideOnes) {
        for (const E coding : {E::Gbk, E::GbkUnlessUtf8, E::Utf8}) {
            for (const auto &limits : {Small, wide}) {
                const Read r = readThrough(c.input, coding, limits);
                EXPECT_FALSE(r.ok) << c.what;
                EXPECT_TRUE(r.refusal.contains(u(c.found)) && r.refusal.contains(u("拒绝读取")))
                    << c.what << ": " << r.refusal.toStdString();
                EXPECT_TRUE(r.values.isEmpty()) << c.what;
                EXPECT_TRUE(r.handedOn.isEmpty()) << c.what;
            }
        }
    }

    // Single-byte documents: each format's own encodings read, the others refused.
    const QByteArray body = "<r a=\"x\"/>";
    const auto declaring = [&body](const char *Name) {
        return "<?xml version=\"1.0\" encoding=\"" + QByteArray(Name) + "\"?>\r\n" + body;
    };
    const struct
    {
        const char *what;
        QByteArray input;
        E coding;
        bool read;
    } narrow[] = {
        {"a person file declaring GB2312", declaring("GB2312"), E::Gbk, true},
        {"a person file declaring anything: GBK all the same", declaring("UTF-16"), E::Gbk, true},
        {"a person file with a UTF-8 mark", "\xEF\xBB\xBF" + body, E::Gbk, false},
        {"a data packet declaring GB2312", declaring("GB2312"), E::GbkUnlessUtf8, true},
        {"a data packet declaring utf-8", declaring("utf-8"), E::GbkUnlessUtf8, true},
        {"a data packet with a UTF-8 mark", "\xEF\xBB\xBF" + body, E::GbkUnlessUtf8, true},
        {"a data packet declaring UTF-16 over single bytes", declaring("UTF-16"), E::GbkUnlessUtf8, false},
        {"a data packet declaring ISO-8859-1", declaring("ISO-8859-1"), E::GbkUnlessUtf8, false},
        {"a recordset without declaration", body, E::Utf8, true},
        {"a recordset with a UTF-8 mark and declaration", "\xEF\xBB\xBF" + declaring("UTF-8"), E::Utf8, true},
        {"a recordset declaring GB2312", declaring("GB2312"), E::Utf8, false},
        {"a recordset declaring UTF-16 over single bytes", declaring("UTF-16"), E::Utf8, false},
    };
    for (const auto &c : narrow) {
        const Read r = readThrough(c.input, c.coding, Small);
        EXPECT_EQ(r.ok, c.read) << c.what << ": " << r.refusal.toStdString();
        if (c.read) {
            EXPECT_EQ(r.values, QStringList{u("x")}) << c.what;
            EXPECT_TRUE(r.handedOn.startsWith(GuardedXmlSource::Declaration) && r.handedOn.endsWith(body)) << c.what;
            EXPECT_EQ(r.handedOn.count(QByteArrayView("<?xml")), 1) << c.what;
        } else {
            EXPECT_TRUE(r.refusal.contains(u("拒绝读取"))) << c.what << ": " << r.refusal.toStdString();
            EXPECT_TRUE(r.handedOn.isEmpty()) << c.what;
        }
    }
    // A declaration too long to be taken for one reaches the reader behind the
    // guard's own, where it is an error: no reader ever switches encodings.
    for (const E coding : {E::Gbk, E::GbkUnlessUtf8, E::Utf8}) {
        const QByteArray late = "<?xml version=\"1.0\" encoding=\"UTF-16\"" + QByteArray(600, ' ') + "?>" + body;
        const Read r = readThrough(late, coding, wide);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.values.isEmpty());
        EXPECT_TRUE(r.handedOn.startsWith(GuardedXmlSource::Declaration));
    }
}

// Elements nested deeper than the limit are refused at the tag that passes
// it, before the reader sees it (the reader holds every open element); an
// empty element counts where it stands, end tags and empty elements give
// their level back, a "/" or ">" in a value is no end of anything.
TEST(GuardedXmlSource, RefusesNestingPastItsDepth)
{
    GuardedXmlSource::Limits deep = Small;
    deep.Depth = 8;
    const auto nested = [](int Levels, const QByteArray &Open) {
        QByteArray out;
        for (int i = 0; i < Levels; ++i)
            out += Open;
        for (int i = 0; i < Levels; ++i)
            out += "</a>";
        return out;
    };
    QByteArray siblings = "<d>";
    for (int i = 0; i < 1000; ++i)
        siblings += "<a><b x=\"/\"/><b/></a><c x='>'/>";
    siblings += "</d>";
    const struct
    {
        const char *what;
        QByteArray input;
        bool read;
    } cases[] = {
        {"eight levels", nested(8, "<a>"), true},
        {"nine levels", nested(9, "<a>"), false},
        {"nine levels, values holding \"/>\"", nested(9, "<a x=\"/>\" y='/'>"), false},
        {"eight levels of values holding \"/>\"", nested(8, "<a x=\"/>\" y='/'>"), true},
        {"thousands of siblings, empty and closed", siblings, true},
        {"eight levels inside empty ones", "<d><e/><e></e>" + nested(7, "<a >") + "</d>", true},
        {"an empty element at the ninth level", "<d>" + nested(7, "<a>").replace("<a></a>", "<a><e/></a>") + "</d>", false},
        {"an empty element at the eighth level", nested(7, "<a>").replace("<a></a>", "<a><e/></a>"), true},
    };
    for (const auto &c : cases) {
        const Read r = readThrough(c.input, GuardedXmlSource::Encoding::Utf8, deep);
        EXPECT_EQ(r.ok, c.read) << c.what << ": " << r.refusal.toStdString();
        if (!c.read) {
            EXPECT_TRUE(r.refusal.contains(u("元素嵌套超过8层"))) << c.what << ": " << r.refusal.toStdString();
        }
    }
    // Start tags never closed, as many as fill several chunks: refused within
    // the first chunk at the readers' own depth, nothing handed on.
    QByteArray open;
    for (int i = 0; i < 300000; ++i)
        open += "<a>";
    for (const auto coding : {GuardedXmlSource::Encoding::Gbk, GuardedXmlSource::Encoding::Utf8}) {
        const Read r = readThrough(open, coding, GuardedXmlSource::Limits{1 << 20, 1 << 20, 1 << 20});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.refusal.contains(u("元素嵌套超过%1层").arg(ReaderBudget::MaxXmlDepth))) << r.refusal.toStdString();
        EXPECT_TRUE(r.handedOn.isEmpty());
    }
}

// The XML reader compares each attribute of an element with every one before
// it: an element of more attributes than any of our files has is refused at
// the one past the limit, quickly, whatever the chunks; the count starts
// again at every element, and a quote inside a value counts nothing.
TEST(GuardedXmlSource, RefusesAnElementOfTooManyAttributes)
{
    const GuardedXmlSource::Limits wide{1 << 20, 1 << 30, 1 << 20};
    const auto element = [](int Count, const char *Value = "") {
        QByteArray out = "<r";
        for (int i = 0; i < Count; ++i)
            out += " a" + QByteArray::number(i) + "=\"" + Value + "\"";
        return out + "/>";
    };
    const int limit = ReaderBudget::MaxXmlAttributes;
    const struct
    {
        const char *what;
        QByteArray input;
        bool refused;
    } cases[] = {
        {"at the limit", element(limit), false},
        {"one past", element(limit + 1), true},
        {"two elements at the limit", "<d>" + element(limit) + element(limit) + "</d>", false},
        {"quotes of the other kind inside the values", element(limit, "'x'"), false},
        {"200,000", element(200000), true},
    };
    for (const auto &c : cases) {
        QElapsedTimer t;
        t.start();
        const Read r = readThrough(c.input, GuardedXmlSource::Encoding::Utf8, wide);
        EXPECT_EQ(r.ok, !c.refused) << c.what << ": " << r.refusal.toStdString();
        if (c.refused) {
            EXPECT_TRUE(r.refusal.startsWith(u("一个元素的属性超过10000个(第"))) << c.what << ": " << r.refusal.toStdString();
            EXPECT_LT(t.elapsed(), 2000) << c.what; // 200,000 read took over a minute
        } else {
            EXPECT_EQ(r.values.size(), c.input.count("=\"")) << c.what;
        }
    }
}
