/*
 * Tests PasswordHash. Hash gives a text of four $-separated parts: scheme name, iteration count,
 * base64 salt and base64 digest. Verify checks a password against such a text, or compares plain
 * text when the stored value is a legacy one not in that form. NeedsRehash tells when a stored
 * hash used fewer iterations than the current default. SetIterationsForTests changes that default
 * and is set back right after use, and most tests pass a count of 1000 directly.
 */
#include "PasswordHash.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(PasswordHash, HashesVerifyAndDifferBySalt)
{
    // Quotes, backslashes and an injection-like text check that the password is taken only as
    // data; the 10000-character one checks that the output length does not grow with the input.
    const QStringList samples = {
        QStringLiteral("735"),
        QStringLiteral("it's a \"quote\""),
        QStringLiteral("back\\slash\\"),
        QString::fromUtf8("密码测试中文"),
        QStringLiteral("x' OR '1'='1"),
        QString(10000, u'p'),
    };
    for (const QString &plain : samples) {
        // Each call draws a new salt, so two hashes of one password differ and both still verify.
        const QString h1 = PasswordHash::Hash(plain, 1000);
        const QString h2 = PasswordHash::Hash(plain, 1000);
        EXPECT_TRUE(PasswordHash::IsHashed(h1));
        EXPECT_TRUE(h1.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
        EXPECT_NE(h1, h2) << "two hashes of one password share a salt";
        EXPECT_FALSE(h1.contains(plain)) << qPrintable(plain.left(40));
        EXPECT_LE(h1.size(), 255) << "must fit Managers_Pwd";
        EXPECT_TRUE(PasswordHash::Verify(plain, h1));
        EXPECT_TRUE(PasswordHash::Verify(plain, h2));
        // One character more, or one less, must fail.
        EXPECT_FALSE(PasswordHash::Verify(plain + u'x', h1));
        EXPECT_FALSE(PasswordHash::Verify(plain.left(plain.size() - 1), h1));
    }
}

TEST(PasswordHash, DefaultFormHasFourParts)
{
    const QString h = PasswordHash::Hash(QStringLiteral("735"));
    const QStringList parts = h.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(0), QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts.at(1).toInt(), PasswordHash::DefaultIterations());
    // After base64 decoding, the salt is 16 bytes and the digest 32.
    EXPECT_EQ(QByteArray::fromBase64(parts.at(2).toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts.at(3).toLatin1()).size(), 32);
}

TEST(PasswordHash, LegacyPlainValuesCompareAsText)
{
    // A value without the scheme prefix is taken as a legacy plain password.
    EXPECT_FALSE(PasswordHash::IsHashed(QStringLiteral("735")));
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("735"), QStringLiteral("735")));
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("7350"), QStringLiteral("735")));
    // Plain comparison is exact: a trailing blank fails.
    EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("735 "), QStringLiteral("735")));
}

TEST(PasswordHash, DamagedHashTextNeverMatches)
{
    const QString good = PasswordHash::Hash(QStringLiteral("735"), 1000);
    const QStringList parts = good.split(u'$');
    // Each text lacks a part, has a zero, negative, overflowing or non-numeric count, bad base64,
    // an empty digest, or an extra part.
    const QStringList damaged = {
        QStringLiteral("pbkdf2-sha256$"),
        QStringLiteral("pbkdf2-sha256$1000$") + parts.at(2),
        QStringLiteral("pbkdf2-sha256$0$") + parts.at(2) + u'$' + parts.at(3),
        QStringLiteral("pbkdf2-sha256$-5$") + parts.at(2) + u'$' + parts.at(3),
        QStringLiteral("pbkdf2-sha256$99999999999$") + parts.at(2) + u'$' + parts.at(3),
        QStringLiteral("pbkdf2-sha256$abc$") + parts.at(2) + u'$' + parts.at(3),
        QStringLiteral("pbkdf2-sha256$1000$!!!$") + parts.at(3),
        QStringLiteral("pbkdf2-sha256$1000$") + parts.at(2) + QStringLiteral("$"),
        QStringLiteral("pbkdf2-sha256$1000$") + parts.at(2) + u'$' + parts.at(3) + QStringLiteral("$x"),
    };
    for (const QString &d : damaged)
        EXPECT_FALSE(PasswordHash::Verify(QStringLiteral("735"), d)) << qPrintable(d);
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("735"), good));
}

} // namespace

TEST(PasswordHash, NewHashesUseTheStandardCountAndWeakerOnesAskForARehash)
{
    // The default count in force for this test run.
    const int suite = PasswordHash::DefaultIterations();
    EXPECT_EQ(PasswordHash::StandardIterations, 600000);
    // Raises the default to the standard count for one hash, then puts back the suite's default.
    PasswordHash::SetIterationsForTests(PasswordHash::StandardIterations);
    const QString standard = PasswordHash::Hash(QStringLiteral("735"));
    PasswordHash::SetIterationsForTests(suite);
    EXPECT_TRUE(standard.startsWith(QStringLiteral("pbkdf2-sha256$600000$"))) << qPrintable(standard);
    EXPECT_TRUE(PasswordHash::Verify(QStringLiteral("735"), standard));

    // One iteration below the default asks for a rehash; the default itself and the higher
    // standard count do not.
    EXPECT_TRUE(PasswordHash::NeedsRehash(PasswordHash::Hash(QStringLiteral("735"), suite - 1)));
    EXPECT_FALSE(PasswordHash::NeedsRehash(PasswordHash::Hash(QStringLiteral("735"), suite)));
    EXPECT_FALSE(PasswordHash::NeedsRehash(standard));
    // Not a hash of ours, or a damaged one: nothing to rehash here (the plain
    // form has its own rule, a damaged text never verifies).
    EXPECT_FALSE(PasswordHash::NeedsRehash(QStringLiteral("735")));
    EXPECT_FALSE(PasswordHash::NeedsRehash(QStringLiteral("pbkdf2-sha256$0$AAAA$AAAA")));
}
