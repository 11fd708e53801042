#pragma once

#include <QByteArray>
#include <QString>

// A value escaped for a double-quoted XML attribute of a GBK file: "&", "<",
// ">" and the double quote as entities, CR, LF and TAB as character
// references (a reader would otherwise fold them into blanks), and every
// character GBK cannot hold as a character reference ("&#x20000;"), so that
// nothing is replaced by "?" on the way into GBK. The exchange files and the
// XML data packets write their attributes through it.
QString XmlAttributeText(const QString &Value);

// The same value, given in UTF-8, appended to Out already in GBK: exactly the
// bytes GbkCodec::fromUnicode(XmlAttributeText(QString::fromUtf8(...))) gives,
// made in one pass without a text in between (the writers of whole-database
// files build their lines this way). Like that decoder it drops a byte-order
// mark at the start.
void AppendXmlAttributeGbk(QByteArray &Out, const char *Utf8, qsizetype Size);

// Whether the UTF-8 value is empty once trimmed as TrimText trims a text
// (every character up to U+0020 at both ends), without decoding it.
bool Utf8TrimsEmpty(const char *Utf8, qsizetype Size);
