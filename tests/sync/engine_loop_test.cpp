// The engine's main task end to end on one engine: start-up, commands,
// pause, watcher batches and poll ticks, with an injected poll clock and a
// watcher whose deliveries the test makes.
#include "sync/engine_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "log/log_targets.h"
#include "runtime/cancellation_token.h"
#include "support/log_capture.h"
#include "sync/engine_harness.h"
#include "sync/watcher_batches.h"

namespace vx {
namespace {

using testing::kDemoEmail;
using testing::write_file;

// Stands in for the file watcher: the test delivers. Setting up the watch
// runs `while_watching`, as time passes during the walk of a large tree.
class FakeWatcher final : public FileWatcher {
 public:
  explicit FakeWatcher(std::function<void()> while_watching)
      : while_watching_(std::move(while_watching)) {}
  Result<void, std::string> watch_recursive(const std::filesystem::path&) override {
    if (while_watching_) {
      while_watching_();
    }
    return {};
  }

 private:
  std::function<void()> while_watching_;
};

class EngineLoop : public ::testing::Test {
 protected:
  void prepare(bool signed_in = true) {
    harness_ = std::make_unique<testing::EngineHarness>(
        *server_, testing::HarnessOptions{.signed_in = signed_in});
    auto [notices_tx, notices_rx] = make_channel<auth::SessionEvent>(harness_->handle(), 32);
    notices_tx_.emplace(std::move(notices_tx));
    notices_rx_.emplace(std::move(notices_rx));
  }
  void start(bool signed_in = true) {
    if (!harness_) {
      prepare(signed_in);
    }
    auto [command_tx, command_rx] = make_channel<EngineCommand>(harness_->handle(), 32);
    auto [status_tx, status_rx] = make_channel<EngineStatus>(harness_->handle(), 100000);
    commands_.emplace(std::move(command_tx));
    status_.emplace(std::move(status_rx));
    shutdown_.emplace(harness_->handle());
    EngineEnvironment env = harness_->environment();
    env.poll_clock = clock_;
    env.poll_sleeper = clock_;
    env.notifications = notices_tx_;
    env.create_watcher = [this](FileWatchHandler handler, FileWatcherOptions) {
      handler_ = std::move(handler);
      return Result<std::unique_ptr<FileWatcher>, std::string>(
          std::make_unique<FakeWatcher>(while_watching_));
    };
    EngineInputs inputs{harness_->config(),   harness_->store(), std::move(command_rx),
                        std::move(status_tx), *shutdown_,        false};
    engine_thread_ = std::thread([this, inputs = std::move(inputs), env]() mutable {
      stopped_ = block_on(harness_->handle(),
                          run_sync_engine(harness_->handle(), std::move(inputs), std::move(env)));
    });
  }
  void TearDown() override {
    if (engine_thread_.joinable()) {
      shutdown_->cancel();
      engine_thread_.join();
    }
  }
  // Requests the server has logged so far whose line holds `path_part`.
  int requests_to(std::string_view path_part) {
    std::ifstream log(server_->log_path());
    int count = 0;
    for (std::string line; std::getline(log, line);) {
      count += line.find(path_part) != std::string::npos ? 1 : 0;
    }
    return count;
  }
  // Requests of the file-sync API.
  int sync_requests() { return requests_to("/api/v1/sync/"); }
  int delta_requests() { return requests_to("/sync/delta"); }

