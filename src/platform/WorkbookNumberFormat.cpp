#include "WorkbookNumberFormat.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// The serial day numbers a date can have: 0 (1899-12-30) up to 9999-12-31.
constexpr double LastSerial = 2958466;

QString general(double value) { return WorkbookNumberFormat::general(value); }

// The text inside the brackets that open at From ("Red", "$¥-804", "h"), and
// where it ends; End is -1 when the bracket is not closed.
QString bracketAt(const QString &code, qsizetype from, qsizetype *end)
{
    *end = code.indexOf(u']', from);
    return *end < 0 ? QString() : code.mid(from + 1, *end - from - 1);
}

// A currency or locale part: "[$¥-804]" shows "¥", "[$-804]" nothing.
bool isLocaleBracket(const QString &inside) { return inside.startsWith(u'$'); }
QString localeSymbol(const QString &inside)
{
    const qsizetype dash = inside.indexOf(u'-');
    return inside.mid(1, dash < 0 ? -1 : dash - 1);
}

bool isColourBracket(const QString &inside)
{
    static const QRegularExpression colour(QStringLiteral("^(black|blue|cyan|green|magenta|red|white|yellow|color\\d{1,2})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return colour.match(inside).hasMatch();
}

// "[h]", "[mm]", "[ss]": elapsed hours, minutes or seconds.
bool isElapsedBracket(const QString &inside)
{
    static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"), QRegularExpression::CaseInsensitiveOption);
    return elapsed.match(inside).hasMatch();
}

// Walks the code's characters outside quotes, escapes, fills and paddings:
// Each gets every such character, or the text inside a bracketed part with
// the character '['; it returns false to stop. False when stopped or when a
// bracket is not closed.
template <typename Each> bool walkPlain(const QString &code, Each &&each)
{
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"') { quoted = !quoted; continue; }
        if (quoted) continue;
        if (ch == u'\\' || ch == u'_' || ch == u'*') { ++i; continue; }
        if (ch == u'[') {
            qsizetype end = 0;
            const QString inside = bracketAt(code, i, &end);
            if (end < 0 || !each(ch, i, inside))
                return false;
            i = end;
            continue;
        }
        if (!each(ch, i, QString()))
            return false;
    }
    return true;
}

// The code without quoted literals, escapes and bracketed parts (elapsed
// time kept), for probing.
QString skeleton(const QString &code)
{
    QString out;
    walkPlain(code, [&out](QChar ch, qsizetype, const QString &inside) {
        if (ch != u'[')
            out += ch;
        else if (isElapsedBracket(inside))
            out += inside;
        return true;
    });
    return out;
}

// Sections: positive;negative;zero;text. Quoted ';' stay inside their section.
QStringList sectionsOf(const QString &code)
{
    QStringList sections;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i];
        if (ch == u'"') quoted = !quoted;
        if (!quoted && ch == u'\\' && i + 1 < code.size()) { current += ch; current += code[++i]; continue; }
        if (ch == u';' && !quoted) { sections << current; current.clear(); continue; }
        current += ch;
    }
    sections << current;
    return sections;
}

QString section(const QString &code, double value, bool *negativeHandled)
{
    const QStringList sections = sectionsOf(code);
    *negativeHandled = false;
    if (value < 0 && sections.size() >= 2) {
        *negativeHandled = true;
        return sections[1];
    }
    if (value == 0 && sections.size() >= 3)
        return sections[2];
    return sections[0];
}

// ---- dates and times -----------------------------------------------------------

// One piece of a date or time code.
struct DateToken
{
    enum Kind { Literal, Year, Month, MonthName, Day, WeekdayName, ChineseWeekday, Hour, Minute, Second,
                SecondFraction, ElapsedHours, ElapsedMinutes, ElapsedSeconds, AmPm };
    Kind kind = Literal;
    int count = 0;       // letters of the run
    QString text;        // a literal, or the AM/PM form ("AM/PM", "A/P", "上午/下午")
};

