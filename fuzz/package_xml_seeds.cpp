// Writes the starting corpora of the package XML targets into the folder given
// as argument, from the tests' own inputs: person-xml/ (the tests' golden
// person documents, under both first bytes, and the hand-made documents of
// the person package tests), data-packet-xml/ (the packet of every field type
// the data packet tests round-trip, and their damaged packets) and ado-xml/
// (the tests' golden recordset, and a recordset of every type we write), and
// for the guard alone guarded-xml-utf16/ and guarded-xml-utf32/ (documents in
// the wide encodings, with and without byte-order mark, the long value whose
// every byte is below 0x80, a document type, nesting past the depth; the
// first byte chooses the guard's rule as the target reads it).
//
//   fuzz_package_xml_seeds <corpus root> <source root>

#include "AdoXmlRecordset.h"
#include "DataPacketXml.h"
#include "SeedFiles.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTime>

#include <cstdio>

namespace {

QByteArray read(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "cannot read %s\n", qPrintable(Path));
        ++g_failures;
        return QByteArray();
    }
    return f.readAll();
}

QString u(const char *S) { return QString::fromUtf8(S); }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <corpus root> <source root>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]);
    for (const char *sub : {"person-xml", "data-packet-xml", "ado-xml", "guarded-xml-utf16", "guarded-xml-utf32"})
        QDir().mkpath(root + u'/' + QString::fromLatin1(sub));

    // Person documents: the golden ones and the person package tests' own shapes.
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
    QList<std::pair<QString, QByteArray>> people = {
        {u("golden"), read(source + u("/tests/exchange/data/persondata.golden.xml"))},
        {u("golden-unit"), read(source + u("/tests/exchange/data/persondata-unit.golden.xml"))},
        {u("rows"), decl + "<personie><unitnode unitid=\"X\" orgid=\"\"><row tableid=\"a01\" personid=\"H1\" "
                           "a0101=\"&amp;&lt;&quot;&#13;&#x20000;\"/><row tableid=\"c01\" personid=\"H1\"/>"
                           "</unitnode></personie>"},
        {u("orgs"), decl + "<personie><unitnode tableid=\"org_unit\" Unit_ID=\"U\"><orgnode tableid=\"org_unit\" "
                           "Unit_ID=\"O\"><row tableid=\"a01\" personid=\"H2\"/><image tableid=\"xspictures\" "
                           "fieldname=\"pictureContext\" personid=\"H2\" imagefilename=\"U_O_H2.jpg\"/></orgnode>"
                           "</unitnode></personie>"},
        {u("doctype"), "<!DOCTYPE personie [<!ENTITY a \"aaaa\">]><personie a=\"&a;\"/>"},
        {u("comment-cdata"), "<personie><!-- x --><![CDATA[ y ]]><?pi z?></personie>"},
    };
    for (const auto &[name, bytes] : people) {
        put(root + u("/person-xml/") + name + u("-own"), QByteArray(1, '\x01') + bytes);
        put(root + u("/person-xml/") + name + u("-small"), QByteArray(1, '\x00') + bytes);
    }

    // Data packets: every field type with NULLs and empty texts, as the tests write them.
    DataPacket p;
    p.fields = {{u("ID"), DataPacket::Text, 36},          {u("Memo"), DataPacket::Memo},
                {u("N"), DataPacket::Integer},            {u("Big"), DataPacket::LargeInt},
                {u("Yes"), DataPacket::Boolean},          {u("F"), DataPacket::Float},
                {u("Amount"), DataPacket::Decimal, 12, 2}, {u("Born"), DataPacket::Date},
                {u("At"), DataPacket::Time},              {u("Stamp"), DataPacket::DateTime},
                {u("Photo"), DataPacket::Blob}};
    p.rows.append({u("张三\"<&>\r\n\t\U00020000"), u("长文本\r\n第二行"), qint64(-42), qint64(9007199254740993LL), true,
                   0.1, u("-12.50"), QDate(1899, 12, 30), QTime(10, 38, 29, 7),
                   QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC), QByteArray("\x00\xFF\x10jpeg", 7)});
    p.rows.append(QVariantList(p.fields.size()));
    QByteArray bytes;
    if (!DataPacketXml::encode(p, &bytes))
        ++g_failures;
    put(root + u("/data-packet-xml/every-type"), bytes);
    const QByteArray head = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/>"
                            "<FIELD attrname=\"D\" fieldtype=\"date\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
    put(root + u("/data-packet-xml/small"), head + "<ROW N=\"1\" D=\"20010228\" RowState=\"4\"/></ROWDATA></DATAPACKET>");
    put(root + u("/data-packet-xml/utf8"), "\xEF\xBB\xBF" + head + "<ROW N=\"2\"/></ROWDATA></DATAPACKET>");
    put(root + u("/data-packet-xml/cut"), head + "<ROW N=\"1\"/><ROW N=");

    // Recordsets: the golden one and every type we write.
    put(root + u("/ado-xml/golden"), read(source + u("/tests/platform/data/recordset.golden.mta")));
    QList<AdoXml::Field> fields;
    const std::pair<const char *, AdoXml::Type> kinds[] = {
        {"s", AdoXml::Type::String},    {"i", AdoXml::Type::Int},       {"b i g", AdoXml::Type::BigInt},
        {"n", AdoXml::Type::Number},    {"f", AdoXml::Type::Float},     {"t", AdoXml::Type::DateTime},
        {"d", AdoXml::Type::Date},      {"y", AdoXml::Type::Boolean},   {"x", AdoXml::Type::Binary}};
    for (const auto &[name, kind] : kinds) {
        AdoXml::Field f;
        f.Name = QString::fromLatin1(name);
        f.Kind = kind;
        fields << f;
    }
    QByteArray text;
    if (!AdoXml::Writer::ToText(fields,
                                {{u("文字'\"<&\r\n"), u("7"), u("-9007199254740993"), u("12.50"), u("0.1"),
                                  u("2026-12-15 10:20:30"), u("1899-12-30"), u("True"), QByteArray("\x00\xFF", 2)},
                                 QVariantList(fields.size())},
                                text))
        ++g_failures;
    put(root + u("/ado-xml/every-type"), text);

    // The guard: the same documents in each wide encoding, under every rule.
    QString attack = u("<r a=\"");
    for (int i = 0; i < 40; ++i)
        attack += QChar(0x3E22) + QString(QChar(0x3E3C));
    attack += u("\"/>");
    QString deep;
    for (int i = 0; i < 12; ++i)
        deep += u("<a x='/>'>");
    const std::pair<const char *, QString> documents[] = {
        {"attack", attack},
        {"doctype", u("<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r a=\"&a;\"/>")},
        {"declared", u("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"文字\"><b>text</b><![CDATA[x]]></r>")},
        {"deep", deep},
    };
    const auto wide16 = [](const QString &Text, bool Big) {
        QByteArray out;
        for (const QChar c : Text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out += Big ? QByteArray(1, hi) + QByteArray(1, lo) : QByteArray(1, lo) + QByteArray(1, hi);
        }
        return out;
    };
    const auto wide32 = [](const QString &Text, bool Big) {
        QByteArray out;
        for (const char32_t c : Text.toUcs4())
            for (int i = 0; i < 4; ++i)
                out += char((c >> (8 * (Big ? 3 - i : i))) & 0xFF);
        return out;
    };
    for (const auto &[name, document] : documents) {
        for (int rule = 0; rule < 3; ++rule) {
            const QString tail = u("-%1").arg(rule);
            const QByteArray first(1, char(rule | 4));
            put(root + u("/guarded-xml-utf16/") + QString::fromLatin1(name) + u("-le") + tail, first + wide16(document, false));
            put(root + u("/guarded-xml-utf16/") + QString::fromLatin1(name) + u("-le-bom") + tail,
                first + "\xFF\xFE" + wide16(document, false));
            put(root + u("/guarded-xml-utf16/") + QString::fromLatin1(name) + u("-be") + tail, first + wide16(document, true));
            put(root + u("/guarded-xml-utf16/") + QString::fromLatin1(name) + u("-be-bom") + tail,
                first + "\xFE\xFF" + wide16(document, true));
            put(root + u("/guarded-xml-utf16/") + QString::fromLatin1(name) + u("-utf8") + tail,
                QByteArray(1, char(rule)) + document.toUtf8());
            put(root + u("/guarded-xml-utf32/") + QString::fromLatin1(name) + u("-le") + tail, first + wide32(document, false));
            put(root + u("/guarded-xml-utf32/") + QString::fromLatin1(name) + u("-le-bom") + tail,
                first + QByteArray("\xFF\xFE\x00\x00", 4) + wide32(document, false));
            put(root + u("/guarded-xml-utf32/") + QString::fromLatin1(name) + u("-be") + tail, first + wide32(document, true));
            put(root + u("/guarded-xml-utf32/") + QString::fromLatin1(name) + u("-be-bom") + tail,
                first + QByteArray("\x00\x00\xFE\xFF", 4) + wide32(document, true));
            put(root + u("/guarded-xml-utf32/") + QString::fromLatin1(name) + u("-utf8") + tail,
                QByteArray(1, char(rule)) + document.toUtf8());
        }
    }
    return g_failures ? 1 : 0;
}
