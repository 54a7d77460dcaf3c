// A full pass that uploads a fresh folder to an empty account (reference:
// the same requests replayed by curl one after another). run.sh hands every
// run a new account, since a pass leaves the account holding the files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bench_engine.h"
#include "bench_settings.h"
#include "sync/full_sync.h"

namespace vx::bench {
namespace {

namespace fs = std::filesystem;

void BM_FullSync(benchmark::State& state) {
  const auto folder = setting("VX_BENCH_SYNC_DIR");
  const auto work = setting("VX_BENCH_WORK");
  const auto api_url = setting("VX_BENCH_API_URL");
  const auto access = setting("VX_BENCH_SYNC_ACCESS_TOKEN");
  if (!folder || !work || !api_url || !access) {
    state.SkipWithError("VX_BENCH_SYNC_DIR, _WORK, _API_URL or _ACCESS_TOKEN is not set");
    return;
  }
  const fs::path database = fs::path(*work) / "full-sync.db";
  for (auto _ : state) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::remove(database.string() + suffix);
    }
    auto bench =
        BenchEngine::create({.sync_folder = fs::absolute(*folder),
                             .database = database,
                             .api_url = *api_url,
                             .access_token = access,
                             .max_concurrency = number_setting("VX_BENCH_SYNC_CONCURRENCY", 3)});
    if (!bench) {
      state.SkipWithError(bench.error().c_str());
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool ran = (*bench)->run(full_sync((*bench)->engine()));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    auto pending = (*bench)->store().get_pending();
    if (!ran || !pending || !pending->empty()) {
      state.SkipWithError("the pass left files unsynced");
      return;
    }
  }
}
BENCHMARK(BM_FullSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench
