#pragma once

#include "TQvSingletonItem.h"

#include <memory>
#include <vector>

// One instance per exact class. An object is built through its class's factory
// on the first request and returned for every later one; a subclass is an
// entry of its own. Items are never removed. The repository does not own the
// objects it hands out: the start-up code frees them at the end of the run.
// No locking: used only from the user-interface thread.
class TQvSingletonRespository
{
public:
    TQvSingletonRespository();
    ~TQvSingletonRespository();
    TQvSingletonRespository(const TQvSingletonRespository &) = delete;
    TQvSingletonRespository &operator=(const TQvSingletonRespository &) = delete;

    TQvBaseSingleton *GetSingleton(const TQvSingletonClass &cls);

    template<class T>
    T *GetSingleton()
    {
        return static_cast<T *>(GetSingleton(TQvSingletonClass::Of<T>()));
    }

    // The item of exactly that class, or null.
    TQvSingletonItem *FindItem(const TQvSingletonClass &cls) const;

    int Count() const { return int(Items.size()); }

    std::vector<std::unique_ptr<TQvSingletonItem>> Items;
};

// The one repository of the program; created on first use, never freed.
TQvSingletonRespository &SingletonRespository();
