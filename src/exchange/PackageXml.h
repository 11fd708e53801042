#pragma once

#include "GuardedXmlSource.h"
#include "TArray.h"
#include "XmlText.h"

#include <QFile>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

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
// Reading: PackageXmlStream reads the file as it goes, decoded from GBK
// whatever its declaration says (files made by hand often declare UTF-8 over
// GBK bytes), so that a receive holds one element at a time however large
// the file; an attribute value, an element or a text between elements past
// its limit below, or a document type declaration, refuses the file.
// ReadPackageXml gives the whole text (for files we wrote ourselves).
// GetXmlAttribute and GetXmlAttributes read an element's attributes.

inline constexpr char PackageXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

// The start tag of an element with its attributes in the order given (Names
// and Values at the same positions): <Name a="1" b="2"/> when Empty, else
// <Name a="1" b="2">.
QString XmlStartTag(const QString &Name, const QStringList &Names, const QStringList &Values, bool Empty);

// A person file's document read from its file, one element at a time.
class PackageXmlStream
{
public:
    // An attribute value holds one field of a person (escaped, in UTF-8): 4 MB
    // is far past any field a person table holds. A row holds every field of
    // one table; a text between two elements is a line end in the files we write.
    static constexpr qint64 MaxAttributeBytes = 4ll * 1024 * 1024;
    static constexpr qint64 MaxElementBytes = 16ll * 1024 * 1024;
    static constexpr qint64 MaxTextBytes = 1024 * 1024;

    explicit PackageXmlStream(const QString &FileName);
    PackageXmlStream(const PackageXmlStream &) = delete;
    PackageXmlStream &operator=(const PackageXmlStream &) = delete;

    // False with ErrorString() when the file cannot be opened.
    bool Open();
    QXmlStreamReader &Xml() { return m_xml; }
    // Why the reading failed: the refusal of the file, else the reader's
    // error with its line and column; empty when there is none.
    QString ErrorString() const;
    bool HasError() const { return !m_openError.isEmpty() || m_source.refused() || m_xml.hasError(); }

private:
    QFile m_file;
    GuardedXmlSource m_source;
    QXmlStreamReader m_xml;
    QString m_openError;
};

// The file's text decoded from GBK, with the encoding declaration removed
// (the text is no longer in it). False with Error when the file cannot be read.
bool ReadPackageXml(const QString &FileName, QString &Text, QString &Error);

// The attribute's value; empty when the element has none of that name
// (names compared exactly).
QString GetXmlAttribute(const QXmlStreamAttributes &Element, const QString &Name);
// Row 0 the attribute names, row 1 their values, in document order.
void GetXmlAttributes(const QXmlStreamAttributes &Element, TArrayWide2 &Attributes);