// The pieces of a date code; false when it holds what this program cannot show
// (letters of no date part, conditions, East Asian numerals).
bool dateTokens(const QString &code, QList<DateToken> *out)
{
    out->clear();
    const QString lower = code.toLower();
    bool quoted = false;
    auto literal = [out](const QString &text) {
        if (!out->isEmpty() && out->last().kind == DateToken::Literal)
            out->last().text += text;
        else
            out->append({DateToken::Literal, 0, text});
    };
    for (qsizetype i = 0; i < code.size();) {
        const QChar ch = lower[i];
        if (code[i] == u'"') { quoted = !quoted; ++i; continue; }
        if (quoted) { literal(code[i++]); continue; }
        if (ch == u'\\') { if (i + 1 < code.size()) literal(code[i + 1]); i += 2; continue; }
        if (ch == u'_') { literal(QStringLiteral(" ")); i += 2; continue; }
        if (ch == u'*') { i += 2; continue; }
        if (ch == u'[') {
            qsizetype end = 0;
            const QString inside = bracketAt(code, i, &end);
            if (end < 0)
                return false;
            if (isElapsedBracket(inside)) {
                const QChar unit = inside[0].toLower();
                out->append({unit == u'h' ? DateToken::ElapsedHours : unit == u'm' ? DateToken::ElapsedMinutes
                                                                                   : DateToken::ElapsedSeconds,
                             int(inside.size()), QString()});
            } else if (isLocaleBracket(inside)) {
                literal(localeSymbol(inside));
            } else if (!isColourBracket(inside)) {
                return false;
            }
            i = end + 1;
            continue;
        }
        if (lower.mid(i, 5) == QLatin1String("am/pm")) { out->append({DateToken::AmPm, 0, QStringLiteral("AM/PM")}); i += 5; continue; }
        if (lower.mid(i, 3) == QLatin1String("a/p")) { out->append({DateToken::AmPm, 0, code.mid(i, 3)}); i += 3; continue; }
        if (code.mid(i, 5) == QString::fromUtf8("上午/下午")) { out->append({DateToken::AmPm, 0, code.mid(i, 5)}); i += 5; continue; }
        qsizetype n = 1;
        while (i + n < code.size() && lower[i + n] == ch) ++n;
        const int count = int(n);
        if (ch == u'y' || ch == u'e') {
            out->append({DateToken::Year, ch == u'e' ? 4 : count, QString()});
        } else if (ch == u'm') {
            out->append({count >= 3 ? DateToken::MonthName : DateToken::Month, count, QString()});
        } else if (ch == u'd') {
            out->append({count >= 3 ? DateToken::WeekdayName : DateToken::Day, count, QString()});
        } else if (ch == u'a' && count >= 3) {
            out->append({DateToken::ChineseWeekday, count, QString()});
        } else if (ch == u'h') {
            out->append({DateToken::Hour, count, QString()});
        } else if (ch == u's') {
            out->append({DateToken::Second, count, QString()});
        } else if (ch == u'.' && i + 1 < code.size() && lower[i + 1] == u'0' && !out->isEmpty()
                   && (out->last().kind == DateToken::Second || out->last().kind == DateToken::ElapsedSeconds)) {
            qsizetype z = 1;
            while (i + z < code.size() && lower[i + z] == u'0') ++z;
            out->append({DateToken::SecondFraction, int(z - 1), QString()});
            i += z;
            continue;
        } else if (ch.unicode() < 0x80 && ch.isLetter()) {
            return false;
        } else {
            literal(code.mid(i, n));
        }
        i += n;
    }
    // "m" is minutes right after hours or right before seconds, the month otherwise.
    for (qsizetype t = 0; t < out->size(); ++t) {
        DateToken &tok = (*out)[t];
        if (tok.kind != DateToken::Month || tok.count > 2)
            continue;
        bool minutes = false;
        for (qsizetype b = t - 1; b >= 0; --b) {
            const DateToken::Kind k = out->at(b).kind;
            if (k == DateToken::Literal) continue;
            minutes = k == DateToken::Hour || k == DateToken::ElapsedHours;
            break;
        }
        for (qsizetype a = t + 1; !minutes && a < out->size(); ++a) {
            const DateToken::Kind k = out->at(a).kind;
            if (k == DateToken::Literal) continue;
            minutes = k == DateToken::Second || k == DateToken::ElapsedSeconds;
            break;
        }
        if (minutes)
            tok.kind = DateToken::Minute;
    }
    return true;
}

