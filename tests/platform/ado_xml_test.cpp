// The ADO XML rowset codec: the exact text we write, what reads back, a
// file written by hand from the format's public description, and damaged or
// hostile input.

#include "AdoXmlRecordset.h"
#include "ReaderBudget.h"
#include "TestDb.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads the literal as UTF-8, so the Chinese texts round-trip as written.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Builds a field with the given name, kind and length; MaxLength 0 stands where no length is
// given, and every other member keeps its default.
AdoXml::Field field(const char *Name, AdoXml::Type Kind, qint64 MaxLength = 0)
{
    AdoXml::Field f;
    f.Name = u(Name);
    f.Kind = Kind;
    f.MaxLength = MaxLength;
    return f;
}

// Nine fields, in the order the golden file holds them: a non-null string, a number with precision
// 20 and scale 2, long text and long binary, a name that starts with a digit and holds a space,
// and a non-null auto-increment int.
QList<AdoXml::Field> sampleFields()
{
    AdoXml::Field id = field("tableID", AdoXml::Type::String, 36);
    id.Nullable = false;
    AdoXml::Field amount = field("amount", AdoXml::Type::Number, 19);
    amount.Precision = 20;
    amount.Scale = 2;
    AdoXml::Field memo = field("mtext", AdoXml::Type::String);
    memo.Long = true;
    AdoXml::Field photo = field("picture", AdoXml::Type::Binary);
    photo.Long = true;
    AdoXml::Field key = field("ID", AdoXml::Type::Int, 4);
    key.Nullable = false;
    key.AutoIncrement = true;
    return {id,
            field("tableName", AdoXml::Type::String, 100),
            field("sort", AdoXml::Type::Int, 4),
            amount,
            field("cDate", AdoXml::Type::DateTime, 16),
            memo,
            photo,
            field("2 odd name", AdoXml::Type::String, 10),
            key};
}

// Three rows of nine values. The first has XML markup characters, CR LF and a tab, and bytes
// including NUL and 0xFF. The second is NULL (an invalid QVariant) except for two texts and the
// key, the first text being empty. The third has a character beyond the BMP, surrounding blanks,
// the date 1899-12-30 and an empty byte array.
QList<QVariantList> sampleRows()
{
    return {
        {u("a01"), u("基本 <情况> & 'x' \"y\""), u("1"), u("12.50"), u("2026-12-15 10:20:30"), u("line1\r\nline2\tend"),
         QByteArray("\x00\xFF\x10", 3), u("odd"), u("7")},
        {u("c01"), u(""), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), u("8")},
        {u("𠀀字"), u("  blanks  "), u("-3"), u("0.00"), u("1899-12-30 00:00:00"), u(""), QByteArray(), u(""), u("9")},
    };
}

// Wraps the bytes in a read-only QBuffer and hands Read their count alongside the device.
bool readText(const QByteArray &Text, AdoXml::Recordset &Out, QString &Error)
{
    QBuffer buffer;
    buffer.setData(Text);
    buffer.open(QIODevice::ReadOnly);
    return AdoXml::Read(buffer, Text.size(), Out, Error);
}

// Gives an empty array when the file cannot be opened. The golden check asserts non-empty, so two
// missing files cannot compare equal.
QByteArray readAll(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Writer must be used as Begin, then WriteRow for each row, then Commit. ToText must produce the
// same bytes in memory, and reading the file back must restore the schema and the values.
TEST(AdoXmlRecordset, WrittenTextIsTheGoldenFileAndReadsBackEqual)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.path() + u("/t.mta");
    AdoXml::Writer writer(path);
    ASSERT_TRUE(writer.Begin(sampleFields()));
    for (const QVariantList &row : sampleRows())
        ASSERT_TRUE(writer.WriteRow(row)) << writer.errorString().toStdString();
    ASSERT_TRUE(writer.Commit()) << writer.errorString().toStdString();

    const QByteArray written = readAll(path);
    const QByteArray golden = readAll(qvtest::sourcePath(u("tests/platform/data/recordset.golden.mta")));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(written, golden) << written.toStdString();

    QByteArray text;
    ASSERT_TRUE(AdoXml::Writer::ToText(sampleFields(), sampleRows(), text));
    EXPECT_EQ(text, written);

    AdoXml::Recordset back;
    QString error;
    ASSERT_TRUE(AdoXml::ReadFile(path, back, error)) << error.toStdString();
    ASSERT_EQ(back.Fields.size(), sampleFields().size());
    for (qsizetype i = 0; i < back.Fields.size(); ++i) {
        const AdoXml::Field &w = sampleFields().at(i);
        const AdoXml::Field &r = back.Fields.at(i);
        EXPECT_EQ(r.Name, w.Name);
        EXPECT_EQ(r.Kind, w.Kind) << w.Name.toStdString();
        EXPECT_EQ(r.Nullable, w.Nullable) << w.Name.toStdString();
        EXPECT_EQ(r.AutoIncrement, w.AutoIncrement) << w.Name.toStdString();
        EXPECT_EQ(r.Long, w.Long) << w.Name.toStdString();
    }
    EXPECT_EQ(back.Fields.at(3).Precision, 20);
    EXPECT_EQ(back.Fields.at(3).Scale, 2);
    // The name is looked up with different case: "2 ODD NAME" still finds index 7.
    EXPECT_EQ(back.FieldIndex(u("2 ODD NAME")), 7);
    // Values come back as written; NULL stays NULL, an empty text stays empty.
    ASSERT_EQ(back.Rows.size(), 3);
    const QList<QVariantList> rows = sampleRows();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows.at(r).size(); ++c) {
            const QVariant &w = rows.at(r).at(c);
            const QVariant &g = back.Rows.at(r).at(c);
            // Validity is compared first, so a NULL that came back as empty text fails. Byte
            // arrays are compared as bytes and everything else as text.
            EXPECT_EQ(w.isValid(), g.isValid()) << r << "," << c;
            if (w.typeId() == QMetaType::QByteArray && w.isValid()) {
                EXPECT_EQ(g.toByteArray(), w.toByteArray()) << r << "," << c;
            } else if (w.isValid()) {
                EXPECT_EQ(g.toString(), w.toString()) << r << "," << c;
            }
        }
    }
}

