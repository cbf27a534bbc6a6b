// The main function of benchmarks that run the program's own code in process: the heap set up as
// ravlo-bureau sets it up, then Google Benchmark. Include it in one file of such a program.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/heap.h"

int main(int argc, char** argv) {
  rz::platform::keepLargeBuffers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