struct DateShape
{
    bool date = false, time = false, elapsed = false;
};

DateShape shapeOf(const QList<DateToken> &tokens)
{
    DateShape s;
    for (const DateToken &t : tokens) {
        switch (t.kind) {
        case DateToken::Year: case DateToken::Month: case DateToken::MonthName: case DateToken::Day:
        case DateToken::WeekdayName: case DateToken::ChineseWeekday:
            s.date = true;
            break;
        case DateToken::Hour: case DateToken::Minute: case DateToken::Second: case DateToken::SecondFraction:
        case DateToken::AmPm:
            s.time = true;
            break;
        case DateToken::ElapsedHours: case DateToken::ElapsedMinutes: case DateToken::ElapsedSeconds:
            s.time = s.elapsed = true;
            break;
        case DateToken::Literal:
            break;
        }
    }
    return s;
}

QString twoDigits(qint64 v) { return QString::number(v).rightJustified(2, u'0'); }

QString renderDate(double serial, const QList<DateToken> &tokens)
{
    if (!(serial >= 0 && serial < LastSerial))
        return general(serial);
    int places = 0;
    for (const DateToken &t : tokens)
        if (t.kind == DateToken::SecondFraction)
            places = std::max(places, std::min(t.count, 3));
    qint64 scale = 1;
    for (int p = 0; p < places; ++p) scale *= 10;
    // Rounded once to the places shown, so that 0.99999999 is the next day's midnight.
    const qint64 ticks = qint64(std::llround(serial * 86400.0 * double(scale)));
    const qint64 totalSeconds = ticks / scale;
    const qint64 fraction = ticks % scale;
    const QDate date = QDate(1899, 12, 30).addDays(totalSeconds / 86400);
    const int secs = int(totalSeconds % 86400);
    const int hour = secs / 3600, minute = (secs / 60) % 60, second = secs % 60;
    bool ampm = false;
    for (const DateToken &t : tokens)
        ampm = ampm || t.kind == DateToken::AmPm;
    static const char *const months[] = {"January", "February", "March", "April", "May", "June", "July",
                                         "August", "September", "October", "November", "December"};
    static const char *const weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    static const char *const chineseDays[] = {"一", "二", "三", "四", "五", "六", "日"};

    QString out;
    for (const DateToken &t : tokens) {
        const auto oneOrTwo = [&t](qint64 v) { return t.count == 1 ? QString::number(v) : twoDigits(v); };
        switch (t.kind) {
        case DateToken::Literal: out += t.text; break;
        case DateToken::Year: out += t.count <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year()); break;
        case DateToken::Month: out += oneOrTwo(date.month()); break;
        case DateToken::MonthName: {
            const QString name = QLatin1String(months[date.month() - 1]);
            out += t.count == 3 ? name.left(3) : t.count == 4 ? name : name.left(1);
            break;
        }
        case DateToken::Day: out += oneOrTwo(date.day()); break;
        case DateToken::WeekdayName: {
            const QString name = QLatin1String(weekdays[date.dayOfWeek() - 1]);
            out += t.count == 3 ? name.left(3) : name;
            break;
        }
        case DateToken::ChineseWeekday:
            out += (t.count == 3 ? QString() : QString::fromUtf8("星期")) + QString::fromUtf8(chineseDays[date.dayOfWeek() - 1]);
            break;
        case DateToken::Hour: out += oneOrTwo(ampm ? (hour % 12 == 0 ? 12 : hour % 12) : hour); break;
        case DateToken::Minute: out += oneOrTwo(minute); break;
        case DateToken::Second: out += oneOrTwo(second); break;
        case DateToken::SecondFraction:
            if (t.count > 0)
                out += u'.' + QString::number(fraction).rightJustified(places, u'0').left(t.count);
            break;
        case DateToken::ElapsedHours: out += QString::number(totalSeconds / 3600).rightJustified(t.count, u'0'); break;
        case DateToken::ElapsedMinutes: out += QString::number(totalSeconds / 60).rightJustified(t.count, u'0'); break;
        case DateToken::ElapsedSeconds: out += QString::number(totalSeconds).rightJustified(t.count, u'0'); break;
        case DateToken::AmPm: {
            const QStringList forms = t.text.split(u'/');
            out += hour < 12 ? forms.value(0) : forms.value(1);
            break;
        }
        }
    }
    return out;
}

