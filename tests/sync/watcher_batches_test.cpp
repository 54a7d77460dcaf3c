// Watcher deliveries into batches, and batches against the devserver.
#include "sync/watcher_batches.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "crypto/checksum.h"
#include "log/log_targets.h"
#include "platform/os_file_facts.h"
#include "support/log_capture.h"
#include "support/unreadable_file.h"
#include "sync/engine_harness.h"
#include "sync/full_sync.h"
#include "sync/remote_poll.h"
#include "sync/retry_policy.h"
#include "sync/settled_status.h"
#include "sync/windowed_deletions.h"

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::write_file;

// A stability delay that lets the test act in the middle of it.
class HookSleeper final : public Sleeper {
 public:
  explicit HookSleeper(std::function<void()> during) : during_(std::move(during)) {}
  Task<void> sleep(Clock::Duration duration) override {
    slept.push_back(duration);
    during_();
    co_return;
  }
  std::vector<Clock::Duration> slept;

 private:
  std::function<void()> during_;
};

class PathBatches : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::HarnessOptions options;
    options.customize = [this](EngineEnvironment& env) { env.stability_sleeper = sleeper_; };
    harness_ = std::make_unique<testing::EngineHarness>(*server_, options);
  }
  void handle(std::vector<std::filesystem::path> paths) {
    harness_->run(handle_path_batch(harness_->engine(), PathBatch{std::move(paths), false}));
  }
  // The deletion window's quiet period has passed.
  void apply_deletions() { harness_->run(apply_deletion_window(harness_->engine())); }
  // A file uploaded through a batch, synced on both sides.
  void uploaded(const std::string& key, const std::string& bytes) {
    write_file(harness_->file(key), bytes);
    handle({harness_->file(key)});
    ASSERT_EQ(harness_->row(key)->status, SyncStatus::Synced);
  }

  std::function<void()> during_delay_ = [] {};
  std::shared_ptr<HookSleeper> sleeper_ =
      std::make_shared<HookSleeper>([this] { during_delay_(); });
  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  std::unique_ptr<testing::EngineHarness> harness_;
  testing::LogCapture logs_{log::kSync};
};

TEST_F(PathBatches, NewFileIsRecordedAndUploadedAfterTheStabilityDelay) {
  write_file(harness_->file("Docs/new.txt"), "fresh");

  handle({harness_->file("Docs/new.txt")});

  EXPECT_EQ(harness_->remote_tree(),
            (std::map<std::string, std::string>{{"Docs/new.txt", "fresh"}}));
  EXPECT_EQ(harness_->row("Docs/new.txt")->status, SyncStatus::Synced);
  const auto facts = testing::os_file_facts(harness_->file("Docs/new.txt"));
  EXPECT_EQ(harness_->row("Docs/new.txt")->local_inode, facts.identity);
  EXPECT_EQ(harness_->row("Docs/new.txt")->local_mtime_ns, facts.mtime_ns);
  ASSERT_EQ(sleeper_->slept.size(), 1u);
  EXPECT_EQ(sleeper_->slept[0], std::chrono::milliseconds(500));
}

TEST_F(PathBatches, GrowingFileIsSkippedAndUnchangedFileIsLeftAlone) {
  write_file(harness_->file("growing.bin"), "part");
  during_delay_ = [&] { write_file(harness_->file("growing.bin"), "part and more"); };
  handle({harness_->file("growing.bin")});
  EXPECT_FALSE(harness_->row("growing.bin").has_value());

  during_delay_ = [] {};
  write_file(harness_->file("same.txt"), "same");
  handle({harness_->file("same.txt")});
  const auto row = harness_->row("same.txt");
  testing::set_mtime(harness_->file("same.txt"), 1500000000);  // touched, contents unchanged
  handle({harness_->file("same.txt")});
  // Only the new facts are recorded.
  auto touched = *row;
  touched.local_mtime = 1500000000;
  touched.local_mtime_ns = testing::os_file_facts(harness_->file("same.txt")).mtime_ns;
  EXPECT_EQ(harness_->row("same.txt"), touched);
  EXPECT_EQ(logs_.count("INFO", "uploaded: same.txt"), 1);
}

