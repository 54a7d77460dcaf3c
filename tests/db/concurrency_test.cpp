// One store used from several threads at once, as the engine's tasks and the
// platform's callback threads use it: nothing is lost, nothing misread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "db/store_fixture.h"

namespace vx {
namespace {

using StateStoreThreads = testing::StoreTest;

TEST_F(StateStoreThreads, ConcurrentCallsOnCopiesOfOneHandleAllTakeEffect) {
  constexpr int kThreads = 4;
  constexpr int kRowsPerThread = 100;
  // The row that all threads increment has to exist before they start.
  put({.relative_path = "shared.txt", .status = SyncStatus::Synced});

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread captures its own copy of the handle, all on one database; mutable allows
    // non-const calls on that copy.
    threads.emplace_back([store = store_, t]() mutable {
      for (int i = 0; i < kRowsPerThread; ++i) {
        // The thread number in the key, as in "t2/f17", keeps threads off each other's rows, so a
        // read-back can be compared exactly.
        const std::string key = "t" + std::to_string(t) + "/f" + std::to_string(i);
        const SyncStateRecord record = {.relative_path = key,
                                        .remote_id = "id-" + key,
                                        .local_mtime = i,
                                        .status = SyncStatus::LocalNewer};
        EXPECT_TRUE(store.upsert(record).ok());
        // A failed read becomes nullopt here and shows up as a mismatch.
        EXPECT_EQ(store.get_by_path(key).value_or(std::nullopt), record);
        EXPECT_EQ(store.get_by_remote_id("id-" + key).value_or(std::nullopt), record);
        EXPECT_TRUE(store.increment_error("shared.txt").ok());
        EXPECT_TRUE(store.get_pending().ok());
        // All threads overwrite the one cursor, so its final value depends on timing and just the
        // success of the calls is checked.
        EXPECT_TRUE(store.set_cursor(key).ok());
        EXPECT_TRUE(store.get_cursor().ok());
        if (i % 2 == 0) {
          EXPECT_TRUE(store.update_status(key, SyncStatus::Synced).ok());
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }

  // 4 * 100 = 400 increments. If two threads read the same old count before writing, the total
  // would be lower.
  EXPECT_EQ(row("shared.txt")->error_count, kThreads * kRowsPerThread);
  // Half of the 400 rows were set to synced, so 200 remain, and "shared.txt" makes 201.
  auto pending = store_.get_pending();
  ASSERT_TRUE(pending.ok());
  // Odd-numbered rows stayed local_newer, and "shared.txt" failed.
  EXPECT_EQ(pending->size(), static_cast<std::size_t>(kThreads * kRowsPerThread / 2 + 1));
  EXPECT_EQ(
      raw_.rows("SELECT count(*) FROM sync_state"),
      (std::vector<std::vector<std::string>>{{std::to_string(kThreads * kRowsPerThread + 1)}}));
}

}  // namespace
}  // namespace vx
