#include "WorkbookNumberFormat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// The code without quoted literals, escapes and bracketed parts, for probing.
QString skeleton(const QString &code)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"') { quoted = !quoted; continue; }
        if (quoted) continue;
        if (ch == u'\\' || ch == u'_' || ch == u'*') { ++i; continue; }
        if (ch == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            if (end < 0) break;
            i = end;
            continue;
        }
        out += ch;
    }
    return out;
}

QString section(const QString &code, double value, bool *negativeHandled)
{
    // Sections: positive;negative;zero;text. Quoted ';' stay inside their section.
    QStringList sections;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"') quoted = !quoted;
        if (ch == u'\\' && i + 1 < code.size()) { current += ch; current += code[++i]; continue; }
        if (ch == u';' && !quoted) { sections << current; current.clear(); continue; }
        current += ch;
    }
    sections << current;
    *negativeHandled = false;
    if (value < 0 && sections.size() >= 2) {
        *negativeHandled = true;
        return sections[1];
    }
    if (value == 0 && sections.size() >= 3)
        return sections[2];
    return sections[0];
}

QString renderDate(double serial, const QString &code)
{
    if (!(serial >= 0 && serial < 2958466))
        return WorkbookNumberFormat::general(serial);
    qint64 totalSeconds = qint64(std::llround(serial * 86400.0));
    const qint64 days = totalSeconds / 86400;
    const int secs = int(totalSeconds % 86400);
    const QDate date = QDate(1899, 12, 30).addDays(days);
    const int hour = secs / 3600, minute = (secs / 60) % 60, second = secs % 60;
    const bool ampm = code.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive);

    QString out;
    bool quoted = false;
    bool lastWasHour = false;
    const QString lower = code.toLower();
    for (qsizetype i = 0; i < code.size();) {
        const QChar ch = lower[i];
        if (code[i] == u'"') { quoted = !quoted; ++i; continue; }
        if (quoted) { out += code[i++]; continue; }
        if (ch == u'\\' && i + 1 < code.size()) { out += code[i + 1]; i += 2; continue; }
        if (ch == u'[') { const qsizetype e = code.indexOf(u']', i); i = e < 0 ? code.size() : e + 1; continue; }
        if (ch == u'_' || ch == u'*') { i += 2; continue; }
        if (lower.mid(i, 5) == QLatin1String("am/pm")) { out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); i += 5; continue; }
        qsizetype n = 1;
        while (i + n < code.size() && lower[i + n] == ch) ++n;
        const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
        if (ch == u'y') {
            out += n <= 2 ? two(date.year() % 100) : QString::number(date.year());
        } else if (ch == u'd') {
            out += n == 1 ? QString::number(date.day()) : two(date.day());
        } else if (ch == u'h') {
            const int h = ampm ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += n == 1 ? QString::number(h) : two(h);
            lastWasHour = true;
            i += n;
            continue;
        } else if (ch == u'm') {
            // Minutes right after hours or right before seconds, months otherwise.
            QString rest = lower.mid(i + n).trimmed();
            while (!rest.isEmpty() && !rest[0].isLetter()) rest.remove(0, 1);
            const bool minutes = lastWasHour || rest.startsWith(u's');
            const int v = minutes ? minute : date.month();
            out += n == 1 ? QString::number(v) : two(v);
        } else if (ch == u's') {
            out += n == 1 ? QString::number(second) : two(second);
        } else {
            out += code.mid(i, n);
            i += n;
            continue;
        }
        lastWasHour = false;
        i += n;
    }
    return out;
}