// An editor's save without a change (a new file put in place) must not make
// the next remote edit look like a clash with a local one.
TEST_F(PathBatches, ASaveWithoutAChangeMakesNoConflictCopyOfTheNextRemoteEdit) {
  write_file(harness_->file("a.txt"), "v1");
  handle({harness_->file("a.txt")});
  harness_->run(poll_remote(harness_->engine()));  // moves the cursor past the upload
  write_file(harness_->file("a.txt.new"), "v1");
  std::filesystem::rename(harness_->file("a.txt.new"), harness_->file("a.txt"));
  handle({harness_->file("a.txt")});
  server_->put_file(kDemoEmail, "a.txt", "v2 from elsewhere");

  harness_->run(poll_remote(harness_->engine()));
  harness_->run(process_pending(harness_->engine()));

  EXPECT_EQ(testing::tree_of(harness_->folder()),
            (std::map<std::string, std::string>{{"a.txt", "v2 from elsewhere"}}));
  EXPECT_EQ(harness_->row("a.txt")->status, SyncStatus::Synced);
}

// A burst of new files costs one stability delay, not one per file; a file
// still growing among them is still left out.
TEST_F(PathBatches, ABurstWaitsTheStabilityDelayOnceAndLeavesOutTheGrowingFile) {
  std::vector<std::filesystem::path> paths;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 20; ++i) {
    const std::string key = "burst/f" + std::to_string(i) + ".txt";
    write_file(harness_->file(key), "file " + std::to_string(i));
    paths.push_back(harness_->file(key));
    expected.emplace(key, "file " + std::to_string(i));
  }
  write_file(harness_->file("burst/growing.bin"), "part");
  paths.push_back(harness_->file("burst/growing.bin"));
  during_delay_ = [&] { write_file(harness_->file("burst/growing.bin"), "part and more"); };

  handle(paths);

  EXPECT_EQ(sleeper_->slept.size(), 1u);
  EXPECT_EQ(harness_->remote_tree(), expected);
  EXPECT_FALSE(harness_->row("burst/growing.bin").has_value());
}

TEST_F(PathBatches, AnUnreadableFileCountsAsNotSyncedUntilReadOrGone) {
  testing::FileModesObeyed modes;
  SetUp();  // the engine's threads start now, obeying file modes too
  write_file(harness_->file("a.txt"), "locked");
  write_file(harness_->file("b.txt"), "locked too");
  std::optional<testing::UnreadableFile> a(std::in_place, harness_->file("a.txt"));
  std::optional<testing::UnreadableFile> b(std::in_place, harness_->file("b.txt"));

  handle({harness_->file("a.txt"), harness_->file("b.txt")});

  EXPECT_EQ(logs_.count_level("WARN"), 2) << logs_.dump();
  EXPECT_EQ(settled_status(harness_->engine()),
            EngineStatus::error("2 files could not be synced \u2014 see the log"));

  a.reset();
  b.reset();  // Windows removes no file held open without sharing
  std::filesystem::remove(harness_->file("b.txt"));
  handle({harness_->file("a.txt"), harness_->file("b.txt")});

  EXPECT_EQ(harness_->remote_tree(), (std::map<std::string, std::string>{{"a.txt", "locked"}}));
  EXPECT_EQ(settled_status(harness_->engine()), EngineStatus::idle());
}

TEST_F(PathBatches, ANameThatIsNotUtf8IsCountedAndNamedUntilGone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16";
#endif
  const auto bad = harness_->folder() / "bad\xff.txt";
  write_file(bad, "x");

  handle({bad});

  EXPECT_TRUE(harness_->store().get_all().value().empty());
  EXPECT_TRUE(harness_->remote_tree().empty());
  EXPECT_TRUE(logs_.has("WARN", "skipping " + harness_->folder().string() +
                                    "/bad\xEF\xBF\xBD.txt: a name that is not valid UTF-8 "
                                    "cannot be synced"))
      << logs_.dump();
  EXPECT_EQ(settled_status(harness_->engine()),
            EngineStatus::error("1 file could not be synced \u2014 see the log"));

  std::filesystem::remove(bad);
  handle({bad});
  EXPECT_EQ(settled_status(harness_->engine()), EngineStatus::idle());
}

