/*
 * Writes the start tags of exchange files and reads those files back. PackageXmlStream stacks a
 * QXmlStreamReader on a GuardedXmlSource on a QFile; Open must succeed before Xml() is read, and
 * ErrorString reports the first cause it finds, in the order opening, refusal, file error, parse
 * error. ReadPackageXml loads a whole file as text instead. The two attribute helpers copy names
 * and values out of one element.
 */
#include "PackageXml.h"

#include "GbkCodec.h"
#include "XmlText.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

QString XmlStartTag(const QString &Name, const QStringList &Names, const QStringList &Values, bool Empty)
{
    QString line = u'<' + Name;
    // Values.value(i) gives an empty text when Values is shorter than Names, so every name still
    // gets a quoted value.
    for (qsizetype i = 0; i < Names.size(); ++i)
        line += u' ' + Names.at(i) + QStringLiteral("=\"") + XmlAttributeText(Values.value(i)) + u'"';
    return line + (Empty ? QStringLiteral("/>") : QStringLiteral(">"));
}

PackageXmlStream::PackageXmlStream(const QString &FileName)
    : m_file(FileName),
      m_source(m_file, GuardedXmlSource::Encoding::Gbk, {MaxAttributeBytes, MaxElementBytes, MaxTextBytes},
               QStringLiteral("person file"))
{
}

bool PackageXmlStream::Open()
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_openError = m_file.errorString();
        return false;
    }
    // The reader is fed through the guarded source, not the file, so every byte passes its limits
    // and GBK decoding.
    m_source.openReadOnly();
    m_xml.setDevice(&m_source);
    return true;
}

QString PackageXmlStream::ErrorString() const
{
    // Open, refusal and file errors are checked before the reader's own error so the most direct
    // cause is reported.
    if (!m_openError.isEmpty())
        return m_openError;
    if (m_source.refused())
        return m_source.refusal();
    if (m_file.error() != QFileDevice::NoError)
        return m_file.errorString();
    if (!m_xml.hasError())
        return QString();
    return QStringLiteral("%1 (line %2, column %3)")
        .arg(m_xml.errorString())
        .arg(m_xml.lineNumber())
        .arg(m_xml.columnNumber());
}

bool ReadPackageXml(const QString &FileName, QString &Text, QString &Error)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Error = f.errorString();
        return false;
    }
    // Decoded from GBK whatever the file's declaration says.
    Text = GbkCodec::toUnicode(f.readAll());
    if (f.error() != QFileDevice::NoError) {
        Error = f.errorString();
        return false;
    }
    // The declaration names the bytes' encoding; the text is decoded already,
    // and a reader given text must not be told otherwise.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    const QRegularExpressionMatch m = declaration.match(Text);
    // Only a declaration at the start, after optional white space, is removed.
    if (m.hasMatch())
        Text.remove(0, m.capturedEnd());
    return true;
}

QString GetXmlAttribute(const QXmlStreamAttributes &Element, const QString &Name)
{
    // With duplicate names the first one in document order wins.
    for (const QXmlStreamAttribute &a : Element)
        if (a.qualifiedName() == Name)
            return a.value().toString();
    return QString();
}

void GetXmlAttributes(const QXmlStreamAttributes &Element, TArrayWide2 &Attributes)
{
    // Both rows are reset so nothing from an earlier element remains.
    Attributes = {QStringList(), QStringList()};
    for (const QXmlStreamAttribute &a : Element) {
        Attributes[0] << a.qualifiedName().toString();
        Attributes[1] << a.value().toString();
    }
}