TEST(AdoXmlRecordset, HandMadeFileOfThePublicFormReads)
{
    // Double quotes, other prefixes for the same namespaces, a declaration,
    // rows under rs:insert, an encoded name and a fractional date-time.
    const QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?>
<xml xmlns:s="uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882" xmlns:d="uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"
     xmlns:r="urn:schemas-microsoft-com:rowset" xmlns:z="#RowsetSchema">
  <s:Schema id="RowsetSchema">
    <s:ElementType name="row" content="eltOnly" r:CommandTimeout="30">
      <s:AttributeType name="dicID" r:number="1" r:writeunknown="true">
        <s:datatype d:type="string" r:dbtype="str" d:maxLength="36" r:maybenull="false"/>
      </s:AttributeType>
      <s:AttributeType name="c1" r:name="item text" r:number="2" r:nullable="true">
        <s:datatype d:type="string" d:maxLength="200"/>
      </s:AttributeType>
      <s:AttributeType name="rootFlag" r:number="3" r:nullable="true">
        <s:datatype d:type="i4" d:maxLength="4" r:precision="10" r:fixedlength="true"/>
      </s:AttributeType>
      <s:AttributeType name="made" r:number="4" r:nullable="true">
        <s:datatype d:type="dateTime" r:dbtype="timestamp" d:maxLength="16" r:scale="3" r:precision="23"/>
      </s:AttributeType>
      <s:extends type="r:rowbase"/>
    </s:ElementType>
  </s:Schema>
  <r:data>
    <z:row dicID="XB" c1="男" rootFlag="1" made="2020-02-03T04:05:06.789"/>
    <r:insert>
      <z:row dicID="XB" c1="女&#xA;二"/>
    </r:insert>
  </r:data>
</xml>
)";
    // The r:name attribute gives field 1 its name "item text" in place of c1.
    AdoXml::Recordset rs;
    QString error;
    ASSERT_TRUE(readText(text, rs, error)) << error.toStdString();
    ASSERT_EQ(rs.Fields.size(), 4);
    EXPECT_EQ(rs.Fields.at(1).Name, u("item text"));
    EXPECT_FALSE(rs.Fields.at(0).Nullable);
    EXPECT_EQ(rs.Fields.at(2).Kind, AdoXml::Type::Int);
    ASSERT_EQ(rs.Rows.size(), 2);
    EXPECT_EQ(rs.Rows.at(0).at(1).toString(), u("男"));
    // The fractional seconds ".789" are dropped, and the T becomes a space.
    EXPECT_EQ(rs.Rows.at(0).at(3).toString(), u("2020-02-03 04:05:06"));
    // The character reference &#xA; becomes a newline. The second row has no rootFlag, so that
    // value reads back as NULL.
    EXPECT_EQ(rs.Rows.at(1).at(1).toString(), u("女\n二"));
    EXPECT_FALSE(rs.Rows.at(1).at(2).isValid());
}

// The bytes of Ascii as UTF-16LE.
QByteArray utf16(const QByteArray &Ascii)
{
    // Puts a zero byte after each byte, which is UTF-16LE only for ASCII input.
    QByteArray out;
    for (const char c : Ascii)
        out += QByteArray(1, c) + QByteArray(1, '\0');
    return out;
}

