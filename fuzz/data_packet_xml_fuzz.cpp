// libFuzzer target for the XML data packets of the unit data packages (".dps":
// cxorg_unit.xml and one file per person table). Besides the sanitizers'
// findings a run fails when a refusal gives no reason, when the packet the
// reader gives does not write, or when what we wrote from it does not read back
// to the same fields and values.

#include "DataPacketXml.h"
#include "FuzzCheck.h"

#include <QByteArray>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("data packet xml", why); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    DataPacket first;
    QString error;
    if (!DataPacketXml::decode(bytes, &first, &error)) {
        if (error.isEmpty())
            fail("refused without a reason");
        return 0;
    }
    QByteArray written;
    // A field name that cannot be an attribute name, or a value that does not
    // fit its field, is refused with a reason.
    if (!DataPacketXml::encode(first, &written, &error)) {
        if (error.isEmpty())
            fail("a write refused without a reason");
        return 0;
    }
    DataPacket second;
    if (!DataPacketXml::decode(written, &second, &error))
        fail("a packet we wrote does not read");
    if (second.fields.size() != first.fields.size() || second.rows.size() != first.rows.size())
        fail("the round trip changes the shape");
    for (qsizetype f = 0; f < first.fields.size(); ++f)
        if (second.fields[f].name != first.fields[f].name || second.fields[f].type != first.fields[f].type)
            fail("the round trip changes a field");
    for (qsizetype r = 0; r < first.rows.size(); ++r)
        for (qsizetype f = 0; f < first.fields.size(); ++f) {
            const QVariant &a = first.rows[r][f];
            const QVariant &b = second.rows[r][f];
            if (a.isNull() != b.isNull()
                || DataPacket::valueText(a, first.fields[f].type) != DataPacket::valueText(b, second.fields[f].type))
                fail("the round trip changes a value");
        }
    return 0;
}
