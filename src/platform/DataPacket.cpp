/*
 * Encodes and decodes a little-endian binary data packet: a 24-byte header, a description of each
 * field with named properties, then the records, each one status byte, a map of two bits per field
 * for NULLs, and the values of the fields that are not NULL. encodeAfter first turns text and byte
 * values into their bytes so that each text column's length-prefix width is known, writes the
 * header and descriptions, fills in the data offset, then writes the rows. encode and
 * appendEncoded wrap it so that a refused packet leaves the caller's bytes as they were. decode
 * checks every length against what remains, charges held memory to a ReaderBudget and hands a
 * result out only when every byte has been used. fieldsOf and fromQuery build a packet from an SQL
 * result.
 */
#include "DataPacket.h"

#include "GbkCodec.h"
#include "ReaderBudget.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVarLengthArray>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr quint32 kSignature = 0xBDE01996u;
constexpr int kFixedHeader = 24;
// Flags in a field's or property's type word, beside the base type in its low six bits
// (kTypeMask). A varying value starts with a length prefix whose width is the field's size; an
// array property carries a 32-bit count of elements of size bytes each.
constexpr quint16 kVarying = 0x40;
constexpr quint16 kArray = 0x80;
constexpr quint16 kTypeMask = 0x3F;

enum RawType : quint16 {
    RawInt = 1, RawUInt = 2, RawBool = 3, RawFloat = 4, RawBcd = 5, RawDate = 6,
    RawTime = 7, RawTimeStamp = 8, RawZString = 9, RawUnicode = 10, RawBytes = 11,
};

constexpr qint64 kJulianDayOfDayOne = 1721425; // 0001-01-01 is day 1
constexpr qint64 kMsPerDay = 86400000;
// Two bytes (digit count; sign bit 0x80 and places) and then one nibble per digit: 64 digits fill
// 32 bytes, so 2 + 32 = 34.
constexpr int kBcdSize = 34;
constexpr int kBcdMaxDigits = 64;

// ---- writing ------------------------------------------------------------------

// Appends to a buffer that may already hold bytes before the packet (a
// request's header); positions given to put() count from where the packet began.
class Writer
{
public:
    explicit Writer(QByteArray &out) : bytes(out), base(out.size()) {}
    QByteArray &bytes;
    const qsizetype base;
    qsizetype size() const { return bytes.size() - base; }
    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); }
    void u32(quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); }
    void u64(quint64 v) { char b[8]; qToLittleEndian(v, b); bytes.append(b, 8); }
    void f64(double v) { quint64 u; std::memcpy(&u, &v, 8); u64(u); }
    void raw(const QByteArray &b) { bytes.append(b); }
    // at counts from the packet's start, so put(22, …) reaches the header's data-offset word even
    // when a request header comes before the packet.
    void put(qsizetype at, quint16 v) { qToLittleEndian(v, bytes.data() + base + at); }
    // The length is cut to the prefix width (1, 2, anything else as 4). encodeAfter picks each
    // width from the longest value, and propText passes only short constants, so nothing is cut.
    void prefixed(const QByteArray &data, int prefix)
    {
        if (prefix == 1) u8(quint8(data.size()));
        else if (prefix == 2) u16(quint16(data.size()));
        else u32(quint32(data.size()));
        raw(data);
    }
};

// The name goes out in GBK behind a single length byte. It is refused when a character has no GBK
// form, when it is empty, or when it is longer than 255 bytes; 128 characters of two bytes each
// make 256 bytes and are refused.
bool shortName(Writer &w, const QString &name, QString *error)
{
    bool representable = true;
    const QByteArray b = GbkCodec::fromUnicode(name, &representable);
    if (!representable) {
        if (error)
            *error = QStringLiteral("field name \"%1\" holds a character that GBK cannot hold").arg(name);
        return false;
    }
    if (b.isEmpty() || b.size() > 255) {
        if (error)
            *error = QStringLiteral("field name \"%1\" must have 1 to 255 bytes").arg(name);
        return false;
    }
    w.u8(quint8(b.size()));
    w.raw(b);
    return true;
}

// A property: the name behind its length byte, then size 2 and type RawUInt, then the value.
// readProperty reads this back as two fixed bytes because neither the array flag nor the varying
// flag is set.
void propU16(Writer &w, const char *name, quint16 value)
{
    const QByteArray n(name);
    w.u8(quint8(n.size()));
    w.raw(n);
    w.u16(2);
    w.u16(RawUInt);
    w.u16(value);
}

// Size 1 with the varying flag means a one-byte length prefix before the text.
void propText(Writer &w, const char *name, const char *value)
{
    const QByteArray n(name), v(value);
    w.u8(quint8(n.size()));
    w.raw(n);
    w.u16(1);
    w.u16(RawZString | kVarying);
    w.prefixed(v, 1);
}

// A text column whose longest value is 40,000 characters (80,000 bytes of UTF-16) gets a 4-byte
// prefix; up to 65,535 bytes a 2-byte one does.
int prefixFor(qsizetype maxBytes) { return maxBytes <= 0xFFFF ? 2 : 4; }

