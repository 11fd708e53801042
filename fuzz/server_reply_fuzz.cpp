// libFuzzer target for the replies of the reporting server (dispatcher and
// processing server): the packet parser, the lookups the client makes in a
// reply ($01, $55, $56, $5c), the request log's one-line form and code names,
// and the data sets a select reply carries. Besides the sanitizers' findings a
// run fails when the parsed items disagree with each other or with the bytes
// received, when a refusal gives no reason, or when a reply built again from
// the parsed items does not parse to the same items.

#include "DataPacket.h"
#include "FuzzCheck.h"
#include "UnitClientPublic.h"

#include <QByteArray>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("server reply", why); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TClientCommand reply;
    const bool parsed = DecodePacket(bytes, reply);
    if (parsed != (bytes.size() >= 6))
        fail("a packet is refused or taken against its length");
    if (!parsed) {
        if (reply.Status.isEmpty() || reply.Status == QLatin1String("ok"))
            fail("refused without a reason");
        if (!PacketToText(bytes).isEmpty())
            fail("a log text for a packet shorter than its header");
        return 0;
    }
    if (reply.Status != QLatin1String("ok"))
        fail("a parsed packet with a failure status");
    const qsizetype n = reply.ItemIds.size();
    if (reply.ItemCount != n || reply.ItemLengths.size() != n || reply.ItemTexts.size() != n || reply.ItemData.size() != n)
        fail("the item lists disagree");
    qint64 used = 6;
    for (qsizetype i = 0; i < n; ++i) {
        bool ok = false;
        if (reply.ItemLengths.at(i).toLongLong(&ok) != reply.ItemData.at(i).size() || !ok)
            fail("an item's length is not the size of its data");
        used += 6 + reply.ItemData.at(i).size();
        PacketCodeName(reply.ItemIds.at(i));
    }
    if (used > bytes.size())
        fail("items reach past the bytes received");
    PacketCodeName(reply.Code);

    // What the client looks up in a reply.
    for (const char *id : {"$01", "$55", "$56", "$5c", "$5C", "$0001"}) {
        bool found = false;
        const QString text = FindItemText(QLatin1String(id), reply, &found);
        if (!found && !text.isEmpty())
            fail("a text for an item that is not there");
    }
    const QString logText = PacketToText(bytes);
    if (reply.TotalLength != QLatin1String("0") && logText.isEmpty())
        fail("no log text for a packet with a total length");

    // The data sets of a select reply (items from the third on).
    for (qsizetype i = 2; i < n; ++i) {
        if (reply.ItemData.at(i).isEmpty())
            continue;
        DataPacket set;
        QString error;
        if (!DataPacket::decode(reply.ItemData.at(i), &set, &error) && error.isEmpty())
            fail("a data set refused without a reason");
    }

    // The same items packed again parse to the same items.
    TClientCommand again = reply;
    quint64 total = 6;
    for (const QByteArray &item : std::as_const(reply.ItemData))
        total += 6 + quint64(item.size());
    again.TotalLength = QString::number(total);
    QByteArray rebuilt;
    if (!EncodePacket(again, rebuilt))
        fail("the parsed items cannot be packed again");
    TClientCommand back;
    if (!DecodePacket(rebuilt, back) || back.ItemIds != reply.ItemIds || back.ItemData != reply.ItemData
        || back.Code != reply.Code)
        fail("a packet built from parsed items parses to other items");
    return 0;
}