// ---- numbers -------------------------------------------------------------------

// Whether a number section holds only what renderNumber and renderFraction
// show: digit placeholders, separators, literals, colours, currency symbols.
bool renderableNumber(const QString &part)
{
    return walkPlain(part, [&part](QChar ch, qsizetype i, const QString &inside) {
        if (ch == u'[')
            return isColourBracket(inside) || isLocaleBracket(inside);   // not conditions, East Asian numerals
        if ((ch == u'E' || ch == u'e') && i + 1 < part.size() && (part[i + 1] == u'+' || part[i + 1] == u'-'))
            return true;   // scientific
        return ch != u'@' && !(ch.unicode() < 0x80 && ch.isLetter());
    });
}

// The section's text with the number's digits put in: prefix literals, the
// digit pattern and suffix literals.
QString renderNumber(double value, const QString &sectionCode, bool dropSign)
{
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
        else if (ch == u'[') {
            qsizetype end = 0;
            const QString inside = bracketAt(sectionCode, i, &end);
            if (end < 0) break;
            i = end;
            if (!isLocaleBracket(inside))
                continue;
            literal = localeSymbol(inside);
        }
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

// The closest fraction to X whose denominator is at most MaxDenominator (X >= 0).
void nearestFraction(double x, qint64 maxDenominator, qint64 *numerator, qint64 *denominator)
{
    // Continued fractions, with the last step cut to the largest denominator allowed.
    qint64 p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double r = x;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(r);
        if (a > 1e15)
            break;
        const qint64 ai = qint64(a);
        const qint64 q2 = q0 + ai * q1;
        if (q2 > maxDenominator) {
            const qint64 k = q1 > 0 ? (maxDenominator - q0) / q1 : 0;
            const qint64 pk = p0 + k * p1, qk = q0 + k * q1;
            // The semiconvergent or the last convergent, whichever is nearer.
            if (qk > 0 && std::fabs(x - double(pk) / double(qk)) < std::fabs(x - double(p1) / double(q1))) {
                p1 = pk;
                q1 = qk;
            }
            break;
        }
        const qint64 p2 = p0 + ai * p1;
        p0 = p1; q0 = q1; p1 = p2; q1 = q2;
        const double rest = r - a;
        if (rest < 1e-12)
            break;
        r = 1.0 / rest;
    }
    *numerator = p1;
    *denominator = q1 > 0 ? q1 : 1;
}

