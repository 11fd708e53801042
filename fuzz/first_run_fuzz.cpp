// libFuzzer target for what the first-run service sends: the SOAP replies of
// GetData and Welcome, the service description that names the endpoint, the
// table data a GetData result carries (base64 of a binary data packet, which
// the import decodes), and data packets held as hexadecimal text. The first
// byte of an input chooses: 'D' a service description, 'H' a hexadecimal text,
// anything else a SOAP reply. Besides the sanitizers' findings a run fails
// when a refusal gives no reason.

#include "DataPacket.h"
#include "FuzzCheck.h"
#include "IMyHello.h"
#include "SheetHelpers.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("first-run reply", why); }

void decodePacket(const QByteArray &Bytes)
{
    if (Bytes.isEmpty())
        return;
    DataPacket packet;
    QString error;
    if (!DataPacket::decode(Bytes, &packet, &error) && error.isEmpty())
        fail("a data packet refused without a reason");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char mode = char(data[0]);
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (mode == 'D') {
        try {
            if (THTTPRIO::EndpointFromDescription(input, QStringLiteral("IMyHelloservice"), QStringLiteral("IMyHelloPort"))
                    .isEmpty())
                fail("an empty endpoint");
        } catch (const EMyHelloError &e) {
            if (e.Message().isEmpty())
                fail("a description refused without a reason");
        }
        return 0;
    }
    if (mode == 'H') {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QString error;
        const QString text = QString::fromLatin1(input);
        if (HexToStream(text, buffer, &error) != 1) {
            if (error.isEmpty())
                fail("a hexadecimal text refused without a reason");
            if (!bytes.isEmpty())
                fail("a refused hexadecimal text wrote bytes");
            return 0;
        }
        if (bytes.size() != text.size() / 2 || StreamToHex(bytes) != text.left(bytes.size() * 2).toUpper())
            fail("hexadecimal text and bytes disagree");
        decodePacket(bytes);
        return 0;
    }
    try {
        THTTPRIO::ParseResponse(input, QStringLiteral("Welcome"));
    } catch (const EMyHelloError &e) {
        if (e.Message().isEmpty())
            fail("a Welcome reply refused without a reason");
    }
    try {
        const QString result = THTTPRIO::ParseResponse(input, QStringLiteral("GetData"));
        decodePacket(THTTPRIO::PacketOfResult(result, QStringLiteral("dic_area")));
    } catch (const EMyHelloError &e) {
        if (e.Message().isEmpty())
            fail("a GetData reply refused without a reason");
    }
    return 0;
}
