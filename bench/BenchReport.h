#pragma once

// The closing lines of a benchmark: for each pair of an operation of ours and
// its raw equivalent, one line
//     <operation>: ours <X> ms, <raw side> <Y> ms, ratio <Z>, peak +<A> MB, raw peak +<B> MB
// from the median of the repetitions (or the single run). The peaks are how
// far this process's peak resident size rose above its resident size at the
// benchmark's start, over all its runs (the peak is reset before each
// benchmark); a raw side that runs in a client process of its own grows this
// process little. bench/run-all reads these lines from every benchmark and
// makes its table of them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <malloc.h>
#include <string>
#include <vector>

class PairReporter : public benchmark::ConsoleReporter
{
public:
    // Ours and Raw are the registered names of the two benchmarks.
    void AddPair(std::string Operation, std::string Ours, std::string Raw, std::string RawSide)
    {
        m_pairs.push_back({std::move(Operation), std::move(Ours), std::move(Raw), std::move(RawSide)});
    }

    bool ReportContext(const Context &context) override
    {
        resetPeak();
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The largest growth of any of its repetitions (the aggregates come
        // last and grow nothing).
        if (!runs.empty()) {
            double &growth = m_growth[runs.front().run_name.function_name];
            growth = std::max(growth, statusMb("VmHWM:") - m_startMb);
        }
        resetPeak();
        for (const Run &r : runs) {
            const std::string name = r.run_name.function_name;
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
            if (ours > 0 && raw > 0)
                std::printf("%s: ours %.3f ms, %s %.3f ms, ratio %.2f, peak +%.0f MB, raw peak +%.0f MB\n",
                            p.operation.c_str(), ours, p.rawSide.c_str(), raw, ours / raw, growth(p.ours),
                            growth(p.raw));
        }
        std::fflush(stdout);
    }

private:
    struct Pair
    {
        std::string operation, ours, raw, rawSide;
    };
    // A size line of /proc/self/status ("VmRSS:", "VmHWM:") in MB.
    static double statusMb(const char *Key)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, std::strlen(Key), Key) == 0)
                return std::atof(line.c_str() + std::strlen(Key)) / 1024.0; // kB
        return 0;
    }
    // The peak resident size set back to the present one (Linux: "5" into
    // clear_refs). Free heap that an earlier benchmark (or the set-up) left
    // is given back first: reused, it would hide a benchmark's own growth.
    void resetPeak()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        m_startMb = statusMb("VmRSS:");
    }
    double growth(const std::string &name) const
    {
        const auto it = m_growth.find(name);
        return it == m_growth.end() ? 0 : it->second;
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
    std::map<std::string, double> m_median, m_single, m_growth;
    double m_startMb = 0;
};
