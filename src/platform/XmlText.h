#pragma once

#include <QString>

// A value escaped for a double-quoted XML attribute of a GBK file: "&", "<",
// ">" and the double quote as entities, CR, LF and TAB as character
// references (a reader would otherwise fold them into blanks), and every
// character GBK cannot hold as a character reference ("&#x20000;"), so that
// nothing is replaced by "?" on the way into GBK. The exchange files and the
// XML data packets write their attributes through it.
QString XmlAttributeText(const QString &Value);
