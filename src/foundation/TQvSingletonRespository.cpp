#include "TQvSingletonRespository.h"

TQvSingletonRespository::TQvSingletonRespository() = default;
TQvSingletonRespository::~TQvSingletonRespository() = default;

TQvSingletonItem *TQvSingletonRespository::FindItem(const TQvSingletonClass &cls) const
{
    for (const auto &item : Items) {
        if (item->SingletonClass == cls)
            return item.get();
    }
    return nullptr;
}

TQvBaseSingleton *TQvSingletonRespository::GetSingleton(const TQvSingletonClass &cls)
{
    if (TQvSingletonItem *item = FindItem(cls))
        return item->Instance;
    auto item = std::make_unique<TQvSingletonItem>(cls);
    item->Instance = cls.Create();
    TQvBaseSingleton *instance = item->Instance;
    Items.push_back(std::move(item));
    return instance;
}

TQvSingletonRespository &SingletonRespository()
{
    // Deliberately leaked: the objects it lists are freed by their owner at
    // the end of the run, and nothing must touch them after that.
    static TQvSingletonRespository *repository = new TQvSingletonRespository();
    return *repository;
}
