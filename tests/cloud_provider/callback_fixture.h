// A connected sync root over the sim: real files in a temporary sync
// folder, a real state database beside it, the service faked in memory.
#pragma once

#include <gtest/gtest.h>

#include "cloud_provider/fake_remote_files.h"
#include "cloud_provider/sync_root_callbacks.h"
#include "db/state_store.h"
#include "platform/sim/sim_cloud_files.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace vx::testing {

// SetUp leaves a test with an open, migrated store and a connected sync root; tests then act
// through cloud_files and look at the store, the remote and the logs.
class CallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sync_folder);
    auto opened = StateStore::open(temp.path() / "data" / "sync.db");
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    store.emplace(std::move(opened).value());
    ASSERT_TRUE(store->migrate().ok());
    auto callbacks =
        std::make_shared<cloud_provider::SyncRootCallbacks>(sync_folder, *store, remote);
    ASSERT_TRUE(cloud_files.connect_sync_root(sync_folder, callbacks, {}).ok());
  }

  platform::CloudFileRequest request(const std::filesystem::path& path, std::string identity = {},
                                     std::int64_t size = 0) const {
    return {path, std::vector<std::uint8_t>(identity.begin(), identity.end()), size};
  }

  // Stores a record with no field left to chance, so a test can tell which ones a callback
  // changed. The check is an EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  SyncStateRecord row(std::string key, std::optional<std::string> remote_id,
                      SyncStatus status = SyncStatus::Synced) {
    SyncStateRecord record;
    record.relative_path = std::move(key);
    record.remote_id = std::move(remote_id);
    record.local_checksum = "abc";
    record.remote_checksum = "def";
    record.local_mtime = 1700000000;
    record.local_size = 42;
    record.remote_mtime = 1700000001;
    record.status = status;
    record.error_count = 2;
    record.is_pinned = true;
    record.is_hydrated = false;
    EXPECT_TRUE(store->upsert(record).ok());
    return record;
  }

  // A failed lookup also gives nullopt, but it has already failed the test by then.
  std::optional<SyncStateRecord> stored(const std::string& key) {
    auto found = store->get_by_path(key);
    EXPECT_TRUE(found.ok());
    return found ? *found : std::nullopt;
  }

  // temp comes first because sync_folder is built from it, and it is destroyed last. cloud_files
  // follows store and remote, so it is gone before them.
  TempFolder temp;
  std::filesystem::path sync_folder = temp.path() / "Vellumox";
  std::optional<StateStore> store;
  std::shared_ptr<FakeRemoteFiles> remote = std::make_shared<FakeRemoteFiles>();
  platform::sim::SimCloudFiles cloud_files;
  LogCapture logs;
};

// `size` bytes that differ at every offset a misplaced piece could land on.
inline std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // i * 7 alone repeats every 256 bytes; i / 251 breaks that up. Offset 0 gives 0, offset 256
    // gives 1792 + 1, which masks to 1, and offset 65536 gives 5.
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  return bytes;
}

}  // namespace vx::testing
