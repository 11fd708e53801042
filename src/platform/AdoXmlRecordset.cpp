/*
 * Writes and reads recordsets in the ADO XML layout. An <xml> root holds an s:Schema that declares
 * each column as an s:AttributeType, then an rs:data block with one z:row per row, whose
 * attributes carry the non-null values. FieldFromSql derives fields from QSqlRecord columns.
 * Writer streams the schema, rows and end text into a file in UTF-8 chunks, and ToText builds the
 * same document in memory. Parser reads through QXmlStreamReader over a GuardedXmlSource, charges
 * what it keeps against a ReaderBudget, and maps row attributes back to fields by declared name,
 * returning values as strings or byte arrays.
 */
#include "AdoXmlRecordset.h"

#include "GuardedXmlSource.h"
#include "ReaderBudget.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSqlField>
#include <QSqlRecord>
#include <QXmlStreamReader>

#include <cctype>

namespace AdoXml {

namespace {

// Namespace URIs bound to the s, dt, rs and z prefixes in schemaText, and compared with
// namespaceUri() when reading.
const QString NsSchema = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString NsDataType = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString NsRowset = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString NsRow = QStringLiteral("#RowsetSchema");

// The dt:maxLength written for long fields, in place of their own length.
constexpr qint64 LongLength = 2147483647;
// String columns longer than this, or of unknown length, are written as long.
constexpr qint64 LongTextFrom = 4000;
// Writer keeps encoded UTF-8 in memory until this many bytes are pending, then writes them in one
// call.
constexpr qsizetype FlushBytes = 256 * 1024;

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// The colon is not accepted, so a column name is never taken for a prefixed attribute.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
}

// Whether Name can stand as an attribute name of z:row as it is.
bool isXmlName(const QString &Name)
{
    // Names that begin with "xml" in any case are reserved in XML and get a generated name, e.g.
    // "xmlData" as the fourth field becomes "c3".
    if (Name.isEmpty() || !isNameStart(Name.at(0)) || Name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    for (QChar c : Name)
        if (!isNameChar(c))
            return false;
    return true;
}

// The value for a single-quoted attribute; false when it holds a character
// XML cannot carry.
bool attributeText(const QString &Value, QString &Out)
{
    Out.clear();
    Out.reserve(Value.size() + 8);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        // Besides the markup characters, CR, LF and tab are escaped, because an XML parser
        // normalises them to spaces inside attribute values.
        switch (c.unicode()) {
        case u'&': Out += QLatin1String("&amp;"); break;
        case u'<': Out += QLatin1String("&lt;"); break;
        case u'>': Out += QLatin1String("&gt;"); break;
        case u'\'': Out += QLatin1String("&apos;"); break;
        case u'"': Out += QLatin1String("&quot;"); break;
        case u'\r': Out += QLatin1String("&#xD;"); break;
        case u'\n': Out += QLatin1String("&#xA;"); break;
        case u'\t': Out += QLatin1String("&#x9;"); break;
        default:
            // Other control characters, U+FFFE and U+FFFF are not XML characters, so the value is
            // refused rather than written.
            if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                return false;
            // A surrogate must come as a high/low pair; the pair is copied whole, and an unpaired
            // one on either side fails.
            if (c.isHighSurrogate()) {
                if (i + 1 >= Value.size() || !Value.at(i + 1).isLowSurrogate())
                    return false;
                Out += c;
                Out += Value.at(++i);
                break;
            }
            if (c.isLowSurrogate())
                return false;
            Out += c;
        }
    }
    return true;
}

QString typeName(const Field &F)
{
    switch (F.Kind) {
    case Type::String: return QStringLiteral("string");
    case Type::Int: return QStringLiteral("int");
    case Type::BigInt: return QStringLiteral("i8");
    case Type::Number: return QStringLiteral("number");
    case Type::Float: return QStringLiteral("float");
    case Type::DateTime: return QStringLiteral("dateTime");
    case Type::Date: return QStringLiteral("date");
    case Type::Boolean: return QStringLiteral("boolean");
    case Type::Binary: return QStringLiteral("bin.hex");
    case Type::Other: break;
    }
    // Other keeps the type name it was read with, or string when it has none, so an unrecognised
    // type is written back under its own name.
    return F.TypeName.isEmpty() ? QStringLiteral("string") : F.TypeName;
}

Type kindOf(const QString &Name)
{
    // The lookup is case-insensitive through toLower, so the "dateTime" written for DateTime maps
    // back to it; any type not listed becomes Other.
    static const QHash<QString, Type> kinds = {
        {QStringLiteral("string"), Type::String},     {QStringLiteral("int"), Type::Int},
        {QStringLiteral("i4"), Type::Int},            {QStringLiteral("i2"), Type::Int},
        {QStringLiteral("i1"), Type::Int},            {QStringLiteral("ui1"), Type::Int},
        {QStringLiteral("ui2"), Type::Int},           {QStringLiteral("ui4"), Type::Int},
        {QStringLiteral("i8"), Type::BigInt},         {QStringLiteral("ui8"), Type::BigInt},
        {QStringLiteral("number"), Type::Number},     {QStringLiteral("float"), Type::Float},
        {QStringLiteral("r4"), Type::Float},          {QStringLiteral("r8"), Type::Float},
        {QStringLiteral("datetime"), Type::DateTime}, {QStringLiteral("date"), Type::Date},
        {QStringLiteral("boolean"), Type::Boolean},   {QStringLiteral("bin.hex"), Type::Binary},
    };
    return kinds.value(Name.toLower(), Type::Other);
}

QString schemaText(const QList<Field> &Fields, const QList<QString> &Names)
{
    QString s = QStringLiteral("<xml xmlns:s='%1'\n\txmlns:dt='%2'\n\txmlns:rs='%3'\n\txmlns:z='%4'>\n")
                    .arg(NsSchema, NsDataType, NsRowset, NsRow);
    s += QLatin1String("<s:Schema id='RowsetSchema'>\n\t<s:ElementType name='row' content='eltOnly'>\n");
    for (qsizetype i = 0; i < Fields.size(); ++i) {
        const Field &f = Fields.at(i);
        QString name;
        s += QLatin1String("\t\t<s:AttributeType name='") + Names.at(i) + u'\'';
        // rs:name carries the real column name only when the attribute name had to be generated;
        // the reader takes it back as Field::Name.
        if (Names.at(i) != f.Name) {
            attributeText(f.Name, name);
            s += QLatin1String(" rs:name='") + name + u'\'';
        }
        // rs:number counts from 1 in field order.
        s += QStringLiteral(" rs:number='%1'").arg(i + 1);
        if (f.Nullable)
            s += QLatin1String(" rs:nullable='true'");
        if (f.AutoIncrement)
            s += QLatin1String(" rs:autoincrement='true'");
        s += QLatin1String(" rs:writeunknown='true'>\n\t\t\t<s:datatype dt:type='") + typeName(f) + u'\'';
        if (f.Kind == Type::Number)
            s += QLatin1String(" rs:dbtype='numeric'");
        else if (f.Kind == Type::DateTime)
            s += QLatin1String(" rs:dbtype='timestamp'");
        // E.g. a string column of length 50 writes dt:maxLength='50', a long field writes
        // LongLength, and a length of 0 writes no maxLength at all.
        const qint64 length = f.Long ? LongLength : f.MaxLength;
        if (length > 0)
            s += QStringLiteral(" dt:maxLength='%1'").arg(length);
        if (f.Kind == Type::Number) {
            s += QStringLiteral(" rs:scale='%1' rs:precision='%2'").arg(f.Scale).arg(f.Precision);
        }
        if (f.Long)
            s += QLatin1String(" rs:long='true'");
        if (!f.Nullable)
            s += QLatin1String(" rs:maybenull='false'");
        s += QLatin1String("/>\n\t\t</s:AttributeType>\n");
    }
    s += QLatin1String("\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n");
    return s;
}

QString valueText(const Field &F, const QVariant &V)
{
    // Byte arrays are checked first, so they go out as upper-case hex whatever the field kind:
    // bytes 0x0A 0xFF become "0AFF".
    if (V.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(V.toByteArray().toHex().toUpper());
    // A DateTime field goes through DateTimeText even when its value is text, so "2020-03-04
    // 05:06:07" is written as "2020-03-04T05:06:07".
    if (F.Kind == Type::DateTime || V.typeId() == QMetaType::QDateTime)
        return DateTimeText(V);
    if (V.typeId() == QMetaType::QDate)
        return V.toDate().toString(Qt::ISODate);
    // True/False is written only when both the field and the value are boolean; anything else uses
    // QVariant's own text.
    if (F.Kind == Type::Boolean && V.typeId() == QMetaType::Bool)
        return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return V.toString();
}

bool rowText(const QList<Field> &Fields, const QList<QString> &Names, const QVariantList &Values, QString &Out,
             QString &Error)
{
    Out = QStringLiteral("\t<z:row");
    QString escaped;
    for (qsizetype i = 0; i < Fields.size(); ++i) {
        // Missing trailing values count as null, and a null or invalid value leaves its attribute
        // out: that absence is how a row records a null.
        const QVariant v = i < Values.size() ? Values.at(i) : QVariant();
        if (!v.isValid() || v.isNull())
            continue;
        if (!attributeText(valueText(Fields.at(i), v), escaped)) {
            Error = QStringLiteral("the value of %1 holds a character that XML cannot carry").arg(Fields.at(i).Name);
            return false;
        }
        Out += u' ' + Names.at(i) + QLatin1String("='") + escaped + u'\'';
    }
    Out += QLatin1String("/>\n");
    return true;
}

QList<QString> attributeNames(const QList<Field> &Fields)
{
    // Real names that are already valid XML names are reserved first, so a generated name cannot
    // take one a later field uses. E.g. an invalid name at position 2 becomes "c2", or "c2_" if
    // another field is really called c2.
    QList<QString> names;
    QHash<QString, int> used;
    for (const Field &f : Fields)
        if (isXmlName(f.Name))
            used.insert(f.Name, 1);
    for (qsizetype i = 0; i < Fields.size(); ++i) {
        QString n = Fields.at(i).Name;
        if (!isXmlName(n)) {
            n = QStringLiteral("c%1").arg(i);
            while (used.contains(n))
                n += u'_';
            used.insert(n, 1);
        }
        names << n;
    }
    return names;
}

// Closes the rs:data and the <xml> root that schemaText opens.
const QString EndText = QStringLiteral("</rs:data>\n</xml>\n");

} // namespace

int Recordset::FieldIndex(const QString &Name) const
{
    // The comparison ignores case, and the first match wins; -1 when no field has the name.
    for (qsizetype i = 0; i < Fields.size(); ++i)
        if (Fields.at(i).Name.compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString DateTimeText(const QVariant &Value)
{
    // A QDateTime is written to the second, without fraction or zone, and a QDate as midnight of
    // that day.
    if (Value.typeId() == QMetaType::QDateTime)
        return Value.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    if (Value.typeId() == QMetaType::QDate)
        return Value.toDate().toString(QStringLiteral("yyyy-MM-ddT00:00:00"));
    QString t = Value.toString();
    // Text of at least 19 characters with a space at index 10 ("2020-03-04 05:06:07") gets a T
    // there; a bare 10-character date ("2020-03-04") gains "T00:00:00"; any other text passes
    // unchanged.
    if (t.size() >= 19 && t.at(10) == u' ')
        t[10] = u'T';
    else if (t.size() == 10 && t.at(4) == u'-')
        t += QLatin1String("T00:00:00");
    return t;
}

Field FieldFromSql(const QSqlField &Column)
{
    Field f;
    f.Name = Column.name();
    // Only a column reported as required is non-nullable; an unknown status counts as nullable.
    f.Nullable = Column.requiredStatus() != QSqlField::Required;
    f.AutoIncrement = Column.isAutoValue();
    switch (Column.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        f.Kind = Type::Int;
        f.MaxLength = 4;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        f.Kind = Type::BigInt;
        f.MaxLength = 8;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // A decimal column is reported as a double with its scale.
        if (Column.precision() > 0 || Column.length() > 0) {
            f.Kind = Type::Number;
            f.Scale = qMax(0, Column.precision());
            // E.g. length 12 with precision 2 gives scale 2 and precision 12 − 2 = 10; length 12
            // with precision 0 gives precision 11; no length gives 18.
            f.Precision = int(qMax<qint64>(1, Column.length() > 0 ? Column.length() - (f.Scale > 0 ? 2 : 1) : 18));
            f.MaxLength = 19;
        } else {
            f.Kind = Type::Float;
            f.MaxLength = 8;
        }
        break;
    case QMetaType::QDateTime:
        f.Kind = Type::DateTime;
        f.MaxLength = 16;
        break;
    case QMetaType::QDate:
        f.Kind = Type::Date;
        f.MaxLength = 6;
        break;
    case QMetaType::Bool:
        f.Kind = Type::Boolean;
        f.MaxLength = 2;
        break;
    case QMetaType::QByteArray:
        // Binary fields are always long and carry no maxLength.
        f.Kind = Type::Binary;
        f.Long = true;
        break;
    default:
        f.Kind = Type::String;
        // E.g. a length of 255 keeps dt:maxLength 255, while 8000 or an unreported length makes
        // the field long.
        if (Column.length() > LongTextFrom || Column.length() <= 0)
            f.Long = true;
        else
            f.MaxLength = Column.length();
    }
    // TypeName is derived from Kind, so a field written and read back carries the same type name.
    f.TypeName = typeName(f);
    return f;
}

QList<Field> FieldsFromSql(const QSqlRecord &Record)
{
    QList<Field> fields;
    for (int i = 0; i < Record.count(); ++i)
        fields << FieldFromSql(Record.field(i));
    return fields;
}

// ---- writing ----------------------------------------------------------------

bool Writer::put(const QString &Text)
{
    // The text is encoded at once; when the buffer reaches FlushBytes it is written out, and the
    // result reports that write.
    m_pending += Text.toUtf8();
    return m_pending.size() < FlushBytes || flush();
}

bool Writer::flush()
{
    if (m_pending.isEmpty())
        return true;
    // The buffer is cleared whether or not the write succeeded.
    const bool ok = m_file.write(m_pending);
    m_pending.clear();
    return ok;
}

bool Writer::Begin(const QList<Field> &Fields)
{
    // Begin has to succeed first: m_begun is set only after the file opened, and WriteRow and
    // Commit return false without it.
    if (!m_file.open())
        return false;
    m_fields = Fields;
    m_names = attributeNames(Fields);
    m_begun = true;
    return put(schemaText(m_fields, m_names));
}

bool Writer::WriteRow(const QVariantList &Values)
{
    // Once a row has failed, m_error stays set, so every later WriteRow and Commit returns false.
    if (!m_begun || !m_error.isEmpty())
        return false;
    QString line;
    if (!rowText(m_fields, m_names, Values, line, m_error)) {
        // At the first bad row the file is cancelled, and m_error names the column.
        m_file.cancel();
        return false;
    }
    return put(line);
}

bool Writer::Commit()
{
    if (!m_begun || !m_error.isEmpty())
        return false;
    // The order matters: the end text goes through the buffer, the buffer is flushed, and only
    // then is the file committed.
    return put(EndText) && flush() && m_file.commit();
}

bool Writer::ToText(const QList<Field> &Fields, const QList<QVariantList> &Rows, QByteArray &Text, QString *Error)
{
    // Uses the same names and escaping as Writer, but in memory; on a bad row Text is left
    // untouched and the message goes to Error when one is given.
    const QList<QString> names = attributeNames(Fields);
    QString all = schemaText(Fields, names);
    QString line, error;
    for (const QVariantList &row : Rows) {
        if (!rowText(Fields, names, row, line, error)) {
            if (Error)
                *Error = error;
            return false;
        }
        all += line;
    }
    all += EndText;
    Text = all.toUtf8();
    return true;
}

// ---- reading ----------------------------------------------------------------

namespace {

class Parser
{
public:
    // The source limits the size of each attribute, element and text; the budget charges what the
    // parse keeps, measured against the input size and HeldCeiling.
    Parser(QIODevice &Source, qint64 InputBytes, qint64 HeldCeiling)
        : m_source(Source, GuardedXmlSource::Encoding::Utf8, {MaxAttributeBytes, MaxElementBytes, MaxTextBytes},
                   QStringLiteral("ADO XML记录集")),
          m_budget(InputBytes, QStringLiteral("ADO XML记录集"), HeldCeiling)
    {
        m_source.openReadOnly();
        m_xml.setDevice(&m_source);
    }

    bool run(Recordset &Out, QString &Error)
    {
        // On failure the source's refusal replaces any other reason; otherwise the first reason
        // given to fail is used, then an early end, then the reader's own message. The position is
        // appended and Out emptied, so no partial recordset is returned.
        const bool ok = parse(Out);
        if (!ok) {
            if (m_source.refused())
                m_error = m_source.refusal();
            if (m_error.isEmpty() && m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                m_error = QStringLiteral("the recordset ends early");
            Error = QStringLiteral("%1 (line %2, column %3)")
                        .arg(m_error.isEmpty() ? m_xml.errorString() : m_error)
                        .arg(m_xml.lineNumber())
                        .arg(m_xml.columnNumber());
            Out = Recordset();
        }
        return ok;
    }

private:
    bool fail(const QString &Why)
    {
        // Only the first reason is kept, so an outer failure does not hide the inner one that
        // caused it.
        if (m_error.isEmpty())
            m_error = Why;
        return false;
    }

    // The next start or end element; false on anything else but whitespace.
    bool next()
    {
        // Comments, the XML declaration and processing instructions are passed over; a DTD or an
        // entity reference is refused.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    return fail(QStringLiteral("text where only elements may stand"));
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("a document type declaration is not accepted"));
            case QXmlStreamReader::EndDocument:
                return fail(QStringLiteral("the recordset ends early"));
            // Any other token, Invalid among them, returns false with no reason, leaving run to
            // report the reader's error.
            default:
                return false;
            }
        }
        return fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("the recordset ends early"));
    }

    bool isStart(const QString &Ns, const char *Name) const
    {
        return m_xml.isStartElement() && m_xml.namespaceUri() == Ns && m_xml.name() == QLatin1String(Name);
    }

    bool skipElement()
    {
        // Called on a start element: counts nested starts and ends until the matching end,
        // refusing non-whitespace text on the way through next().
        int depth = 1;
        while (depth > 0) {
            if (!next())
                return false;
            depth += m_xml.isStartElement() ? 1 : -1;
        }
        return true;
    }

    bool parse(Recordset &Out)
    {
        if (!next())
            return false;
        // Only the root's local name is checked, not its namespace.
        if (!m_xml.isStartElement() || m_xml.name() != QLatin1String("xml"))
            return fail(QStringLiteral("not an ADO XML recordset: the root element is not <xml>"));
        bool haveSchema = false, haveData = false;
        for (;;) {
            if (!next())
                return false;
            if (m_xml.isEndElement())
                break;
            if (isStart(NsSchema, "Schema")) {
                if (haveSchema)
                    return fail(QStringLiteral("a second s:Schema"));
                if (!readSchema(Out))
                    return false;
                haveSchema = true;
            } else if (isStart(NsRowset, "data")) {
                if (!haveSchema)
                    return fail(QStringLiteral("rs:data before s:Schema"));
                if (haveData)
                    return fail(QStringLiteral("a second rs:data"));
                if (!readData(Out))
                    return false;
                haveData = true;
            } else {
                // Only s:Schema and rs:data may stand under the root, in that order, each at most
                // once.
                return fail(QStringLiteral("unexpected element <%1>").arg(m_xml.qualifiedName()));
            }
        }
        // A schema without rs:data is accepted as a recordset with no rows.
        if (!haveSchema)
            return fail(QStringLiteral("not an ADO XML recordset: no s:Schema"));
        // Nothing but whitespace and comments may follow.
        while (!m_xml.atEnd()) {
            const auto t = m_xml.readNext();
            // Invalid is the only token checked for errors here; end tags and comments after the
            // root are let through.
            if (t == QXmlStreamReader::Invalid)
                return fail(m_xml.errorString());
            if ((t == QXmlStreamReader::Characters && !m_xml.isWhitespace()) || t == QXmlStreamReader::StartElement)
                return fail(QStringLiteral("content after the recordset"));
        }
        return true;
    }

    bool readSchema(Recordset &Out)
    {
        bool haveRow = false;
        for (;;) {
            if (!next())
                return false;
            if (m_xml.isEndElement())
                break;
            // Only the first ElementType named "row" is read; any other schema child, including a
            // second row type, is skipped whole.
            if (isStart(NsSchema, "ElementType") && !haveRow
                && m_xml.attributes().value(QLatin1String("name")) == QLatin1String("row")) {
                if (!readRowType(Out))
                    return false;
                haveRow = true;
            } else if (!skipElement()) {
                return false;
            }
        }
        if (!haveRow)
            return fail(QStringLiteral("the schema declares no row"));
        return true;
    }

    bool readRowType(Recordset &Out)
    {
        for (;;) {
            if (!next())
                return false;
            if (m_xml.isEndElement())
                break;
            if (isStart(NsSchema, "AttributeType")) {
                if (!readAttributeType(Out))
                    return false;
            } else if (!skipElement()) {
                return false;
            }
        }
        return true;
    }

    bool readAttributeType(Recordset &Out)
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        const QString attrName = a.value(QLatin1String("name")).toString();
        if (attrName.isEmpty())
            return fail(QStringLiteral("an s:AttributeType without a name"));
        // Declared attribute names must be unique, because they key m_byAttribute, which maps each
        // one to its field's index.
        if (m_byAttribute.contains(attrName))
            return fail(QStringLiteral("the attribute %1 is declared twice").arg(attrName));
        Field f;
        // rs:name gives the real column name, and the attribute name serves when it is absent.
        f.Name = a.hasAttribute(NsRowset, QLatin1String("name")) ? a.value(NsRowset, QLatin1String("name")).toString()
                                                                  : attrName;
        f.Nullable = a.value(NsRowset, QLatin1String("nullable")) == QLatin1String("true");
        f.AutoIncrement = a.value(NsRowset, QLatin1String("autoincrement")) == QLatin1String("true");
        // Applied to the AttributeType's own attributes and then to each s:datatype child, so a
        // later datatype overrides an earlier one, and maybenull='false' overrides
        // rs:nullable='true'.
        auto readType = [&f](const QXmlStreamAttributes &t) {
            if (t.hasAttribute(NsDataType, QLatin1String("type"))) {
                f.TypeName = t.value(NsDataType, QLatin1String("type")).toString();
                f.Kind = kindOf(f.TypeName);
            }
            if (t.hasAttribute(NsDataType, QLatin1String("maxLength")))
                f.MaxLength = t.value(NsDataType, QLatin1String("maxLength")).toLongLong();
            if (t.hasAttribute(NsRowset, QLatin1String("precision")))
                f.Precision = t.value(NsRowset, QLatin1String("precision")).toInt();
            if (t.hasAttribute(NsRowset, QLatin1String("scale")))
                f.Scale = t.value(NsRowset, QLatin1String("scale")).toInt();
            if (t.value(NsRowset, QLatin1String("long")) == QLatin1String("true"))
                f.Long = true;
            if (t.value(NsRowset, QLatin1String("maybenull")) == QLatin1String("false"))
                f.Nullable = false;
        };
        readType(a); // a type may also stand on the attribute type itself
        for (;;) {
            if (!next())
                return false;
            if (m_xml.isEndElement())
                break;
            if (isStart(NsSchema, "datatype"))
                readType(m_xml.attributes());
            // Every child, datatype or not, is then skipped to its end.
            if (!skipElement())
                return false;
        }
        if (f.TypeName.isEmpty())
            f.TypeName = QStringLiteral("string");
        // Each field is charged before it is kept: its struct size plus two bytes per character of
        // its name and type name.
        if (!m_budget.charge(qint64(sizeof(Field)) + 2 * (f.Name.size() + f.TypeName.size())))
            return fail(m_budget.error());
        // The index is taken before the append, so it is the new field's position.
        m_byAttribute.insert(attrName, int(Out.Fields.size()));
        Out.Fields << f;
        return true;
    }

