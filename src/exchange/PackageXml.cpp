#include "PackageXml.h"

#include "GbkCodec.h"
#include "XmlText.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

QString XmlStartTag(const QString &Name, const QStringList &Names, const QStringList &Values, bool Empty)
{
    QString line = u'<' + Name;
    for (qsizetype i = 0; i < Names.size(); ++i)
        line += u' ' + Names.at(i) + QStringLiteral("=\"") + XmlAttributeText(Values.value(i)) + u'"';
    return line + (Empty ? QStringLiteral("/>") : QStringLiteral(">"));
}

bool ReadPackageXml(const QString &FileName, QString &Text, QString &Error)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Error = f.errorString();
        return false;
    }
    Text = GbkCodec::toUnicode(f.readAll());
    if (f.error() != QFileDevice::NoError) {
        Error = f.errorString();
        return false;
    }
    // The declaration names the bytes' encoding; the text is decoded already,
    // and a reader given text must not be told otherwise.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    const QRegularExpressionMatch m = declaration.match(Text);
    if (m.hasMatch())
        Text.remove(0, m.capturedEnd());
    return true;
}

QString GetXmlAttribute(const QXmlStreamAttributes &Element, const QString &Name)
{
    for (const QXmlStreamAttribute &a : Element)
        if (a.qualifiedName() == Name)
            return a.value().toString();
    return QString();
}

void GetXmlAttributes(const QXmlStreamAttributes &Element, TArrayWide2 &Attributes)
{
    Attributes = {QStringList(), QStringList()};
    for (const QXmlStreamAttribute &a : Element) {
        Attributes[0] << a.qualifiedName().toString();
        Attributes[1] << a.value().toString();
    }
}
