/*
 * Converts between GBK bytes and UTF-16 or UTF-8 through three lookup tables, which are filled
 * once from iconv's answer for each single character. iconv is used only while the tables are
 * built; each direction has its own descriptor and mutex, because a descriptor keeps shift state.
 * decodeGbk walks the bytes and emits one UTF-16 unit per character: ASCII as it is, a mapped
 * lead/trail pair from the pair table, and otherwise the single-byte table or U+FFFD. toUnicode
 * and toUtf8 feed those units into a buffer sized for the worst case and then truncate it.
 * fromUnicode looks each unit up in the encode table and writes '?' for any unit that has no GBK
 * form.
 */
#include "GbkCodec.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace {

// iconv descriptors keep state, so each direction is used under a lock.
struct Converter
{
    // If iconv_open fails, cd holds (iconv_t)-1, and the destructor tests for that value before it
    // closes anything.
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
    iconv_t cd;
    std::mutex lock;
};

Converter &decoder()
{
    // A function-local static, so it is built on first use and C++ makes that construction
    // thread-safe; the UTF-16LE units it writes are appended directly into a QString.
    static Converter c("UTF-16LE", "GBK");
    return c;
}

Converter &encoder()
{
    static Converter c("GBK", "UTF-16LE");
    return c;
}

QString iconvToUnicode(const char *data, qsizetype size);
QByteArray iconvFromUnicode(const QString &text, bool *ok);

// The conversions as tables, made once from iconv's own answers for every
// character (so that they give exactly what iconv gives) and then used
// without a lock: a GBK file of a whole database is converted at memory speed.
struct Tables
{
    // GBK -> UTF-16: single bytes 0x80..0xFF, pairs (lead 0x81..0xFE, trail
    // 0x40..0xFE); 0 means none.
    char16_t single[128] = {};
    // 126 rows for the leads 0x81..0xFE and 191 columns for the trails 0x40..0xFE (0xFE - 0x40 +
    // 1); the pair 0x81 0x40 is pair[0][0].
    char16_t pair[126][191] = {};
    // UTF-16 -> GBK: one or two bytes (the lead in the high byte); 0 means none.
    quint16 encode[65536] = {};

    // Roughly 128 + 24066 + 65408 iconv calls, made once per process on the first call to
    // tables().
    Tables()
    {
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char c = char(b);
            const QString u = iconvToUnicode(&c, 1);
            // An entry is kept only when iconv gives exactly one unit that is not U+FFFD; a
            // rejected byte gives U+FFFD and leaves the entry 0.
            if (u.size() == 1 && u.at(0) != QChar(QChar::ReplacementCharacter))
                single[b - 0x80] = u.at(0).unicode();
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char bytes[2] = {char(lead), char(trail)};
                const QString u = iconvToUnicode(bytes, 2);
                if (u.size() == 1 && u.at(0) != QChar(QChar::ReplacementCharacter))
                    pair[lead - 0x81][trail - 0x40] = u.at(0).unicode();
            }
        }
        // ASCII is skipped because both directions copy it directly; a lone surrogate has no GBK
        // form, so surrogate entries stay 0.
        for (int c = 0x80; c < 0x10000; ++c) {
            if (QChar::isSurrogate(char16_t(c)))
                continue;
            bool ok = true;
            const QByteArray g = iconvFromUnicode(QString(QChar(char16_t(c))), &ok);
            if (!ok)
                continue;
            // A two-byte answer is stored with the lead in the high byte: the bytes 0xB0 0xA1
            // become 0xB0A1. Because every lead is at least 0x81, a two-byte code is always above
            // 0xFF.
            if (g.size() == 1)
                encode[c] = quint16(uchar(g.at(0)));
            else if (g.size() == 2)
                encode[c] = quint16((uchar(g.at(0)) << 8) | uchar(g.at(1)));
        }
    }
};

const Tables &tables()
{
    // The tables hold about 180 KB, so they live on the heap; the static initialisation makes
    // concurrent first callers wait for a single build.
    static const std::unique_ptr<Tables> t = std::make_unique<Tables>();
    return *t;
}

// Calls Out(unit) for each UTF-16 unit of the GBK bytes, as iconv decodes them
// (an invalid or cut sequence gives U+FFFD and skips one byte).
template <typename Out>
void decodeGbk(const char *data, qsizetype size, Out &&out)
{
    const Tables &t = tables();
    const uchar *p = reinterpret_cast<const uchar *>(data);
    const uchar *end = p + size;
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            out(char16_t(c));
            ++p;
            continue;
        }
        // A pair is possible only when a second byte follows; a lead in the last position falls
        // through to the single-byte lookup.
        if (c >= 0x81 && c <= 0xFE && p + 1 < end) {
            const uchar trail = p[1];
            if (trail >= 0x40 && trail <= 0xFE) {
                const char16_t u = t.pair[c - 0x81][trail - 0x40];
                // A pair with no mapping emits nothing here: the lead alone is decoded below, and
                // its trail is examined again as the next byte, which is iconv's skip-one-byte
                // behaviour.
                if (u) {
                    out(u);
                    p += 2;
                    continue;
                }
            }
        }
        // This covers 0x80, 0xFF, an unmapped lead, and a lead whose pair failed; a zero entry
        // becomes U+FFFD.
        const char16_t s = t.single[c - 0x80];
        out(s ? s : char16_t(QChar::ReplacementCharacter));
        ++p;
    }
}

} // namespace

