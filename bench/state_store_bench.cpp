// StateStore row throughput on a real database file: upsert of new rows and
// get_by_path of existing ones (printed as rows per second; no reference).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_settings.h"
#include "db/state_store.h"

namespace vx::bench {
namespace {

namespace fs = std::filesystem;

// The same `n` gives the same row each time, which lets the lookup benchmark rebuild its keys. For
// example, 205 gives "folder-5/file-205.pdf" with the mtime 1700000205. Paths never repeat,
// because `n` itself is in the file name.
SyncStateRecord row_number(std::uint64_t n) {
  SyncStateRecord row;
  row.relative_path = "folder-" + std::to_string(n % 100) + "/file-" + std::to_string(n) + ".pdf";
  row.local_checksum = std::string(64, 'a');
  row.local_mtime = 1700000000 + static_cast<std::int64_t>(n);
  row.local_size = 4096;
  row.status = SyncStatus::LocalOnly;
  return row;
}

// A fresh, migrated database in VX_BENCH_WORK; nothing on failure.
std::optional<StateStore> fresh_store(benchmark::State& state, const char* name) {
  const auto work = setting("VX_BENCH_WORK");
  if (!work) {
    state.SkipWithError("VX_BENCH_WORK is not set");
    return std::nullopt;
  }
  const fs::path database = fs::path(*work) / name;
  // SQLite keeps its write-ahead log and shared memory beside the database, so they have to go
  // with it, or a new file could meet an old log. Removing a file that does not exist is no error.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::remove(database.string() + suffix);
  }
  auto store = StateStore::open(database);
  if (!store || !store->migrate()) {
    state.SkipWithError("cannot open the state database");
    return std::nullopt;
  }
  return std::move(store).value();
}

void BM_StoreUpsert(benchmark::State& state) {
  const auto rows = number_setting("VX_BENCH_STORE_ROWS", 10000);
  for (auto _ : state) {
    // Deleting, opening and migrating the database stay out of the measurement; building each row
    // and storing it are in it.
    state.PauseTiming();
    auto store = fresh_store(state, "upsert.db");
    state.ResumeTiming();
    // fresh_store has already reported the reason to `state`.
    if (!store) {
      return;
    }
    for (std::uint64_t n = 0; n < rows; ++n) {
      if (!store->upsert(row_number(n))) {
        state.SkipWithError("upsert failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_StoreUpsert)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StoreGetByPath(benchmark::State& state) {
  const auto rows = number_setting("VX_BENCH_STORE_ROWS", 10000);
  auto store = fresh_store(state, "lookup.db");
  if (!store) {
    return;
  }
  // The table is filled and the keys are collected before the loop, so only lookups are timed.
  std::vector<std::string> keys;
  for (std::uint64_t n = 0; n < rows; ++n) {
    keys.push_back(row_number(n).relative_path);
    if (!store->upsert(row_number(n))) {
      state.SkipWithError("upsert failed");
      return;
    }
  }
  for (auto _ : state) {
    // Strided order, so lookups do not walk the index in insertion order.
    for (std::uint64_t n = 0; n < rows; ++n) {
      // With 10000 rows the order is 0, 7919, 5838, 3757 and so on. As 7919 is prime, each key
      // comes up exactly once unless `rows` is a multiple of 7919. With no rows the body never
      // runs, so there is no division by zero.
      auto found = store->get_by_path(keys[(n * 7919) % rows]);
      // The outer test catches a failed query, the inner one a query that found no row.
      if (!found || !*found) {
        state.SkipWithError("a stored row was not found");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_StoreGetByPath)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vx::bench
