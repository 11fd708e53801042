#pragma once

#include <QList>
#include <QString>

class TQvPersonPage;
class TQvPersonField;

// The person-page configuration held in memory: the person pages in page
// order and the person-list page. Loaded once by the data centre and kept
// until ClearPages; the pages, tables and fields are owned here, and any
// pointer taken from them is invalid after ClearPages.
class TPersionInfoManager
{
public:
    TPersionInfoManager() = default;
    ~TPersionInfoManager();
    TPersionInfoManager(const TPersionInfoManager &) = delete;
    TPersionInfoManager &operator=(const TPersionInfoManager &) = delete;

    // Loads through the data centre of the settings record (SysVar.DataCenter)
    // when nothing is loaded; returns the number of person pages.
    int LoadPages();
    // Drops the whole configuration.
    void ClearPages();

    bool IsEmpty() const { return Pages.isEmpty() && ListPage == nullptr; }

    // PageIndex >= 1: the first field with that fieldID on that page only.
    // PageIndex < 1: the match of the last page that has the field.
    // Exact, case-sensitive comparison; nullptr when there is none.
    TQvPersonField *FindField(const QString &FieldID, int PageIndex) const;

    // Exchanges the whole configuration with Other (used to put a fully
    // loaded configuration in place at once).
    void Swap(TPersionInfoManager &Other) noexcept;

    QList<TQvPersonPage *> Pages;
    TQvPersonPage *ListPage = nullptr;
};