// Little-endian UTF-16 code units, two bytes per QChar, with no terminator.
QByteArray utf16(const QString &s)
{
    QByteArray b(s.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(s.utf16(), s.size(), b.data());
    return b;
}

// An odd last byte would be dropped; readValue refuses an odd length before it calls this.
QString fromUtf16(const char *p, qsizetype bytes)
{
    QString s(bytes / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(p, bytes / 2, s.data());
    return s;
}

// Counts days so that 0001-01-01 is day 1. An invalid date, or one before that day, gives false.
bool daysOf(const QDate &d, qint64 *days)
{
    if (!d.isValid())
        return false;
    *days = d.toJulianDay() - kJulianDayOfDayOne;
    return *days >= 1;
}

// The value as a signed 64-bit integer; false when it is not an integer or does
// not fit (an unsigned value above INT64_MAX, a double out of range).
bool integerOf(const QVariant &v, qint64 *out)
{
    switch (v.typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        *out = qint64(u);
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // 2^63 is the first double above the range; inside it, converted as before.
        const double d = v.toDouble();
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return false;
        break;
    }
    default:
        break;
    }
    // Any other kind (int, a text such as "42") goes through toLongLong, which fails for a value
    // that is no integer.
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        return false;
    *out = n;
    return true;
}

// "-123.450" -> BCD bytes; false when it is not a plain decimal number.
bool encodeBcd(const QString &text, QByteArray *out)
{
    // Trace "-123.450": negative, whole "123", frac "450", digits "123450". That gives b[0] = 6,
    // b[1] = 0x80 | 3, and nibble bytes 0x12 0x34 0x50. An exponent form or a lone sign is
    // refused.
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(u'.');
    QString whole = dot < 0 ? t : t.left(dot);
    const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() && frac.isEmpty())
        return false;
    for (const QString *part : {static_cast<const QString *>(&whole), &frac})
        for (QChar c : *part)
            if (c < u'0' || c > u'9')
                return false;
    // Only the whole part loses leading zeros. ".5" becomes whole "0" and digits "05", so the
    // reader gets "0.5" back.
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    const QString digits = whole + frac;
    // frac is limited to 63 because places share b[1] with the sign bit and the reader masks them
    // with 0x3F.
    if (digits.size() > kBcdMaxDigits || frac.size() > 63)
        return false;
    // A zero such as "-0.00" is written without its sign bit.
    bool zero = true;
    for (QChar c : digits)
        zero = zero && c == u'0';
    QByteArray b(kBcdSize, '\0');
    b[0] = char(digits.size());
    b[1] = char(((negative && !zero) ? 0x80 : 0) | frac.size());
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int nibble = digits.at(i).unicode() - '0';
        // b starts zeroed, so OR places each even-positioned digit in the high nibble and each
        // odd-positioned one in the low nibble.
        b[2 + i / 2] = char(quint8(b[2 + i / 2]) | (i % 2 == 0 ? nibble << 4 : nibble));
    }
    *out = b;
    return true;
}

// ---- reading ------------------------------------------------------------------

class Reader
{
public:
    // Reads from the array's bytes without copying them, so the array must outlive the Reader.
    // Only the first error is kept.
    Reader(const QByteArray &b) : p(b.constData()), size(b.size()) {}
    const char *p;
    qsizetype size;
    qsizetype pos = 0;
    QString error;

    qsizetype left() const { return size - pos; }
    bool need(qsizetype n, const char *what)
    {
        // A negative count counts as cut short too, so a length that has been formed wrongly never
        // moves pos.
        if (n < 0 || n > left()) {
            if (error.isEmpty())
                error = QStringLiteral("the data packet is cut short in %1 at byte %2")
                            .arg(QLatin1String(what)).arg(pos);
            return false;
        }
        return true;
    }
    bool fail(const QString &text)
    {
        if (error.isEmpty())
            error = text + QStringLiteral(" (byte %1)").arg(pos);
        return false;
    }
    // These read with no check of their own; every caller first secures the bytes with need().
    quint8 u8() { return quint8(p[pos++]); }
    quint16 u16() { const quint16 v = qFromLittleEndian<quint16>(p + pos); pos += 2; return v; }
    quint32 u32() { const quint32 v = qFromLittleEndian<quint32>(p + pos); pos += 4; return v; }
    quint64 u64() { const quint64 v = qFromLittleEndian<quint64>(p + pos); pos += 8; return v; }
    // Widths 1, 2, 4 and 8 only; any other width fails with an error.
    bool unsignedOf(int width, quint64 *v, const char *what)
    {
        if (!need(width, what))
            return false;
        switch (width) {
        case 1: *v = u8(); return true;
        case 2: *v = u16(); return true;
        case 4: *v = u32(); return true;
        case 8: *v = u64(); return true;
        default: return fail(QStringLiteral("unsupported width %1 in %2").arg(width).arg(QLatin1String(what)));
        }
    }
    bool shortText(QByteArray *out, const char *what)
    {
        if (!need(1, what))
            return false;
        const int n = u8();
        if (!need(n, what))
            return false;
        *out = QByteArray(p + pos, n);
        pos += n;
        return true;
    }
};

