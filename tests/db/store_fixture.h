// A migrated store in a fresh temporary folder, with a raw connection to the
// same file for arranging rows the store itself would never write.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "db/raw_db.h"
#include "db/state_store.h"
#include "support/temp_folder.h"

namespace vx::testing {

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : path_(dir_.path() / "sync.db"), store_(open_store(path_)), raw_(path_) {}

  static StateStore open_store(const std::filesystem::path& path) {
    auto store = StateStore::open(path);
    // On failure value() throws, which the test reports as a fixture error.
    EXPECT_TRUE(store.ok()) << store.error().debug();
    auto migrated = store->migrate();
    EXPECT_TRUE(migrated.ok()) << migrated.error().debug();
    return std::move(store).value();
  }

  void put(const SyncStateRecord& record) {
    auto done = store_.upsert(record);
    ASSERT_TRUE(done.ok()) << done.error().debug();
  }

  // The row for `key`; fails the test on a read error.
  std::optional<SyncStateRecord> row(std::string_view key) {
    auto found = store_.get_by_path(key);
    EXPECT_TRUE(found.ok()) << found.error().debug();
    return found.ok() ? *found : std::nullopt;
  }

  std::vector<std::string> pending_keys() {
    auto pending = store_.get_pending();
    EXPECT_TRUE(pending.ok()) << pending.error().debug();
    std::vector<std::string> keys;
    for (const auto& record : pending.value_or({})) {
      keys.push_back(record.relative_path);
    }
    return keys;
  }

  TempFolder dir_;
  std::filesystem::path path_;
  StateStore store_;
  RawDb raw_;
};

}  // namespace vx::testing
