#pragma once

#include "TQvBaseSingleton.h"

#include <concepts>
#include <typeindex>
#include <typeinfo>

// A class reference for the singleton registry: the exact type it stands for
// and its factory (the "virtual constructor" that builds an object of exactly
// that type). Obtain one with TQvSingletonClass::Of<T>().
class TQvSingletonClass
{
public:
    using Factory = TQvBaseSingleton *(*)();

    template<class T>
        requires std::derived_from<T, TQvBaseSingleton> && std::default_initializable<T>
    static const TQvSingletonClass &Of()
    {
        static const TQvSingletonClass cls(typeid(T), [] { return static_cast<TQvBaseSingleton *>(new T()); });
        return cls;
    }

    // A class reference with a factory of the caller's choice (for a type
    // that is not default-constructible). The factory must build a T.
    TQvSingletonClass(const std::type_info &type, Factory create) : m_type(type), m_create(create) {}

    std::type_index Type() const { return m_type; }
    const char *Name() const { return m_type.name(); }
    TQvBaseSingleton *Create() const { return m_create(); }

    bool operator==(const TQvSingletonClass &other) const { return m_type == other.m_type; }

private:
    std::type_index m_type;
    Factory m_create;
};