    bool readData(Recordset &Out)
    {
        // Rows may stand directly under rs:data or inside one level of rs:insert; an end element
        // at depth 0 closes rs:data, and a nested rs:insert is refused as an unexpected element.
        int depth = 0; // inside rs:insert
        for (;;) {
            if (!next())
                return false;
            if (m_xml.isEndElement()) {
                if (depth == 0)
                    break;
                --depth;
                continue;
            }
            if (isStart(NsRowset, "insert") && depth == 0) {
                ++depth;
                continue;
            }
            if (!isStart(NsRow, "row"))
                return fail(QStringLiteral("unexpected element <%1> among the rows").arg(m_xml.qualifiedName()));
            if (!readRow(Out))
                return false;
        }
        return true;
    }

    bool readRow(Recordset &Out)
    {
        const qsizetype count = Out.Fields.size();
        // Each row is charged up front, before any attribute is read: one QVariant per field plus
        // one.
        if (!m_budget.charge(count + 1, qint64(sizeof(QVariant))))
            return fail(m_budget.error());
        // Fields the row does not mention stay invalid QVariants, which is how a null comes back.
        QVariantList row(count);
        const QXmlStreamAttributes attributes = m_xml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            // Namespaced attributes are skipped, so only plain attribute names are matched against
            // the schema.
            if (!attribute.namespaceUri().isEmpty())
                continue; // rs:forcenull and other annotations
            // Matching uses the declared attribute name, so the generated c-names Writer writes
            // map back to the field that carries the rs:name.
            const auto it = m_byAttribute.constFind(attribute.name().toString());
            if (it == m_byAttribute.constEnd())
                return fail(QStringLiteral("the row has the undeclared attribute %1").arg(attribute.name()));
            const Field &f = Out.Fields.at(*it);
            const QStringView text = attribute.value();
            // Each value is charged two bytes per character plus 32 before it is stored.
            if (!m_budget.charge(2 * text.size() + 32))
                return fail(m_budget.error());
            // The hex must hold only hex digits and have even length: "0AFF" gives two bytes,
            // while "0AF" and "0G" both fail.
            if (f.Kind == Type::Binary) {
                const QByteArray hex = text.toLatin1();
                for (char c : hex)
                    if (!std::isxdigit(static_cast<unsigned char>(c)))
                        return fail(QStringLiteral("the value of %1 is not hex").arg(f.Name));
                if (hex.size() % 2)
                    return fail(QStringLiteral("the value of %1 is not hex").arg(f.Name));
                row[*it] = QByteArray::fromHex(hex);
            } else if ((f.Kind == Type::DateTime || f.Kind == Type::Date) && text.size() >= 10) {
                QString t = text.toString();
                if (t.size() > 10 && t.at(10) == u'T')
                    t[10] = u' ';
                const qsizetype fraction = t.indexOf(u'.', 19);
                if (fraction >= 0)
                    t.truncate(fraction);
                row[*it] = t;
            } else {
                row[*it] = text.toString();
            }
        }
        Out.Rows << row;
        // The row is skipped to its end, so child elements inside z:row are read past and dropped.
        return skipElement();
    }

    GuardedXmlSource m_source;
    QXmlStreamReader m_xml;
    ReaderBudget m_budget;
    QHash<QString, int> m_byAttribute;
    QString m_error;
};

} // namespace

bool Read(QIODevice &Source, qint64 InputBytes, Recordset &Out, QString &Error, qint64 HeldCeiling)
{
    // Out is emptied first, so a failed read never leaves an earlier recordset in it.
    Out = Recordset();
    return Parser(Source, InputBytes, HeldCeiling).run(Out, Error);
}

bool ReadFile(const QString &FileName, Recordset &Out, QString &Error, qint64 HeldCeiling)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("%1: %2").arg(FileName, file.errorString());
        // An unopenable file gives the same empty Out as a failed parse, with the file name and
        // the system message in Error.
        Out = Recordset();
        return false;
    }
    // The file's size is passed as InputBytes for the budget.
    return Read(file, file.size(), Out, Error, HeldCeiling);
}

} // namespace AdoXml
