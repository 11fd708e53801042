#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Item texts of dictionaries, kept for the whole run so that a page with many
// dictionary-coded fields reads each dictionary once instead of running one
// query per field. A dictionary is stored whole (code -> trimmed text) the
// first time one of its codes is asked for; a code missing from a stored
// dictionary is known to be absent.
//
// Keys are matched the way the server's collation compares them (case
// insensitive, trailing blanks ignored), so the cache answers exactly what a
// query for the same code would answer.
class TDicTextCache
{
public:
    // The stored dictionary's text for ItemID: the text ("" when the item is
    // absent) once DicID is stored, nothing while it is not.
    std::optional<QString> lookup(const QString &DicID, const QString &ItemID) const;

    // The same without a copy: the stored text (an empty string when the item
    // is absent), or null while DicID is not stored. Valid until the next
    // change of the cache. Inline: a page of many coded fields asks for
    // thousands of codes, and a stored one costs little more than its
    // table's lookup.
    const QString *find(const QString &DicID, const QString &ItemID) const
    {
        // A run of lookups mostly asks one dictionary: it is remembered.
        // Callers mostly pass the same string again (a field's dictionary
        // ID): the same characters are known equal without comparing them.
        const bool sameID = m_last && DicID.size() == m_lastID.size()
                            && (DicID.constData() == m_lastID.constData() || DicID == m_lastID);
        if (!sameID && !findDictionary(DicID))
            return nullptr;
        // The stored codes are folded: a code found as it is was folded
        // already, so only a code not found is folded and looked up again.
        const auto it = m_last->texts.constFind(ItemID);
        return it != m_last->texts.constEnd() ? &it.value() : findFolded(*m_last, ItemID);
    }

    bool contains(const QString &DicID) const;

    // Replaces what is stored for DicID with Items (code -> text, texts trimmed here).
    void store(const QString &DicID, const QHash<QString, QString> &Items);

    void clear();
    qsizetype dictionaryCount() const { return m_dics.size(); }

    static QString normalizedKey(const QString &Key);

private:
    struct Dictionary
    {
        QHash<QString, QString> texts; // folded code -> trimmed text
        // Whether a code holds a character that folding makes (a lower-case
        // letter, anything beyond ASCII): without one, a code asked for that
        // is not found as it is cannot be found folded either.
        bool foldedCodes = false;
    };
    // Remembers DicID's dictionary as the last one; false when it is not stored.
    bool findDictionary(const QString &DicID) const;
    static const QString *findFolded(const Dictionary &Dic, const QString &ItemID);
    static const QString Absent; // the text of an absent code

    QHash<QString, Dictionary> m_dics;
    // The dictionary of the last lookup (null after any change).
    mutable const Dictionary *m_last = nullptr;
    mutable QString m_lastID;
};
