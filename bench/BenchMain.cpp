// The main of the benchmark program: runs the benchmarks the command line selects.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