QString GbkCodec::toUnicode(const QByteArray &gbk)
{
    return toUnicode(gbk.constData(), gbk.size());
}

QString GbkCodec::toUnicode(const char *data, qsizetype size)
{
    QString out;
    if (size <= 0)
        return out;
    // Each byte yields at most one unit, so size units always suffice; for example, four bytes
    // forming two pairs truncate to 2 units.
    out.resize(size);
    char16_t *w = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = w;
    decodeGbk(data, size, [&](char16_t u) { *w++ = u; });
    out.truncate(w - begin);
    return out;
}

QByteArray GbkCodec::toUtf8(const char *data, qsizetype size)
{
    QByteArray out;
    if (size <= 0)
        return out;
    // Each byte yields at most one BMP unit, and a BMP unit takes at most three UTF-8 bytes, so
    // size * 3 bytes are enough.
    out.resize(size * 3 + 4);
    char *w = out.data();
    char *const begin = w;
    decodeGbk(data, size, [&](char16_t u) {
        if (u < 0x80) {
            *w++ = char(u);
        } else if (u < 0x800) {
            *w++ = char(0xC0 | (u >> 6));
            *w++ = char(0x80 | (u & 0x3F));
        } else {
            *w++ = char(0xE0 | (u >> 12));
            *w++ = char(0x80 | ((u >> 6) & 0x3F));
            *w++ = char(0x80 | (u & 0x3F));
        }
    });
    out.truncate(w - begin);
    return out;
}

QByteArray GbkCodec::fromUnicode(const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
    QByteArray out;
    const qsizetype n = text.size();
    if (n == 0)
        return out;
    const Tables &t = tables();
    // Each unit gives at most two bytes; a surrogate pair that becomes '?' takes one byte for two
    // units.
    out.resize(n * 2);
    char *w = out.data();
    char *const begin = w;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            *w++ = char(c);
            continue;
        }
        // Surrogates are never looked up, so a non-BMP character becomes one '?' and clears *ok.
        const quint16 g = QChar::isSurrogate(c) ? 0 : t.encode[c];
        if (g == 0) {
            if (ok)
                *ok = false;
            *w++ = '?';
            // The whole character: a high surrogate takes the unit after it along.
            if (QChar::isHighSurrogate(c) && i + 1 < n)
                ++i;
            continue;
        }
        if (g > 0xFF)
            *w++ = char(g >> 8);
        *w++ = char(g & 0xFF);
    }
    out.truncate(w - begin);
    return out;
}

namespace {

QString iconvToUnicode(const char *data, qsizetype size)
{
    QString out;
    if (size <= 0)
        return out;
    Converter &c = decoder();
    std::lock_guard guard(c.lock);
    // The shift state is reset first, because the shared descriptor may have been left
    // mid-sequence by an earlier call.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(size);
    char *in = const_cast<char *>(data);
    size_t inLeft = size_t(size);
    char16_t buffer[1024];
    while (inLeft > 0) {
        char *outPtr = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t r = iconv(c.cd, &in, &inLeft, &outPtr, &outLeft);
        // Whatever was converted before an error or a full buffer is appended first, so it is not
        // lost.
        out.append(reinterpret_cast<const QChar *>(buffer), (sizeof(buffer) - outLeft) / 2);
        if (r == size_t(-1)) {
            // E2BIG only means the buffer filled up; the loop drains it and continues from where
            // iconv stopped.
            if (errno == E2BIG)
                continue;
            // EILSEQ: an invalid sequence; EINVAL: cut at the end. Skip one byte.
            out.append(QChar(QChar::ReplacementCharacter));
            ++in;
            --inLeft;
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

QByteArray iconvFromUnicode(const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
    QByteArray out;
    if (text.isEmpty())
        return out;
    Converter &c = encoder();
    std::lock_guard guard(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(text.size() * 2);
    // The QString's storage is passed to iconv as bytes, so inLeft counts bytes: two per unit.
    char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
    size_t inLeft = size_t(text.size()) * 2;
    char buffer[2048];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t r = iconv(c.cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, qsizetype(sizeof(buffer) - outLeft));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            if (ok)
                *ok = false;
            out.append('?');
            // Skip the whole character: a surrogate pair is two code units.
            const char16_t unit = *reinterpret_cast<const char16_t *>(in);
            // A high surrogate with its partner present is skipped as 4 bytes; anything else is
            // skipped as one 2-byte unit.
            const size_t skip = (QChar::isHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
            in += skip;
            inLeft -= std::min(skip, inLeft);
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

} // namespace

// This runs the full conversion and throws the bytes away; only *ok is kept.
bool GbkCodec::canEncode(const QString &text)
{
    bool ok = true;
    fromUnicode(text, &ok);
    return ok;
}

// The pointer refers to the heap tables held by tables()'s static, which stay in place until the
// program exits.
const quint16 *GbkCodec::encodeTable()
{
    return tables().encode;
}
