/*
 * Forwards each request to the program's one lazily created repository.
 */
#include "TQvSingletonFactory.h"

TQvBaseSingleton *TQvSingletonFactory::GetInstance(const TQvSingletonClass &cls)
{
    return SingletonRespository().GetSingleton(cls);
}
