#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

// Percentiles of a benchmark's repetitions, for ComputeStatistics: run each case with Iterations(1) and many
// Repetitions, so every repetition is one measured operation.
namespace benchstats {

inline double percentile(const std::vector<double>& values, double p)
{
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const auto index = static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

inline double p50(const std::vector<double>& values)
{
    return percentile(values, 50);
}

inline double p99(const std::vector<double>& values)
{
    return percentile(values, 99);
}

// One measured operation per repetition, reported as p50 and p99 (and the mean) only.
inline benchmark::internal::Benchmark* perOperation(benchmark::internal::Benchmark* b, int repetitions)
{
    return b->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("p50", p50)
        ->ComputeStatistics("p99", p99);
}

} // namespace benchstats