// The raw size and type word of a field as the packet gives them, and its SUBTYPE. The subtype
// decides whether a byte field is read as GBK text, as UTF-16 text or as bytes.
struct RawField
{
    quint16 size = 0;
    quint16 type = 0;
    QByteArray subtype;
};

// Layout: the name behind its length byte, a u16 size and a u16 type, then the data. That data is
// size bytes, or a u32 count of size-byte elements when the array flag is set, or a length prefix
// size bytes wide when the varying flag is set.
bool readProperty(Reader &r, QByteArray *name, quint16 *type, QByteArray *data)
{
    if (!r.shortText(name, "a property name") || !r.need(4, "a property"))
        return false;
    const quint16 size = r.u16();
    *type = r.u16();
    qsizetype n = size;
    if (*type & kArray) {
        if (!r.need(4, "a property"))
            return false;
        const quint64 count = r.u32();
        // Size times count is formed in 64 bits, so a 16-bit size and a 32-bit count cannot
        // overflow. Asking need() for one byte more than remains raises the usual cut-short error.
        if (quint64(size) * count > quint64(r.left()))
            return r.need(r.left() + 1, "a property");
        n = qsizetype(quint64(size) * count);
    } else if (*type & kVarying) {
        quint64 len = 0;
        if (!r.unsignedOf(size, &len, "a property length"))
            return false;
        if (len > quint64(r.left()))
            return r.need(r.left() + 1, "a property");
        n = qsizetype(len);
    }
    if (!r.need(n, "a property"))
        return false;
    *data = QByteArray(r.p + r.pos, n);
    r.pos += n;
    return true;
}

// Only a plain integer property of at least two bytes gives its value. Any other form reads as 0,
// so a malformed WIDTH leaves the field's width at 0.
quint16 propertyU16(quint16 type, const QByteArray &data)
{
    const quint16 base = type & kTypeMask;
    if ((base == RawUInt || base == RawInt) && !(type & (kArray | kVarying)) && data.size() >= 2)
        return qFromLittleEndian<quint16>(data.constData());
    return 0;
}

