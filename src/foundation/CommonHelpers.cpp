/*
 * Shared helpers for record keys, times, integer and date parsing, number checks, SQL tracing,
 * full-width folding, running processes and the ODBC server entry. Most stand alone: ToHalfWidth
 * relies on a GBK table built once on first use, TraceSql trims the debug record held in SysVar,
 * and the ODBC pair forwards to OdbcIniFile, the writer using the default file.
 */
#include "CommonHelpers.h"

#include "EConvertError.h"
#include "GbkCodec.h"
#include "OdbcIniFile.h"
#include "TSysVar.h"

#include <QDateTime>
#include <QProcess>
#include <QUuid>

#include <array>
#include <mutex>

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString NowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

int StrToIntOrZero(const QString &Text)
{
    const QString trimmed = Text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    // Only an optional sign and decimal digits: toInt would also accept
    // blanks inside or other digit forms.
    qsizetype i = (trimmed.at(0) == u'+' || trimmed.at(0) == u'-') ? 1 : 0;
    // A lone sign such as "+" leaves digits false and therefore throws.
    bool digits = i < trimmed.size();
    for (; i < trimmed.size(); ++i) {
        const char16_t c = trimmed.at(i).unicode();
        if (c < u'0' || c > u'9') {
            digits = false;
            break;
        }
    }
    bool ok = false;
    // toInt can still fail on overflow, for example "99999999999", which also throws. The message
    // quotes the untrimmed text.
    const int value = digits ? trimmed.toInt(&ok, 10) : 0;
    if (!ok)
        throw EConvertError("'" + Text.toStdString() + "' is not a valid integer value");
    return value;
}

void TraceSql(const QString &Sql)
{
    if (!SysVar.IsDebugMode())
        return;
    QStringList &record = SysVar.SqlRecorder;
    // With a limit of 20000, a full record drops its 5000 oldest statements, keeping 15000 before
    // the new one is appended.
    if (record.size() >= SqlRecorderLimit)
        record.remove(0, record.size() - SqlRecorderLimit * 3 / 4);
    record.append(Sql);
}

namespace {

// The GBK forms of the printable ASCII characters 32 to 126 as the converter
// knows them: the ideographic space for the blank, the ideographic full stop
// for ".", the full-width forms for the others.
const std::array<QByteArray, 95> &halfWidthTable()
{
    static std::array<QByteArray, 95> table;
    static std::once_flag once;
    // call_once makes concurrent first calls build the table only once. Entry c - 32 holds the
    // form of character c.
    std::call_once(once, [] {
        for (int c = 32; c <= 126; ++c) {
            // '!' (33) maps to U+FF01 and '~' (126) to U+FF5E; the blank and "." are replaced just
            // below.
            char16_t wide = char16_t(0xFF01 + (c - 33));
            if (c == ' ')
                wide = 0x3000;
            else if (c == '.')
                wide = 0x3002;
            table[size_t(c - 32)] = GbkCodec::fromUnicode(QString(QChar(wide)));
        }
    });
    return table;
}

} // namespace

QString ToHalfWidth(const QString &Text)
{
    const auto &table = halfWidthTable();
    QString out;
    out.reserve(Text.size());
    for (const QChar ch : Text) {
        // ASCII and the unified ideographs never have one of the table's forms.
        if (ch.unicode() < 0x80 || (ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF)) {
            out.append(ch);
            continue;
        }
        // Only a two-byte GBK result can equal a table entry, and index i stands for ASCII 32 + i.
        // Example: U+FF21 matches entry 33 and becomes 'A', and U+3002 becomes '.'.
        const QByteArray gbk = GbkCodec::fromUnicode(QString(ch));
        QChar replaced = ch;
        if (gbk.size() == 2) {
            for (size_t i = 0; i < table.size(); ++i) {
                if (table[i] == gbk) {
                    replaced = QChar(char16_t(32 + i));
                    break;
                }
            }
        }
        out.append(replaced);
    }
    return out;
}

