#pragma once

// The closing lines of a benchmark: for each pair of an operation of ours and
// its raw equivalent, one line
//     <operation>: ours <X> ms, <raw side> <Y> ms, ratio <Z>
// from the median of the repetitions (or the single run). bench/run-all reads
// these lines from every benchmark and makes its table of them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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

    void ReportRuns(const std::vector<Run> &runs) override
    {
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
                std::printf("%s: ours %.3f ms, %s %.3f ms, ratio %.2f\n", p.operation.c_str(), ours, p.rawSide.c_str(),
                            raw, ours / raw);
        }
        std::fflush(stdout);
    }

private:
    struct Pair
    {
        std::string operation, ours, raw, rawSide;
    };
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
};
