// Benchmark program entry: the platform starts headless first.
#include <benchmark/benchmark.h>

#include "platform/app.h"

int main(int argc, char** argv) {
  if (!plat::init_Application(argc, argv, true)) return 2;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  plat::shutdown_Application();
  return 0;
}