bool readValue(Reader &r, const RawField &f, QVariant *value)
{
    const quint16 base = f.type & kTypeMask;
    const bool varying = f.type & kVarying;
    if (f.type & kArray)
        return r.fail(QStringLiteral("array fields are not supported"));
    // A fixed value is f.size bytes; a varying one first reads a length whose prefix width is
    // f.size, and that length must fit in what remains.
    auto bytesOf = [&](QByteArray *out) -> bool {
        qsizetype n = f.size;
        if (varying) {
            quint64 len = 0;
            if (!r.unsignedOf(f.size, &len, "a value length"))
                return false;
            if (len > quint64(r.left()))
                return r.need(r.left() + 1, "a value");
            n = qsizetype(len);
        }
        if (!r.need(n, "a value"))
            return false;
        *out = QByteArray(r.p + r.pos, n);
        r.pos += n;
        return true;
    };
    switch (base) {
    case RawInt:
    case RawUInt: {
        quint64 v = 0;
        if (varying || !r.unsignedOf(f.size, &v, "an integer"))
            return varying ? r.fail(QStringLiteral("varying integer field")) : false;
        // Sign extension: a 2-byte signed 0xFFFE is shifted left by 48 and then arithmetically
        // right by 48, giving -2.
        if (base == RawInt && f.size < 8) {
            const int shift = 64 - 8 * f.size;
            *value = qlonglong(qint64(v << shift) >> shift);
        } else if (base == RawUInt && f.size == 8 && v > quint64(std::numeric_limits<qint64>::max())) {
            *value = qulonglong(v);
        } else {
            *value = qlonglong(v);
        }
        return true;
    }
    case RawBool: {
        quint64 v = 0;
        if (varying || !r.unsignedOf(f.size, &v, "a Boolean"))
            return varying ? r.fail(QStringLiteral("varying Boolean field")) : false;
        *value = v != 0;
        return true;
    }
    case RawFloat: {
        if (f.size != 8 || varying)
            return r.fail(QStringLiteral("float field of size %1").arg(f.size));
        if (!r.need(8, "a float"))
            return false;
        const quint64 u = r.u64();
        double d;
        std::memcpy(&d, &u, 8);
        *value = d;
        return true;
    }
    case RawBcd: {
        QByteArray b;
        if (varying || f.size < 2 || f.size > kBcdSize)
            return r.fail(QStringLiteral("BCD field of size %1").arg(f.size));
        if (!bytesOf(&b))
            return false;
        const int precision = quint8(b[0]);
        const int places = quint8(b[1]) & 0x3F;
        const bool negative = quint8(b[1]) & 0x80;
        // The nibbles must lie inside the value. Precision 64 needs 2 + 32 = 34 bytes, the most a
        // field may have.
        if (precision > kBcdMaxDigits || places > precision || 2 + (precision + 1) / 2 > b.size())
            return r.fail(QStringLiteral("damaged BCD value"));
        QString digits;
        for (int i = 0; i < precision; ++i) {
            const quint8 byte = quint8(b[2 + i / 2]);
            const int nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
            if (nibble > 9)
                return r.fail(QStringLiteral("damaged BCD value"));
            digits.append(QChar(u'0' + nibble));
        }
        // Bytes 06 83 12 34 50 give digits "123450" and 3 places, so whole "123" and text
        // "-123.450". Trailing zeros are kept.
        QString whole = digits.left(precision - places);
        while (whole.size() > 1 && whole.startsWith(u'0'))
            whole.remove(0, 1);
        if (whole.isEmpty())
            whole = QStringLiteral("0");
        QString text = whole;
        if (places > 0)
            text += u'.' + digits.right(places);
        // A zero is never negative, whatever its sign bit says.
        if (negative && digits.count(u'0') != digits.size())
            text.prepend(u'-');
        *value = text;
        return true;
    }
    case RawDate:
    case RawTime: {
        if (f.size != 4 || varying)
            return r.fail(QStringLiteral("date or time field of size %1").arg(f.size));
        if (!r.need(4, "a date"))
            return false;
        const qint32 v = qint32(r.u32());
        if (base == RawDate) {
            const QDate d = QDate::fromJulianDay(qint64(v) + kJulianDayOfDayOne);
            // Day 1 is 0001-01-01; days before it, and years past 9999, are refused.
            if (v < 1 || !d.isValid() || d.year() > 9999)
                return r.fail(QStringLiteral("date out of range"));
            *value = d;
        } else {
            // A time is milliseconds since midnight, from 0 up to 86,399,999.
            if (v < 0 || v >= kMsPerDay)
                return r.fail(QStringLiteral("time out of range"));
            *value = QTime::fromMSecsSinceStartOfDay(v);
        }
        return true;
    }
    case RawTimeStamp: {
        if (f.size != 8 || varying)
            return r.fail(QStringLiteral("time-stamp field of size %1").arg(f.size));
        if (!r.need(8, "a time stamp"))
            return false;
        const quint64 u = r.u64();
        double ms;
        std::memcpy(&ms, &u, 8);
        // Milliseconds count from the same day 0, so day 1 begins at 86,400,000, and maxMs is the
        // first millisecond after 9999-12-31.
        const double maxMs = double(QDate(9999, 12, 31).toJulianDay() - kJulianDayOfDayOne + 1) * kMsPerDay;
        if (!std::isfinite(ms) || ms < double(kMsPerDay) || ms >= maxMs)
            return r.fail(QStringLiteral("time stamp out of range"));
        // Rounded to whole milliseconds. Example: 129,600,000 is day 1 and 43,200,000 ms, which is
        // 0001-01-01 12:00.
        const qint64 total = qint64(std::llround(ms));
        const QDate d = QDate::fromJulianDay(total / kMsPerDay + kJulianDayOfDayOne);
        *value = QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(total % kMsPerDay)));
        return true;
    }
    case RawZString:
    case RawUnicode:
    case RawBytes: {
        // A varying text or byte value takes a length prefix of 1, 2 or 4 bytes only.
        if (varying && f.size != 1 && f.size != 2 && f.size != 4)
            return r.fail(QStringLiteral("length prefix of width %1").arg(f.size));
        QByteArray b;
        if (!bytesOf(&b))
            return false;
        // GBK texts always stop at their first NUL when they are RawZString. A "Text" byte field
        // stops at its first NUL only when it is fixed-size, where the NUL pads it.
        if (base == RawZString || (base == RawBytes && f.subtype == "Text")) {
            if (!varying || base == RawZString) {
                const qsizetype nul = b.indexOf('\0');
                if (nul >= 0)
                    b.truncate(nul);
            }
            *value = GbkCodec::toUnicode(b);
        } else if (base == RawUnicode || (base == RawBytes && f.subtype == "WideText")) {
            // UTF-16 texts follow the same rule: RawUnicode stops at its first NUL character, a
            // "WideText" byte field only when it is fixed-size. Any other byte field is handed out
            // as bytes.
            if (b.size() % 2 != 0)
                return r.fail(QStringLiteral("odd length of a Unicode value"));
            QString s = fromUtf16(b.constData(), b.size());
            if (!varying || base == RawUnicode) {
                const qsizetype nul = s.indexOf(QChar(0));
                if (nul >= 0)
                    s.truncate(nul);
            }
            *value = s;
        } else {
            *value = b;
        }
        return true;
    }
    default:
        return r.fail(QStringLiteral("unsupported field type %1").arg(f.type));
    }
}

