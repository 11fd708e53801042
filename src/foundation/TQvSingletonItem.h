#pragma once

#include "TQvSingletonClass.h"

// One entry of the registry: the class it stands for and its object, null
// until built.
class TQvSingletonItem
{
public:
    explicit TQvSingletonItem(const TQvSingletonClass &cls) : SingletonClass(cls) {}

    TQvBaseSingleton *Instance = nullptr;
    TQvSingletonClass SingletonClass;
};