QString renderNumber(double value, const QString &sectionCode, bool dropSign)
{
    // Split into prefix literals, the digit pattern and suffix literals.
    QString prefix, suffix, pattern;
    bool quoted = false;
    bool seenDigits = false, afterDigits = false;
    for (qsizetype i = 0; i < sectionCode.size(); ++i) {
        const QChar ch = sectionCode[i];
        QString literal;
        bool isPattern = false;
        if (ch == u'"') { quoted = !quoted; continue; }
        if (quoted) literal = ch;
        else if (ch == u'\\' && i + 1 < sectionCode.size()) literal = sectionCode[++i];
        else if (ch == u'_' && i + 1 < sectionCode.size()) { ++i; literal = QStringLiteral(" "); }
        else if (ch == u'*' && i + 1 < sectionCode.size()) { ++i; continue; }
        else if (ch == u'[') { const qsizetype e = sectionCode.indexOf(u']', i); i = e < 0 ? sectionCode.size() : e; continue; }
        else if (ch == u'0' || ch == u'#' || ch == u'?' || ((ch == u'.' || ch == u',') && seenDigits && !afterDigits)
                 || (ch == u'.' && !seenDigits))
            isPattern = true;
        else literal = ch;
        if (isPattern) {
            if (afterDigits) { suffix += ch; continue; }
            seenDigits = true;
            pattern += ch;
        } else {
            if (seenDigits) afterDigits = true;
            (seenDigits ? suffix : prefix) += literal;
        }
    }
    if (pattern.isEmpty())
        return prefix + suffix;
    const bool percent = (prefix + suffix).contains(u'%');
    if (percent)
        value *= 100;
    const qsizetype dot = pattern.indexOf(u'.');
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    const bool thousands = intPart.contains(u',');
    // Trailing commas scale by thousands.
    QString intDigits = intPart;
    while (intDigits.endsWith(u',')) { intDigits.chop(1); value /= 1000; }
    const int minInt = int(intDigits.count(u'0'));
    const int fixedDecimals = int(fracPart.count(u'0'));
    const int decimals = int(fracPart.count(u'0') + fracPart.count(u'#') + fracPart.count(u'?'));

    const bool negative = value < 0;
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString whole = digits, frac;
    if (decimals > 0) {
        const qsizetype d = digits.indexOf(u'.');
        whole = digits.left(d);
        frac = digits.mid(d + 1);
        while (frac.size() > fixedDecimals && frac.endsWith(u'0'))
            frac.chop(1);
    }
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(u'0');
    if (thousands) {
        for (qsizetype pos = whole.size() - 3; pos > 0; pos -= 3)
            whole.insert(pos, u',');
    }
    QString text = whole;
    if (!frac.isEmpty() || (decimals > 0 && fixedDecimals > 0))
        text += u'.' + frac;
    else if (dot >= 0 && decimals == 0)
        text += u'.';
    const bool showSign = negative && !dropSign && (text.contains(QRegularExpression(QStringLiteral("[1-9]"))));
    return (showSign ? QStringLiteral("-") : QString()) + prefix + text + suffix;
}

} // namespace

QString WorkbookNumberFormat::general(double value)
{
    if (std::isnan(value) || std::isinf(value))
        return QString();
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

bool WorkbookNumberFormat::isDateFormat(const QString &code)
{
    const QString s = skeleton(code).toLower();
    for (const QChar ch : s)
        if (ch == u'y' || ch == u'd' || ch == u'h' || ch == u's' || ch == u'm')
            return true;
    return false;
}

QString WorkbookNumberFormat::display(double value, const QString &code)
{
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0
        || code == QLatin1String("@"))
        return general(value);
    if (std::isnan(value) || std::isinf(value))
        return QString();
    bool negativeHandled = false;
    const QString part = section(code, value, &negativeHandled);
    if (part.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return general(negativeHandled ? -value : value);
    const QString bare = skeleton(part).toUpper();
    const qsizetype e = std::max(bare.indexOf(QLatin1String("E+")), bare.indexOf(QLatin1String("E-")));
    if (e > 0) {
        const qsizetype dot = bare.indexOf(u'.');
        const int decimals = dot >= 0 && dot < e ? int(e - dot - 1) : 0;
        QString text = QString::number(negativeHandled ? -value : value, 'E', decimals);
        return text;
    }
    if (isDateFormat(part))
        return renderDate(value, part);
    return renderNumber(value, part, negativeHandled);
}

QString WorkbookNumberFormat::builtinCode(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 14: return QStringLiteral("yyyy-mm-dd");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy-mm-dd h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}