DataPacket::FieldType typeOf(const RawField &f, int width)
{
    const quint16 base = f.type & kTypeMask;
    switch (base) {
    case RawInt:
    // 8-byte integers, and unsigned 4-byte ones (which can pass the 32-bit signed range), become
    // LargeInt.
    case RawUInt: return f.size == 8 || (base == RawUInt && f.size == 4) ? DataPacket::LargeInt : DataPacket::Integer;
    case RawBool: return DataPacket::Boolean;
    case RawFloat: return DataPacket::Float;
    case RawBcd: return DataPacket::Decimal;
    case RawDate: return DataPacket::Date;
    case RawTime: return DataPacket::Time;
    case RawTimeStamp: return DataPacket::DateTime;
    case RawBytes:
        return (f.subtype == "Text" || f.subtype == "WideText") ? DataPacket::Memo : DataPacket::Blob;
    default:
        // A string with a WIDTH, a fixed size or a prefix under 4 bytes is Text; otherwise it is
        // Memo. A Text column written without a width and with a 4-byte prefix therefore reads
        // back as Memo.
        return width > 0 || !(f.type & kVarying) || f.size < 4 ? DataPacket::Text : DataPacket::Memo;
    }
}

} // namespace

// The first field whose name matches without regard to case.
int DataPacket::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Built in a fresh buffer that replaces *packet only on success.
bool DataPacket::encode(QByteArray *packet, QString *error) const
{
    // A refused packet leaves the caller's bytes as they were.
    QByteArray out;
    if (!encodeAfter(out, error))
        return false;
    *packet = std::move(out);
    return true;
}

// A refusal cuts out back to the length it had, dropping a partly written packet.
bool DataPacket::appendEncoded(QByteArray *out, QString *error) const
{
    const qsizetype start = out->size();
    if (!encodeAfter(*out, error)) {
        out->truncate(start);
        return false;
    }
    return true;
}

