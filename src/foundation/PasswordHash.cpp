/*
 * Makes and checks salted PBKDF2-HMAC-SHA256 password hashes in the text form
 * scheme$iterations$salt$hash. Hash draws a random 16-byte salt and derives 32 bytes. Verify
 * parses the stored text, derives as many bytes as the stored hash holds, and compares them in
 * constant time; a text without the scheme prefix is compared as plain text. New hashes take their
 * iteration count from one shared value, which NeedsRehash also compares against.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>


namespace {

constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
// A stored text may come from another installation: bound the work it can ask for.
constexpr int MaxIterations = 10000000;

QLatin1String scheme() { return QLatin1String("pbkdf2-sha256"); }

// A failed derivation throws std::runtime_error rather than returning bytes that could match.
QByteArray derive(const QByteArray &plain, const QByteArray &salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    if (PKCS5_PBKDF2_HMAC(plain.constData(), int(plain.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString &stored, Parsed &p)
{
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts.at(0) != scheme())
        return false;
    bool ok = false;
    p.iterations = parts.at(1).toInt(&ok);
    // A count that is not a number, or lies outside 1 to MaxIterations, makes the whole text
    // unparseable. For example, a count of 0 or of 20000000 is refused.
    if (!ok || p.iterations < 1 || p.iterations > MaxIterations)
        return false;
    const auto opts = QByteArray::AbortOnBase64DecodingErrors;
    auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), opts);
    auto hash = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), opts);
    // An empty hash is refused, since comparing zero bytes would match any password. The 64-byte
    // cap bounds the length Verify asks PBKDF2 to derive.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.isEmpty() || hash.decoded.size() > 64)
        return false;
    p.salt = salt.decoded;
    p.hash = hash.decoded;
    return true;
}

int g_iterations = PasswordHash::StandardIterations;

} // namespace

int PasswordHash::DefaultIterations()
{
    return g_iterations;
}

void PasswordHash::SetIterationsForTests(int Iterations)
{
    // Out-of-range values are clamped, not refused: 0 becomes 1.
    g_iterations = qBound(1, Iterations, MaxIterations);
}

bool PasswordHash::NeedsRehash(const QString &Stored)
{
    Parsed p;
    return parse(Stored, p) && p.iterations < g_iterations;
}

QString PasswordHash::Hash(const QString &Plain, int Iterations)
{
    // Zero, which is the default argument, and any out-of-range count both fall back to the shared
    // count.
    if (Iterations < 1 || Iterations > MaxIterations)
        Iterations = g_iterations;
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1)
        throw std::runtime_error("no random bytes for a password salt");
    const QByteArray hash = derive(Plain.toUtf8(), salt, Iterations, HashBytes);
    return scheme() + u'$' + QString::number(Iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
           + QString::fromLatin1(hash.toBase64());
}

bool PasswordHash::IsHashed(const QString &Stored)
{
    return Stored.startsWith(scheme() + u'$');
}

bool PasswordHash::Verify(const QString &Plain, const QString &Stored)
{
    // A legacy value is compared directly; this comparison is not constant-time.
    if (!IsHashed(Stored))
        return Plain == Stored;
    Parsed p;
    if (!parse(Stored, p))
        return false;
    const QByteArray candidate = derive(Plain.toUtf8(), p.salt, p.iterations, int(p.hash.size()));
    // The candidate was derived with the stored hash's length, so both buffers hold exactly
    // p.hash.size() bytes.
    return CRYPTO_memcmp(candidate.constData(), p.hash.constData(), size_t(p.hash.size())) == 0;
}
