// vx_bench: the client's benchmarks. Each one reads its inputs from VX_BENCH_*
// variables (bench_settings.h) and is skipped with an error when they are
// missing; bench/run.sh picks one per run with --benchmark_filter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

#include "main/logging_setup.h"

int main(int argc, char** argv) {
  // The engine logs as the client does: to the daily file below the
  // configuration folder (run.sh points XDG_CONFIG_HOME at scratch space).
  auto logging = vx::init_logging();
  if (!logging) {
    std::fprintf(stderr, "vx_bench: cannot start logging: %s\n", logging.error().c_str());
    return 1;
  }
  std::optional<vx::log::LogGuard> guard = std::move(logging).value();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
