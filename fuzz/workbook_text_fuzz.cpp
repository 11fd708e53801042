// libFuzzer target for the workbook text form and our byte form (templates and
// every workbook image stored in the database). The first byte chooses what the
// rest is: 'Q' a text form as stored ("QVWB1:" and base 64), an even byte a byte
// form as it stands, an odd byte the payload of a byte form, which this target
// compresses and frames so that the fuzzer reaches the decoder behind the
// checksum. Besides the sanitizers' findings a run fails when a refusal gives no
// reason, or when a workbook that was accepted does not come back the same
// through our byte form and through the text form.

#include "FuzzCheck.h"
#include "Workbook.h"
#include "WorkbookTextForm.h"

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("workbook text", why); }

QByteArray framed(const QByteArray &payload)
{
    QByteArray out("QVWB\0\1\0\0", 8);
    char be[4];
    qToBigEndian(quint32(payload.size()), be);
    out.append(be, 4);
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(payload.constData()), uInt(payload.size()))), be);
    out.append(be, 4);
    QByteArray packed(qsizetype(compressBound(uLong(payload.size()))), '\0');
    uLongf length = uLongf(packed.size());
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &length, reinterpret_cast<const Bytef *>(payload.constData()),
                  uLong(payload.size()), 1) != Z_OK)
        abort();
    packed.resize(qsizetype(length));
    return out + packed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    WorkbookTextForm form;
    bool accepted;
    if (input.at(0) == 'Q')
        accepted = form.SetText(QString::fromLatin1(input));
    else if (quint8(input.at(0)) % 2 == 1)
        accepted = form.LoadBytes(framed(input.mid(1)));
    else
        accepted = form.LoadBytes(input.mid(1));
    if (!accepted) {
        if (form.errorString().isEmpty())
            fail("refused without a reason");
        return 0;
    }
    Workbook first;
    if (!first.ReadFromBuffer(form.GetBytes()))
        fail("the text form accepts what the workbook refuses");
    const QByteArray encoded = first.SaveToBuffer();
    Workbook second;
    if (!second.ReadFromBuffer(encoded))
        fail("a workbook we wrote does not read");
    if (second.SaveToBuffer() != encoded)
        fail("writing a workbook we read from our own gives other bytes");
    WorkbookTextForm text;
    if (!text.LoadBytes(encoded))
        fail("the text form refuses our bytes");
    WorkbookTextForm back;
    if (!back.SetText(text.GetText()) || back.GetBytes() != encoded)
        fail("the text form does not come back");
    return 0;
}
