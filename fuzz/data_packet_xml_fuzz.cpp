// libFuzzer target for the XML data packets of the unit data packages (".dps":
// cxorg_unit.xml and one file per person table). Besides the sanitizers'
// findings a run fails when a refusal gives no reason, when the packet the
// reader gives does not write, or when what we wrote from it does not read back
// to the same fields and values.

#include "DataPacketXml.h"
#include "FuzzCheck.h"
#include "SamePacket.h"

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
    checkSamePacket(first, second, true, fail);
    return 0;
}
