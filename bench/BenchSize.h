#pragma once

// The size of a benchmark's own work. A measuring run uses Full; with the
// environment variable QV_BENCH_SMOKE set (the test suite runs every
// benchmark once that way, see bench/smoke.sh) the benchmark uses Smoke, its
// smallest size, so that a benchmark that no longer works is found in CI
// within seconds. Nothing is timed or compared in a smoke run.

#include <QtGlobal>

inline bool BenchSmokeRun()
{
    static const bool smoke = qEnvironmentVariableIsSet("QV_BENCH_SMOKE");
    return smoke;
}

template <class T>
T BenchSize(T Full, T Smoke)
{
    return BenchSmokeRun() ? Smoke : Full;
}
