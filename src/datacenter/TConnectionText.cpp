/*
 * Reads and writes the "Key=Value;" connection text. split cuts the text into items and keeps
 * where each value lies in the text. Parse uses those items to fill the fields, and ReplaceHost
 * and Masked use the same positions to rewrite single values while every other character stays as
 * written. ToText and OdbcConnectionString build text again, with Quote putting braces round any
 * value that needs them.
 */
#include "TConnectionText.h"

#include "SqlName.h"

#include <QStringList>

namespace {

struct Item
{
    QString key;
    QString value;
    // Where the value starts in the text, after the blanks that follow "="; for a braced value
    // this is the opening brace.
    qsizetype valueStart = 0;
    // For a plain value this is the separating ";" or the end of the text, so any trailing blanks
    // lie inside the span even though the value is trimmed.
    qsizetype valueEnd = 0; // one past the value's last character in the text
};

// Appends the items in the order they are written. Returns false, with a message when error is
// given, on the first malformed item.
bool split(const QString &text, QList<Item> *items, QString *error)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Runs of ";" and blanks between items are skipped, so "a=1;;b=2" and a trailing ";" are
        // accepted.
        while (i < n && (text.at(i) == u';' || text.at(i).isSpace()))
            ++i;
        if (i >= n)
            break;
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semi = text.indexOf(u';', i);
        // A ";" before the next "=" means an item with no "=". For "a;b=1", eq is 3 and semi is 1,
        // so the text is refused at character 1.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            if (error)
                *error = QStringLiteral("connection text item without \"=\" at character %1").arg(i + 1);
            return false;
        }
        Item item;
        item.key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text.at(i) == u' ')
            ++i;
        item.valueStart = i;
        if (i < n && text.at(i) == u'{') {
            ++i;
            QString value;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == u'}') {
                    // "}}" inside braces stands for one "}". So {a;b}}c} reads as a;b}c, and the
                    // single "}" after c closes the value.
                    if (i + 1 < n && text.at(i + 1) == u'}') {
                        value += u'}';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            if (!closed) {
                if (error)
                    *error = QStringLiteral("unclosed brace in the connection text item %1").arg(item.key);
                return false;
            }
            item.value = value;
            item.valueEnd = i;
            // After the closing brace, only blanks may come before the next ";" or the end of the
            // text.
            while (i < n && text.at(i) != u';') {
                if (!text.at(i).isSpace()) {
                    if (error)
                        *error = QStringLiteral("text after the closing brace of %1").arg(item.key);
                    return false;
                }
                ++i;
            }
        } else {
            // semi was found from the item's start, but it lies after "=", so it is the first ";"
            // after the value begins.
            const qsizetype end = semi < 0 ? n : semi;
            item.value = text.mid(i, end - i).trimmed();
            item.valueEnd = end;
            i = end;
        }
        items->append(item);
    }
    return true;
}

} // namespace

QString TConnectionText::Quote(const QString &value)
{
    // A value is plain when it has no ";", "{" or "}" and no blank at either end. An empty value
    // is plain and is written as nothing. " a" becomes "{ a}".
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}')
                       && value.trimmed() == value;
    if (plain)
        return value;
    QString v = value;
    v.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + v + u'}';
}

bool TConnectionText::Parse(const QString &text, TConnectionText *result, QString *error)
{
    QList<Item> items;
    if (!split(text, &items, error))
        return false;
    TConnectionText c;
    for (const Item &item : std::as_const(items)) {
        // Keys are matched without case. Each later item overwrites the field an earlier one set.
        const QString key = item.key.toLower();
        if (key == QLatin1String("driver"))
            c.Driver = item.value.toUpper();
        else if (key == QLatin1String("host") || key == QLatin1String("server"))
            c.Host = item.value;
        else if (key == QLatin1String("port")) {
            bool ok = false;
            // An empty port leaves 0, meaning the default. "70000" or "x" is refused.
            c.Port = item.value.isEmpty() ? 0 : item.value.toInt(&ok);
            if (!item.value.isEmpty() && (!ok || c.Port <= 0 || c.Port > 65535)) {
                if (error)
                    *error = QStringLiteral("the port \"%1\" is not a port number").arg(item.value);
                return false;
            }
        } else if (key == QLatin1String("database"))
            c.Database = item.value;
        else if (key == QLatin1String("user") || key == QLatin1String("uid"))
            c.User = item.value;
        else if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            c.Password = item.value;
        else if (key == QLatin1String("options"))
            c.Options = item.value;
        else if (key == QLatin1String("odbcdriver"))
            c.OdbcDriver = item.value;
        // Unknown keys are left alone, so that a newer text still connects.
    }
    if (c.Driver.isEmpty())
        c.Driver = QStringLiteral("QMYSQL");
    if (c.Driver != QLatin1String("QMYSQL") && c.Driver != QLatin1String("QODBC")) {
        if (error)
            *error = QStringLiteral("unknown database driver \"%1\"").arg(c.Driver);
        return false;
    }
    *result = c;
    return true;
}

