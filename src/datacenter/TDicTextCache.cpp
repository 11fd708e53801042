#include "TDicTextCache.h"

QString TDicTextCache::normalizedKey(const QString &Key)
{
    // Most codes are plain ASCII digits and letters without trailing blanks:
    // those that are folded already are used as they are (no copy).
    bool plain = Key.isEmpty() || Key.back() != u' ';
    for (qsizetype i = 0; plain && i < Key.size(); ++i) {
        const char16_t c = Key.at(i).unicode();
        plain = c < 0x80 && !(c >= u'A' && c <= u'Z');
    }
    if (plain)
        return Key;
    qsizetype end = Key.size();
    while (end > 0 && Key.at(end - 1) == u' ')
        --end;
    return Key.left(end).toCaseFolded();
}

std::optional<QString> TDicTextCache::lookup(const QString &DicID, const QString &ItemID) const
{
    // A run of lookups mostly asks one dictionary: it is remembered.
    if (!m_last || DicID != m_lastID) {
        const auto dic = m_dics.constFind(normalizedKey(DicID));
        if (dic == m_dics.constEnd())
            return std::nullopt;
        m_last = &dic.value();
        m_lastID = DicID;
    }
    return m_last->value(normalizedKey(ItemID));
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
