/*
 * Holds an INI file as a list of its lines, each with its raw bytes and its line break, plus a
 * decoded name and value for section headers and keys. load reads the file within Limits and parse
 * splits it; findKey walks the lines for every read. writeString reloads, edits one Line or
 * inserts new ones, joins all bytes back, saves, and parses what it wrote, so untouched lines come
 * out byte for byte.
 */
#include "IniFile.h"

#include "CheckedSaveFile.h"
#include "GbkCodec.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

// Trims only spaces, tabs and CRs: "\t a=b \r" gives "a=b".
QByteArray trimBlanks(const QByteArray &bytes)
{
    qsizetype b = 0;
    qsizetype e = bytes.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (b < e && blank(bytes[b]))
        ++b;
    while (e > b && blank(bytes[e - 1]))
        --e;
    return bytes.mid(b, e - b);
}

} // namespace

IniFile::IniFile(const QString &fileName, Encoding encoding) : m_fileName(fileName), m_encoding(encoding)
{
    load();
}

IniFile::IniFile(const QString &fileName, Encoding encoding, const Limits &limits)
    : m_fileName(fileName), m_encoding(encoding), m_limits(limits)
{
    load();
}

QString IniFile::decode(const QByteArray &bytes) const
{
    return m_encoding == Encoding::Gbk ? GbkCodec::toUnicode(bytes) : QString::fromUtf8(bytes);
}

QByteArray IniFile::encode(const QString &text) const
{
    return m_encoding == Encoding::Gbk ? GbkCodec::fromUnicode(text) : text.toUtf8();
}

// A missing file is no error: it reads as empty and gives true, so a write can create it. The size
// is checked before opening and again on what was read, one byte past the limit, so a file that
// grew in between is still caught.
bool IniFile::load()
{
    m_lines.clear();
    QFile file(m_fileName);
    if (!file.exists())
        return true;
    const qint64 most = m_limits.MaxBytes;
    const auto refuse = [this](const QString &why) {
        m_lines.clear();
        m_error = why;
        m_refused = true;
        return false;
    };
    const auto tooLong = [&](qint64 size) {
        return refuse(QStringLiteral("文件%1有%2字节, 超过了%3字节的上限").arg(QFileInfo(m_fileName).fileName()).arg(size).arg(most));
    };
    if (most > 0 && file.size() > most)
        return tooLong(file.size());
    // A file that will not open sets m_error but does not count as refused.
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    const QByteArray data = most > 0 ? file.read(most + 1) : file.readAll();
    if (most > 0 && data.size() > most)
        return tooLong(data.size());
    if (!parse(data))
        return false;
    return file.error() == QFileDevice::NoError;
}

bool IniFile::parse(const QByteArray &data)
{
    // With MaxLines 2, "a\nb\n" has two breaks and ends with one, so the bound is three and it
    // passes; "a\nb\nc" has two breaks and no final one, so the bound is two and its three lines
    // are refused.
    if (m_limits.MaxLines > 0 && data.count('\n') >= m_limits.MaxLines + (data.endsWith('\n') ? 1 : 0)) {
        m_error = QStringLiteral("文件%1的行数超过了%2行的上限").arg(QFileInfo(m_fileName).fileName()).arg(m_limits.MaxLines);
        m_refused = true;
        return false;
    }
    qsizetype pos = 0;
    // Every line, blank, comment or other, becomes one Line, so the file can be joined back
    // unchanged.
    while (pos < data.size()) {
        qsizetype nl = data.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.bytes = data.mid(pos);
            pos = data.size();
        } else {
            line.bytes = data.mid(pos, nl - pos);
            line.eol = QByteArrayLiteral("\n");
            pos = nl + 1;
        }
        // CR LF or LF end a line; a CR alone is no line break.
        if (!line.eol.isEmpty() && line.bytes.endsWith('\r')) {
            line.bytes.chop(1);
            line.eol.prepend('\r');
        }
        const QByteArray t = trimBlanks(line.bytes);
        // A section header runs to the last "]" of its line; "[" without one
        // is no header.
        const qsizetype close = t.startsWith('[') ? t.lastIndexOf(']') : -1;
        // close > 0 needs a "]" after the "[": "[]" is a header with an empty name, and "[a]b]"
        // names "a]b".
        if (close > 0) {
            line.kind = Line::Section;
            line.name = decode(trimBlanks(t.mid(1, close - 1)));
        } else if (!t.isEmpty() && t[0] != ';') {
            // A key needs a "=" after at least one byte; "=x" or "abc" stays Other, kept but never
            // found.
            const qsizetype eq = t.indexOf('=');
            if (eq > 0) {
                const QByteArray name = trimBlanks(t.left(eq));
                QByteArray value = trimBlanks(t.mid(eq + 1));
                // The limit applies before quotes are stripped; the key named in the message is
                // cut to 64 bytes.
                if (m_limits.MaxValueBytes > 0 && value.size() > m_limits.MaxValueBytes) {
                    m_lines.clear();
                    m_error = QStringLiteral("文件%1中键%2的值有%3字节, 超过了%4字节的上限")
                                  .arg(QFileInfo(m_fileName).fileName(),
                                       decode(trimBlanks(t.left(qMin<qsizetype>(eq, 64)))))
                                  .arg(value.size())
                                  .arg(m_limits.MaxValueBytes);
                    m_refused = true;
                    return false;
                }
                // "'ab'" gives ab, while a lone quote or "\"ab'" keeps its quotes.
                if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                    value = value.mid(1, value.size() - 2);
                if (!name.isEmpty()) {
                    line.kind = Line::Key;
                    line.name = decode(name);
                    line.value = decode(value);
                }
            }
        }
        m_lines.append(line);
    }
    return true;
}

