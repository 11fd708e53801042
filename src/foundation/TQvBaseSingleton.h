#pragma once

// Base of every object the singleton registry hands out: the data centre and
// its dialects, the logged-in operator, the first-run download client. A class
// gives its own construction code in its default constructor, which the
// registry runs when it builds the object on the first request.
class TQvBaseSingleton
{
public:
    TQvBaseSingleton();
    virtual ~TQvBaseSingleton();
    TQvBaseSingleton(const TQvBaseSingleton &) = delete;
    TQvBaseSingleton &operator=(const TQvBaseSingleton &) = delete;
};
