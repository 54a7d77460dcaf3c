// compute_checksum over one large file (reference: openssl dgst -sha256).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_settings.h"
#include "crypto/checksum.h"

namespace vx::bench {
namespace {

void BM_Checksum(benchmark::State& state) {
  const auto file = setting("VX_BENCH_CHECKSUM_FILE");
  if (!file) {
    state.SkipWithError("VX_BENCH_CHECKSUM_FILE is not set");
    return;
  }
  // Read before the loop, so looking up the size is not part of the measured time.
  const auto size = std::filesystem::file_size(*file);
  for (auto _ : state) {
    auto checksum = compute_checksum(*file);
    if (!checksum) {
      state.SkipWithError(checksum.error().display().c_str());
      return;
    }
    // Keeps the compiler from dropping a result that nothing else uses.
    benchmark::DoNotOptimize(checksum.value());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
// Wall-clock time is the base of the byte rate, so waiting for the disk counts as well.
BENCHMARK(BM_Checksum)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench
