#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An INI file read and written the way the Windows profile functions do it:
// section and key names compare without regard to case, names and values are
// trimmed, a value enclosed in a matching pair of quotes loses them, lines
// starting with ";" are comments, the first of several equal sections or keys
// counts. Writing one key rewrites only that key's line (or adds one) and
// keeps every other line byte for byte: order, comments, unknown keys, bytes
// that are not valid text. Every write opens, changes and closes the file.
class IniFile
{
public:
    enum class Encoding { Gbk, Utf8 };

    // What a file from outside may hold (0: no limit). A file past any of
    // them is refused as a whole: it reads as empty, refused() is true and
    // errorString() says which limit; the file is never held past MaxBytes
    // and one byte, and its size is checked before it is read.
    struct Limits
    {
        qint64 MaxBytes = 0;
        qsizetype MaxLines = 0;
        qsizetype MaxValueBytes = 0; // of one line's value (a key's line)
    };

    // Reads the file once; a missing or unreadable file reads as empty.
    explicit IniFile(const QString &fileName, Encoding encoding = Encoding::Gbk);
    // Reads a file from outside within Limits.
    IniFile(const QString &fileName, Encoding encoding, const Limits &limits);

    // The file broke one of its limits (and reads as empty).
    bool refused() const { return m_refused; }

    const QString &fileName() const { return m_fileName; }

    // The value of the key, or def when the key is not there. A key that is
    // there with an empty value gives an empty text.
    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // The value as an integer (decimal with an optional sign, or hexadecimal
    // after "$" or "0x"); def when the key is missing, empty or not a number.
    int readInteger(const QString &section, const QString &key, int def) const;
    bool valueExists(const QString &section, const QString &key) const;
    bool sectionExists(const QString &section) const;

    // Writes one key: the file is read again, the key's line replaced (or the
    // key added at the end of its section, the section at the end of the
    // file), and the file replaced atomically. Line breaks in the value become
    // blanks, so a value can never add lines. False when the file cannot be
    // written (errorString tells why); the file is then as it was.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);

    QString errorString() const { return m_error; }

    // One-call forms: open, read or write one key, close.
    static QString ReadString(const QString &fileName, const QString &section, const QString &key,
                              const QString &def = QString(), Encoding encoding = Encoding::Gbk);
    // False when the file could not be written; *error (when given) says why.
    static bool WriteString(const QString &fileName, const QString &section, const QString &key,
                            const QString &value, Encoding encoding = Encoding::Gbk,
                            QString *error = nullptr);

    // Parses an integer the way the profile readers do; false when it is none.
    static bool parseInteger(const QString &text, int *value);

private:
    struct Line
    {
        QByteArray bytes; // without the line break
        QByteArray eol;   // "\r\n", "\n" or empty for a last line without one
        enum Kind { Other, Section, Key } kind = Other;
        QString name;     // section or key name, trimmed
        QString value;    // key value, trimmed and unquoted
    };

    // False when the file is there but cannot be read, or was refused.
    bool load();
    // False when a limit refuses the text (m_error says which).
    bool parse(const QByteArray &data);
    QString decode(const QByteArray &bytes) const;
    QByteArray encode(const QString &text) const;
    // Index of the key's line, or -1; *sectionLine gets the section's header
    // line (or -1), *sectionEnd the line after the section's last entry.
    int findKey(const QString &section, const QString &key, int *sectionLine = nullptr,
                int *sectionEnd = nullptr) const;

    QString m_fileName;
    Encoding m_encoding;
    QList<Line> m_lines;
    QString m_error;
    Limits m_limits;
    bool m_refused = false;
};