// Only the first section of that name is searched, so keys under a later header of the same name
// are never found. sectionEnd is set only when the key is missing: one past the section's last
// non-blank line, comments included, so blank lines before the next header stay after a new key.
// For [a], x=1, a blank line, [b], it is 2.
int IniFile::findKey(const QString &section, const QString &key, int *sectionLine, int *sectionEnd) const
{
    if (sectionLine)
        *sectionLine = -1;
    if (sectionEnd)
        *sectionEnd = -1;
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    int i = 0;
    for (; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Section && m_lines[i].name.compare(s, Qt::CaseInsensitive) == 0)
            break;
    }
    if (i == m_lines.size())
        return -1;
    if (sectionLine)
        *sectionLine = i;
    int lastEntry = i;
    for (int j = i + 1; j < m_lines.size(); ++j) {
        const Line &line = m_lines[j];
        if (line.kind == Line::Section)
            break;
        if (line.kind == Line::Key && line.name.compare(k, Qt::CaseInsensitive) == 0)
            return j;
        if (!trimBlanks(line.bytes).isEmpty())
            lastEntry = j;
    }
    if (sectionEnd)
        *sectionEnd = lastEntry + 1;
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int i = findKey(section, key);
    return i < 0 ? def : m_lines[i].value;
}

// The sign comes before the "$" or "0x" prefix, so "-$10" gives -16. Every remaining character
// must be a digit of the base, which refuses inner blanks or a second sign; the range is checked
// on the signed value, so "-0x80000000" fits. *value is written only on success.
bool IniFile::parseInteger(const QString &text, int *value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    for (const QChar c : t) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hex))
            return false;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    const qlonglong signedValue = negative ? -v : v;
    if (!ok || signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return false;
    *value = int(signedValue);
    return true;
}

// def comes back both for a missing key and for a value that does not parse.
int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const int i = findKey(section, key);
    int value = def;
    if (i < 0 || !parseInteger(m_lines[i].value, &value))
        return def;
    return value;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

// An empty key matches no Key line, since parsed key names are never empty, so only sectionLine
// matters.
bool IniFile::sectionExists(const QString &section) const
{
    int sectionLine = -1;
    findKey(section, QString(), &sectionLine);
    return sectionLine >= 0;
}

// Reloading first makes the edit apply to the file as it is now, not as this object last read it.
bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    m_error.clear();
    // A file that is there but cannot be read is never replaced.
    if (!load()) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("cannot read ") + m_fileName;
        return false;
    }
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');

    // New lines take the break the file already uses; a new file gets CR LF.
    QByteArray eol = QByteArrayLiteral("\r\n");
    for (const Line &line : std::as_const(m_lines)) {
        if (!line.eol.isEmpty()) {
            eol = line.eol;
            break;
        }
    }

    int sectionLine = -1;
    int sectionEnd = -1;
    const int keyLine = findKey(section, key, &sectionLine, &sectionEnd);
    const QByteArray encodedValue = encode(clean);
    if (keyLine >= 0) {
        Line &line = m_lines[keyLine];
        // The line keeps its key name as written there, case included, but loses indentation and
        // the blanks around "="; the value goes in without quotes, so one that begins and ends
        // with the same quote loses them when read back.
        const QByteArray name = trimBlanks(trimBlanks(line.bytes).left(trimBlanks(line.bytes).indexOf('=')));
        line.bytes = name + '=' + encodedValue;
    } else {
        Line entry;
        // A new key takes the name as given, trimmed, and always ends with a break.
        entry.bytes = encode(key.trimmed()) + '=' + encodedValue;
        entry.eol = eol;
        // A last line without a break gets one first, or the new line would join it.
        if (sectionLine >= 0) {
            if (m_lines[sectionEnd - 1].eol.isEmpty())
                m_lines[sectionEnd - 1].eol = eol;
            m_lines.insert(sectionEnd, entry);
        } else {
            if (!m_lines.isEmpty() && m_lines.last().eol.isEmpty())
                m_lines.last().eol = eol;
            Line header;
            header.bytes = '[' + encode(section.trimmed()) + ']';
            header.eol = eol;
            m_lines.append(header);
            m_lines.append(entry);
        }
    }

    QByteArray data;
    for (const Line &line : std::as_const(m_lines))
        data += line.bytes + line.eol;

    // In a folder where no temporary file can be made, write in place.
    QString error;
    if (!CheckedSaveFile::save(m_fileName, data, &error, true)) {
        // Reloading after a failed save makes the lines match the file on disk again.
        load();
        m_error = error;
        return false;
    }
    // Parse what was written so the reads of this object see it.
    m_lines.clear();
    parse(data);
    return true;
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

// Both one-call forms read without limits.
QString IniFile::ReadString(const QString &fileName, const QString &section, const QString &key,
                            const QString &def, Encoding encoding)
{
    return IniFile(fileName, encoding).readString(section, key, def);
}

bool IniFile::WriteString(const QString &fileName, const QString &section, const QString &key,
                          const QString &value, Encoding encoding, QString *error)
{
    IniFile file(fileName, encoding);
    if (file.writeString(section, key, value))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
