// libFuzzer target for GuardedXmlSource, the guard between every package XML
// reader and its file: the input read through the guard by a
// QXmlStreamReader, token by token. The first byte chooses the encoding
// rule (bits 0-1: GBK, GBK unless UTF-8, UTF-8) and the depth (bit 2: the
// readers' own, else 8); the limits are a few dozen bytes, so that inputs of
// fuzzing size reach every refusal. Besides the sanitizers' findings a run
// fails when the reader is given anything longer or deeper than the guard
// lets through (an attribute value, a text, open elements), when what is
// handed on does not start with the guard's declaration, when a refusal gives
// no reason, or when a refused input is read as good.

#include "FuzzCheck.h"
#include "GuardedXmlSource.h"

#include <QBuffer>
#include <QByteArray>
#include <QXmlStreamReader>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("guarded xml", why); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    using E = GuardedXmlSource::Encoding;
    const E codings[] = {E::Gbk, E::GbkUnlessUtf8, E::Utf8, E::Utf8};
    const E coding = codings[data[0] & 3];
    GuardedXmlSource::Limits limits{64, 256, 32};
    if (!(data[0] & 4))
        limits.Depth = 8;
    QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    GuardedXmlSource source(buffer, coding, limits, QStringLiteral("fuzz input"));
    source.openReadOnly();
    QXmlStreamReader xr(&source);
    int depth = 0;
    while (!xr.atEnd()) {
        xr.readNext();
        if (xr.isStartElement()) {
            if (++depth > limits.Depth)
                fail("elements deeper than the limit were handed out");
            for (const QXmlStreamAttribute &a : xr.attributes())
                if (a.value().size() > limits.Attribute)
                    fail("an attribute value longer than its limit was handed out");
        } else if (xr.isEndElement()) {
            --depth;
        } else if (xr.isCharacters() && xr.text().size() > std::max(limits.Text, limits.Markup)) {
            fail("a text longer than its limit was handed out");
        }
    }
    if (source.refused()) {
        if (source.refusal().isEmpty())
            fail("a refusal without a reason");
        if (!xr.hasError())
            fail("a refused input read as good");
    }

    // What is handed on, read without the XML reader: under the guard's own
    // declaration of UTF-8, which no later one can change.
    buffer.seek(0);
    GuardedXmlSource again(buffer, coding, limits, QStringLiteral("fuzz input"));
    again.openReadOnly();
    const QByteArray handed = again.readAll();
    if (!handed.isEmpty() && !handed.startsWith(GuardedXmlSource::Declaration))
        fail("bytes handed on without the guard's declaration");
    return 0;
}
