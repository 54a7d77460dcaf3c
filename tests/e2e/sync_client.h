// One sync client as start-up builds it: its own runtime, state database,
// session and sync folder, the engine on its own thread, signed in to one
// devserver account. The test drives it through the command channel
// and watches its status channel, as the tray does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/state_store.h"
#include "runtime/block_on.h"
#include "runtime/cancellation_token.h"
#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "support/devserver.h"
#include "support/memory_session.h"
#include "sync/engine_loop.h"
#include "sync/sync_engine.h"
#include "sync/sync_test_files.h"

namespace vx::testing {

// The engine's stability delay, shortened so that bursts of files do not
// cost half a second each.
class ShortSleeper final : public Sleeper {
 public:
  Task<void> sleep(Clock::Duration duration) override { return timers_.sleep(duration / 100); }

 private:
  TimerSleeper timers_;
};

struct SyncClientOptions {
  std::uint64_t max_delete = 100;
};

class SyncClient {
 public:
  SyncClient(DevServer& server, std::string name, SyncClientOptions options = {})
      : server_(server), name_(std::move(name)), options_(options) {
    std::filesystem::create_directories(folder());
    session_->sign_in({"demo", kDemoEmail}, server.issue_tokens(kDemoEmail).access_token);
    session_->renew_with([&server]() -> std::optional<std::string> {
      return server.issue_tokens(kDemoEmail).access_token;
    });
  }
  ~SyncClient() { stop(); }
  SyncClient(const SyncClient&) = delete;
  SyncClient& operator=(const SyncClient&) = delete;

  std::filesystem::path folder() const { return dir_.path() / name_; }
  std::filesystem::path file(const std::string& key) const { return folder() / key; }

  // Starts the engine as start-up does, over the client's session.
  void start() {
    ASSERT_FALSE(runtime_.has_value());
    runtime_.emplace(Runtime::start().value());
    const RuntimeHandle rt = runtime_->handle();
    auto store = StateStore::open(dir_.path() / (name_ + ".db"));
    ASSERT_TRUE(store.ok() && store->migrate().ok());
    auto [command_tx, command_rx] = make_channel<EngineCommand>(rt, 32);
    auto [status_tx, status_rx] = make_channel<EngineStatus>(rt, 64);
    commands_.emplace(std::move(command_tx));
    status_.emplace(std::move(status_rx));
    shutdown_.emplace(rt);
    seen_ = statuses_.size();

    Config config;
    config.sync_folder = folder();
    config.api_url = server_.api_url();
    config.poll_interval_secs = 1;
    config.max_concurrency = 3;
    config.max_delete = options_.max_delete;
    EngineEnvironment env;
    env.session = session_;
    env.stability_sleeper = std::make_shared<ShortSleeper>();
    env.watcher_options.quiet_period = std::chrono::milliseconds(300);
    env.watcher_options.check_interval = std::chrono::milliseconds(100);
    // The operating system's queue overflowing, on demand: every change
    // reported meanwhile is lost and only the overflow flag arrives.
    env.create_watcher = [losing = losing_](FileWatchHandler handler, FileWatcherOptions options) {
      return create_file_watcher(
          [losing, handler](FileWatchDelivery delivery, std::stop_token stopping) {
            if (*losing && !delivery.paths.empty()) {
              delivery.paths.clear();
              delivery.overflow = true;
            }
            handler(std::move(delivery), std::move(stopping));
          },
          std::move(options));
    };
    EngineInputs inputs{
        config, std::move(store).value(), std::move(command_rx), std::move(status_tx), *shutdown_,
        false};
    thread_ = std::thread([rt, inputs = std::move(inputs), env]() mutable {
      (void)block_on(rt, run_sync_engine(rt, std::move(inputs), std::move(env)));
    });
  }

  // An orderly stop: the engine finishes what it is doing.
  void stop() {
    if (!runtime_) {
      return;
    }
    shutdown_->cancel();
    thread_.join();
    end();
  }

  // The process dies: the runtime goes with every task in it, whatever it
  // was in the middle of.
  void crash() {
    runtime_.reset();
    thread_.join();
    end();
  }

  // From now on the watcher reports lost notifications instead of paths.
  void lose_notifications(bool losing) { *losing_ = losing; }

  void send(EngineCommand command) {
    ASSERT_EQ(commands_->try_send(command), TrySend::Sent) << name_;
  }

  // Waits (bounded) until `status` ("Idle", "Paused", ...) arrives; only
  // statuses after the previous wait count.
  void wait_status(const std::string& status) {
    wait_until([&] { return take_status(status); }, name_ + " to report " + status);
  }

  // Runs a full pass and waits for its end.
  void sync_now() {
    send(EngineCommand::SyncNow);
    wait_status("Syncing(\"Scanning local files...\")");
    wait_status("Idle");
  }

  // Every synced file of the folder with its contents.
  std::map<std::string, std::string> tree() const { return tree_of(folder()); }

  // Collects statuses meanwhile, so the engine never waits on a full channel.
  void wait_until(const std::function<bool()>& done, const std::string& what,
                  std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      drain();
      if (std::chrono::steady_clock::now() > deadline) {
        FAIL() << "timed out waiting for " << what;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void drain() {
    if (!status_) {
      return;
    }
    while (auto status = status_->try_receive()) {
      statuses_.push_back(debug_text(*status));
    }
  }

 private:
  bool take_status(const std::string& status) {
    drain();
    for (; seen_ < statuses_.size(); ++seen_) {
      if (statuses_[seen_] == status) {
        ++seen_;
        return true;
      }
    }
    return false;
  }
  void end() {
    commands_.reset();
    status_.reset();
    shutdown_.reset();
    runtime_.reset();
  }

  DevServer& server_;
  std::string name_;
  SyncClientOptions options_;
  std::shared_ptr<std::atomic<bool>> losing_ = std::make_shared<std::atomic<bool>>(false);
  TempFolder dir_;
  std::shared_ptr<MemorySession> session_ = std::make_shared<MemorySession>();
  std::optional<Runtime> runtime_;
  std::optional<Sender<EngineCommand>> commands_;
  std::optional<Receiver<EngineStatus>> status_;
  std::optional<CancellationToken> shutdown_;
  std::thread thread_;
  std::vector<std::string> statuses_;
  std::size_t seen_ = 0;
};

}  // namespace vx::testing
