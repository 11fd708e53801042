#pragma once

// What the data packet targets check after a round trip: the packet read
// back from what we wrote has the same fields and values as the first.

#include "DataPacket.h"

template <typename Fail>
void checkSamePacket(const DataPacket &First, const DataPacket &Second, bool WithTypes, Fail fail)
{
    if (Second.fields.size() != First.fields.size() || Second.rows.size() != First.rows.size())
        fail("the round trip changes the shape");
    for (qsizetype f = 0; f < First.fields.size(); ++f)
        if (Second.fields[f].name != First.fields[f].name || (WithTypes && Second.fields[f].type != First.fields[f].type))
            fail("the round trip changes a field");
    for (qsizetype r = 0; r < First.rows.size(); ++r)
        for (qsizetype f = 0; f < First.fields.size(); ++f) {
            const QVariant &a = First.rows[r][f];
            const QVariant &b = Second.rows[r][f];
            if (a.isNull() != b.isNull()
                || DataPacket::valueText(a, First.fields[f].type) != DataPacket::valueText(b, Second.fields[f].type))
                fail("the round trip changes a value");
        }
}