  // Waits (bounded) until `done` holds, collecting statuses meanwhile.
  void wait_for(const std::function<bool()>& done, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      drain();
      if (std::chrono::steady_clock::now() > deadline) {
        FAIL() << "timed out waiting for " << what << "\n" << logs_.dump();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    drain();
  }
  void drain() {
    while (auto status = status_->try_receive()) {
      statuses_.push_back(debug_text(*status));
    }
  }
  // Waits for `status` to be sent after the first `from` statuses.
  std::size_t wait_status(const std::string& status, std::size_t from = 0) {
    std::size_t found = 0;
    wait_for(
        [&] {
          drain();
          for (std::size_t i = from; i < statuses_.size(); ++i) {
            if (statuses_[i] == status) {
              found = i;
              return true;
            }
          }
          return false;
        },
        status.c_str());
    return found + 1;
  }
  void send(EngineCommand command) { ASSERT_EQ(commands_->try_send(command), TrySend::Sent); }
  void deliver(FileWatchDelivery delivery) { handler_(std::move(delivery), {}); }
  // The loop has handled the latest tick and waits for the next one.
  void wait_next_tick_wait(std::size_t sleeps_before) {
    wait_for([&] { return clock_->sleeps().size() > sleeps_before && clock_->waiting() == 1; },
             "the next poll tick to be awaited");
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::unique_ptr<testing::DevServer> server_ = testing::DevServer::start();
  testing::LogCapture logs_{log::kSync};
  std::unique_ptr<testing::EngineHarness> harness_;
  std::optional<Sender<EngineCommand>> commands_;
  std::optional<Receiver<EngineStatus>> status_;
  std::optional<CancellationToken> shutdown_;
  FileWatchHandler handler_;
  std::function<void()> while_watching_;
  // What the engine tells the tray besides its status.
  std::optional<Sender<auth::SessionEvent>> notices_tx_;
  std::optional<Receiver<auth::SessionEvent>> notices_rx_;
  std::thread engine_thread_;
  bool stopped_ = false;
  std::vector<std::string> statuses_;
};

TEST_F(EngineLoop, InitialPassThenAnImmediatePollAndBurstCatchUp) {
  prepare();
  write_file(harness_->file("present.txt"), "at start");
  start();
  wait_status("Idle");
  EXPECT_EQ(statuses_[0], "Syncing(\"Scanning local files...\")");
  EXPECT_TRUE(logs_.has("INFO", "sync engine started \u2014 watching " +
                                    harness_->folder().string() + " (cloud_filter=false)"));
  wait_next_tick_wait(0);
  EXPECT_EQ(delta_requests(), 2);  // the pass's poll, then the first tick at once
  EXPECT_EQ(harness_->remote_tree().count("present.txt"), 1u);

  const auto sleeps = clock_->sleeps().size();
  clock_->advance(std::chrono::seconds(95));  // three ticks missed: delivered back to back
  wait_for([&] { return delta_requests() == 5; }, "three catch-up polls");
  wait_next_tick_wait(sleeps);
  EXPECT_EQ(delta_requests(), 5);

  send(EngineCommand::Shutdown);
  engine_thread_.join();
  EXPECT_TRUE(stopped_);
  EXPECT_TRUE(logs_.has("INFO", "shutdown command received"));
  EXPECT_TRUE(logs_.has("INFO", "sync engine stopped"));
}

TEST_F(EngineLoop, SignedOutTicksSendNothingUntilASignIn) {
  server_->put_file(kDemoEmail, "remote.txt", "r");
  start(false);
  auto seen = wait_status("LoginRequired");
  wait_next_tick_wait(0);
  auto sleeps = clock_->sleeps().size();
  clock_->advance(std::chrono::seconds(30));
  wait_next_tick_wait(sleeps);
  EXPECT_EQ(delta_requests(), 0);
  drain();
  EXPECT_EQ(statuses_.size(), seen);  // LoginRequired is said once

  // A folder that belongs to no account yet becomes the first one's.
  harness_->session().sign_in(harness_->demo_account(),
                              server_->issue_tokens(kDemoEmail).access_token);
  sleeps = clock_->sleeps().size();
  clock_->advance(std::chrono::seconds(30));
  wait_next_tick_wait(sleeps);
  EXPECT_EQ(delta_requests(), 1);
  EXPECT_EQ(harness_->store().get_account().value(),
            (AccountRecord{harness_->demo_account().id, kDemoEmail}));

  shutdown_->cancel();
  engine_thread_.join();
  EXPECT_TRUE(logs_.has("INFO", "shutdown signal received"));
}

// The sign-in's SyncNow brings the pass; the start must not run one more
// over the whole folder because the sign-in ended while the watch was set up.
TEST_F(EngineLoop, ASignInThatEndsWhileTheWatchIsSetUpGetsOnePass) {
  prepare(false);
  write_file(harness_->file("local.txt"), "to upload");
  while_watching_ = [this] {
    harness_->session().sign_in(harness_->demo_account(),
                                server_->issue_tokens(kDemoEmail).access_token);
    send(EngineCommand::SyncNow);  // what the sign-in task sends
  };
  start(false);
  wait_for(
      [&] {
        const auto lines = logs_.lines();
        const auto requested = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
          return line.ends_with("manual sync requested");
        });
        return std::any_of(requested, lines.end(),
                           [](const auto& line) { return line.ends_with("full sync complete"); });
      },
      "the sign-in's pass");
  EXPECT_EQ(logs_.count("INFO", "full sync complete"), 1) << logs_.dump();
  EXPECT_EQ(std::count(statuses_.begin(), statuses_.end(), "LoginRequired"), 0);
  EXPECT_EQ(harness_->remote_tree().count("local.txt"), 1u);
}

TEST_F(EngineLoop, AfterSignOutNothingIsSentAndTheNextSignInSyncsWithAFullPass) {
  start();
  auto seen = wait_status("Idle");
  wait_next_tick_wait(0);  // the first tick, at once, has polled
  harness_->session().sign_out();
  const int before = sync_requests();

  write_file(harness_->file("after-sign-out.txt"), "kept local");
  deliver({{harness_->file("after-sign-out.txt")}, false, {}});
  const auto sleeps = clock_->sleeps().size();
  clock_->advance(std::chrono::seconds(30));  // a tick: nothing to poll with
  seen = wait_status("LoginRequired", seen);
  wait_next_tick_wait(sleeps);
  EXPECT_EQ(sync_requests(), before);
  EXPECT_TRUE(harness_->remote_tree().empty());

  harness_->session().sign_in(harness_->demo_account(),
                              server_->issue_tokens(kDemoEmail).access_token);
  send(EngineCommand::SyncNow);  // what the sign-in task sends
  seen = wait_status("Idle", wait_status("Syncing(\"Scanning local files...\")", seen));
  EXPECT_EQ(harness_->remote_tree().count("after-sign-out.txt"), 1u);
}

TEST_F(EngineLoop, ASecondAccountStartsInAnEmptyFolderAndTheFirstOnesFilesMoveAside) {
  const std::string bob_email = "bob@example.test";
  const auto bob = server_->create_user(bob_email, "Bob");
  server_->put_file(bob_email, "bob.txt", "bob's");
  prepare();
  write_file(harness_->file("demo.txt"), "demo's");
  write_file(harness_->file("Docs/deep.txt"), "demo's too");
  start();
  auto seen = wait_status("Idle");
  ASSERT_EQ(harness_->remote_tree().size(), 2u);

  harness_->session().sign_in({bob.id, bob_email}, server_->issue_tokens(bob_email).access_token);
  send(EngineCommand::SyncNow);
  seen = wait_status("Idle", wait_status("Syncing(\"Scanning local files...\")", seen));

  const auto aside = harness_->folder().parent_path() / "sync (demo@vellumox.test)";
  EXPECT_EQ(testing::tree_of(aside), (std::map<std::string, std::string>{
                                         {"Docs/deep.txt", "demo's too"}, {"demo.txt", "demo's"}}));
  EXPECT_EQ(testing::tree_of(harness_->folder()),
            (std::map<std::string, std::string>{{"bob.txt", "bob's"}}));
  EXPECT_EQ(server_->list_files(bob_email).size(), 1u);
  EXPECT_EQ(harness_->store().get_account().value(), (AccountRecord{bob.id, bob_email}));
  auto notice = notices_rx_->try_receive();
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(*notice, auth::SessionEvent(auth::Notification{
                         "Files Moved Aside", "The files of demo@vellumox.test were moved to " +
                                                  aside.string() + ". The sync folder now syncs " +
                                                  bob_email + "."}));

  // From now on the folder is Bob's alone.
  write_file(harness_->file("new.txt"), "bob's new");
  deliver({{harness_->file("new.txt")}, false, {}});
  wait_for([&] { return server_->list_files(bob_email).size() == 2; }, "the upload to Bob");
  EXPECT_EQ(harness_->remote_tree().size(), 2u);  // the demo account got nothing more

  // Back to the first account: Bob's files move aside the same way.
  harness_->session().sign_in(harness_->demo_account(),
                              server_->issue_tokens(kDemoEmail).access_token);
  send(EngineCommand::SyncNow);
  seen = wait_status("Idle", wait_status("Syncing(\"Scanning local files...\")", seen));
  EXPECT_EQ(testing::tree_of(harness_->folder().parent_path() / "sync (bob@example.test)"),
            (std::map<std::string, std::string>{{"bob.txt", "bob's"}, {"new.txt", "bob's new"}}));
  EXPECT_EQ(testing::tree_of(harness_->folder()),
            (std::map<std::string, std::string>{{"Docs/deep.txt", "demo's too"},
                                                {"demo.txt", "demo's"}}));
  EXPECT_EQ(server_->list_files(bob_email).size(), 2u);
}

TEST_F(EngineLoop, PausedBatchesWaitForResumeWhileSyncNowStillRuns) {
  start();
  auto seen = wait_status("Idle");
  send(EngineCommand::Pause);
  seen = wait_status("Paused", seen);

  write_file(harness_->file("while-paused.txt"), "queued");
  deliver({{harness_->file("while-paused.txt")}, false, {}});
  send(EngineCommand::Pause);  // a status after the batch was offered
  seen = wait_status("Paused", seen);
  EXPECT_TRUE(harness_->remote_tree().empty());

  send(EngineCommand::SyncNow);  // runs in full, and the engine stays paused
  seen = wait_status("Idle", wait_status("Syncing(\"Scanning local files...\")", seen));
  EXPECT_EQ(harness_->remote_tree().count("while-paused.txt"), 1u);
  write_file(harness_->file("after-pass.txt"), "queued too");
  deliver({{harness_->file("after-pass.txt")}, false, {}});
  send(EngineCommand::Pause);
  seen = wait_status("Paused", seen);
  EXPECT_EQ(harness_->remote_tree().count("after-pass.txt"), 0u);

  send(EngineCommand::Resume);
  wait_for([&] { return harness_->remote_tree().count("after-pass.txt") == 1; },
           "the queued batch after Resume");
}

TEST_F(EngineLoop, ResumeSaysWhatIsTrueNotSimplyThatAllIsSynced) {
  start();
  auto seen = wait_status("Idle");
  send(EngineCommand::Pause);
  seen = wait_status("Paused", seen);
  SyncStateRecord failing;
  failing.relative_path = "stuck.txt";
  failing.status = SyncStatus::LocalOnly;
  failing.error_count = 5;
  ASSERT_TRUE(harness_->store().upsert(failing).ok());

  send(EngineCommand::Resume);
  wait_status("Error(\"1 file could not be synced \u2014 see the log\")", seen);
}

TEST_F(EngineLoop, LostWatcherNotificationsRunAFullPass) {
  start();
  auto seen = wait_status("Idle");
  write_file(harness_->file("missed.txt"), "no event for this one");

  deliver({{}, true, {}});

  seen = wait_status("Syncing(\"Scanning local files...\")", seen);
  wait_status("Idle", seen);
  wait_for([&] { return harness_->remote_tree().count("missed.txt") == 1; }, "the rescan");
}

// Paused for a while, the engine meets a queued edit of a file that
// another device changed meanwhile: it reads the change feed before it
// sends the edit, so the other version is kept and the edit becomes a
// conflict copy.
TEST_F(EngineLoop, AfterResumeAQueuedEditMeetsTheNewerRemoteVersionAsAConflict) {
  prepare();
  write_file(harness_->file("notes.md"), "v1");
  start();
  auto seen = wait_status("Idle");
  send(EngineCommand::Pause);
  seen = wait_status("Paused", seen);
  server_->put_file(kDemoEmail, "notes.md", "their edit");
  clock_->advance(std::chrono::seconds(10));  // the last poll grows old
  write_file(harness_->file("notes.md"), "my edit");
  deliver({{harness_->file("notes.md")}, false, {}});

  send(EngineCommand::Resume);

  wait_for([&] { return harness_->row("notes.md")->status == SyncStatus::Conflict; },
           "the edit to meet the other version");
  EXPECT_EQ(harness_->remote_tree().at("notes.md"), "their edit");
  clock_->advance(std::chrono::seconds(30));  // the next tick resolves it
  wait_for([&] { return testing::tree_of(harness_->folder()).size() == 2; }, "the conflict copy");
  const auto local = testing::tree_of(harness_->folder());
  EXPECT_EQ(local.at("notes.md"), "their edit");
  EXPECT_EQ(local.begin()->second, "my edit");  // "notes (local conflict N).md"
  EXPECT_EQ(harness_->remote_tree().at("notes.md"), "their edit");
}

// Deletions wait until none has come for the quiet period, then go out as one.
TEST_F(EngineLoop, LocalDeletionsGoOutOnceNoneHasComeForTheQuietPeriod) {
  prepare();
  write_file(harness_->file("a.txt"), "a");
  write_file(harness_->file("b.txt"), "b");
  start();
  auto seen = wait_status("Idle");
  ASSERT_EQ(harness_->remote_tree().size(), 2u);

  std::filesystem::remove(harness_->file("a.txt"));
  deliver({{harness_->file("a.txt")}, false, {}});
  seen = wait_status("Syncing(\"1 change waiting\")", seen);
  clock_->advance(std::chrono::seconds(9));
  std::filesystem::remove(harness_->file("b.txt"));
  deliver({{harness_->file("b.txt")}, false, {}});
  seen = wait_status("Syncing(\"2 changes waiting\")", seen);
  EXPECT_EQ(harness_->remote_tree().size(), 2u);

  clock_->advance(std::chrono::seconds(10));

  // Listed without their bytes: a file may go between a listing and a read.
  wait_for([&] { return server_->list_files(kDemoEmail).empty(); }, "the deletions");
  wait_status("Idle", seen);
}

// Files that fail: each waits on its own clock, is never given up, and the
// status line says what is wrong meanwhile.
class EngineRetries : public EngineLoop {
 protected:
  static testing::FaultRule failing(const std::string& method, const std::string& path,
                                    int status) {
    testing::FaultRule rule;
    rule.method = method;
    rule.path_prefix = path;
    rule.times = 1000000;
    rule.status = status;
    rule.body = "{\"success\":false,\"error\":\"busy\"}";
    return rule;
  }
  std::int64_t now() const { return static_cast<std::int64_t>(unix_seconds(clock_->wall_now())); }
  // Moves the poll clock on by `seconds` and waits until the loop has
  // handled the ticks that fell due meanwhile (every 30 s from the start).
  void pass_time(std::int64_t seconds) {
    const bool tick_due = (now() + seconds) / 30 > now() / 30;
    const auto sleeps = clock_->sleeps().size();
    clock_->advance(std::chrono::seconds(seconds));
    if (tick_due) {
      wait_next_tick_wait(sleeps);
    }
  }
  static std::string warning(const std::string& start) {
    return std::string("WARN ").append(log::kSync).append(": ").append(start);
  }
  std::int32_t failures(const std::string& key) {
    const auto row = harness_->row(key);
    return row ? row->error_count : -1;
  }