TEST(AdoXmlRecordset, DamagedAndHostileTextIsRefusedWithAnError)
{
    // The head declares field a as string and field b as bin.hex and opens rs:data; tail closes
    // it. Leaving tail off gives the "cut" case.
    const QByteArray head = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                            "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                            "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                            "<s:Schema id='RowsetSchema'><s:ElementType name='row'>"
                            "<s:AttributeType name='a'><s:datatype dt:type='string'/></s:AttributeType>"
                            "<s:AttributeType name='b'><s:datatype dt:type='bin.hex'/></s:AttributeType>"
                            "</s:ElementType></s:Schema><rs:data>";
    const QByteArray tail = "</rs:data></xml>";
    struct Case
    {
        const char *what;
        QByteArray text;
        const char *error; // a part of the error text
    };
    // An empty piece matches any error text. "second data" closes the first rs:data with
    // tail.left(10) and then opens another. "odd hex" has three digits, and "0G" holds a non-hex
    // digit.
    const Case cases[] = {
        {"empty", QByteArray(), "ends early"},
        {"not XML", QByteArray("QRHZ\x01\x02 binary"), ""},
        {"another root", QByteArray("<DATAPACKET Version='2.0'/>"), "root element"},
        {"no schema", QByteArray("<xml xmlns:rs='urn:schemas-microsoft-com:rowset'><rs:data/></xml>"), "rs:data before"},
        {"cut", head + "<z:row a='1'/>", "ends early"},
        {"undeclared attribute", head + "<z:row a='1' zz='2'/>" + tail, "undeclared attribute zz"},
        {"bad hex", head + "<z:row b='0G'/>" + tail, "not hex"},
        {"odd hex", head + "<z:row b='ABC'/>" + tail, "not hex"},
        {"update rows", head + "<rs:update><rs:original><z:row a='1'/></rs:original></rs:update>" + tail,
         "unexpected element"},
        {"text among rows", head + "stray<z:row a='1'/>" + tail, "text where"},
        {"entity expansion",
         QByteArray("<!DOCTYPE xml [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]>") + head
             + "<z:row a='&b;'/>" + tail,
         "document type"},
        {"second data", head + tail.left(10) + "<rs:data/></xml>", "a second rs:data"},
        {"UTF-16 without mark", utf16(head + "<z:row a='1'/>" + tail), "UTF-16LE"},
        {"UTF-16 with its mark", "\xFF\xFE" + utf16(head + "<z:row a='1'/>" + tail), "UTF-16LE"},
        {"a declaration of another encoding", "<?xml version='1.0' encoding='GB2312'?>" + head + tail, "GB2312"},
        {"rows nested past the depth", head + QByteArray("<z:row>").repeated(ReaderBudget::MaxXmlDepth) + tail,
         "元素嵌套超过"},
        {"content after", head + tail + "<xml/>", ""},
    };
    for (const Case &c : cases) {
        AdoXml::Recordset rs;
        // The recordset is pre-filled so that the check below proves Read empties Rows and Fields
        // on failure.
        rs.Rows << QVariantList{1};
        QString error;
        EXPECT_FALSE(readText(c.text, rs, error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(rs.Rows.isEmpty() && rs.Fields.isEmpty()) << c.what;
    }
}

TEST(AdoXmlRecordset, RowsThatWouldOutgrowTheirInputAreRefused)
{
    // 50,000 declared fields and rows with none of them: each row would hold
    // a value slot for every field.
    QByteArray text = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:rs='urn:schemas-microsoft-com:rowset' "
                      "xmlns:z='#RowsetSchema'><s:Schema><s:ElementType name='row'>";
    // 50,000 fields by 20,000 empty rows would ask for a billion value slots from under two
    // megabytes of text, so Read must refuse before it allocates them.
    for (int i = 0; i < 50000; ++i)
        text += "<s:AttributeType name='f" + QByteArray::number(i) + "'/>";
    text += "</s:ElementType></s:Schema><rs:data>";
    for (int i = 0; i < 20000; ++i)
        text += "<z:row/>";
    text += "</rs:data></xml>";
    AdoXml::Recordset rs;
    QString error;
    EXPECT_FALSE(readText(text, rs, error));
    EXPECT_TRUE(error.contains(u("内容与其大小不符"))) << error.toStdString();
}

TEST(AdoXmlRecordset, AValueXmlCannotCarryFailsTheWriteAndLeavesNoFile)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + u("/t.mta");
    AdoXml::Writer writer(path);
    ASSERT_TRUE(writer.Begin({field("a", AdoXml::Type::String)}));
    // Character 0x01 cannot appear in XML 1.0 text, so the row fails, Commit fails after it, and
    // no file is left at the path.
    EXPECT_FALSE(writer.WriteRow({QString(QChar(0x01))}));
    EXPECT_FALSE(writer.Commit());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(writer.errorString().contains(u("cannot carry")));
}
