// Files that vanished locally, for every row status, noticed three ways: the
// watcher reports the file, the watcher reports its folder, a full pass
// misses it. Only the synced version is deleted remotely; a version this
// device never fetched is fetched again.
#include "sync/local_deletions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "crypto/checksum.h"
#include "log/log_targets.h"
#include "support/log_capture.h"
#include "sync/engine_harness.h"
#include "sync/full_sync.h"
#include "sync/remote_poll.h"
#include "sync/watcher_batches.h"
#include "sync/windowed_deletions.h"

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::write_file;

struct Case {
  SyncStatus status;
  bool remote_deleted;  // otherwise the remote file stays and is fetched again
};

const Case kCases[] = {
    {SyncStatus::Synced, true},       {SyncStatus::LocalNewer, true},
    {SyncStatus::Uploading, true},    {SyncStatus::RemoteNewer, false},
    {SyncStatus::RemoteOnly, false},  {SyncStatus::Conflict, false},
    {SyncStatus::Downloading, false}, {SyncStatus::Error, false},
};

std::string folder_of(const Case& c) {
  return "case_" + std::string(to_text(c.status));
}
std::string key_of(const Case& c) {
  return folder_of(c) + "/f.txt";
}

enum class Noticed { FilePath, FolderPath, FullPass };

class LocalDeletions : public ::testing::TestWithParam<Noticed> {
 protected:
  // One remote file per case, known to the client, whose row then gets the
  // case's status; a local-only row besides; then every local file goes.
  void SetUp() override {
    for (const auto& c : kCases) {
      server_->put_file(kDemoEmail, key_of(c), "remote version");
    }
    harness_.run(full_sync(harness_.engine()));
    const std::string remote_sum = compute_checksum(harness_.file(key_of(kCases[0]))).value();
    for (const auto& c : kCases) {
      auto row = harness_.row(key_of(c)).value();
      row.status = c.status;
      row.remote_checksum = remote_sum;
      row.local_checksum = c.status == SyncStatus::Error ? "edited here" : remote_sum;
      ASSERT_TRUE(harness_.store().upsert(row).ok());
    }
    write_file(harness_.file("case_local_only/f.txt"), "never sent");
    SyncStateRecord local_only;
    local_only.relative_path = "case_local_only/f.txt";
    ASSERT_TRUE(harness_.store().upsert(local_only).ok());
    for (const auto& c : kCases) {
      std::filesystem::remove_all(harness_.file(folder_of(c)));
    }
    std::filesystem::remove_all(harness_.file("case_local_only"));
  }

  void notice() {
    std::vector<std::filesystem::path> paths;
    for (const auto& c : kCases) {
      paths.push_back(GetParam() == Noticed::FilePath ? harness_.file(key_of(c))
                                                      : harness_.file(folder_of(c)));
    }
    paths.push_back(harness_.file(GetParam() == Noticed::FilePath ? "case_local_only/f.txt"
                                                                  : "case_local_only"));
    if (GetParam() == Noticed::FullPass) {
      harness_.run(full_sync(harness_.engine()));
    } else {
      harness_.run(handle_path_batch(harness_.engine(), PathBatch{paths}));
      harness_.run(apply_deletion_window(harness_.engine()));
    }
  }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  testing::EngineHarness harness_{*server_};
  testing::LogCapture logs_{log::kSync};
};

TEST_P(LocalDeletions, OnlyTheSyncedVersionIsDeletedRemotely) {
  notice();
  const auto remote = harness_.remote_tree();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(to_text(c.status)));
    const auto row = harness_.row(key_of(c));
    if (c.remote_deleted) {
      EXPECT_FALSE(remote.contains(key_of(c)));
      EXPECT_FALSE(row.has_value());
      EXPECT_TRUE(logs_.has("INFO", "deleted remote file: " + key_of(c)));
    } else {
      EXPECT_EQ(remote.at(key_of(c)), "remote version");
      ASSERT_TRUE(row.has_value());
      if (GetParam() == Noticed::FullPass) {
        // The pass's transfers fetch it again.
        EXPECT_EQ(row->status, SyncStatus::Synced);
        EXPECT_EQ(testing::read_file(harness_.file(key_of(c))), "remote version");
      } else {
        EXPECT_EQ(row->status, c.status == SyncStatus::RemoteOnly ? SyncStatus::RemoteOnly
                                                                  : SyncStatus::RemoteNewer);
      }
    }
  }
  EXPECT_FALSE(harness_.row("case_local_only/f.txt").has_value());
}

