/*
 * Reads and writes an XML data packet. The packet is a DATAPACKET root with a METADATA/FIELDS list
 * of typed FIELD elements, then a ROWDATA part whose ROW elements carry each non-null value as an
 * attribute named after its field. Writing emits header lines, one RowLine per row, then footer
 * lines. These come either as QString lines, which encode joins with CRLF and converts to GBK, or
 * as GBK bytes built directly with AttributeHead plus AppendValue or AppendUtf8Value. valueForm
 * turns a model value into attribute text and valueOf turns such text back, using the same date,
 * time and decimal forms. The Reader streams its input: ReadHeader must succeed before ReadRow,
 * which yields one row per call until the packet closes or a failure sets m_done.
 */
#include "DataPacketXml.h"

#include "GbkCodec.h"
#include "ReaderBudget.h"
#include "XmlText.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

// HeaderLines writes this first. It names GB2312, while the writers convert their text with
// GbkCodec.
const char DataPacketXml::Declaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>";

namespace {

struct TypeName
{
    const char *Name;
    const char *SubType;
};

// Memo and Blob share bin.hex and differ only by SUBTYPE, which typeOf reads back. A type outside
// the switch falls back to string.
TypeName typeName(DataPacket::FieldType Type)
{
    switch (Type) {
    case DataPacket::Text: return {"string", nullptr};
    case DataPacket::Memo: return {"bin.hex", "WideText"};
    case DataPacket::Integer: return {"i4", nullptr};
    case DataPacket::LargeInt: return {"i8", nullptr};
    case DataPacket::Boolean: return {"boolean", nullptr};
    case DataPacket::Float: return {"r8", nullptr};
    case DataPacket::Decimal: return {"fixed", nullptr};
    case DataPacket::Date: return {"date", nullptr};
    case DataPacket::Time: return {"time", nullptr};
    case DataPacket::DateTime: return {"dateTime", nullptr};
    case DataPacket::Blob: return {"bin.hex", "Binary"};
    }
    return {"string", nullptr};
}

// The model type of a fieldtype (and SUBTYPE); false for an unknown one.
bool typeOf(const QString &Name, const QString &SubType, DataPacket::FieldType &Type, bool &GbkMemo)
{
    // Reset first so a caller never sees a true left over from an earlier field; only bin.hex with
    // SUBTYPE Text sets it.
    GbkMemo = false;
    // Names compare case-insensitively. Several widths collapse into one model type: i1, ui2 and
    // i4 all become Integer, so HeaderLines writes them back as i4.
    const QString n = Name.toLower();
    if (n == QLatin1String("string") || n == QLatin1String("string.uni"))
        Type = DataPacket::Text;
    else if (n == QLatin1String("i1") || n == QLatin1String("i2") || n == QLatin1String("i4")
             || n == QLatin1String("ui1") || n == QLatin1String("ui2") || n == QLatin1String("ui4"))
        Type = DataPacket::Integer;
    else if (n == QLatin1String("i8") || n == QLatin1String("ui8"))
        Type = DataPacket::LargeInt;
    else if (n == QLatin1String("boolean"))
        Type = DataPacket::Boolean;
    else if (n == QLatin1String("r8") || n == QLatin1String("r4"))
        Type = DataPacket::Float;
    else if (n == QLatin1String("fixed") || n == QLatin1String("fixedfmt"))
        Type = DataPacket::Decimal;
    else if (n == QLatin1String("date"))
        Type = DataPacket::Date;
    else if (n == QLatin1String("time"))
        Type = DataPacket::Time;
    else if (n == QLatin1String("datetime") || n == QLatin1String("sqldatetime"))
        Type = DataPacket::DateTime;
    else if (n == QLatin1String("bin.hex")) {
        // An empty or unrecognised SUBTYPE makes bin.hex a Blob.
        const QString s = SubType.toLower();
        if (s == QLatin1String("widetext"))
            Type = DataPacket::Memo;
        else if (s == QLatin1String("text")) {
            Type = DataPacket::Memo;
            GbkMemo = true;
        } else
            Type = DataPacket::Blob;
    } else
        return false;
    return true;
}

// True for an empty view too, so callers check the size first.
bool digits(QStringView S)
{
    for (QChar c : S)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// "hh:mm:ss" with optional milliseconds, as "zzz" or ".zzz".
bool parseTime(QStringView S, QTime &Out)
{
    // With at least eight characters and colons at 2 and 5, the three two-digit groups lie inside
    // the view.
    if (S.size() < 8 || S.at(2) != u':' || S.at(5) != u':')
        return false;
    if (!digits(S.mid(0, 2)) || !digits(S.mid(3, 2)) || !digits(S.mid(6, 2)))
        return false;
    int ms = 0;
    QStringView rest = S.mid(8);
    if (rest.startsWith(u'.'))
        rest = rest.mid(1);
    if (!rest.isEmpty()) {
        if (rest.size() > 3 || !digits(rest))
            return false;
        // Fraction digits are scaled to milliseconds: ".5" gives 5 then 500, ".05" gives 50, and
        // "123" stays 123.
        ms = rest.toInt();
        for (qsizetype i = rest.size(); i < 3; ++i)
            ms *= 10;
    }
    const QTime t(S.mid(0, 2).toInt(), S.mid(3, 2).toInt(), S.mid(6, 2).toInt(), ms);
    // QTime rejects an hour above 23 or minutes or seconds above 59, so "25:00:00" fails here.
    if (!t.isValid())
        return false;
    // Out is written only on success.
    Out = t;
    return true;
}

// "yyyyMMdd", and "yyyy-MM-dd" as a database writes it.
bool parseDate(QStringView S, QDate &Out)
{
    // Any other size leaves d null, which fails the validity check. QDate also rejects impossible
    // days such as 20230230.
    QDate d;
    if (S.size() == 8 && digits(S))
        d = QDate(S.mid(0, 4).toInt(), S.mid(4, 2).toInt(), S.mid(6, 2).toInt());
    else if (S.size() == 10 && S.at(4) == u'-' && S.at(7) == u'-' && digits(S.mid(0, 4)) && digits(S.mid(5, 2))
             && digits(S.mid(8, 2)))
        d = QDate(S.mid(0, 4).toInt(), S.mid(5, 2).toInt(), S.mid(8, 2).toInt());
    if (!d.isValid())
        return false;
    Out = d;
    return true;
}

bool parseDateTime(QStringView S, QDateTime &Out)
{
    // T is tried before a space, so "20240305T10:00:00" and "2024-03-05 10:00:00" both split.
    // Without either, the whole text must be a date and the time stays midnight.
    qsizetype split = S.indexOf(u'T');
    if (split < 0)
        split = S.indexOf(u' ');
    QDate d;
    QTime t(0, 0);
    if (split < 0) {
        if (!parseDate(S, d))
            return false;
    } else if (!parseDate(S.left(split), d) || !parseTime(S.mid(split + 1), t)) {
        return false;
    }
    // Values are taken as UTC, so writing and reading back adds no zone shift.
    Out = QDateTime(d, t, Qt::UTC);
    return true;
}

QString two(int V)
{
    // Zero-pads to two digits, so 7 gives "07"; longer numbers are kept whole.
    return QString::number(V).rightJustified(2, u'0');
}

QString dateForm(const QDate &D)
{
    // Gives "yyyyMMdd": 2024-03-05 becomes "20240305", and years below 1000 are padded to four
    // digits.
    return QString::number(D.year()).rightJustified(4, u'0') + two(D.month()) + two(D.day());
}

QString timeForm(const QTime &T)
{
    // Milliseconds follow the seconds with no point, so 09:05:03.007 gives "09:05:03007";
    // parseTime accepts this form.
    return two(T.hour()) + u':' + two(T.minute()) + u':' + two(T.second())
           + QString::number(T.msec()).rightJustified(3, u'0');
}

// Returns -1 on any non-digit, so callers test each part with one comparison.
int digitsAt(const QChar *P, int Count)
{
    int v = 0;
    for (int i = 0; i < Count; ++i) {
        const char16_t c = P[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// "yyyy-MM-dd" (a database's text of a date) as "yyyyMMdd", without building
// dates: the export writes millions of them.
bool fastDateForm(const QString &S, QString &Out)
{
    if (S.size() != 10 || S.at(4) != u'-' || S.at(7) != u'-')
        return false;
    const QChar *p = S.constData();
    const int y = digitsAt(p, 4), m = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
    // y < 1 catches both -1 from a non-digit and year 0000; m and d need only the -1 test, because
    // QDate::isValid checks their ranges.
    if (y < 1 || m < 0 || d < 0 || !QDate::isValid(y, m, d))
        return false;
    Out.resize(8);
    QChar *o = Out.data();
    // Copies the digits around the dashes, so "2024-03-05" gives "20240305", the same text
    // dateForm writes.
    o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = p[3], o[4] = p[5], o[5] = p[6], o[6] = p[8], o[7] = p[9];
    return true;
}

// "yyyy-MM-dd hh:mm:ss" as "yyyyMMddThh:mm:ss000".
bool fastDateTimeForm(const QString &S, QString &Out)
{
    if (S.size() != 19 || S.at(4) != u'-' || S.at(7) != u'-' || S.at(10) != u' ' || S.at(13) != u':'
        || S.at(16) != u':')
        return false;
    const QChar *p = S.constData();
    const int y = digitsAt(p, 4), m = digitsAt(p + 5, 2), d = digitsAt(p + 8, 2);
    const int h = digitsAt(p + 11, 2), mi = digitsAt(p + 14, 2), se = digitsAt(p + 17, 2);
    // These are the same ranges QTime enforces, so any text accepted here yields what the
    // parseDateTime/timeForm path would write.
    if (y < 1 || m < 0 || d < 0 || !QDate::isValid(y, m, d) || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0
        || se > 59)
        return false;
    Out.resize(20);
    QChar *o = Out.data();
    o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = p[3], o[4] = p[5], o[5] = p[6], o[6] = p[8], o[7] = p[9];
    o[8] = u'T';
    for (int i = 0; i < 8; ++i)
        o[9 + i] = p[11 + i];
    // Three zero milliseconds complete timeForm's layout: "2024-03-05 10:20:30" gives
    // "20240305T10:20:30000".
    o[17] = o[18] = o[19] = u'0';
    return true;
}

// The exact decimal text of a value ("-12.50"); false when it is none.
bool decimalText(const QString &S, QString &Out)
{
    // Accepts "12", "12.", ".5" and "-12.50", but not "", "." or exponents. A leading plus is
    // dropped, and trailing zeros are kept so the scale survives.
    static const QRegularExpression form(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!form.match(S).hasMatch())
        return false;
    Out = S.startsWith(u'+') ? S.mid(1) : S;
    return true;
}

bool integerText(const QString &S)
{
    // Plain digits with an optional sign and at most 18 of them always fit.
    const qsizetype n = S.size();
    // The fast path takes up to 18 digits after an optional sign, which is always below 10^18 and
    // so within qint64.
    qsizetype i = n > 0 && (S.at(0) == u'-' || S.at(0) == u'+') ? 1 : 0;
    if (i < n && n - i <= 18) {
        for (; i < n && S.at(i) >= u'0' && S.at(i) <= u'9'; ++i) {
        }
        if (i == n)
            return true;
    }
    // An empty text, a lone sign or a longer number comes here. It fits if it parses as a signed
    // or else an unsigned 64-bit value, so "18446744073709551615" passes.
    bool ok = false;
    S.toLongLong(&ok);
    if (!ok)
        S.toULongLong(&ok);
    return ok;
}

// The attribute text of Value in Field's packet form.
bool valueForm(const DataPacket::Field &Field, const QVariant &Value, QString &Out, QString *Error)
{
    // Sets the message when one is asked for and returns false, so each case can end with return
    // bad().
    const auto bad = [&] {
        if (Error)
            *Error = QStringLiteral("the value of field %1 does not fit its type").arg(Field.name);
        return false;
    };
    // Only a QString value goes through the text checks; values of other variant types are
    // converted through QVariant.
    const bool text = Value.typeId() == QMetaType::QString;
    switch (Field.type) {
    case DataPacket::Text: Out = Value.toString(); return true;
    case DataPacket::Memo: {
        const QString s = Value.toString();
        // A Memo is written as base64 of the string's UTF-16 code units, two bytes each; valueOf
        // decodes this layout when SUBTYPE is WideText.
        Out = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2).toBase64());
        return true;
    }
    case DataPacket::Blob: Out = QString::fromLatin1(Value.toByteArray().toBase64()); return true;
    case DataPacket::Integer:
    case DataPacket::LargeInt:
        if (text) {
            Out = Value.toString().trimmed();
            // Accepted text is kept as written after trimming, so "007" stays "007".
            return integerText(Out) ? true : bad();
        }
        Out = QString::number(Value.toLongLong());
        return true;
    case DataPacket::Boolean: {
        bool b = Value.toBool();
        if (text) {
            // Matched case-insensitively against 1/true and 0/false; anything else, even "yes", is
            // refused.
            const QString s = Value.toString().trimmed().toLower();
            if (s == QLatin1String("1") || s == QLatin1String("true"))
                b = true;
            else if (s == QLatin1String("0") || s == QLatin1String("false"))
                b = false;
            else
                return bad();
        }
        Out = b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return true;
    }
    case DataPacket::Float:
        if (text) {
            bool ok = false;
            Value.toString().toDouble(&ok);
            if (!ok)
                return bad();
            // Text that parses is kept as given, not reformatted. Other values use the shortest
            // form that reads back as the same double.
            Out = Value.toString().trimmed();
            return true;
        }
        Out = QString::number(Value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return true;
    case DataPacket::Decimal:
        // Text and non-double values must already be exact decimal text. A double is formatted to
        // the field's decimals, so 1.5 with decimals 2 gives "1.50".
        if (text || Value.typeId() != QMetaType::Double)
            return decimalText(Value.toString().trimmed(), Out) ? true : bad();
        Out = QString::number(Value.toDouble(), 'f', Field.decimals);
        return true;
    case DataPacket::Date: {
        QDate d;
        // A database-style "yyyy-MM-dd" is copied directly. Other text is cut to ten characters,
        // so "2024-03-05 00:00:00" still reads as a date.
        if (text && fastDateForm(Value.toString(), Out))
            return true;
        if (text ? !parseDate(QStringView(Value.toString()).left(10), d) : !(d = Value.toDate()).isValid())
            return bad();
        Out = dateForm(d);
        return true;
    }
    case DataPacket::Time: {
        QTime t;
        if (text ? !parseTime(Value.toString(), t) : !(t = Value.toTime()).isValid())
            return bad();
        Out = timeForm(t);
        return true;
    }
    case DataPacket::DateTime: {
        QDateTime dt;
        if (text && fastDateTimeForm(Value.toString(), Out))
            return true;
        if (text) {
            if (!parseDateTime(Value.toString(), dt))
                return bad();
        } else if (Value.typeId() == QMetaType::QDate) {
            // A plain QDate becomes midnight UTC, so it writes with a zero time.
            dt = QDateTime(Value.toDate(), QTime(0, 0), Qt::UTC);
        } else {
            dt = Value.toDateTime();
        }
        if (!dt.isValid())
            return bad();
        // Yields, for example, "20240305T10:20:30000".
        Out = dateForm(dt.date()) + u'T' + timeForm(dt.time());
        return true;
    }
    }
    return bad();
}

// The value of an attribute text in Field's model type.
bool valueOf(const DataPacket::Field &Field, bool GbkMemo, QStringView Text, QVariant &Out)
{
    // An empty attribute is NULL for every type except Text and Memo, which read as an empty
    // string.
    if (Text.isEmpty() && Field.type != DataPacket::Text && Field.type != DataPacket::Memo) {
        Out = QVariant();
        return true;
    }
    switch (Field.type) {
    // QStringLiteral("") is a non-null empty string, so an empty Text value is never read as NULL.
    case DataPacket::Text: Out = Text.isEmpty() ? QStringLiteral("") : Text.toString(); return true;
    case DataPacket::Memo:
    case DataPacket::Blob: {
        // Decoding aborts on any character outside base64, so a damaged value fails the row
        // instead of giving partial bytes.
        const auto r = QByteArray::fromBase64Encoding(Text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            return false;
        const QByteArray &bytes = r.decoded;
        // A value that decodes to no bytes ("0", an incomplete group) is an
        // empty blob: NULL, as an empty value is, so that it writes and reads
        // back the same.
        if (Field.type == DataPacket::Blob)
            Out = bytes.isEmpty() ? QVariant() : QVariant(bytes);
        else if (GbkMemo)
            Out = GbkCodec::toUnicode(bytes);
        else if (bytes.size() % 2)
            return false;
        else if (bytes.isEmpty())
            Out = QStringLiteral("");
        else
            Out = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        return true;
    }
    case DataPacket::Integer:
    case DataPacket::LargeInt: {
        bool ok = false;
        // Integer and LargeInt both read as qint64; surrounding spaces are ignored.
        const qint64 v = Text.trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        Out = v;
        return true;
    }
    case DataPacket::Boolean: {
        const QString s = Text.trimmed().toString().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            Out = true;
        else if (s == QLatin1String("false") || s == QLatin1String("0"))
            Out = false;
        else
            return false;
        return true;
    }
    case DataPacket::Float: {
        bool ok = false;
        const double v = Text.trimmed().toDouble(&ok);
        if (!ok)
            return false;
        Out = v;
        return true;
    }
    case DataPacket::Decimal: {
        QString s;
        // Decimals stay as strings, so no digits are lost to floating point.
        if (!decimalText(Text.trimmed().toString(), s))
            return false;
        Out = s;
        return true;
    }
    case DataPacket::Date: {
        QDate d;
        // Trimmed, then parsed with the writer's own forms, so both "20240305" and "2024-03-05"
        // are accepted.
        if (!parseDate(Text.trimmed(), d))
            return false;
        Out = d;
        return true;
    }
    case DataPacket::Time: {
        QTime t;
        if (!parseTime(Text.trimmed(), t))
            return false;
        Out = t;
        return true;
    }
    case DataPacket::DateTime: {
        QDateTime dt;
        if (!parseDateTime(Text.trimmed(), dt))
            return false;
        Out = dt;
        return true;
    }
    }
    return false;
}

} // namespace

QStringList DataPacketXml::HeaderLines(const QList<DataPacket::Field> &Fields)
{
    // FIELD lines follow the fixed opening in field order, which is also the value order RowLine
    // expects.
    QStringList out{QString::fromLatin1(Declaration), QStringLiteral("<DATAPACKET Version=\"2.0\">"),
                    QStringLiteral("<METADATA>"), QStringLiteral("<FIELDS>")};
    for (const DataPacket::Field &f : Fields) {
        const TypeName t = typeName(f.type);
        // Only the name needs escaping; the type names come from typeName.
        QString l = QStringLiteral("<FIELD attrname=\"") + XmlAttributeText(f.name) + QStringLiteral("\" fieldtype=\"")
                    + QLatin1String(t.Name) + u'"';
        if (t.SubType)
            l += QStringLiteral(" SUBTYPE=\"") + QLatin1String(t.SubType) + u'"';
        if (f.type == DataPacket::Decimal)
            l += QStringLiteral(" DECIMALS=\"%1\"").arg(f.decimals);
        // WIDTH is written only for Text and Decimal, and only when the width is positive.
        if ((f.type == DataPacket::Text || f.type == DataPacket::Decimal) && f.width > 0)
            l += QStringLiteral(" WIDTH=\"%1\"").arg(f.width);
        l += QStringLiteral("/>");
        out << l;
    }
    // Ends with ROWDATA open so rows can follow directly; FooterLines closes ROWDATA and
    // DATAPACKET.
    out << QStringLiteral("</FIELDS>") << QStringLiteral("<PARAMS/>") << QStringLiteral("</METADATA>")
        << QStringLiteral("<ROWDATA>");
    return out;
}

QStringList DataPacketXml::FooterLines()
{
    return {QStringLiteral("</ROWDATA>"), QStringLiteral("</DATAPACKET>")};
}

bool DataPacketXml::RowLine(const QList<DataPacket::Field> &Fields, const QVariantList &Values, QString &Line,
                            QString *Error)
{
    // Line keeps its block from row to row.
    Line.resize(0);
    Line += QLatin1String("<ROW");
    QString form;
    // Fields and Values pair by position, and extra entries on either side are ignored. A null
    // value writes no attribute, which the reader turns back into NULL.
    for (qsizetype i = 0; i < Fields.size() && i < Values.size(); ++i) {
        const QVariant &v = Values.at(i);
        if (v.isNull())
            continue;
        // The first value that does not fit stops the row with Error set and Line only partly
        // built.
        if (!valueForm(Fields.at(i), v, form, Error))
            return false;
        Line += u' ';
        // The name is appended unescaped; encode refuses names with spaces, quotes or markup
        // characters before calling this.
        Line += Fields.at(i).name;
        Line += QLatin1String("=\"");
        Line += XmlAttributeText(form);
        Line += u'"';
    }
    Line += QLatin1String("/>");
    return true;
}

QByteArray DataPacketXml::AttributeHead(const DataPacket::Field &Field)
{
    // Built once per field so each value only appends bytes; a field AMT gives ' AMT="'.
    return ' ' + GbkCodec::fromUnicode(Field.name) + "=\"";
}

bool DataPacketXml::AppendValue(const DataPacket::Field &Field, const QByteArray &Head, const QVariant &Value,
                                QByteArray &Line, QString *Error)
{
    QString form;
    if (!valueForm(Field, Value, form, Error))
        return false;
    bool ok = true;
    // Escapes first, then converts to GBK. A character GBK cannot hold fails the value and leaves
    // Line untouched.
    const QByteArray bytes = GbkCodec::fromUnicode(XmlAttributeText(form), &ok);
    if (!ok) {
        if (Error)
            *Error = QStringLiteral("a character without a GBK form reached the file");
        return false;
    }
    Line += Head;
    Line += bytes;
    Line += '"';
    return true;
}

namespace {

bool isDigits(const char *P, qsizetype N)
{
    for (qsizetype i = 0; i < N; ++i)
        if (P[i] < '0' || P[i] > '9')
            return false;
    return true;
}

// No digit check; callers run isDigits first.
int number(const char *P, int N)
{
    int v = 0;
    for (int i = 0; i < N; ++i)
        v = v * 10 + (P[i] - '0');
    return v;
}

// "yyyy-MM-dd" of a valid date (as fastDateForm takes it).
bool plainDate(const char *P, qsizetype N)
{
    // N must be at least 10, so every position read lies inside the text.
    if (N < 10 || P[4] != '-' || P[7] != '-' || !isDigits(P, 4) || !isDigits(P + 5, 2) || !isDigits(P + 8, 2))
        return false;
    const int y = number(P, 4);
    return y >= 1 && QDate::isValid(y, number(P + 5, 2), number(P + 8, 2));
}

// Whether the text is what decimalText keeps as it is: an optional minus,
// digits, and a point with digits after or before it.
bool plainDecimal(const char *P, qsizetype N)
{
    // Accepts "-1", "1.", ".5" and "-12.50", and refuses "+1", "." and "1e3". A leading plus is
    // refused because decimalText would rewrite it.
    qsizetype i = N > 0 && P[0] == '-' ? 1 : 0;
    qsizetype whole = 0, part = 0;
    for (; i < N && P[i] >= '0' && P[i] <= '9'; ++i)
        ++whole;
    if (i < N && P[i] == '.') {
        for (++i; i < N && P[i] >= '0' && P[i] <= '9'; ++i)
            ++part;
        if (whole == 0 && part == 0)
            return false;
    } else if (whole == 0) {
        return false;
    }
    return i == N;
}

} // namespace

bool DataPacketXml::AppendUtf8Value(const DataPacket::Field &Field, const QByteArray &Head, const char *Utf8,
                                    qsizetype Size, QByteArray &Line)
{
    // Copies a UTF-8 value straight into GBK bytes when its text already has the packet form. For
    // every type except Text, false means the text did not qualify, and Line is then unchanged.
    switch (Field.type) {
    case DataPacket::Text:
        Line += Head;
        // Text is handed to AppendXmlAttributeGbk with its UTF-8 bytes and is accepted whatever it
        // holds.
        AppendXmlAttributeGbk(Line, Utf8, Size);
        Line += '"';
        return true;
    case DataPacket::Integer:
    case DataPacket::LargeInt: {
        // Plain digits, at most 18 of them, always fit (integerText).
        const qsizetype sign = Size > 0 && Utf8[0] == '-' ? 1 : 0;
        if (Size - sign < 1 || Size - sign > 18 || !isDigits(Utf8 + sign, Size - sign))
            return false;
        break;
    }
    case DataPacket::Decimal:
        if (!plainDecimal(Utf8, Size))
            return false;
        break;
    case DataPacket::Date:
        // Size must be exactly 10: "2024-03-05" becomes "20240305", as fastDateForm does.
        if (Size != 10 || !plainDate(Utf8, Size))
            return false;
        Line += Head;
        Line.append(Utf8, 4).append(Utf8 + 5, 2).append(Utf8 + 8, 2);
        Line += '"';
        return true;
    case DataPacket::DateTime: {
        if (Size != 19 || !plainDate(Utf8, Size) || Utf8[10] != ' ' || Utf8[13] != ':' || Utf8[16] != ':'
            || !isDigits(Utf8 + 11, 2) || !isDigits(Utf8 + 14, 2) || !isDigits(Utf8 + 17, 2)
            || number(Utf8 + 11, 2) > 23 || number(Utf8 + 14, 2) > 59 || number(Utf8 + 17, 2) > 59)
            return false;
        Line += Head;
        Line.append(Utf8, 4).append(Utf8 + 5, 2).append(Utf8 + 8, 2);
        Line += 'T';
        Line.append(Utf8 + 11, 8);
        // The zero milliseconds match fastDateTimeForm, giving for example "20240305T10:20:30000".
        Line += "000\"";
        return true;
    }
    default: return false;
    }
    // Digits, a sign and a point need no escaping and are the same in GBK.
    Line += Head;
    Line.append(Utf8, Size);
    Line += '"';
    return true;
}

bool DataPacketXml::encode(const DataPacket &Packet, QByteArray *Bytes, QString *Error)
{
    for (const DataPacket::Field &f : Packet.fields) {
        // Names go into row attributes unescaped, so an empty name, whitespace, quotes, markup
        // characters, = and / are refused before anything is written.
        if (f.name.isEmpty() || f.name.contains(QRegularExpression(QStringLiteral("[\\s\"'<>&=/]")))) {
            if (Error)
                *Error = QStringLiteral("the field name \"%1\" cannot be an attribute name").arg(f.name);
            return false;
        }
    }
    QString text = HeaderLines(Packet.fields).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QString line;
    // The same line buffer is reused for every row.
    for (const QVariantList &row : Packet.rows) {
        if (!RowLine(Packet.fields, row, line, Error))
            return false;
        text += line + QStringLiteral("\r\n");
    }
    text += FooterLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    *Bytes = GbkCodec::fromUnicode(text);
    return true;
}

bool DataPacketXml::decode(const QByteArray &Bytes, DataPacket *Packet, QString *Error)
{
    // The reader works on its own copy of the bytes through a QBuffer; the input size is passed on
    // for readField's cap.
    QByteArray copy = Bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Reader reader(buffer, Bytes.size());
    DataPacket out;
    const auto failed = [&] {
        if (Error)
            *Error = reader.errorString();
        return false;
    };
    if (!reader.ReadHeader())
        return failed();
    out.fields = reader.Fields();
    // Each row is charged against a budget built from the input size before it is kept; a refusal
    // ends decoding with the budget's message.
    ReaderBudget budget(Bytes.size(), QStringLiteral("XML数据包"));
    QVariantList row;
    while (reader.ReadRow(row)) {
        if (!budget.charge(row.size() + 1, 32)) {
            if (Error)
                *Error = budget.error();
            return false;
        }
        out.rows.append(row);
    }
    // ReadRow returns false both at a clean end and on failure; this check tells a damaged packet
    // from a finished one.
    if (reader.HasError())
        return failed();
    *Packet = std::move(out);
    return true;
}

// ---- the reader ---------------------------------------------------------------------

struct DataPacketXml::Reader::Lookup
{
    // Keys are lower-cased names, so row attributes match fields case-insensitively.
    QHash<QString, int> Index; // lower-case name -> field
    QList<bool> GbkMemo;       // per field
    // The field of the attribute at each position, as last seen.
    QStringList SeenNames;
    QList<int> SeenFields;

    int fieldOf(qsizetype Position, QStringView Name)
    {
        // Rows usually list attributes in the same order, so the name last seen at this position
        // is compared first. A match skips the lower-casing and hash lookup.
        if (Position < SeenNames.size() && SeenNames.at(Position) == Name)
            return SeenFields.at(Position);
        const int f = Index.value(Name.toString().toLower(), -1);
        // Grows the cache to cover Position; an unknown name is cached as -1 as well.
        while (SeenNames.size() <= Position) {
            SeenNames << QString();
            SeenFields << -1;
        }
        SeenNames[Position] = Name.toString();
        SeenFields[Position] = f;
        return f;
    }
};

DataPacketXml::Reader::Reader(QIODevice &Device, qint64 InputSize)
    : m_source(Device, GuardedXmlSource::Encoding::GbkUnlessUtf8, {MaxAttributeBytes, MaxElementBytes, MaxTextBytes},
               QStringLiteral("XML data packet")),
      m_input(InputSize), m_lookup(std::make_unique<Lookup>())
{
    // m_source is given the encoding choice, the attribute, element and text limits, and a name
    // for its messages; the XML stream reads through it.
    m_source.openReadOnly();
    m_xml.setDevice(&m_source);
}

DataPacketXml::Reader::~Reader() = default;

bool DataPacketXml::Reader::fail(const QString &Error)
{
    // Only the first message is kept, and m_done stops every later read. A fault recorded inside
    // next() is therefore not replaced by a caller's more general message.
    if (m_error.isEmpty())
        m_error = Error;
    m_done = true;
    return false;
}

QXmlStreamReader::TokenType DataPacketXml::Reader::next()
{
    // Every token passes through here, so an Invalid token always records an error. A refusal by
    // the source takes precedence over the parser's own message with line and column.
    for (;;) {
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (t == QXmlStreamReader::Invalid && m_source.refused())
            fail(m_source.refusal());
        if (t == QXmlStreamReader::Invalid && m_error.isEmpty())
            fail(QStringLiteral("the XML data packet is damaged: %1 (line %2, column %3)")
                     .arg(m_xml.errorString())
                     .arg(m_xml.lineNumber())
                     .arg(m_xml.columnNumber()));
        return t;
    }
}

bool DataPacketXml::Reader::readField()
{
    const QXmlStreamAttributes a = m_xml.attributes();
    DataPacket::Field f;
    QString type, subType;
    for (const QXmlStreamAttribute &at : a) {
        // Attribute names match case-insensitively, and unknown attributes are ignored.
        const QString n = at.qualifiedName().toString().toLower();
        if (n == QLatin1String("attrname"))
            f.name = at.value().toString();
        else if (n == QLatin1String("fieldtype"))
            type = at.value().toString();
        else if (n == QLatin1String("subtype"))
            subType = at.value().toString();
        else if (n == QLatin1String("width"))
            f.width = qBound(0, at.value().toInt(), 1 << 30);
        else if (n == QLatin1String("decimals"))
            f.decimals = qBound(0, at.value().toInt(), 64);
    }
    bool gbkMemo = false;
    if (f.name.isEmpty())
        return fail(QStringLiteral("the XML data packet is damaged: a field without a name"));
    if (!typeOf(type, subType, f.type, gbkMemo))
        return fail(QStringLiteral("the XML data packet is damaged: field %1 has the unknown type \"%2\"")
                        .arg(f.name, type));
    // Names differing only in case count as duplicates, since rows look fields up
    // case-insensitively.
    const QString key = f.name.toLower();
    if (m_lookup->Index.contains(key))
        return fail(QStringLiteral("the XML data packet is damaged: the field %1 is named twice").arg(f.name));
    // Each field counts as 64 bytes plus two per name character. The total may not exceed the
    // smaller of two limits: the input size times BytesPerInputByte plus 1 MiB, or a 32nd of
    // HeldCeilingBytes.
    m_held += 64 + f.name.size() * 2;
    if (m_held > std::min(qMax<qint64>(m_input, 0) * ReaderBudget::BytesPerInputByte + 1024 * 1024,
                          ReaderBudget::HeldCeilingBytes / 32))
        return fail(QStringLiteral("the XML data packet is damaged: more fields than its size allows"));
    // Index, GbkMemo and m_fields grow together, so a field's position indexes all three.
    m_lookup->Index.insert(key, int(m_fields.size()));
    m_lookup->GbkMemo << gbkMemo;
    m_fields << f;
    return true;
}

bool DataPacketXml::Reader::ReadHeader()
{
    // DATAPACKET > METADATA > FIELDS > FIELD*, PARAMS?, then ROWDATA.
    enum Stage { Root, InPacket, InMetadata, InFields, AfterFields, InParams } stage = Root;
    // fieldsSeen makes FIELDS required and allowed only once, and makes ROWDATA acceptable only
    // after it.
    bool fieldsSeen = false;
    // Counts open elements inside PARAMS, so their whole content, text included, is skipped.
    int paramsDepth = 0;
    while (!m_done) {
        const QXmlStreamReader::TokenType t = next();
        if (t == QXmlStreamReader::Invalid)
            return false;
        if (t == QXmlStreamReader::EndDocument)
            return fail(QStringLiteral("the XML data packet is damaged: it has no rows part"));
        if (t == QXmlStreamReader::StartElement) {
            const QString name = m_xml.name().toString().toUpper();
            switch (stage) {
            case Root:
                if (name != QLatin1String("DATAPACKET"))
                    return fail(QStringLiteral("the XML data packet is damaged: it does not begin with DATAPACKET"));
                stage = InPacket;
                break;
            case InPacket:
                if (name == QLatin1String("METADATA") && !fieldsSeen)
                    stage = InMetadata;
                else if (name == QLatin1String("ROWDATA") && fieldsSeen) {
                    // Stops right after the ROWDATA start tag, so ReadRow continues from there.
                    m_inRows = true;
                    return true;
                } else
                    return fail(QStringLiteral("the XML data packet is damaged: unexpected element %1").arg(name));
                break;
            case InMetadata:
            case AfterFields:
                if (name == QLatin1String("FIELDS") && !fieldsSeen)
                    stage = InFields;
                else if (name == QLatin1String("PARAMS")) {
                    stage = InParams;
                    paramsDepth = 1;
                } else
                    return fail(QStringLiteral("the XML data packet is damaged: unexpected element %1").arg(name));
                break;
            case InFields:
                if (name != QLatin1String("FIELD"))
                    return fail(QStringLiteral("the XML data packet is damaged: unexpected element %1").arg(name));
                // readField takes the attributes. The loop then consumes everything up to this
                // FIELD's own end tag, so nested elements never reach the stage switch.
                if (!readField())
                    return false;
                // FIELD may hold PARAM elements of its own: skipped.
                {
                    int depth = 1;
                    while (depth > 0) {
                        const auto u = next();
                        if (u == QXmlStreamReader::Invalid)
                            return false;
                        if (u == QXmlStreamReader::StartElement)
                            ++depth;
                        else if (u == QXmlStreamReader::EndElement)
                            --depth;
                    }
                }
                break;
            case InParams: ++paramsDepth; break;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            switch (stage) {
            case InFields:
                // Because each FIELD consumes its own end tag, the only end tag reaching InFields
                // is </FIELDS>.
                fieldsSeen = true;
                stage = AfterFields;
                break;
            case InParams:
                if (--paramsDepth == 0)
                    stage = AfterFields;
                break;
            case InMetadata:
            case AfterFields:
                // METADATA may close only after FIELDS; the packet then waits for ROWDATA.
                if (!fieldsSeen)
                    return fail(QStringLiteral("the XML data packet is damaged: it has no FIELDS"));
                stage = InPacket;
                break;
            // In InPacket this is </DATAPACKET>, reached with no ROWDATA.
            default:
                return fail(QStringLiteral("the XML data packet is damaged: it has no rows part"));
            }
        } else if (t == QXmlStreamReader::Characters && !m_xml.isWhitespace() && stage != InParams) {
            return fail(QStringLiteral("the XML data packet is damaged: text outside the elements"));
        }
    }
    // Reached only when the reader was already finished on entry.
    return false;
}

bool DataPacketXml::Reader::ReadRow(QVariantList &Row)
{
    // Returns false without reading once the rows are over or a failure occurred, so callers can
    // loop until false.
    if (!m_inRows || m_done)
        return false;
    while (!m_done) {
        const QXmlStreamReader::TokenType t = next();
        if (t == QXmlStreamReader::Invalid)
            return false;
        if (t == QXmlStreamReader::StartElement) {
            if (m_xml.name().compare(QLatin1String("ROW"), Qt::CaseInsensitive) != 0)
                return fail(QStringLiteral("the XML data packet is damaged: unexpected element %1 among the rows")
                                .arg(m_xml.name().toString()));
            // A fresh list of nulls sized to the fields; a field without an attribute stays NULL.
            Row = QVariantList(m_fields.size());
            const QXmlStreamAttributes attributes = m_xml.attributes();
            for (qsizetype i = 0; i < attributes.size(); ++i) {
                const QXmlStreamAttribute &a = attributes.at(i);
                const int f = m_lookup->fieldOf(i, a.qualifiedName());
                if (f < 0)
                    continue; // RowState and the like
                // The value is parsed into its slot directly. A misfit stops reading, and the
                // message quotes at most 40 characters of the value.
                if (!valueOf(m_fields.at(f), m_lookup->GbkMemo.at(f), a.value(), Row[f]))
                    return fail(QStringLiteral("the XML data packet is damaged: the value \"%1\" of field %2 "
                                               "does not fit its type")
                                    .arg(a.value().left(40).toString(), m_fields.at(f).name));
            }
            // A ROW must close at once: a child element, a comment or even whitespace makes this
            // token something other than EndElement.
            const auto end = next();
            if (end != QXmlStreamReader::EndElement)
                return m_done ? false : fail(QStringLiteral("the XML data packet is damaged: a ROW holds content"));
            return true;
        }
        if (t == QXmlStreamReader::EndElement) {
            // </ROWDATA>: the rest must close the packet.
            m_inRows = false;
            while (!m_done) {
                const auto u = next();
                if (u == QXmlStreamReader::Invalid)
                    return false;
                if (u == QXmlStreamReader::StartElement)
                    return fail(QStringLiteral("the XML data packet is damaged: elements after the rows"));
                if (u == QXmlStreamReader::EndDocument) {
                    // A clean end also sets m_done, so later calls return false without reading.
                    m_done = true;
                    return false;
                }
            }
            return false;
        }
        // Whitespace between rows is allowed; any other text is a failure.
        if (t == QXmlStreamReader::Characters && !m_xml.isWhitespace())
            return fail(QStringLiteral("the XML data packet is damaged: text among the rows"));
        if (t == QXmlStreamReader::EndDocument)
            return fail(QStringLiteral("the XML data packet is damaged: it ends inside the rows"));
    }
    return false;
}
