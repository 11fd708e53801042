// libFuzzer target for the reader of the person files' document (persondata.xml
// of ".psn" and ".dpsn"): the file as PackageXmlStream reads it, walked as the
// receives walk it (the document check, then every element's attributes, the
// rows skipped as the receive skips them). The first byte chooses the limits:
// odd, the readers' own; even, limits of a few hundred bytes, so that inputs of
// fuzzing size reach every refusal. Besides the sanitizers' findings a run
// fails when a failure gives no reason, when an attribute value handed out is
// longer than its limit, or when a refused file is read as good.

#include "FuzzCheck.h"
#include "GuardedXmlSource.h"
#include "PackageXml.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <unistd.h>

namespace {

void fail(const char *why) { failRun("person package xml", why); }

// The walk of both receives: the document element's children and theirs,
// every element's attributes read whole.
void walk(QXmlStreamReader &Xr, qint64 MaxAttribute)
{
    while (!Xr.atEnd() && !Xr.isStartElement())
        Xr.readNext();
    int depth = 0;
    while (!Xr.atEnd()) {
        Xr.readNext();
        if (Xr.isStartElement()) {
            ++depth;
            TArrayWide2 all;
            GetXmlAttributes(Xr.attributes(), all);
            for (const QString &v : all.value(1))
                if (v.size() > MaxAttribute)
                    fail("an attribute value longer than its limit was handed out");
            GetXmlAttribute(Xr.attributes(), QStringLiteral("tableid"));
            if (depth > 2 && Xr.name().compare(QLatin1String("row"), Qt::CaseInsensitive) == 0) {
                Xr.skipCurrentElement();
                --depth;
            }
        } else if (Xr.isEndElement()) {
            --depth;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool own = data[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (own) {
        static const QString path = QDir::tempPath() + QStringLiteral("/fuzz-persondata-%1.xml").arg(getpid());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            fail("cannot write the scratch file");
        f.close();
        PackageXmlStream stream(path);
        if (!stream.Open())
            fail("cannot open the scratch file");
        walk(stream.Xml(), PackageXmlStream::MaxAttributeBytes);
        if (stream.HasError() && stream.ErrorString().isEmpty())
            fail("a failure without a reason");
        return 0;
    }
    const GuardedXmlSource::Limits small{64, 256, 32};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    GuardedXmlSource source(buffer, GuardedXmlSource::Encoding::Gbk, small, QStringLiteral("person file"));
    source.openReadOnly();
    QXmlStreamReader xr(&source);
    walk(xr, small.Attribute);
    if (source.refused()) {
        if (source.refusal().isEmpty())
            fail("a refusal without a reason");
        if (!xr.hasError())
            fail("a refused file read as good");
    }
    return 0;
}
