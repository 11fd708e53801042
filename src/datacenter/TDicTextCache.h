#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <unordered_map>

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
    // change of the cache.
    const QString *find(const QString &DicID, const QString &ItemID) const;

    bool contains(const QString &DicID) const;

    // Replaces what is stored for DicID with Items (code -> text, texts trimmed here).
    void store(const QString &DicID, const QHash<QString, QString> &Items);

    void clear();
    qsizetype dictionaryCount() const { return m_dics.size(); }

    static QString normalizedKey(const QString &Key);

private:
    // Codes are short (a few characters) and a page of many coded fields asks
    // for thousands of them: Qt's seeded string hash costs far more than the
    // rest of a lookup for keys that short, so the texts are keyed with a
    // cheap hash of their own, still seeded once per run. The table is found
    // by a view of the asked code, so a lookup makes no copy of it.
    struct CodeHash
    {
        using is_transparent = void;
        size_t operator()(QStringView Code) const noexcept;
    };
    struct CodeEqual
    {
        using is_transparent = void;
        bool operator()(QStringView A, QStringView B) const noexcept { return A == B; }
    };
    using Texts = std::unordered_map<QString, QString, CodeHash, CodeEqual>;

    struct Dictionary
    {
        Texts texts; // folded code -> trimmed text
        // Whether a code holds a character that folding makes (a lower-case
        // letter, anything beyond ASCII): without one, a code asked for that
        // is not found as it is cannot be found folded either.
        bool foldedCodes = false;
    };
    QHash<QString, Dictionary> m_dics;
    // The dictionary of the last lookup (null after any change).
    mutable const Dictionary *m_last = nullptr;
    mutable QString m_lastID;
};
