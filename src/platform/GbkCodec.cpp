#include "GbkCodec.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace {

// iconv descriptors keep state, so each direction is used under a lock.
struct Converter
{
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
    static Converter c("UTF-16LE", "GBK");
    return c;
}

Converter &encoder()
{
    static Converter c("GBK", "UTF-16LE");
    return c;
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
    Converter &c = decoder();
    std::lock_guard guard(c.lock);
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(size);
    char *in = const_cast<char *>(data);
    size_t inLeft = size_t(size);
    char16_t buffer[1024];
    while (inLeft > 0) {
        char *outPtr = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t r = iconv(c.cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(reinterpret_cast<const QChar *>(buffer), (sizeof(buffer) - outLeft) / 2);
        if (r == size_t(-1)) {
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

QByteArray GbkCodec::fromUnicode(const QString &text, bool *ok)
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
            const size_t skip = (QChar::isHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
            in += skip;
            inLeft -= std::min(skip, inLeft);
            iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

bool GbkCodec::canEncode(const QString &text)
{
    bool ok = true;
    fromUnicode(text, &ok);
    return ok;
}
