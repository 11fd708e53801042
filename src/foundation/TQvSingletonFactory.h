#pragma once

#include "TQvSingletonRespository.h"

// The public entry of the singleton registry.
class TQvSingletonFactory
{
public:
    static TQvBaseSingleton *GetInstance(const TQvSingletonClass &cls);

    template<class T>
    static T *GetInstance()
    {
        return static_cast<T *>(GetInstance(TQvSingletonClass::Of<T>()));
    }
};
