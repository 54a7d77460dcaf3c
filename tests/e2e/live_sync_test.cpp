// Two clients of one account keep each other up to date by themselves:
// remote changes arrive after a poll, deletions arrive however they were
// made, folder renames leave only the new names, a missing or moved sync
// folder deletes nothing, and mass deletions wait for the user.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "e2e/two_clients.h"

namespace vx {
namespace {

using testing::read_file;
using testing::SyncClient;
using testing::Tree;
using testing::TwoClients;
using testing::write_file;

Tree files_below(const Tree& tree, const std::string& folder) {
  Tree below;
  for (const auto& [key, bytes] : tree) {
    if (key.starts_with(folder + "/")) {
      below.emplace(key, bytes);
    }
  }
  return below;
}

class LiveSync : public TwoClients {
 protected:
  void start_both() {
    a_.start();
    b_.start();
    a_.wait_status("Idle");
    b_.wait_status("Idle");
  }
  // Waits, without "Sync Now", until B's folder equals the service's files.
  void wait_b_matches(const std::string& what) {
    b_.wait_until([&] { return b_.tree() == remote_tree(); }, what);
    a_.drain();
  }
  // Lets the watcher and a few poll ticks pass.
  void let_time_pass() {
    for (int i = 0; i < 30; ++i) {
      a_.drain();
      b_.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
};

TEST_F(LiveSync, ChangesMadeOnAArriveOnBWithoutSyncNow) {
  start_both();
  write_file(a_.file("Docs/new.txt"), "made on A");
  b_.wait_until([&] { return b_.tree() == Tree{{"Docs/new.txt", "made on A"}}; }, "the new file");

  write_file(a_.file("Docs/new.txt"), "edited on A, longer");
  b_.wait_until(
      [&] {
        return b_.tree() == Tree{{"Docs/new.txt", "edited on A, longer"}};
      },
      "the edit");
}

TEST_F(LiveSync, DeletionsWhileStoppedPausedOrOverflowingReachTheService) {
  for (int i = 0; i < 14; ++i) {
    write_file(a_.file("f" + std::to_string(i) + ".txt"), "file " + std::to_string(i));
  }
  start_both();
  wait_b_matches("B to take A's files");
  ASSERT_EQ(b_.tree().size(), 14u);

  // Deleted while B is stopped.
  b_.stop();
  std::filesystem::remove(b_.file("f0.txt"));
  b_.start();
  wait_remote([](const Tree& t) { return !t.contains("f0.txt"); },
              "the deletion made while stopped");

  // Deleted while B is paused, then B quits before resuming.
  b_.send(EngineCommand::Pause);
  b_.wait_status("Paused");
  std::filesystem::remove(b_.file("f1.txt"));
  let_time_pass();  // the watcher's batch waits in the channel
  b_.stop();
  EXPECT_TRUE(remote_tree().contains("f1.txt"));
  b_.start();
  wait_remote([](const Tree& t) { return !t.contains("f1.txt"); },
              "the deletion made while paused");

  // A burst whose notifications the operating system lost.
  b_.lose_notifications(true);
  for (int i = 2; i < 7; ++i) {
    std::filesystem::remove(b_.file("f" + std::to_string(i) + ".txt"));
  }
  wait_remote([](const Tree& t) { return t.size() == 7; }, "the deletions whose events were lost");
  b_.lose_notifications(false);

  a_.wait_until([&] { return a_.tree() == remote_tree(); }, "A to trash what B deleted");
  EXPECT_EQ(read_file(trash(a_, "f0.txt")), "file 0");
}

TEST_F(LiveSync, AFolderRenamedOnALeavesOnlyTheNewNamesEverywhere) {
  Tree photos;
  for (int i = 0; i < 300; ++i) {
    const std::string key = "Photos/p" + std::to_string(i) + ".jpg";
    photos[key] = "picture " + std::to_string(i);
    write_file(a_.file(key), photos[key]);
  }
  for (int i = 0; i < 10; ++i) {
    write_file(a_.file("Old/o" + std::to_string(i) + ".txt"), "old " + std::to_string(i));
  }
  start_both();
  wait_b_matches("B to take the folder");

  std::filesystem::rename(a_.file("Photos"), a_.file("Pictures"));
  wait_remote(
      [](const Tree& t) { return t.size() == 310 && files_below(t, "Pictures").size() == 300; },
      "only the new names on the service");
  wait_b_matches("B to follow the rename");
  EXPECT_EQ(files_below(b_.tree(), "Pictures").size(), 300u);
  EXPECT_EQ(read_file(trash(b_, "Photos/p7.jpg")), "picture 7");

  // Moved out of the sync folder: deleted remotely (a folder of most of the
  // files would be held by the mass-delete guard instead).
  std::filesystem::rename(a_.file("Old"), a_.folder().parent_path() / "outside");
  wait_remote([](const Tree& t) { return t.size() == 300 && files_below(t, "Old").empty(); },
              "the folder moved out to be deleted");
  wait_b_matches("B to follow the move out");
}

TEST_F(LiveSync, AMissingSyncFolderAtStartCreatesNothingAndDeletesNothing) {
  write_file(a_.file("keep.txt"), "kept");
  start_both();
  wait_b_matches("the first file");
  a_.stop();

  const auto away = a_.folder().parent_path() / "unmounted";
  std::filesystem::rename(a_.folder(), away);
  a_.start();
  a_.wait_status("Error(\"the sync folder is missing \u2014 see the log\")");
  write_file(b_.file("while-away.txt"), "made on B meanwhile");
  wait_remote([](const Tree& t) { return t.size() == 2; }, "B's new file");
  let_time_pass();
  EXPECT_FALSE(std::filesystem::exists(a_.folder()));
  EXPECT_EQ(remote_tree().at("keep.txt"), "kept");

  // An empty folder at the same path (a mount point) is not the folder.
  std::filesystem::create_directories(a_.folder());
  let_time_pass();
  EXPECT_TRUE(a_.tree().empty());
  EXPECT_EQ(remote_tree().size(), 2u);
  std::filesystem::remove(a_.folder());

  std::filesystem::rename(away, a_.folder());
  a_.wait_until([&] { return a_.tree() == remote_tree(); }, "A to resume once its folder is back");
  EXPECT_EQ(a_.tree().size(), 2u);
}

TEST_F(LiveSync, MovingTheSyncFolderWhileRunningDeletesNothing) {
  write_file(a_.file("a.txt"), "one");
  write_file(a_.file("Docs/b.txt"), "two");
  start_both();
  wait_b_matches("the first files");
  const Tree before = remote_tree();

  const auto moved = a_.folder().parent_path() / "moved";
  std::filesystem::rename(a_.folder(), moved);
  a_.wait_status("Error(\"the sync folder is missing \u2014 see the log\")");
  write_file(moved / "a.txt", "edited in the moved folder");
  std::filesystem::remove(moved / "Docs/b.txt");
  let_time_pass();
  EXPECT_EQ(remote_tree(), before);

  std::filesystem::rename(moved, a_.folder());
  wait_remote(
      [](const Tree& t) {
        return t == Tree{{"a.txt", "edited in the moved folder"}};
      },
      "the changes made while away, once the folder is back");
}

// B has not fetched A's edit (its downloads fail) when B's user edits the
// same file: nothing of either version is lost, not even while the
// conflict's own download keeps failing after the local copy moved aside.
TEST_F(LiveSync, AnEditMeetingAnUnfetchedRemoteVersionKeepsBothVersions) {
  write_file(a_.file("shared.txt"), "base");
  start_both();
  wait_b_matches("the base version");

  auto failing = testing::fault("GET", testing::kStoragePathPrefix);
  failing.times = 100000;
  failing.status = 500;
  server_->add_fault(failing);
  write_file(a_.file("shared.txt"), "A's edit");
  wait_remote([](const Tree& t) { return t.at("shared.txt") == "A's edit"; }, "A's edit");
  let_time_pass();  // B's download of it fails
  write_file(b_.file("shared.txt"), "B's edit");
  wait_remote([](const Tree& t) { return t.size() == 2; }, "B's version as a conflict copy");
  let_time_pass();
  EXPECT_EQ(remote_tree().at("shared.txt"), "A's edit");

  // B's download waits for its next attempt; the next remote change
  // brings it back into play at once.
  server_->clear_faults();
  write_file(a_.file("shared.txt"), "A's second edit");
  converge();
  const Tree tree = b_.tree();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree.at("shared.txt"), "A's second edit");
  EXPECT_EQ(tree.begin()->second, "B's edit");  // "shared (local conflict N).txt"
  EXPECT_EQ(a_.tree(), tree);
}

// Paused, B queues its edit while A makes another; after Resume, B looks at
// the service before it sends anything, so both versions survive.
TEST_F(LiveSync, EditsMadeOnBothSidesWhileBWasPausedBothSurvive) {
  write_file(a_.file("notes.md"), "first");
  start_both();
  wait_b_matches("B to take notes.md");
  b_.send(EngineCommand::Pause);
  b_.wait_status("Paused");
  write_file(a_.file("notes.md"), "A's edit");
  wait_remote([](const Tree& t) { return t.at("notes.md") == "A's edit"; }, "A's edit");
  write_file(b_.file("notes.md"), "B's edit");
  let_time_pass();  // B's batch waits in the channel

  b_.send(EngineCommand::Resume);
  wait_remote([](const Tree& t) { return t.size() == 2; }, "B's version as a conflict copy");
  converge();

  std::multiset<std::string> versions;
  for (const auto& [key, bytes] : remote_tree()) {
    versions.insert(bytes);
  }
  EXPECT_EQ(versions, (std::multiset<std::string>{"A's edit", "B's edit"}));
  EXPECT_EQ(remote_tree().at("notes.md"), "A's edit");
}

// While the service refuses a renamed file's new name, its old name stays
// there; once the new name is up, only the new name is left.
TEST_F(LiveSync, ARenameKeepsItsOldNameOnTheServiceUntilTheNewOneIsUp) {
  write_file(a_.file("holiday.mp4"), "video");
  start_both();
  wait_b_matches("B to take the video");
  server_->add_fault({.method = "POST",
                      .path_prefix = "/api/v1/sync/upload/init",
                      .times = 1000,
                      .status = 403,
                      .body = "quota"});

  std::filesystem::rename(a_.file("holiday.mp4"), a_.file("2025 holiday.mp4"));
  a_.wait_status("Error(\"1 file could not be synced \u2014 see the log\")");
  for (int i = 0; i < 4; ++i) {
    let_time_pass();  // past the deletion window's quiet period
  }
  EXPECT_EQ(remote_tree(), (Tree{{"holiday.mp4", "video"}}));

  server_->clear_faults();
  a_.sync_now();
  wait_remote(
      [](const Tree& t) {
        return t == Tree{{"2025 holiday.mp4", "video"}};
      },
      "only the new name on the service");
  b_.wait_until([&] { return b_.tree() == Tree{{"2025 holiday.mp4", "video"}}; }, "B to follow");
}

class MassDelete : public LiveSync {
 protected:
  SyncClient guarded_{*server_, "guarded", {.max_delete = 5}};
};

TEST_F(MassDelete, IsHeldUntilConfirmed) {
  for (int i = 0; i < 12; ++i) {
    write_file(guarded_.file("f" + std::to_string(i) + ".txt"), "file " + std::to_string(i));
  }
  guarded_.start();
  guarded_.wait_status("Idle");
  for (int i = 0; i < 8; ++i) {
    std::filesystem::remove(guarded_.file("f" + std::to_string(i) + ".txt"));
  }
  guarded_.wait_status("DeletionsHeld(8)");
  let_time_pass();
  EXPECT_EQ(remote_tree().size(), 12u);

  guarded_.send(EngineCommand::ConfirmDeletions);
  wait_remote([](const Tree& t) { return t.size() == 4; }, "the confirmed deletions");
  guarded_.wait_status("Idle");
}

// A script that deletes a whole folder over half a minute reaches the
// engine in many small batches, each within the limit: held all the same.
TEST_F(MassDelete, ASlowDeletionIsHeldLikeAFastOne) {
  SyncClient slow_target{*server_, "slow", {}};
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i) {
    write_file(slow_target.file("Docs/f" + std::to_string(i) + ".txt"),
               "file " + std::to_string(i));
  }
  slow_target.start();
  slow_target.wait_status("Idle");
  ASSERT_EQ(remote_tree().size(), static_cast<std::size_t>(kFiles));

  for (int i = 0; i < kFiles; ++i) {
    std::filesystem::remove(slow_target.file("Docs/f" + std::to_string(i) + ".txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(75));  // 30 s in all
    slow_target.drain();
  }
  slow_target.wait_status("DeletionsHeld(400)");
  EXPECT_EQ(remote_tree().size(), static_cast<std::size_t>(kFiles));

  slow_target.send(EngineCommand::ConfirmDeletions);
  // Listed without their bytes: a file may go between a listing and a read.
  slow_target.wait_until([&] { return server_->list_files(testing::kDemoEmail).empty(); },
                         "the confirmed deletions");
}

}  // namespace
}  // namespace vx
