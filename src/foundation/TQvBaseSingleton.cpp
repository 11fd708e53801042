/*
 * Defaulted constructor and virtual destructor of the common singleton base.
 */
#include "TQvBaseSingleton.h"

TQvBaseSingleton::TQvBaseSingleton() = default;
TQvBaseSingleton::~TQvBaseSingleton() = default;
