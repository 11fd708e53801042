#include "TDicTextCache.h"

#include <QRandomGenerator>

#include <cstring>

namespace {

// Most codes are plain ASCII digits and letters without trailing blanks:
// those are folded already.
bool isNormalized(const QString &Key)
{
    if (!Key.isEmpty() && Key.back() == u' ')
        return false;
    for (const QChar ch : Key) {
        const char16_t c = ch.unicode();
        if (c >= 0x80 || (c >= u'A' && c <= u'Z'))
            return false;
    }
    return true;
}

// Whether Key holds a character that folding could have made out of another
// one (a lower-case letter, anything beyond ASCII).
bool mayBeFolded(const QString &Key)
{
    for (const QChar ch : Key) {
        const char16_t c = ch.unicode();
        if (c >= 0x80 || (c >= u'a' && c <= u'z'))
            return true;
    }
    return false;
}

} // namespace

size_t TDicTextCache::CodeHash::operator()(QStringView Code) const noexcept
{
    // Multiply and shift over four UTF-16 units at a time, then a final mix:
    // a few nanoseconds for a code, and every bit of it reaches the low bits
    // the table picks its bucket by.
    static const quint64 seed = QRandomGenerator::system()->generate64();
    const char16_t *p = Code.utf16();
    qsizetype n = Code.size();
    quint64 h = seed ^ (quint64(n) * 0x9E3779B97F4A7C15ull);
    for (; n >= 4; n -= 4, p += 4) {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, size_t(n) * sizeof(char16_t));
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return size_t(h);
}

QString TDicTextCache::normalizedKey(const QString &Key)
{
    if (isNormalized(Key))
        return Key; // used as it is (no copy)
    qsizetype end = Key.size();
    while (end > 0 && Key.at(end - 1) == u' ')
        --end;
    return Key.left(end).toCaseFolded();
}

std::optional<QString> TDicTextCache::lookup(const QString &DicID, const QString &ItemID) const
{
    if (const QString *text = find(DicID, ItemID))
        return *text;
    return std::nullopt;
}

const QString *TDicTextCache::find(const QString &DicID, const QString &ItemID) const
{
    static const QString absent;
    // A run of lookups mostly asks one dictionary: it is remembered.
    // Callers mostly pass the same string again (a field's dictionary ID):
    // the same characters are known equal without comparing them.
    const bool sameID = m_last && DicID.size() == m_lastID.size()
                        && (DicID.constData() == m_lastID.constData() || DicID == m_lastID);
    if (!sameID) {
        const auto dic = m_dics.constFind(normalizedKey(DicID));
        if (dic == m_dics.constEnd())
            return nullptr;
        m_last = &dic.value();
        m_lastID = DicID;
    }
    // The stored codes are folded: a code found as it is was folded already,
    // so only a code not found is folded and looked up again, and not even
    // that when no stored code holds a character folding makes (codes of
    // digits, say) and no trailing blank is to be dropped.
    const Texts &texts = m_last->texts;
    auto it = texts.find(QStringView(ItemID));
    if (it == texts.end() && (m_last->foldedCodes || (!ItemID.isEmpty() && ItemID.back() == u' '))
        && !isNormalized(ItemID))
        it = texts.find(QStringView(normalizedKey(ItemID)));
    return it == texts.end() ? &absent : &it->second;
}

bool TDicTextCache::contains(const QString &DicID) const
{
    return m_dics.contains(normalizedKey(DicID));
}

void TDicTextCache::store(const QString &DicID, const QHash<QString, QString> &Items)
{
    Dictionary dic;
    dic.texts.reserve(Items.size());
    for (auto it = Items.constBegin(); it != Items.constEnd(); ++it) {
        const QString code = normalizedKey(it.key());
        dic.foldedCodes = dic.foldedCodes || mayBeFolded(code);
        dic.texts.insert_or_assign(code, it.value().trimmed());
    }
    m_last = nullptr;
    m_dics.insert(normalizedKey(DicID), std::move(dic));
}

void TDicTextCache::clear()
{
    m_last = nullptr;
    m_dics.clear();
}