// May leave partly written bytes in out on failure; both callers drop them. The field count must
// fit the header's 16-bit word and the record count its 32-bit word.
bool DataPacket::encodeAfter(QByteArray &out, QString *error) const
{
    const int count = int(fields.size());
    if (count > 0xFFFF) {
        if (error)
            *error = QStringLiteral("too many fields for a data packet");
        return false;
    }
    if (quint64(rows.size()) > 0xFFFFFFFFull) {
        if (error)
            *error = QStringLiteral("too many records for a data packet");
        return false;
    }
    // Convert once: texts become their bytes so that the prefix width is known.
    QList<QList<QByteArray>> varData(count);
    QList<int> prefix(count, 2);
    qsizetype varBytes = 0; // of every value, for the room reserved below
    for (int c = 0; c < count; ++c) {
        const FieldType t = fields.at(c).type;
        if (t != Text && t != Memo && t != Blob)
            continue;
        QList<QByteArray> &col = varData[c];
        col.resize(rows.size());
        qsizetype maxBytes = 0;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QVariant &v = c < rows.at(r).size() ? rows.at(r).at(c) : QVariant();
            if (v.isNull())
                continue;
            col[r] = t == Blob ? v.toByteArray() : utf16(v.toString());
            maxBytes = qMax(maxBytes, col.at(r).size());
            varBytes += col.at(r).size();
        }
        if (maxBytes > 0x7FFFFFFF) {
            if (error)
                *error = QStringLiteral("value of field \"%1\" is too long").arg(fields.at(c).name);
            return false;
        }
        // Text takes 2 or 4 bytes from its longest value; Memo and Blob always use a 4-byte
        // prefix.
        prefix[c] = t == Text ? prefixFor(maxBytes) : 4;
    }

    // Room for the whole packet at once: a large upload is written once into
    // memory that never moves, not grown (and copied) as it fills.
    qsizetype estimate = 1024 + qsizetype(count) * 300 + varBytes;
    // Per row: the status byte, the NULL map, and for each column its prefix, 34 bytes for a
    // decimal, or 8 bytes as the widest fixed value.
    qsizetype fixedPerRow = 1 + (count + 3) / 4;
    for (int c = 0; c < count; ++c) {
        const FieldType t = fields.at(c).type;
        fixedPerRow += t == Text || t == Memo || t == Blob ? prefix[c] : t == Decimal ? kBcdSize : 8;
    }
    estimate += fixedPerRow * rows.size();
    out.reserve(out.size() + estimate);
    Writer w(out);
    // Header words: signature, version 1, header length 24, field count, record count, flags 3,
    // data offset. Together they make 4+4+4+2+4+4 = 22 bytes before the offset, which is why
    // put(22, …) fills it.
    w.u32(kSignature);
    w.u32(1);
    w.u32(kFixedHeader);
    w.u16(quint16(count));
    w.u32(quint32(rows.size()));
    w.u32(3);
    w.u16(0); // data offset, filled in below
    for (int c = 0; c < count; ++c) {
        const Field &f = fields.at(c);
        if (!shortName(w, f.name, error))
            return false;
        quint16 size = 0, type = 0;
        switch (f.type) {
        // Text is written as varying UTF-16 whose size is its prefix width. Memo and Blob are
        // varying bytes told apart by SUBTYPE, which typeOf reads back.
        case Text: size = quint16(prefix[c]); type = RawUnicode | kVarying; break;
        case Memo:
        case Blob: size = 4; type = RawBytes | kVarying; break;
        case Integer: size = 4; type = RawInt; break;
        case LargeInt: size = 8; type = RawInt; break;
        case Boolean: size = 2; type = RawBool; break;
        case Float: size = 8; type = RawFloat; break;
        case Decimal: size = kBcdSize; type = RawBcd; break;
        case Date: size = 4; type = RawDate; break;
        case Time: size = 4; type = RawTime; break;
        case DateTime: size = 8; type = RawTimeStamp; break;
        }
        w.u16(size);
        w.u16(type);
        w.u16(f.attributes);
        if (f.type == Text) {
            // A width of 0 or below writes no WIDTH property; a larger one is capped at 65,535.
            w.u16(f.width > 0 ? 1 : 0);
            if (f.width > 0)
                propU16(w, "WIDTH", quint16(qMin(f.width, 0xFFFF)));
        } else if (f.type == Memo || f.type == Blob) {
            w.u16(1);
            propText(w, "SUBTYPE", f.type == Memo ? "WideText" : "Binary");
        } else if (f.type == Decimal) {
            w.u16(2);
            propU16(w, "WIDTH", quint16(qBound(0, f.width, 0xFFFF)));
            propU16(w, "DECIMALS", quint16(qBound(0, f.decimals, 0xFFFF)));
        } else {
            w.u16(0);
        }
    }
    w.u16(0); // data-set properties
    // The data offset is a 16-bit word, so the header and descriptions may take at most 65,535
    // bytes.
    if (w.size() > 0xFFFF) {
        if (error)
            *error = QStringLiteral("the field descriptions are too long for a data packet");
        return false;
    }
    w.put(22, quint16(w.size()));

    // Two bits per field, four fields per byte, 01 marking NULL. Field 5 sets bit 2 of byte 1,
    // giving 0x04. The reader treats any nonzero pair as NULL.
    const int statusBytes = (count + 3) / 4;
    QByteArray status(statusBytes, '\0');
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QVariantList &row = rows.at(r);
        status.fill('\0');
        for (int c = 0; c < count; ++c)
            if (c >= row.size() || row.at(c).isNull())
                status[c / 4] = char(quint8(status[c / 4]) | (1 << ((c % 4) * 2)));
        // Record status 0; the reader skips this byte.
        w.u8(0);
        w.raw(status);
        for (int c = 0; c < count; ++c) {
            if (c >= row.size() || row.at(c).isNull())
                continue;
            const QVariant &v = row.at(c);
            const Field &f = fields.at(c);
            auto bad = [&](const char *what) {
                if (error)
                    *error = QStringLiteral("record %1, field \"%2\": %3").arg(r + 1).arg(f.name, QLatin1String(what));
                return false;
            };
            bool ok = true;
            switch (f.type) {
            case Text:
            case Memo:
            case Blob:
                w.prefixed(varData.at(c).at(r), prefix[c]);
                break;
            case Integer: {
                qint64 n = 0;
                // Values outside the 32-bit signed range, such as 3,000,000,000, are refused
                // rather than cut.
                if (!integerOf(v, &n) || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
                    return bad("not a 32-bit integer");
                w.u32(quint32(qint32(n)));
                break;
            }
            case LargeInt: {
                qint64 n = 0;
                if (!integerOf(v, &n))
                    return bad("not a 64-bit signed integer");
                w.u64(quint64(n));
                break;
            }
            // Any non-NULL value is written as 1 or 0 in two bytes, the size given in the
            // description.
            case Boolean: w.u16(v.toBool() ? 1 : 0); break;
            case Float: {
                const double d = v.toDouble(&ok);
                if (!ok)
                    return bad("not a number");
                w.f64(d);
                break;
            }
            case Decimal: {
                QByteArray b;
                // The value's text is written; fromQuery has already turned decimal columns into
                // fixed text with their places.
                if (!encodeBcd(v.toString(), &b))
                    return bad("not a decimal number of at most 64 digits");
                w.raw(b);
                break;
            }
            case Date: {
                qint64 days = 0;
                if (!daysOf(v.toDate(), &days))
                    return bad("not a date");
                w.u32(quint32(days));
                break;
            }
            case Time: {
                const QTime t = v.toTime();
                if (!t.isValid())
                    return bad("not a time");
                w.u32(quint32(t.msecsSinceStartOfDay()));
                break;
            }
            case DateTime: {
                const QDateTime dt = v.toDateTime();
                qint64 days = 0;
                if (!dt.isValid() || !daysOf(dt.date(), &days))
                    return bad("not a date-time");
                // Milliseconds from the same day numbering as dates, read from the QDateTime's own
                // date and time. Day 1 at noon gives 86,400,000 + 43,200,000.
                w.f64(double(days * kMsPerDay + dt.time().msecsSinceStartOfDay()));
                break;
            }
            }
        }
    }
    return true;
}

