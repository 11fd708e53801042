/*
 * Tests the ID allocators of TMetadataNumbering and the TrimText helper without a database. Each
 * table-driven case passes a type or table and the IDs already present, then checks the returned
 * ID. An empty result must always come with a non-empty error text, and a non-empty result with an
 * empty one. The cases fix several rules: numbers compare as numbers rather than text, stored IDs
 * are trimmed, collisions ignore case, date-sign companions and a longer table's fields that share
 * the prefix are skipped, and field numbers stop at 99 and page codes at ten digits.
 */
#include "TMetadataNumbering.h"
#include "TrimText.h"

#include <gtest/gtest.h>

namespace {

// Builds a QStringList from UTF-8 literals so the cases can be written as brace lists.
QStringList ids(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

// One table-ID case. typeIds are the IDs already held by tables of the requested type, and allIds
// is the list the next ID is checked against for collisions with any table.
struct TableCase
{
    const char *type;
    QStringList typeIds;
    QStringList allIds;
    const char *expected; // empty: refused
};

TEST(MetadataNumbering, TableIDs)
{
    // Worked examples: for type 2 with c98, c100 and c99 the largest number, 100, plus one gives
    // c101. Types 3 and 4 each have one fixed ID, so once it exists a second is refused. Type 9 is
    // not a known type and is refused.
    const TableCase cases[] = {
        {"2", {}, ids({"a01", "org_unit", "xspictures"}), "c01"},
        {"1", {}, {}, "a01"},
        {"3", {}, {}, "org_unit"},
        {"4", {}, {}, "xspictures"},
        {"2", ids({"c05"}), ids({"c05"}), "c06"},
        {"2", ids({"c01", "c02", "c03", "c04", "c05", "c06", "c07", "c08", "c09"}), {}, "c10"},
        {"2", ids({"c10", "c09"}), {}, "c11"},
        // Text order would pick c99 over c100 and repeat c100.
        {"2", ids({"c98", "c100", "c99"}), {}, "c101"},
        {"2", ids({"c99"}), {}, "c100"},
        {"2", ids({" c07 \t"}), {}, "c08"},
        {"1", ids({"a01"}), ids({"a01"}), "a02"},
        // No numbered form to go on: the first ID is taken already.
        {"3", ids({"org_unit"}), ids({"org_unit"}), ""},
        {"4", ids({"xspictures"}), ids({"XSPICTURES"}), ""},
        // The next number collides with a table of another type.
        {"2", ids({"c01"}), ids({"c01", "C02"}), ""},
        {"9", {}, {}, ""},
    };
    for (const TableCase &c : cases) {
        QString error;
        // error is an out parameter and is expected to stay empty when an ID is returned.
        const QString got = TMetadataNumbering::NextTableID(QString::fromUtf8(c.type), c.typeIds, c.allIds, error);
        SCOPED_TRACE(c.typeIds.join(u',').toStdString());
        EXPECT_EQ(got.toStdString(), c.expected);
        // *c.expected tests the first character of the C string, so an empty expected ID requires
        // a set error and any other requires none.
        EXPECT_EQ(error.isEmpty(), *c.expected != 0) << error.toStdString();
    }
}

TEST(MetadataNumbering, FieldIDs)
{
    struct Case
    {
        const char *table;
        QStringList fields;
        const char *expected;
    };
    // full holds c0101 to c0199, every number the two-digit suffix allows. upTo98 stops at c0198,
    // leaving only c0199 free.
    QStringList full;
    for (int i = 1; i <= 99; ++i)
        full << QStringLiteral("c01%1").arg(i, 2, 10, QLatin1Char('0'));
    QStringList upTo98 = full.mid(0, 98);
    const Case cases[] = {
        {"c03", {}, "c0301"},
        {"c03", ids({"ID", "parentID", "personID", "unitID", "sort", "flag", "flag1", "cDate"}), "c0301"},
        {"c03", ids({"ID", "c0301"}), "c0302"},
        {"c01", ids({"c0109", "c0102"}), "c0110"},
        // A date-sign companion field does not count.
        {"c01", ids({"c0101", "c0102", "c0105dateSign"}), "c0103"},
        {"c01", ids({"c0101", "c0199dateSign"}), "c0102"},
        // Fields of another table that share the prefix do not count.
        {"c10", ids({"c1001", "c10001", "c10099"}), "c1002"},
        {"c01", upTo98, "c0199"},
        {"c01", full, ""},
        {"a01", ids({"A0105", "a0107", "a01xx"}), "a0108"},
    };
    for (const Case &c : cases) {
        QString error;
        const QString got = TMetadataNumbering::NextFieldID(QString::fromUtf8(c.table), c.fields, error);
        SCOPED_TRACE(c.table);
        EXPECT_EQ(got.toStdString(), c.expected);
        EXPECT_EQ(error.isEmpty(), *c.expected != 0);
        // The refusal for a full table must mention 99, the last field number.
        if (!*c.expected) {
            EXPECT_TRUE(error.contains(QStringLiteral("99"))) << error.toStdString();
        }
    }
}

TEST(MetadataNumbering, PageCodes)
{
    QString error;
    // Page codes are ten zero-padded digits. abc and the empty string are skipped, so 0000000011
    // alone decides the next code, 0000000012.
    EXPECT_EQ(TMetadataNumbering::NextPageCode({}, error), QStringLiteral("0000000001"));
    EXPECT_EQ(TMetadataNumbering::NextPageCode(ids({"0000000009", "0000000003"}), error), QStringLiteral("0000000010"));
    EXPECT_EQ(TMetadataNumbering::NextPageCode(ids({"0000000011", "abc", ""}), error), QStringLiteral("0000000012"));
    EXPECT_TRUE(error.isEmpty());
    // 9999999999 is the largest ten-digit code, so no next code exists and the error is set.
    EXPECT_TRUE(TMetadataNumbering::NextPageCode(ids({"9999999999"}), error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(TrimTextTest, RemovesControlsAndBlanksOnly)
{
    // Leading and trailing spaces and ASCII control characters such as 0x01 and 0x1f are removed,
    // but the inner blank of "abc d" stays.
    EXPECT_EQ(TrimText(QStringLiteral(" \t\r\n\x01" "abc d\x1f ")), QStringLiteral("abc d"));
    // Wider whitespace belongs to the value.
    const QString ideographic = QString(QChar(0x3000)) + QStringLiteral("x") + QChar(0x00A0);
    // The ideographic space and the no-break space lie outside the stripped set, so the text comes
    // back unchanged.
    EXPECT_EQ(TrimText(ideographic), ideographic);
    // A string of only blanks trims to empty.
    EXPECT_EQ(TrimText(QStringLiteral("   ")), QString());
    EXPECT_EQ(TrimText(QString()), QString());
}

} // namespace