// A fraction section: "# ?/?", "?/?", "# ??/??", "# ?/8" (a fixed denominator).
// False when the section is not one.
bool renderFraction(double value, const QString &part, bool dropSign, QString *shown)
{
    // Pieces: literal text, digit placeholders, the slash, a fixed denominator.
    struct Piece { enum Kind { Text, Digits, Slash, Fixed } kind; QString text; };
    QList<Piece> pieces;
    auto add = [&pieces](Piece::Kind kind, const QString &text) {
        if (!pieces.isEmpty() && pieces.last().kind == kind && kind != Piece::Slash)
            pieces.last().text += text;
        else
            pieces.append({kind, text});
    };
    bool quoted = false;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar ch = part[i];
        if (ch == u'"') { quoted = !quoted; continue; }
        if (quoted) { add(Piece::Text, ch); continue; }
        if (ch == u'\\' && i + 1 < part.size()) { add(Piece::Text, part[++i]); continue; }
        if (ch == u'_' && i + 1 < part.size()) { ++i; add(Piece::Text, QStringLiteral(" ")); continue; }
        if (ch == u'*' && i + 1 < part.size()) { ++i; continue; }
        if (ch == u'[') {
            qsizetype end = 0;
            const QString inside = bracketAt(part, i, &end);
            if (end < 0) return false;
            if (isLocaleBracket(inside)) add(Piece::Text, localeSymbol(inside));
            i = end;
            continue;
        }
        if (ch == u'/') { add(Piece::Slash, ch); continue; }
        const bool afterSlash = !pieces.isEmpty() && (pieces.last().kind == Piece::Slash || pieces.last().kind == Piece::Fixed);
        if (afterSlash && ch >= u'1' && ch <= u'9') { add(Piece::Fixed, ch); continue; }
        if (afterSlash && ch == u'0' && pieces.last().kind == Piece::Fixed) { add(Piece::Fixed, ch); continue; }
        if (ch == u'0' || ch == u'#' || ch == u'?' || (ch == u',' && !pieces.isEmpty() && pieces.last().kind == Piece::Digits)) {
            add(Piece::Digits, ch);
            continue;
        }
        if (ch == u'.' || ch == u'%')
            return false;
        add(Piece::Text, ch);
    }
    qsizetype slash = -1;
    for (qsizetype p = 0; p < pieces.size(); ++p)
        if (pieces[p].kind == Piece::Slash) {
            if (slash >= 0) return false;
            slash = p;
        }
    if (slash < 1 || slash + 1 >= pieces.size() || pieces[slash - 1].kind != Piece::Digits
        || pieces[slash + 1].kind == Piece::Text || pieces[slash + 1].kind == Piece::Slash)
        return false;
    const QString numPattern = pieces[slash - 1].text;
    const Piece &den = pieces[slash + 1];
    // The whole-number placeholders: the digits before the numerator, with only text between.
    qsizetype whole = -1;
    for (qsizetype p = slash - 2; p >= 0; --p) {
        if (pieces[p].kind == Piece::Digits) { whole = p; break; }
    }
    for (qsizetype p = 0; p < pieces.size(); ++p)
        if (pieces[p].kind == Piece::Digits && p != whole && p != slash - 1 && !(p == slash + 1))
            return false;

    const bool negative = value < 0;
    double a = std::fabs(value);
    if (a >= 1e15)
        return false;
    qint64 integer = 0;
    if (whole >= 0) {
        integer = qint64(std::floor(a));
        a -= double(integer);
    }
    qint64 n = 0, d = 1;
    if (den.kind == Piece::Fixed) {
        d = den.text.toLongLong();
        n = qint64(std::llround(a * double(d)));
    } else {
        qint64 maxDen = 1;
        for (qsizetype k = 0; k < std::min<qsizetype>(den.text.size(), 6); ++k) maxDen *= 10;
        nearestFraction(a, maxDen - 1, &n, &d);
    }
    if (whole >= 0 && n >= d && d > 0) {
        integer += n / d;
        n %= d;
    }
    QString text;
    for (qsizetype p = 0; p < whole; ++p)
        text += pieces[p].text;
    const QString wholePattern = whole >= 0 ? pieces[whole].text : QString();
    const bool showWhole = whole >= 0 && (integer != 0 || wholePattern.contains(u'0') || n == 0);
    if (showWhole) {
        text += QString::number(integer);
        if (n != 0)
            for (qsizetype p = whole + 1; p < slash - 1; ++p)
                text += pieces[p].text;
    } else if (whole < 0) {
        for (qsizetype p = 0; p < slash - 1; ++p)
            text += pieces[p].text;
    }
    if (n != 0 || whole < 0) {
        const int numWidth = int(numPattern.count(u'?'));
        text += QString::number(n).rightJustified(numWidth, u' ') + u'/';
        text += den.kind == Piece::Fixed ? den.text : QString::number(d).leftJustified(int(den.text.count(u'?')), u' ');
    }
    for (qsizetype p = slash + 2; p < pieces.size(); ++p)
        text += pieces[p].text;
    const bool showSign = negative && !dropSign && (integer != 0 || n != 0);
    *shown = (showSign ? QStringLiteral("-") : QString()) + text;
    return true;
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
    const QString s = skeleton(sectionsOf(code).value(0)).toLower();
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
    const double shownValue = negativeHandled ? -value : value;
    if (part.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return general(shownValue);
    if (isDateFormat(part)) {
        QList<DateToken> tokens;
        return dateTokens(part, &tokens) ? renderDate(value, tokens) : general(value);
    }
    if (!renderableNumber(part))
        return general(value);
    const QString bare = skeleton(part).toUpper();
    const qsizetype e = std::max(bare.indexOf(QLatin1String("E+")), bare.indexOf(QLatin1String("E-")));
    if (e > 0) {
        // Scientific with one digit before the point; engineering forms ("##0.0E+0") are not shown.
        const QString mantissa = bare.left(e);
        const qsizetype dot = mantissa.indexOf(u'.');
        if (mantissa.left(dot < 0 ? mantissa.size() : dot).count(QRegularExpression(QStringLiteral("[0#?]"))) != 1)
            return general(value);
        const int decimals = dot >= 0 ? int(e - dot - 1) : 0;
        return QString::number(shownValue, 'E', decimals);
    }
    if (skeleton(part).contains(u'/')) {
        QString shown;
        return renderFraction(value, part, negativeHandled, &shown) ? shown : general(value);
    }
    return renderNumber(value, part, negativeHandled);
}

