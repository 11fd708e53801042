/*
 * Keeps the installed resolver in one atomic pointer; current() falls back to a system resolver
 * made on first use.
 */
#include "HostResolver.h"

#include "SystemHostResolver.h"

#include <atomic>

namespace {
std::atomic<HostResolver *> g_installed{nullptr};
}

HostResolver &HostResolver::current()
{
    static SystemHostResolver system;
    HostResolver *r = g_installed.load();
    return r ? *r : system;
}

HostResolver *HostResolver::install(HostResolver *resolver)
{
    return g_installed.exchange(resolver);
}
