// What a test of the provider's start and shutdown begins with: a state
// database, a sync folder holding a file of an earlier run, the service's
// files as the provider sees them, and the log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "cloud_provider/fake_remote_files.h"
#include "db/state_store.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace vx::testing {

class ProviderStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = StateStore::open(temp.path() / "sync.db");
    ASSERT_TRUE(opened.ok());
    store.emplace(std::move(opened).value());
    ASSERT_TRUE(store->migrate().ok());
    write_file(sync_folder / "old" / "notes.txt", "from an earlier run");
  }

  TempFolder temp;
  std::filesystem::path sync_folder = temp.path() / "Vellumox";
  std::optional<StateStore> store;
  std::shared_ptr<FakeRemoteFiles> remote = std::make_shared<FakeRemoteFiles>();
  LogCapture logs;
};

}  // namespace vx::testing