TEST_F(PathBatches, DeletedFilesLoseRowAndRemoteCopy) {
  write_file(harness_->file("uploaded.txt"), "x");
  handle({harness_->file("uploaded.txt")});
  SyncStateRecord local_only;
  local_only.relative_path = "never-uploaded.txt";
  ASSERT_TRUE(harness_->store().upsert(local_only).ok());
  std::filesystem::remove(harness_->file("uploaded.txt"));

  handle({harness_->file("uploaded.txt"), harness_->file("never-uploaded.txt"),
          harness_->folder() / "folder-without-row", "/elsewhere/uploaded.txt"});
  EXPECT_EQ(harness_->remote_tree().size(), 1u);  // waits for the window's quiet period
  EXPECT_FALSE(harness_->row("never-uploaded.txt").has_value());  // nothing to wait for
  EXPECT_EQ(settled_status(harness_->engine()), EngineStatus::syncing("1 change waiting"));
  apply_deletions();

  EXPECT_TRUE(harness_->remote_tree().empty());
  EXPECT_FALSE(harness_->row("uploaded.txt").has_value());
  EXPECT_FALSE(harness_->row("never-uploaded.txt").has_value());
  EXPECT_TRUE(logs_.has("INFO", "deleted remote file: uploaded.txt"));
}

// A failed remote deletion keeps the row, so the next pass tries again;
// a file the service does not know (404) leaves nothing to retry.
TEST_F(PathBatches, FailedRemoteDeleteKeepsTheRowForAnotherTry) {
  for (const int status : {403, 404}) {
    SCOPED_TRACE(status);
    write_file(harness_->file("a.txt"), "x");
    handle({harness_->file("a.txt")});
    std::filesystem::remove(harness_->file("a.txt"));
    server_->add_fault([&] {
      auto rule = testing::fault("DELETE", "/api/v1/sync/files/");
      rule.status = status;
      rule.body = "no";
      return rule;
    }());

    handle({harness_->file("a.txt")});
    apply_deletions();

    EXPECT_EQ(harness_->row("a.txt").has_value(), status == 403);
    EXPECT_EQ(logs_.count("WARN", "remote delete failed for a.txt: API returned error " +
                                      std::to_string(status) + ": no"),
              1)
        << logs_.dump();
    (void)harness_->store().remove("a.txt");
  }
}

// A deletion that reaches the engine in many small batches meets the
// mass-delete guard as one.
TEST_F(PathBatches, SlicesOfOneLargeDeletionAreHeldTogether) {
  harness_ =
      std::make_unique<testing::EngineHarness>(*server_, testing::HarnessOptions{.max_delete = 10});
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back(harness_->file("f" + std::to_string(i) + ".txt"));
    write_file(paths.back(), "bytes " + std::to_string(i));
  }
  handle(paths);
  ASSERT_EQ(harness_->remote_tree().size(), 40u);
  for (const auto& path : paths) {
    std::filesystem::remove(path);
  }

  for (std::size_t slice = 0; slice < 4; ++slice) {  // ten at a time: each within the guard
    handle({paths.begin() + static_cast<std::ptrdiff_t>(slice * 10),
            paths.begin() + static_cast<std::ptrdiff_t>(slice * 10 + 10)});
  }
  apply_deletions();

  EXPECT_EQ(harness_->remote_tree().size(), 40u);
  EXPECT_EQ(harness_->store().held_deletions()->size(), 40u);
  EXPECT_EQ(settled_status(harness_->engine()), EngineStatus::deletions_held(40));
}

// A rename whose new name the service refuses keeps the old name there until
// the new one has arrived.
TEST_F(PathBatches, ARenamedFilesOldNameStaysUntilItsNewNameIsUploaded) {
  uploaded("a.txt", "precious");
  std::filesystem::rename(harness_->file("a.txt"), harness_->file("b.txt"));
  auto refused = testing::fault("POST", "/api/v1/sync/upload/init");
  refused.status = 403;
  refused.body = "quota";
  server_->add_fault(refused);

  handle({harness_->file("a.txt"), harness_->file("b.txt")});
  apply_deletions();

  EXPECT_EQ(harness_->remote_tree(), (std::map<std::string, std::string>{{"a.txt", "precious"}}));
  EXPECT_TRUE(harness_->row("a.txt").has_value());
  EXPECT_EQ(harness_->engine().deletion_window.size(), 1u);  // tried again later

  end_all_waits(harness_->engine());                   // as "Sync Now" does for a refused file
  harness_->run(process_pending(harness_->engine()));  // the new name goes up
  apply_deletions();

  EXPECT_EQ(harness_->remote_tree(), (std::map<std::string, std::string>{{"b.txt", "precious"}}));
  EXPECT_FALSE(harness_->row("a.txt").has_value());
}

