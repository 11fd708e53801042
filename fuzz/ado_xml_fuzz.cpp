// libFuzzer target for the ADO XML recordsets of the structure files (".PRP":
// one ".mta" per metadata table). Besides the sanitizers' findings a run fails
// when a refusal gives no reason, or when a recordset it read, written again,
// does not read back to the same fields and values.

#include "AdoXmlRecordset.h"
#include "FuzzCheck.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("ado xml", why); }

bool readText(const QByteArray &Text, AdoXml::Recordset &Out, QString &Error)
{
    QByteArray copy = Text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return AdoXml::Read(buffer, Text.size(), Out, Error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    AdoXml::Recordset first;
    QString error;
    if (!readText(bytes, first, error)) {
        if (error.isEmpty())
            fail("refused without a reason");
        if (!first.Fields.isEmpty() || !first.Rows.isEmpty())
            fail("a refused recordset left rows behind");
        return 0;
    }
    QByteArray written;
    // A character XML cannot carry is refused with a reason.
    if (!AdoXml::Writer::ToText(first.Fields, first.Rows, written, &error)) {
        if (error.isEmpty())
            fail("a write refused without a reason");
        return 0;
    }
    AdoXml::Recordset second;
    if (!readText(written, second, error))
        fail("a recordset we wrote does not read");
    if (second.Fields.size() != first.Fields.size() || second.Rows.size() != first.Rows.size())
        fail("the round trip changes the shape");
    for (qsizetype f = 0; f < first.Fields.size(); ++f)
        if (second.Fields[f].Name != first.Fields[f].Name)
            fail("the round trip changes a field name");
    for (qsizetype r = 0; r < first.Rows.size(); ++r)
        for (qsizetype f = 0; f < first.Fields.size(); ++f) {
            const QVariant &a = first.Rows[r].value(f);
            const QVariant &b = second.Rows[r].value(f);
            if (a.isValid() != b.isValid() || a.toString() != b.toString() || a.toByteArray() != b.toByteArray())
                fail("the round trip changes a value");
        }
    return 0;
}
