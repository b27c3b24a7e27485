#pragma once

// Apart from BenchApp.h: only the programs built on the benchmark library may include its header.

#include <benchmark/benchmark.h>

namespace benchsupport {

// Runs the benchmarks that the command line names (all of them when it names none).
inline void runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace benchsupport