// An edit meets the version another device made while this one did not
// look: the batch asks the change feed first, so the edit is a conflict and
// the other version is not overwritten.
TEST_F(PathBatches, AnEditIsSentOnlyOnAFreshViewOfTheService) {
  uploaded("notes.md", "v1");
  harness_->engine().polled_at(Clock::TimePoint{});  // long ago
  server_->put_file(kDemoEmail, "notes.md", "their edit");
  write_file(harness_->file("notes.md"), "my edit");

  handle({harness_->file("notes.md")});

  EXPECT_EQ(harness_->row("notes.md")->status, SyncStatus::Conflict);
  EXPECT_EQ(harness_->remote_tree(),
            (std::map<std::string, std::string>{{"notes.md", "their edit"}}));

  // Without a view of the service at all, a new file is only recorded.
  harness_->engine().polled_at(Clock::TimePoint{});
  auto offline = testing::fault("GET", "/api/v1/sync/delta");
  offline.status = 503;
  offline.times = 100;
  server_->add_fault(offline);
  write_file(harness_->file("new.txt"), "later");

  handle({harness_->file("new.txt")});

  EXPECT_EQ(harness_->row("new.txt")->status, SyncStatus::LocalOnly);
  EXPECT_FALSE(harness_->remote_tree().contains("new.txt"));
}

// A dot-named folder is ignored as a name, yet the files inside it sync:
// when it goes, they go on the service too.
TEST_F(PathBatches, AVanishedDotFolderTakesItsSyncedFilesAlong) {
  uploaded(".notes/a.txt", "inside");
  std::filesystem::remove_all(harness_->file(".notes"));

  handle({harness_->file(".notes")});
  apply_deletions();

  EXPECT_TRUE(harness_->remote_tree().empty());
  EXPECT_FALSE(harness_->row(".notes/a.txt").has_value());
}

class Deliveries : public ::testing::Test {
 protected:
  Deliveries() {
    auto [tx, rx] = make_channel<PathBatch>(runtime_->handle(), 1);
    tx_.emplace(std::move(tx));
    rx_.emplace(std::move(rx));
  }
  void deliver(FileWatchDelivery delivery, std::stop_token stop = {}) {
    on_watcher_delivery(std::move(delivery), stop, runtime_->handle(), *tx_);
  }

  testing::TempFolder folder_;
  std::optional<Runtime> runtime_ = Runtime::start().value();
  std::optional<Sender<PathBatch>> tx_;
  std::optional<Receiver<PathBatch>> rx_;
  testing::LogCapture logs_{log::kSync};
};

TEST_F(Deliveries, IgnoredPathsAndErrorDeliveriesNeverReachTheEngine) {
  const auto s = folder_.path();
  write_file(s / "a.vellumox.tmp", "");
  write_file(s / "~lock", "");
  deliver({{s / "a.vellumox.tmp", s / ".vellumox-trash/x"}, false, {}});
  deliver({{}, false, {"cannot watch /s/new"}});
  EXPECT_FALSE(rx_->try_receive().has_value());

  // A gone ignored name may have been a folder of synced files.
  deliver({{s / "a.txt", s / "~lock", s / "Docs/b.txt", s / ".notes"}, false, {}});
  const auto batch = rx_->try_receive();
  ASSERT_TRUE(batch.has_value());
  EXPECT_EQ(batch->paths,
            (std::vector<std::filesystem::path>{s / ".notes", s / "Docs/b.txt", s / "a.txt"}));
  EXPECT_FALSE(batch->rescan);
}

TEST_F(Deliveries, LostNotificationsAskForAFullPass) {
  deliver({{}, true, {}});
  const auto batch = rx_->try_receive();
  ASSERT_TRUE(batch.has_value());
  EXPECT_TRUE(batch->rescan);
  EXPECT_TRUE(logs_.has("WARN",
                        "file watcher lost change notifications \u2014 a full sync pass "
                        "will follow"));
}

TEST_F(Deliveries, FullChannelBlocksUntilRoomOrStop) {
  deliver({{"/s/first"}, false, {}});
  std::thread waits_for_room([&] { deliver({{"/s/second"}, false, {}}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets it block
  EXPECT_EQ(rx_->try_receive()->paths[0], "/s/first");
  waits_for_room.join();
  EXPECT_EQ(rx_->try_receive()->paths[0], "/s/second");

  deliver({{"/s/third"}, false, {}});
  std::stop_source stop;
  std::thread waits_for_stop([&] { deliver({{"/s/fourth"}, false, {}}, stop.get_token()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop.request_stop();  // the watcher is being destroyed
  waits_for_stop.join();
  EXPECT_EQ(rx_->try_receive()->paths[0], "/s/third");
}

}  // namespace
}  // namespace vx
