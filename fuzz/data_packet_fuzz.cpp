// libFuzzer target for the binary data-packet decoder (every table that other
// installations, the reporting server and the first-run service send). Besides
// the sanitizers' findings a run fails when a refusal gives no reason, when a
// packet we wrote from a decoded one does not decode, or when encoding it again
// gives other bytes or other values (the round trip is a fixed point).

#include "DataPacket.h"
#include "FuzzCheck.h"
#include "SamePacket.h"

#include <QByteArray>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("data packet", why); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    DataPacket first;
    QString error;
    if (!DataPacket::decode(bytes, &first, &error)) {
        if (error.isEmpty())
            fail("refused without a reason");
        return 0;
    }
    QByteArray encoded;
    // A value that our layout cannot hold (an unsigned value above INT64_MAX, a name
    // outside GBK) is refused with a reason.
    if (!first.encode(&encoded, &error)) {
        if (error.isEmpty())
            fail("encode refused without a reason");
        return 0;
    }
    DataPacket second;
    if (!DataPacket::decode(encoded, &second, &error))
        fail("a packet we wrote does not decode");
    QByteArray again;
    if (!second.encode(&again, &error))
        fail("a packet we read from our own does not encode");
    if (again != encoded)
        fail("encoding a packet we wrote gives other bytes");
    checkSamePacket(first, second, false, fail);
    return 0;
}
