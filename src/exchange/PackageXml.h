#pragma once

#include "TArray.h"
#include "XmlText.h"

#include <QString>
#include <QXmlStreamAttributes>

// The XML of the exchange files (person files, unit person packages, data
// packages): GBK text under the declaration PackageXmlDeclaration, one
// element per line, every attribute value in double quotes.
//
// Writing: XmlAttributeText escapes a value for a double-quoted attribute:
// "&", "<", ">" and the double quote as entities, and CR, LF and TAB as
// character references (a reader would otherwise fold them into blanks), and
// every character GBK cannot hold as a character reference ("&#x20000;"), so
// that nothing is replaced by "?" on the way into GBK. TPackageXmlWriter
// writes the lines.
//
// Reading: ReadPackageXml decodes the file from GBK whatever its declaration
// says (files made by hand often declare UTF-8 over GBK bytes), for
// QXmlStreamReader to read from the text. GetXmlAttribute and
// GetXmlAttributes read an element's attributes.

inline constexpr char PackageXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

// The start tag of an element with its attributes in the order given (Names
// and Values at the same positions): <Name a="1" b="2"/> when Empty, else
// <Name a="1" b="2">.
QString XmlStartTag(const QString &Name, const QStringList &Names, const QStringList &Values, bool Empty);

// The file's text decoded from GBK, with the encoding declaration removed
// (the text is no longer in it). False with Error when the file cannot be read.
bool ReadPackageXml(const QString &FileName, QString &Text, QString &Error);

// The attribute's value; empty when the element has none of that name
// (names compared exactly).
QString GetXmlAttribute(const QXmlStreamAttributes &Element, const QString &Name);
// Row 0 the attribute names, row 1 their values, in document order.
void GetXmlAttributes(const QXmlStreamAttributes &Element, TArrayWide2 &Attributes);
