#pragma once

// What the reader targets share: a broken invariant aborts the run with its reason.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void failRun(const char *target, const char *why)
{
    fprintf(stderr, "%s invariant broken: %s\n", target, why);
    abort();
}
