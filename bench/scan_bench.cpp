// The local scan: a synced folder where nothing changed (reference: find
// -printf of size and mtime), and a first scan of new files that hashes each
// one and writes its row (reference: sha256sum over the same files).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "bench_engine.h"
#include "bench_settings.h"
#include "db/sync_status.h"
#include "sync/local_scan.h"

namespace vx::bench {
namespace {

namespace fs = std::filesystem;

std::size_t count_files(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    count += entry.is_regular_file() ? 1 : 0;
  }
  return count;
}

// Brings a fresh database to "every file synced as it is now": one scan
// records the files, then each row is marked synced.
bool mark_all_synced(BenchEngine& bench, const fs::path& folder) {
  scan_local_files(bench.engine());
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() &&
        !bench.store().update_status(entry.path().lexically_relative(folder).generic_string(),
                                     SyncStatus::Synced)) {
      return false;
    }
  }
  return true;
}

template <class F>
double seconds_of(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScanUnchanged(benchmark::State& state) {
  const auto folder = setting("VX_BENCH_SCAN_DIR");
  const auto database = setting("VX_BENCH_SCAN_DB");
  if (!folder || !database) {
    state.SkipWithError("VX_BENCH_SCAN_DIR or VX_BENCH_SCAN_DB is not set");
    return;
  }
  // The database is kept between runs, so only the first run pays for it.
  const bool prepared = fs::exists(*database);
  auto bench = BenchEngine::create({.sync_folder = fs::absolute(*folder), .database = *database});
  if (!bench) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  if (!prepared && !mark_all_synced(**bench, fs::absolute(*folder))) {
    fs::remove(*database);
    state.SkipWithError("cannot mark the rows synced");
    return;
  }
  for (auto _ : state) {
    state.SetIterationTime(seconds_of([&] { scan_local_files((*bench)->engine()); }));
  }
  auto pending = (*bench)->store().get_pending();
  if (!pending || !pending->empty()) {
    state.SkipWithError("the scan saw changes in an unchanged folder");
  }
  state.counters["files"] = static_cast<double>(count_files(*folder));
}
BENCHMARK(BM_ScanUnchanged)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstScan(benchmark::State& state) {
  const auto folder = setting("VX_BENCH_NEW_DIR");
  const auto work = setting("VX_BENCH_WORK");
  if (!folder || !work) {
    state.SkipWithError("VX_BENCH_NEW_DIR or VX_BENCH_WORK is not set");
    return;
  }
  const std::size_t files = count_files(*folder);
  const fs::path database = fs::path(*work) / "first-scan.db";
  for (auto _ : state) {
    fs::remove(database);
    fs::remove(database.string() + "-wal");
    fs::remove(database.string() + "-shm");
    auto bench = BenchEngine::create({.sync_folder = fs::absolute(*folder), .database = database});
    if (!bench) {
      state.SkipWithError(bench.error().c_str());
      return;
    }
    state.SetIterationTime(seconds_of([&] { scan_local_files((*bench)->engine()); }));
    auto pending = (*bench)->store().get_pending();
    if (!pending || pending->size() != files) {
      state.SkipWithError("the first scan did not record every file");
      return;
    }
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_FirstScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench
