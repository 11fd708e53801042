#include "TDicTextCache.h"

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

} // namespace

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
    // A code that is folded already is looked up as it is (no key made).
    const auto it = isNormalized(ItemID) ? m_last->constFind(ItemID) : m_last->constFind(normalizedKey(ItemID));
    return it == m_last->constEnd() ? &absent : &it.value();
}

bool TDicTextCache::contains(const QString &DicID) const
{
    return m_dics.contains(normalizedKey(DicID));
}

void TDicTextCache::store(const QString &DicID, const QHash<QString, QString> &Items)
{
    QHash<QString, QString> texts;
    texts.reserve(Items.size());
    for (auto it = Items.constBegin(); it != Items.constEnd(); ++it)
        texts.insert(normalizedKey(it.key()), it.value().trimmed());
    m_last = nullptr;
    m_dics.insert(normalizedKey(DicID), texts);
}

void TDicTextCache::clear()
{
    m_last = nullptr;
    m_dics.clear();
}