  // Starts the engine with flaky.txt to upload while the service answers
  // every upload with 503, and lets the upload fail five times, each after
  // its growing wait and never before.
  void fail_five_times() {
    prepare();
    server_->add_fault(failing("POST", "/api/v1/sync/upload/init", 503));
    write_file(harness_->file("flaky.txt"), "edited offline");
    start();
    wait_status("Error(\"1 file could not be synced \u2014 see the log\")");
    wait_next_tick_wait(0);
    std::int64_t nominal = 30;
    for (std::int32_t failed = 1; failed < 5; ++failed, nominal *= 2) {
      ASSERT_EQ(failures("flaky.txt"), failed);
      const std::int64_t wait = harness_->row("flaky.txt")->retry_at.value() - now();
      EXPECT_LE(wait, nominal);
      EXPECT_GE(wait, nominal * 3 / 4);
      pass_time(wait - 1);
      EXPECT_EQ(failures("flaky.txt"), failed) << "tried before its wait ended";
      pass_time(30);
      wait_for([&] { return failures("flaky.txt") == failed + 1; }, "the next failure");
    }
    EXPECT_FALSE(harness_->remote_tree().contains("flaky.txt"));
    // The log names the file and its cause once, not at every attempt.
    EXPECT_EQ(logs_.count(warning("upload init failed for flaky.txt")), 1) << logs_.dump();
    EXPECT_EQ(logs_.count("INFO",
                          "flaky.txt could not be synced: the service is not answering as "
                          "it should \u2014 tried again after a growing wait"),
              1);
  }
};

TEST_F(EngineRetries, AFileFailingFiveTimesIsTriedAfterItsWaitAndArrivesOnceTheFaultLifts) {
  fail_five_times();
  server_->clear_faults();
  const std::int64_t wait = harness_->row("flaky.txt")->retry_at.value() - now();
  EXPECT_GE(wait, 360);  // 8 minutes, shortened by at most a quarter
  pass_time(wait + 30);
  wait_for([&] { return harness_->remote_tree().contains("flaky.txt"); }, "the upload");
  wait_for([&] { return statuses_.back() == "Idle"; }, "all files synced");
  EXPECT_EQ(harness_->row("flaky.txt")->failure, std::nullopt);
}

TEST_F(EngineRetries, SyncNowTriesAWaitingFileAtOnce) {
  fail_five_times();
  server_->clear_faults();
  send(EngineCommand::SyncNow);
  wait_for([&] { return harness_->remote_tree().contains("flaky.txt"); }, "the upload");
}

TEST_F(EngineRetries, ARestartTriesAWaitingFileAtOnce) {
  fail_five_times();
  send(EngineCommand::Shutdown);
  engine_thread_.join();
  server_->clear_faults();
  start();
  wait_for([&] { return harness_->remote_tree().contains("flaky.txt"); }, "the upload");
}

// A full storage refuses one large file; the small ones that fit do not
// wait behind it, and the status line names the cause.
TEST_F(EngineRetries, AFileRefusedForAFullStorageDoesNotHoldOthersBack) {
  testing::DevServerOptions quota;
  quota.extra_args = {"--quota-bytes", "100"};
  server_ = testing::DevServer::start(quota);
  prepare();
  write_file(harness_->file("quota.bin"), std::string(1000, 'q'));
  for (int i = 0; i < 10; ++i) {
    write_file(harness_->file("small" + std::to_string(i) + ".txt"), "fits");
  }
  start();
  wait_status("Error(\"1 file could not be synced \u2014 storage full on the service\")");
  EXPECT_EQ(harness_->remote_tree().size(), 10u);
  EXPECT_FALSE(harness_->remote_tree().contains("quota.bin"));
  EXPECT_EQ(failures("quota.bin"), 1);
  EXPECT_EQ(harness_->row("quota.bin")->failure, "storage_full");

  // It is tried again on its clock, and its cause is not logged again.
  wait_next_tick_wait(0);
  pass_time(harness_->row("quota.bin")->retry_at.value() - now() + 30);
  wait_for([&] { return failures("quota.bin") == 2; }, "the second attempt");
  EXPECT_EQ(logs_.count(warning("upload init failed for quota.bin")), 1) << logs_.dump();
  EXPECT_EQ(logs_.count("INFO",
                        "quota.bin could not be synced: storage full on the service "
                        "\u2014 tried again after a growing wait"),
            1);
  EXPECT_EQ(statuses_.back(),
            "Error(\"1 file could not be synced \u2014 storage full on the service\")");
}

// A deletion the service could not make is tried again from the ticks, and
// the status line counts it until then.
TEST_F(EngineRetries, ARefusedDeletionIsTriedAgainAtALaterTick) {
  prepare();
  write_file(harness_->file("gone.txt"), "to delete");
  start();
  auto seen = wait_status("Idle");
  wait_next_tick_wait(0);
  ASSERT_TRUE(harness_->remote_tree().contains("gone.txt"));

  server_->add_fault(failing("DELETE", "/api/v1/sync/files/", 503));
  std::filesystem::remove(harness_->file("gone.txt"));
  deliver({{harness_->file("gone.txt")}, false, {}});
  seen = wait_status("Syncing(\"1 change waiting\")", seen);
  pass_time(10);  // the deletion window's quiet period: the first attempt
  wait_for([&] { return harness_->store().pending_deletions().value().size() == 1; },
           "the first attempt");
  pass_time(50);  // tried again, refused again
  wait_for([&] { return harness_->store().pending_deletions().value().at(0).error_count == 2; },
           "the second attempt");
  EXPECT_TRUE(harness_->remote_tree().contains("gone.txt"));

  server_->clear_faults();
  pass_time(60);
  wait_for([&] { return !harness_->remote_tree().contains("gone.txt"); }, "the deletion");
  wait_for([&] { return statuses_.back() == "Idle"; }, "all files synced");
  const auto idle =
      std::find(statuses_.begin() + static_cast<std::ptrdiff_t>(seen), statuses_.end(), "Idle");
  EXPECT_EQ(idle, statuses_.end() - 1) << "Idle before the deletion was made";
  EXPECT_TRUE(harness_->store().pending_deletions().value().empty());
  EXPECT_EQ(harness_->row("gone.txt"), std::nullopt);
}

}  // namespace
}  // namespace vx
