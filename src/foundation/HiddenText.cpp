/*
 * Hides texts as hexadecimal AES-ECB ciphertext through OpenSSL, with GBK as the byte form of
 * text. Hiding prefixes an 8-byte little-endian length and zero-fills the GBK bytes to whole
 * 16-byte blocks before encrypting. Unhiding checks that layout and decrypts, leaving the fill in
 * place, so DecryptText trims it. KeyBytesOf turns key text into 16, 24 or 32 bytes, and cipherFor
 * picks AES-128, -192 or -256 by that size. The key routines report failure through an optional
 * flag and return their input unchanged.
 */
#include "HiddenText.h"

#include "GbkCodec.h"
#include "TBuildSettings.h"

#include <openssl/evp.h>

#include <memory>

namespace {

const EVP_CIPHER *cipherFor(qsizetype keySize)
{
    switch (keySize) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
    }
}

// AES-ECB over whole blocks, no padding.
bool aesEcb(const QByteArray &key, const QByteArray &in, QByteArray *out, bool encrypt)
{
    const EVP_CIPHER *cipher = cipherFor(key.size());
    // Refuses a key size with no matching cipher and input that is not whole blocks.
    if (!cipher || in.size() % 16 != 0)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return false;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
        return false;
    // Padding is off because the input is already whole blocks; with padding on, encrypting would
    // add an extra block.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // Leaves room for one extra block, which the update call may write.
    out->resize(in.size() + 16);
    int written = 0;
    int final = 0;
    auto *o = reinterpret_cast<unsigned char *>(out->data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char *>(in.constData()),
                         int(in.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), o + written, &final) != 1)
        return false;
    out->resize(written + final);
    return out->size() == in.size();
}

void setOk(bool *ok, bool value)
{
    if (ok)
        *ok = value;
}

// Drops bytes up to the blank (control characters and the zero fill) at both
// ends. GBK trail bytes are never that low, so no character is cut.
QByteArray trimLowBytes(const QByteArray &bytes)
{
    // Example: "ab" followed by zero fill becomes "ab". Blanks around the original text are
    // removed as well.
    qsizetype b = 0;
    qsizetype e = bytes.size();
    while (b < e && quint8(bytes[b]) <= 0x20)
        ++b;
    while (e > b && quint8(bytes[e - 1]) <= 0x20)
        --e;
    return bytes.mid(b, e - b);
}

} // namespace

QString BytesToHex(const QByteArray &Bytes)
{
    return QString::fromLatin1(Bytes.toHex().toUpper());
}

// Example: "4A1" gives 0x4A, 0x01. Any non-hex character returns an empty array with false; empty
// text gives an empty array with true.
QByteArray HexToBytes(const QString &Text, bool *ok)
{
    QByteArray out;
    out.reserve(Text.size() / 2 + 1);
    auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < Text.size(); i += 2) {
        const int hi = digit(Text.at(i));
        const int lo = i + 1 < Text.size() ? digit(Text.at(i + 1)) : 0;
        if (hi < 0 || lo < 0) {
            setOk(ok, false);
            return QByteArray();
        }
        // A last single digit is a byte of its own value.
        out.append(char(i + 1 < Text.size() ? hi * 16 + lo : hi));
    }
    setOk(ok, true);
    return out;
}

QByteArray KeyBytesOf(const QString &KeyText, int KeyKind)
{
    // KeyKind 1 gives 24 bytes, 2 gives 32, and any other value 16. Longer GBK key text is cut to
    // size and shorter text is zero-filled.
    const qsizetype size = KeyKind == 1 ? 24 : KeyKind == 2 ? 32 : 16;
    QByteArray key = GbkCodec::fromUnicode(KeyText).left(size);
    key.append(QByteArray(size - key.size(), '\0'));
    return key;
}

QByteArray HideBytes(const QByteArray &plain, const QByteArray &key, bool *ok)
{
    // Example: 5 plain bytes give the prefix 05 followed by seven zero bytes, are padded to 16
    // bytes, and yield 8 + 16 = 24 bytes, which is 48 hex digits.
    QByteArray out(8, '\0');
    quint64 length = quint64(plain.size());
    for (int i = 0; i < 8; ++i) {
        out[i] = char(length & 0xFF);
        length >>= 8;
    }
    QByteArray padded = plain;
    if (padded.size() % 16)
        padded.append(QByteArray(16 - padded.size() % 16, '\0'));
    QByteArray cipherText;
    if (!aesEcb(key, padded, &cipherText, true)) {
        setOk(ok, false);
        return QByteArray();
    }
    setOk(ok, true);
    return out + cipherText;
}

QByteArray UnhideBytes(const QByteArray &hidden, const QByteArray &key, bool *ok)
{
    // The stored length is not used: the zero fill is trimmed by the caller.
    QByteArray plain;
    // Needs the 8-byte prefix followed by whole blocks only.
    if (hidden.size() < 8 || (hidden.size() - 8) % 16 != 0 || !aesEcb(key, hidden.mid(8), &plain, false)) {
        setOk(ok, false);
        return QByteArray();
    }
    setOk(ok, true);
    return plain;
}

QString EncryptWithKey(const QString &Text, const QString &KeyText, int KeyKind, bool *ok)
{
    bool done = false;
    const QByteArray hidden = HideBytes(GbkCodec::fromUnicode(Text), KeyBytesOf(KeyText, KeyKind), &done);
    setOk(ok, done);
    // On failure the text is returned as given, so the caller must check ok to tell the cases
    // apart.
    return done ? BytesToHex(hidden) : Text;
}

QString DecryptWithKey(const QString &HiddenText, const QString &KeyText, int KeyKind, bool *ok)
{
    bool done = false;
    const QByteArray bytes = HexToBytes(HiddenText, &done);
    QByteArray plain;
    // Hex that cannot be read skips decryption entirely.
    if (done)
        plain = UnhideBytes(bytes, KeyBytesOf(KeyText, KeyKind), &done);
    setOk(ok, done);
    return done ? GbkCodec::toUnicode(plain) : HiddenText;
}

QString EncryptText(const QString &Text)
{
    return EncryptWithKey(Text, TBuildSettings::HiddenKeyText(), 0).trimmed();
}

// Uses the built-in key. Empty text, text that is not hex and bytes with the wrong layout all come
// back unchanged, so plain text passes through.
QString DecryptText(const QString &Text)
{
    if (Text.isEmpty())
        return Text;
    bool ok = false;
    const QByteArray bytes = HexToBytes(Text, &ok);
    if (!ok)
        return Text;
    const QByteArray plain = UnhideBytes(bytes, KeyBytesOf(TBuildSettings::HiddenKeyText(), 0), &ok);
    if (!ok)
        return Text;
    return GbkCodec::toUnicode(trimLowBytes(plain));
}
