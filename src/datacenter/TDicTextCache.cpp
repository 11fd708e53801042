#include "TDicTextCache.h"

QString TDicTextCache::normalizedKey(const QString &Key)
{
    qsizetype end = Key.size();
    while (end > 0 && Key.at(end - 1) == u' ')
        --end;
    return Key.left(end).toCaseFolded();
}

std::optional<QString> TDicTextCache::lookup(const QString &DicID, const QString &ItemID) const
{
    const auto dic = m_dics.constFind(normalizedKey(DicID));
    if (dic == m_dics.constEnd())
        return std::nullopt;
    return dic->value(normalizedKey(ItemID));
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
    m_dics.insert(normalizedKey(DicID), texts);
}

void TDicTextCache::clear()
{
    m_dics.clear();
}
