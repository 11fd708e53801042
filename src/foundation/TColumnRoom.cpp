/*
 * Checks typed text against a column's limits before writing. FromServer turns the server's column
 * description into a kind and limits, and Refusal checks one typed text against them. Text is
 * checked by character and byte count and dates by format. Numbers are first reduced to
 * significant digits by splitDigits, then compared by range for integers or by digit counts for
 * decimals.
 */
#include "TColumnRoom.h"

#include "CommonHelpers.h"

#include <QByteArray>
#include <QDateTime>

#include <limits>

namespace {

bool is(const QString &Type, const char *Name)
{
    return Type.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0;
}

// The digits of a number text accepted by IsNumberText: before the point with
// leading zeros dropped, after it with trailing zeros dropped.
void splitDigits(const QString &Number, QString &Whole, QString &Fraction)
{
    // Example: "-007.500" gives t "007.500", Whole "7" and Fraction "5"; "0.0" gives two empty
    // strings.
    QString t = Number;
    if (t.startsWith(u'-') || t.startsWith(u'+'))
        t.remove(0, 1);
    const qsizetype point = t.indexOf(u'.');
    Whole = point < 0 ? t : t.left(point);
    Fraction = point < 0 ? QString() : t.mid(point + 1);
    while (Whole.startsWith(u'0'))
        Whole.remove(0, 1);
    while (Fraction.endsWith(u'0'))
        Fraction.chop(1);
}

QString outOfRange(const QString &Caption)
{
    return QStringLiteral("\"%1\"超出数值范围!").arg(Caption);
}

} // namespace

// Integer types are found in the table below; the decimal, text and date names follow; any other
// name leaves the kind Other, which refuses nothing.
TColumnRoom TColumnRoom::FromServer(const QString &DataType, qint64 CharLength, qint64 OctetLength, int Precision,
                                    int Scale, bool Unsigned)
{
    TColumnRoom r;
    const QString t = DataType.trimmed();
    struct WholeType
    {
        const char *Name;
        qint64 Min, Max;
        qint64 UnsignedMax;
    };
    static const WholeType wholes[] = {
        {"tinyint", -128, 127, 255},
        {"smallint", -32768, 32767, 65535},
        {"mediumint", -8388608, 8388607, 16777215},
        {"int", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), 4294967295LL},
        {"integer", std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), 4294967295LL},
        {"bigint", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
         std::numeric_limits<qint64>::max()},
    };
    for (const WholeType &w : wholes) {
        if (is(t, w.Name)) {
            r.kind = Kind::Whole;
            r.Min = Unsigned ? 0 : w.Min;
            r.Max = Unsigned ? w.UnsignedMax : w.Max;
            return r;
        }
    }
    if (is(t, "decimal") || is(t, "numeric")) {
        r.kind = Kind::Decimal;
        // A missing precision (zero or negative) falls back to 10 digits, and a missing scale to
        // no places.
        r.Digits = Precision > 0 ? Precision : 10;
        r.Places = Scale > 0 ? Scale : 0;
        r.Unsigned = Unsigned;
        return r;
    }
    if (is(t, "varchar") || is(t, "char") || is(t, "nvarchar") || is(t, "nchar")) {
        r.kind = Kind::Text;
        r.Chars = CharLength > 0 ? CharLength : -1;
        return r;
    }
    if (is(t, "date") || is(t, "datetime") || is(t, "timestamp") || is(t, "smalldatetime") || is(t, "datetime2")) {
        r.kind = Kind::Date;
        return r;
    }
    if (is(t, "tinytext") || is(t, "text") || is(t, "mediumtext") || is(t, "longtext") || is(t, "ntext")) {
        r.kind = Kind::Text;
        r.Bytes = OctetLength > 0 ? OctetLength : -1;
        return r;
    }
    return r;
}

TColumnRoom TColumnRoom::Integer()
{
    return FromServer(QStringLiteral("int"), -1, -1, -1, -1);
}

QString TColumnRoom::Refusal(const QString &Text, const QString &Caption) const
{
    switch (kind) {
    case Kind::Other: return QString();
    case Kind::Text: {
        // Text.size() counts UTF-16 units, never fewer than characters, so the costly UCS-4 count
        // runs only when the cheap count already exceeds the limit.
        if (Chars >= 0 && Text.size() > Chars && Text.toUcs4().size() > Chars)
            return QStringLiteral("\"%1\"最多%2个字符!").arg(Caption).arg(Chars);
        // One UTF-16 unit gives at most three UTF-8 bytes, so a text of at most Bytes/4 units
        // cannot exceed the byte limit and is not converted.
        if (Bytes >= 0 && Text.size() > Bytes / 4 && Text.toUtf8().size() > Bytes)
            return QStringLiteral("\"%1\"最多%2个字节!").arg(Caption).arg(Bytes);
        return QString();
    }
    case Kind::Date: {
        const QString t = Text.trimmed();
        // An empty or blank date is accepted.
        if (t.isEmpty() || ReadDateText(t) == DateReading::Day
            || QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid())
            return QString();
        return BadDateMessage(Caption);
    }
    case Kind::Whole:
    case Kind::Decimal: break;
    }
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return QString();
    if (!IsNumberText(t))
        return BadNumberMessage(Caption);
    QString whole, fraction;
    splitDigits(t, whole, fraction);
    // A minus sign with no significant digits ("-0.00") does not count as negative, so an unsigned
    // decimal accepts it.
    const bool negative = t.startsWith(u'-') && !(whole.isEmpty() && fraction.isEmpty());
    if (kind == Kind::Whole) {
        if (!fraction.isEmpty())
            return QStringLiteral("\"%1\"必须是整数!").arg(Caption);
        bool ok = false;
        // toLongLong fails when the value overflows qint64, and that failure is reported as out of
        // range. Example: tinyint with "-0128" gives whole "128", read as -128, which equals Min
        // and is accepted.
        const qint64 v = whole.isEmpty() ? 0 : (negative ? QStringLiteral("-") + whole : whole).toLongLong(&ok);
        if (!whole.isEmpty() && !ok)
            return outOfRange(Caption);
        return v < Min || v > Max ? outOfRange(Caption) : QString();
    }
    if (Unsigned && negative)
        return outOfRange(Caption);
    // Trailing zeros are already gone, so "1.50" fits a column with one place.
    if (fraction.size() > Places)
        return Places == 0 ? QStringLiteral("\"%1\"必须是整数!").arg(Caption)
                           : QStringLiteral("\"%1\"最多%2位小数!").arg(Caption).arg(Places);
    // Only the significant digits before the point count. Example: decimal(5,2) allows 3 such
    // digits, so "1234.5" is out of range and "0999.99" fits.
    return whole.size() > Digits - Places ? outOfRange(Caption) : QString();
}
