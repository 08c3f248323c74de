// The one entry point of gp58-bench; every bench/*.cpp only registers cases.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
