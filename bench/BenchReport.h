#pragma once

// The closing lines of a benchmark: for each pair of an operation of ours and
// its raw equivalent, one line
//     <operation>: ours <X> ms, <raw side> <Y> ms, ratio <Z>, peak +<A> MB, raw peak +<B> MB
// from the median of the repetitions (or the single run). The peaks are how
// far this process's peak resident size rose above its resident size at the
// start of a run of the benchmark, the largest over all its runs (the peak is
// reset before each run, see RegisterBench); a raw side that runs in a client
// process of its own grows this process little. bench/run-all reads these
// lines from every benchmark and makes its table of them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <malloc.h>
#include <string>
#include <vector>

namespace BenchPeak {

// A size line of /proc/self/status ("VmRSS:", "VmHWM:") in MB.
inline double statusMb(const char *Key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::strlen(Key), Key) == 0)
            return std::atof(line.c_str() + std::strlen(Key)) / 1024.0; // kB
    return 0;
}

// The peak resident size set back to the present one (Linux: "5" into
// clear_refs), which is returned. Free heap that an earlier run (or the
// set-up) left is given back first: reused, it would hide a run's own growth.
inline double reset()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusMb("VmRSS:");
}

// The largest growth of any run of each benchmark, by its registered name.
inline std::map<std::string, double> &growth()
{
    static std::map<std::string, double> byName;
    return byName;
}

} // namespace BenchPeak

// Registers Function (called with the benchmark's state) under Name, each of
// its runs watched for the peak growth: the peak is set back before the run
// and read after it. Done here rather than between the reports, which come
// only after a benchmark's last repetition: with the repetitions of all
// benchmarks shuffled (InterleaveRepetitions), other benchmarks run between
// one benchmark's repetitions.
template <class Function>
benchmark::internal::Benchmark *RegisterBench(const std::string &Name, Function Fn)
{
    return benchmark::RegisterBenchmark(Name.c_str(), [Name, Fn](benchmark::State &state) {
        const double start = BenchPeak::reset();
        Fn(state);
        double &growth = BenchPeak::growth()[Name];
        growth = std::max(growth, BenchPeak::statusMb("VmHWM:") - start);
    });
}

// Runs the repetitions of all benchmarks in a shuffled order, so that the
// machine's drift in speed over minutes (and whatever else it does) falls on
// both sides of a pair alike, where Google Benchmark otherwise runs every
// repetition of one benchmark before the next benchmark: the flag goes in
// before the arguments given (a later --benchmark_enable_random_interleaving=
// false still turns it off). Call before benchmark::Initialize; only where
// the benchmarks do not depend on the order they run in.
inline void InterleaveRepetitions(int &argc, char **&argv)
{
    static char flag[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char *> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, flag);
    argc = int(args.size());
    args.push_back(nullptr);
    argv = args.data();
}

class PairReporter : public benchmark::ConsoleReporter
{
public:
    // Ours and Raw are the registered names of the two benchmarks.
    void AddPair(std::string Operation, std::string Ours, std::string Raw, std::string RawSide)
    {
        m_pairs.push_back({std::move(Operation), std::move(Ours), std::move(Raw), std::move(RawSide)});
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            const std::string name = r.run_name.function_name;
            m_ran.insert(name);
            if (r.error_occurred)
                m_failed = true;
            if (r.aggregate_name == "median")
                m_median[name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_single[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Pair &p : m_pairs) {
            const double ours = time(p.ours), raw = time(p.raw);
            // Which two benchmarks make the line: bench/run-all runs a line
            // above its limit again with only these two.
            std::printf("bench-pair\t%s\t%s\t%s\n", p.operation.c_str(), p.ours.c_str(), p.raw.c_str());
            if (ours > 0 && raw > 0) {
                std::printf("%s: ours %.3f ms, %s %.3f ms, ratio %.2f, peak +%.0f MB, raw peak +%.0f MB\n",
                            p.operation.c_str(), ours, p.rawSide.c_str(), raw, ours / raw, growth(p.ours),
                            growth(p.raw));
            } else if (selected(p.ours) && selected(p.raw)) {
                // Both sides ran (or should have): a pair without a time is a failure.
                std::fprintf(stderr, "%s: no result (%s)\n", p.operation.c_str(),
                             ours > 0 ? "the raw side failed" : "ours failed");
                m_failed = true;
            }
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }

    // Whether a benchmark ended with an error or a pair whose two sides both
    // ran gave no time: the benchmark's main then ends with a non-zero status.
    bool Failed() const { return m_failed; }

private:
    struct Pair
    {
        std::string operation, ours, raw, rawSide;
    };
    // Whether a benchmark of that name ran (a --benchmark_filter may leave it out).
    bool selected(const std::string &name) const { return m_ran.count(name) > 0; }
    double growth(const std::string &name) const
    {
        const auto it = BenchPeak::growth().find(name);
        return it == BenchPeak::growth().end() ? 0 : it->second;
    }
    double time(const std::string &name) const
    {
        if (auto it = m_median.find(name); it != m_median.end())
            return it->second;
        if (auto it = m_single.find(name); it != m_single.end())
            return it->second;
        return -1;
    }
    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_median, m_single;
    std::set<std::string> m_ran;
    bool m_failed = false;
};