bool RunHidden(const QString &Program, const QStringList &Arguments, bool Wait, int TimeoutMs)
{
    if (!Wait)
        return QProcess::startDetached(Program, Arguments);
    QProcess process;
    // The child's output goes to this program's own channels instead of being buffered unread.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(Program, Arguments);
    // TimeoutMs applies separately to starting and to finishing. The exit code is not looked at: a
    // process that ends in time counts as success.
    if (!process.waitForStarted(TimeoutMs))
        return false;
    if (!process.waitForFinished(TimeoutMs)) {
        // After a timeout the process is killed, and up to 5 more seconds are spent waiting for it
        // to end.
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return true;
}

QString ReadOdbcServer(const QString &DsnName)
{
    return OdbcIniFile::readServer(DsnName);
}

bool WriteOdbcServer(const QString &DsnName, const QString &Server, QString *Error)
{
    return OdbcIniFile::writeServer(DsnName, Server, OdbcIniFile::defaultFileName(), Error);
}

DateReading ReadDateText(const QString &Text, QDate *Day)
{
    const QString t = Text.trimmed();
    // Reset first, so Empty and Refused leave an invalid date.
    if (Day)
        *Day = QDate();
    if (t.isEmpty())
        return DateReading::Empty;
    // "yyyy-M-d" and its kin read one or two digits of month and day, so
    // "yyyy-MM-dd" is one of them; "yyyyMMdd" has no separator to tell them.
    static const char *const Formats[] = {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"};
    // The first format that yields a valid day wins. Example: "2020-2-3" reads as 2020-02-03,
    // "20200203" fails the first three and reads with "yyyyMMdd", and "2020-02-30" fails all four.
    for (const char *format : Formats) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        // A year below 1 ("-2020-1-1") is no day the server stores.
        if (d.isValid() && d.year() >= 1) {
            if (Day)
                *Day = d;
            return DateReading::Day;
        }
    }
    return DateReading::Refused;
}

QString BadDateMessage(const QString &Caption)
{
    return QStringLiteral("\"%1\"不是有效日期，请按yyyy-MM-dd输入!").arg(Caption);
}

bool IsNumberType(const QString &Type)
{
    const QString t = Type.trimmed();
    return IsWholeNumberType(t) || t.compare(QLatin1String("decimal"), Qt::CaseInsensitive) == 0;
}

bool IsWholeNumberType(const QString &Type)
{
    const QString t = Type.trimmed();
    return t.compare(QLatin1String("int"), Qt::CaseInsensitive) == 0
           || t.compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0;
}

bool IsNumberText(const QString &Text, bool Whole)
{
    // Examples: "1." is refused because its fraction is empty; ".5" is accepted; "-" and "" are
    // refused. With Whole, "1.5" stops at "." and is refused.
    qsizetype i = 0;
    const qsizetype n = Text.size();
    if (i < n && (Text.at(i) == u'-' || Text.at(i) == u'+'))
        ++i;
    qsizetype digits = 0;
    while (i < n && Text.at(i) >= u'0' && Text.at(i) <= u'9')
        ++i, ++digits;
    if (!Whole && i < n && Text.at(i) == u'.') {
        ++i;
        qsizetype fraction = 0;
        while (i < n && Text.at(i) >= u'0' && Text.at(i) <= u'9')
            ++i, ++fraction;
        if (fraction == 0)
            return false;
        digits += fraction;
    }
    return digits > 0 && i == n;
}

QString BadNumberMessage(const QString &Caption)
{
    return QStringLiteral("\"%1\"必须是数字!").arg(Caption);
}

QString ShortestDecimalText(QString Text)
{
    // Text without a "." returns unchanged, so "100" keeps its zeros. Example: "-0.0" becomes
    // "-0." then "-0", and then "0"; ".000" ends empty and also becomes "0".
    if (!Text.contains(u'.') || Text.contains(u'e', Qt::CaseInsensitive))
        return Text;
    while (Text.endsWith(u'0'))
        Text.chop(1);
    if (Text.endsWith(u'.'))
        Text.chop(1);
    if (Text == QLatin1String("-0") || Text.isEmpty() || Text == QLatin1String("-"))
        Text = QStringLiteral("0");
    return Text;
}
