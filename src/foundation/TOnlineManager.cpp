/*
 * Online state stays zero; no real connectivity check is made.
 */
#include "TOnlineManager.h"

int TOnlineManager::CheckOnline()
{
    Online = 0;
    return Online;
}