QString TConnectionText::ToText() const
{
    QStringList parts;
    parts << QStringLiteral("Driver=") + Quote(Driver);
    if (!OdbcDriver.isEmpty())
        parts << QStringLiteral("OdbcDriver=") + Quote(OdbcDriver);
    // A zero port is left out, so Parse reads it back as 0.
    if (Port > 0)
        parts << QStringLiteral("Port=") + QString::number(Port);
    parts << QStringLiteral("Database=") + Quote(Database) << QStringLiteral("User=") + Quote(User)
          << QStringLiteral("Password=") + Quote(Password);
    if (!Options.isEmpty())
        parts << QStringLiteral("Options=") + Quote(Options);
    parts << QStringLiteral("Host=") + Quote(Host); // last, where SQL Server's address is appended
    return parts.join(u';');
}

bool TConnectionText::ReplaceHost(const QString &text, const QString &host, QString *result, QString *error)
{
    TConnectionText parsed;
    QList<Item> items;
    // Parse is run only to refuse a text it would not accept. The second split supplies the value
    // positions.
    if (!Parse(text, &parsed, error) || !split(text, &items, error))
        return false;
    QString out = text;
    bool found = false;
    // Walks backwards, so that replacing a later value does not move the positions of the earlier
    // ones. Every Host or Server item is replaced. For "Driver=QODBC;Host=" with host srv, the
    // empty span at the end becomes "srv".
    for (qsizetype k = items.size() - 1; k >= 0; --k) {
        const QString key = items.at(k).key.toLower();
        if (key == QLatin1String("host") || key == QLatin1String("server")) {
            out.replace(items.at(k).valueStart, items.at(k).valueEnd - items.at(k).valueStart, Quote(host));
            found = true;
        }
    }
    if (!found) {
        // Trailing blanks are dropped and one ";" is added unless the text is empty or already
        // ends with one.
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        if (!out.isEmpty() && !out.endsWith(u';'))
            out += u';';
        out += QStringLiteral("Host=") + Quote(host);
    }
    *result = out;
    return true;
}

QString TConnectionText::Masked(const QString &text)
{
    QList<Item> items;
    if (!split(text, &items, nullptr))
        return QStringLiteral("***");
    QString out = text;
    for (qsizetype k = items.size() - 1; k >= 0; --k) {
        const QString key = items.at(k).key.toLower();
        if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            out.replace(items.at(k).valueStart, items.at(k).valueEnd - items.at(k).valueStart, QStringLiteral("***"));
    }
    return out;
}

QString TConnectionText::OdbcConnectionString() const
{
    QStringList parts;
    // The driver name goes inside braces as it stands. Options are added as they are written,
    // since they are already items of this string.
    parts << QStringLiteral("DRIVER={%1}").arg(OdbcDriver.isEmpty() ? QStringLiteral("FreeTDS") : OdbcDriver)
          << QStringLiteral("SERVER=") + Quote(Host) << QStringLiteral("PORT=%1").arg(Port > 0 ? Port : 1433)
          << QStringLiteral("DATABASE=") + Quote(Database) << QStringLiteral("UID=") + Quote(User)
          << QStringLiteral("PWD=") + Quote(Password);
    if (!Options.isEmpty())
        parts << Options;
    return parts.join(u';');
}

QString TConnectionText::DatabaseName() const
{
    // Any other database text gives an empty name.
    return IsSqlName(Database) ? Database : QString();
}