QString WorkbookNumberFormat::valueText(double value, const QString &code)
{
    // Every other number is taken as it shows where that is a plain number
    // (a code's leading zeros, "000123", and its places are what the clerk
    // sees), else as General: "1 1/2", "¥1,234.50" or "25.6%" is no number a
    // field reads.
    if (code.isEmpty() || !isDateFormat(code)) {
        static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
        const QString shown = display(value, code);
        return plain.match(shown).hasMatch() ? shown : general(value);
    }
    if (!(value >= 0 && value < LastSerial))
        return general(value);
    QList<DateToken> tokens;
    dateTokens(sectionsOf(code).value(0), &tokens);
    const DateShape shape = shapeOf(tokens);
    const qint64 totalSeconds = qint64(std::llround(value * 86400.0));
    const QDate date = QDate(1899, 12, 30).addDays(totalSeconds / 86400);
    const int secs = int(totalSeconds % 86400);
    const QString time = twoDigits(secs / 3600) + u':' + twoDigits((secs / 60) % 60) + u':' + twoDigits(secs % 60);
    if (shape.elapsed && !shape.date)
        return QString::number(totalSeconds / 3600).rightJustified(2, u'0') + u':' + twoDigits((totalSeconds / 60) % 60)
               + u':' + twoDigits(totalSeconds % 60);
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (shape.date && shape.time)
        return day + u' ' + time;
    if (shape.time)
        return time;
    return day;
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
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/??");
    case 14: return QStringLiteral("yyyy-mm-dd");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy-mm-dd h:mm");
    // The East Asian built-ins, as a workbook saved under a Chinese locale means them.
    case 27: case 36: case 50: case 52: case 57: return QString::fromUtf8("yyyy\"年\"m\"月\"");
    case 28: case 29: case 51: case 53: case 54: case 58: return QString::fromUtf8("m\"月\"d\"日\"");
    case 30: return QStringLiteral("m-d-yy");
    case 31: return QString::fromUtf8("yyyy\"年\"m\"月\"d\"日\"");
    case 32: return QString::fromUtf8("h\"时\"mm\"分\"");
    case 33: return QString::fromUtf8("h\"时\"mm\"分\"ss\"秒\"");
    case 34: case 55: return QString::fromUtf8("上午/下午h\"时\"mm\"分\"");
    case 35: case 56: return QString::fromUtf8("上午/下午h\"时\"mm\"分\"ss\"秒\"");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}