// What one record holds: its QVariantList and the list's block of Fields values, sized by
// ReaderBudget::ArrayBytes.
qint64 DataPacket::HeldRecordBytes(int Fields)
{
    return qint64(sizeof(QVariantList)) + ReaderBudget::ArrayBytes(Fields, qint64(sizeof(QVariant)));
}

// A text or byte value adds its own block from its length (2 bytes per QChar, 1 per byte); every
// other kind adds nothing to the record's block.
qint64 DataPacket::HeldValueBytes(const QVariant &Value)
{
    switch (Value.typeId()) {
    case QMetaType::QString: return ReaderBudget::ArrayBytes(static_cast<const QString *>(Value.constData())->size(), 2, 1);
    case QMetaType::QByteArray: return ReaderBudget::ArrayBytes(static_cast<const QByteArray *>(Value.constData())->size(), 1, 1);
    default: return 0; // held in the value itself
    }
}

qint64 DataPacket::HeldRowBytes(const QVariantList &Row)
{
    qint64 bytes = HeldRecordBytes(int(Row.size()));
    for (const QVariant &v : Row)
        bytes += HeldValueBytes(v);
    return bytes;
}

// *result, and *held, change only on success; any failure leaves them as they were and puts the
// reason, with its byte position, in *error.
bool DataPacket::decode(const QByteArray &packet, DataPacket *result, QString *error, qint64 ceiling, qint64 *held)
{
    Reader r(packet);
    DataPacket out;
    auto failed = [&]() {
        if (error)
            *error = r.error;
        return false;
    };
    if (!r.need(kFixedHeader, "the header"))
        return failed();
    // The error for a wrong signature points at byte 0, where the packet starts.
    if (r.u32() != kSignature) {
        r.pos = 0;
        r.fail(QStringLiteral("not a data packet (wrong signature)"));
        return failed();
    }
    const quint32 version = r.u32();
    const quint32 headerLength = r.u32();
    const int count = r.u16();
    const quint32 records = r.u32();
    const quint32 flags = r.u32();
    r.u16(); // data offset: the records follow the properties in any case
    // Versions 1 to 3 are accepted, with a header length of exactly 24 bytes. Bit 0 of the flags
    // must be set, since the records cannot be read without the descriptions.
    if (version < 1 || version > 3 || headerLength != kFixedHeader) {
        r.fail(QStringLiteral("unsupported data-packet version %1").arg(version));
        return failed();
    }
    if (!(flags & 1)) {
        r.fail(QStringLiteral("the data packet carries no field descriptions"));
        return failed();
    }
    // Each field takes at least nine bytes: never reserve more than is there.
    if (qsizetype(count) * 9 > r.left())
        return r.need(r.left() + 1, "the field descriptions"), failed();
    QList<RawField> raw(count);
    out.fields.reserve(count);
    for (int c = 0; c < count; ++c) {
        QByteArray name;
        if (!r.shortText(&name, "a field name") || !r.need(8, "a field description"))
            return failed();
        RawField &f = raw[c];
        f.size = r.u16();
        f.type = r.u16();
        Field field;
        field.name = GbkCodec::toUnicode(name);
        field.attributes = r.u16();
        const int props = r.u16();
        for (int i = 0; i < props; ++i) {
            QByteArray pname, pdata;
            quint16 ptype = 0;
            if (!readProperty(r, &pname, &ptype, &pdata))
                return failed();
            // Property names are matched exactly. Any other property is read past and dropped, as
            // are the data-set properties below.
            if (pname == "WIDTH")
                field.width = propertyU16(ptype, pdata);
            else if (pname == "DECIMALS")
                field.decimals = propertyU16(ptype, pdata);
            else if (pname == "SUBTYPE")
                f.subtype = pdata;
        }
        field.type = typeOf(f, field.width);
        out.fields.append(field);
    }
    if (!r.need(2, "the data-set properties"))
        return failed();
    const int dsProps = r.u16();
    for (int i = 0; i < dsProps; ++i) {
        QByteArray pname, pdata;
        quint16 ptype = 0;
        if (!readProperty(r, &pname, &ptype, &pdata))
            return failed();
    }
    const int statusBytes = (count + 3) / 4;
    // Each record needs at least its status byte and NULL map; with 10 fields that is 1 + 3 = 4
    // bytes. A record count that cannot fit is refused before anything is reserved.
    if (quint64(records) * quint64(1 + statusBytes) > quint64(r.left()))
        return r.need(r.left() + 1, "the records"), failed();
    // A NULL field takes two bits of the packet but a whole value in memory: the
    // records × fields that a packet declares are charged before any is made,
    // at what a record holds (its list in the rows, the list's block of
    // values), and each text or byte value's own block as it is read.
    ReaderBudget budget(packet.size(), QStringLiteral("数据包"), ceiling);
    // Every declared record is charged at once, before a value is made, so a packet of mostly
    // NULLs cannot grow out of proportion to its size.
    if (!budget.charge(qint64(records), HeldRecordBytes(count))) {
        r.fail(budget.error());
        return failed();
    }
    out.rows.reserve(records);
    for (quint32 n = 0; n < records; ++n) {
        if (!r.need(1 + statusBytes, "a record"))
            return failed();
        r.pos += 1; // record status: every record is taken as it stands
        const char *status = r.p + r.pos;
        r.pos += statusBytes;
        QVariantList row(count);
        for (int c = 0; c < count; ++c) {
            // A NULL field has no bytes in the packet and stays an invalid QVariant in the row.
            if ((quint8(status[c / 4]) >> ((c % 4) * 2)) & 3)
                continue;
            if (!readValue(r, raw.at(c), &row[c])) {
                // The reader's error is prefixed with the record number (from 1) and the field
                // name.
                r.error = QStringLiteral("record %1, field \"%2\": ").arg(n + 1).arg(out.fields.at(c).name) + r.error;
                return failed();
            }
            if (!budget.charge(HeldValueBytes(row.at(c)))) {
                r.fail(budget.error());
                return failed();
            }
        }
        out.rows.append(std::move(row));
    }
    // Bytes left after the last record make the whole packet refused.
    if (r.left() != 0) {
        r.fail(QStringLiteral("%1 bytes after the last record").arg(r.left()));
        return failed();
    }
    *result = std::move(out);
    if (held)
        *held = budget.spent();
    return true;
}