INSTANTIATE_TEST_SUITE_P(Noticed, LocalDeletions,
                         ::testing::Values(Noticed::FilePath, Noticed::FolderPath,
                                           Noticed::FullPass),
                         [](const auto& test_param) {
                           switch (test_param.param) {
                             case Noticed::FilePath:
                               return "FilePath";
                             case Noticed::FolderPath:
                               return "FolderPath";
                             case Noticed::FullPass:
                               return "FullPass";
                           }
                           return "";
                         });

// More deletions than the limit wait for the user; a rename does not count;
// restoring the files ends the hold; confirming applies what is still gone.
class MassDeleteGuard : public ::testing::Test {
 protected:
  static constexpr int kFiles = 8;

  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) {
      write_file(harness_.file("Docs/" + name(i)), "contents " + std::to_string(i));
    }
    harness_.run(full_sync(harness_.engine()));
    ASSERT_EQ(harness_.remote_tree().size(), static_cast<std::size_t>(kFiles));
  }
  static std::string name(int i) { return "f" + std::to_string(i) + ".txt"; }

  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  testing::EngineHarness harness_{*server_, {.max_delete = 4}};
  testing::LogCapture logs_{log::kSync};
};

TEST_F(MassDeleteGuard, HoldsDeletionsBeyondTheLimitUntilConfirmedOrRestored) {
  std::filesystem::rename(harness_.file("Docs/f0.txt"), harness_.file("renamed.txt"));
  for (int i = 1; i < 6; ++i) {
    std::filesystem::remove(harness_.file("Docs/" + name(i)));
  }
  harness_.run(full_sync(harness_.engine()));

  // The rename went through; the five deletions are held.
  auto remote = harness_.remote_tree();
  EXPECT_TRUE(remote.contains("renamed.txt"));
  EXPECT_FALSE(remote.contains("Docs/f0.txt"));
  EXPECT_EQ(remote.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(harness_.statuses().back(), EngineStatus::deletions_held(5));
  EXPECT_EQ(display_text(harness_.statuses().back()),
            "5 deletions held \u2014 choose Sync Now to apply them");

  // A second pass keeps holding them; restoring one shrinks the hold.
  write_file(harness_.file("Docs/f1.txt"), "contents 1");
  harness_.run(full_sync(harness_.engine()));
  EXPECT_EQ(harness_.statuses().back(), EngineStatus::deletions_held(4));

  harness_.run(confirm_held_deletions(harness_.engine()));
  harness_.run(full_sync(harness_.engine()));
  remote = harness_.remote_tree();
  EXPECT_EQ(remote.size(), 4u);  // f1 (restored), f6, f7, renamed.txt
  EXPECT_TRUE(remote.contains("Docs/f1.txt"));
  EXPECT_EQ(harness_.statuses().back(), EngineStatus::idle());
  EXPECT_TRUE(harness_.store().held_deletions().value().empty());
}

TEST_F(MassDeleteGuard, RestoringEveryFileEndsTheHold) {
  for (int i = 0; i < 6; ++i) {
    std::filesystem::remove(harness_.file("Docs/" + name(i)));
  }
  harness_.run(full_sync(harness_.engine()));
  EXPECT_EQ(harness_.statuses().back(), EngineStatus::deletions_held(6));
  for (int i = 0; i < 6; ++i) {
    write_file(harness_.file("Docs/" + name(i)), "contents " + std::to_string(i));
  }
  harness_.run(full_sync(harness_.engine()));
  EXPECT_EQ(harness_.statuses().back(), EngineStatus::idle());
  EXPECT_EQ(harness_.remote_tree().size(), static_cast<std::size_t>(kFiles));
}

// Quit does not wait for a deletion the service is slow to answer: the
// row stays, and the next start deletes the file.
TEST(LocalDeletion, QuitCutsADeletionShort) {
  auto server = testing::DevServer::start();
  testing::EngineHarness harness(*server);
  write_file(harness.file("a.txt"), "x");
  harness.run(full_sync(harness.engine()));
  std::filesystem::remove(harness.file("a.txt"));
  auto slow = testing::fault("DELETE", "/api/v1/sync/files/");
  slow.delay_ms = 60000;
  server->add_fault(slow);
  std::thread quit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    harness.engine().stopping.cancel();
  });

  harness.run(apply_local_deletions(harness.engine(), {*harness.row("a.txt")}, {}));
  quit.join();

  EXPECT_TRUE(harness.row("a.txt").has_value());
}

}  // namespace
}  // namespace vx
