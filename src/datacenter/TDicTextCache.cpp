#include "TDicTextCache.h"

#include <QVarLengthArray>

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

const QString TDicTextCache::Absent;

bool TDicTextCache::findDictionary(const QString &DicID) const
{
    const auto dic = m_dics.constFind(normalizedKey(DicID));
    if (dic == m_dics.constEnd())
        return false;
    m_last = &dic.value();
    m_lastID = DicID;
    return true;
}

const QString *TDicTextCache::findFolded(const Dictionary &Dic, const QString &ItemID)
{
    // Only a code not found as it is comes here, and only when folding could
    // find it: when a stored code holds a character folding makes or a
    // trailing blank is to be dropped.
    if (!(Dic.foldedCodes || (!ItemID.isEmpty() && ItemID.back() == u' ')) || isNormalized(ItemID))
        return &Absent;
    // A code of ASCII characters is folded here, on the stack: its capitals
    // made small and its trailing blanks dropped, which is what case folding
    // makes of ASCII. Any other code takes the full fold.
    qsizetype end = ItemID.size();
    while (end > 0 && ItemID.at(end - 1) == u' ')
        --end;
    QVarLengthArray<char16_t, 64> folded(end);
    bool ascii = true;
    for (qsizetype i = 0; i < end && ascii; ++i) {
        const char16_t c = ItemID.at(i).unicode();
        ascii = c < 0x80;
        folded[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    const QString key = ascii ? QString::fromRawData(reinterpret_cast<const QChar *>(folded.constData()), end)
                              : ItemID.left(end).toCaseFolded();
    const auto it = Dic.texts.constFind(key);
    return it == Dic.texts.constEnd() ? &Absent : &it.value();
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
        QString code = normalizedKey(it.key());
        dic.foldedCodes = dic.foldedCodes || mayBeFolded(code);
        dic.texts.insert(std::move(code), it.value().trimmed());
    }
    m_last = nullptr;
    m_dics.insert(normalizedKey(DicID), std::move(dic));
}

void TDicTextCache::clear()
{
    m_last = nullptr;
    m_dics.clear();
}