// Maps each column's Qt type to a packet field type. UInt goes to LargeInt because its values can
// pass the 32-bit signed range.
QList<DataPacket::Field> DataPacket::fieldsOf(const QSqlRecord &rec, bool mysql)
{
    QList<Field> out;
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        Field field;
        field.name = f.name();
        switch (f.metaType().id()) {
        case QMetaType::Bool: field.type = Boolean; break;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int: field.type = Integer; break;
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: field.type = LargeInt; break;
        case QMetaType::Float:
        case QMetaType::Double:
            // MySQL reports DECIMAL columns as doubles; their native type tells them apart.
            if (mysql && (f.typeID() == 0 || f.typeID() == 246)) {
                field.type = Decimal;
                field.width = f.length() > 0 ? qMin(int(f.length()), kBcdMaxDigits) : 0;
                field.decimals = qMax(0, f.precision());
            } else {
                field.type = Float;
            }
            break;
        case QMetaType::QDate: field.type = Date; break;
        case QMetaType::QTime: field.type = Time; break;
        case QMetaType::QDateTime: field.type = DateTime; break;
        case QMetaType::QByteArray: field.type = Blob; break;
        default: {
            const qsizetype len = f.length();
            // Column lengths of MySQL are in bytes of utf8mb4.
            const qsizetype chars = mysql ? len / 4 : len;
            if (len > 0 && chars > 0 && chars <= 0x7FFF) {
                field.type = Text;
                field.width = int(chars);
            } else {
                field.type = Memo;
            }
        }
        }
        out.append(field);
    }
    return out;
}

bool DataPacket::fromQuery(QSqlQuery &query, DataPacket *result, QString *error)
{
    // Needs an active SELECT; the rows are read forward with next() from wherever the query
    // stands.
    if (!query.isActive() || !query.isSelect()) {
        if (error)
            *error = QStringLiteral("the query holds no result");
        return false;
    }
    DataPacket out;
    const QSqlRecord rec = query.record();
    const bool mysql = query.driver() && query.driver()->dbmsType() == QSqlDriver::MySqlServer;
    out.fields = fieldsOf(rec, mysql);
    const int count = int(out.fields.size());
    // Per column once: the places of decimals that are kept as text (-1: any other kind).
    QVarLengthArray<int, 64> decimals(count);
    for (int i = 0; i < count; ++i)
        decimals[i] = out.fields.at(i).type == Decimal ? out.fields.at(i).decimals : -1;
    // A buffered result knows its size: the rows are placed once.
    if (const int size = query.size(); size > 0)
        out.rows.reserve(size);
    while (query.next()) {
        QVariantList row(count);
        QVariant *cells = row.data();
        for (int i = 0; i < count; ++i) {
            QVariant v = query.value(i);
            if (v.isNull())
                continue;
            // A double in a decimal column becomes fixed text with the column's places, so 12.5
            // with 2 places gives "12.50". Any other value in a decimal column gives its own text.
            if (decimals[i] >= 0)
                cells[i] = v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', decimals[i]) : v.toString();
            else
                cells[i] = std::move(v);
        }
        out.rows.append(std::move(row));
    }
    *result = std::move(out);
    return true;
}

// A NULL gives a null QString. A Boolean gives "1" or "0", a Blob lower-case hex, and dates and
// times the forms shown here.
QString DataPacket::valueText(const QVariant &value, FieldType type)
{
    if (value.isNull())
        return QString();
    switch (type) {
    case Date: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case Time: return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case DateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case Boolean: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Blob: return QString::fromLatin1(value.toByteArray().toHex());
    default: return value.toString();
    }
}
