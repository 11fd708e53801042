/*
 * Holds the person-page configuration: LoadPages fills it through the settings record's data
 * centre, ClearPages and the destructor free the owned pages, and FindField searches one page or
 * all of them.
 */
#include "TPersionInfoManager.h"

#include "TBaseDataCenter.h"
#include "TQvPersonPage.h"
#include "TSysVar.h"

#include <utility>

TPersionInfoManager::~TPersionInfoManager()
{
    ClearPages();
}

int TPersionInfoManager::LoadPages()
{
    if (!SysVar.DataCenter)
        return 0;
    return SysVar.DataCenter->LoadPersonPages(*this);
}

void TPersionInfoManager::ClearPages()
{
    qDeleteAll(Pages);
    Pages.clear();
    // ListPage is owned apart from Pages, and resetting it keeps IsEmpty true and a second
    // ClearPages harmless.
    delete ListPage;
    ListPage = nullptr;
}

TQvPersonField *TPersionInfoManager::FindField(const QString &FieldID, int PageIndex) const
{
    if (PageIndex >= 1) {
        if (PageIndex >= Pages.size())
            return nullptr;
        return Pages.at(PageIndex)->FindField(FieldID);
    }
    TQvPersonField *found = nullptr;
    // No break, so a later page wins: a field on pages 0 and 2 yields page 2's match.
    for (const TQvPersonPage *page : Pages)
        if (TQvPersonField *f = page->FindField(FieldID))
            found = f;
    return found;
}

void TPersionInfoManager::Swap(TPersionInfoManager &Other) noexcept
{
    Pages.swap(Other.Pages);
    std::swap(ListPage, Other.ListPage);
}
