// One SyncEngine on its own runtime, state database and sync folder, signed
// in to a devserver account through an in-memory session whose renewals the
// service issues, for component tests of the engine's operations. Time that the engine waits on
// (retry back-off, the stability delay) passes at once; the wall clock for conflict names is fixed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/state_store.h"
#include "runtime/block_on.h"
#include "runtime/channel.h"
#include "runtime/manual_clock.h"
#include "runtime/runtime.h"
#include "support/devserver.h"
#include "support/memory_session.h"
#include "sync/sync_engine.h"
#include "sync/sync_test_files.h"

namespace vx::testing {

inline constexpr std::uint64_t kTestNow = 1700000000;  // the fixed wall clock

struct HarnessOptions {
  bool cloud_filter = false;
  std::uint64_t max_concurrency = 3;
  std::uint64_t max_delete = 100;
  // The session holds a fresh token of the demo user, and the folder is
  // recorded as the demo user's.
  bool signed_in = true;
  // Changes the engine's environment before the engine is built.
  std::function<void(EngineEnvironment&)> customize = {};
};

class EngineHarness {
 public:
  explicit EngineHarness(DevServer& server, HarnessOptions options = {})
      : server_(server), runtime_(start_runtime()) {
    std::filesystem::create_directories(folder());
    store_ = open_store(database());
    session_->renew_with([&server]() -> std::optional<std::string> {
      return server.issue_tokens(kDemoEmail).access_token;
    });
    if (options.signed_in) {
      session_->sign_in(demo_account(), server.issue_tokens(kDemoEmail).access_token);
      EXPECT_TRUE(store_->set_account({demo_account().id, kDemoEmail}).ok());
    }
    Config config;
    config.sync_folder = folder();
    config.api_url = server.api_url();
    config.max_concurrency = options.max_concurrency;
    config.max_delete = options.max_delete;
    config.poll_interval_secs = 30;
    auto [status_tx, status_rx] = make_channel<EngineStatus>(handle(), 100000);
    status_rx_.emplace(std::move(status_rx));
    config_ = config;
    auto env = environment();
    if (options.customize) {
      options.customize(env);
    }
    engine_ = std::make_unique<SyncEngine>(handle(), config, *store_, std::move(status_tx),
                                           options.cloud_filter, std::move(env));
    // The folder is taken as the synced one while it has no rows, as at a
    // first run: tests may then write rows that describe no file.
    EXPECT_TRUE(engine_->sync_folder_present());
  }
  ~EngineHarness() {
    engine_.reset();
    status_rx_.reset();
  }

  static SyncStateRecord synced_row(std::string key) {
    SyncStateRecord row;
    row.relative_path = std::move(key);
    row.status = SyncStatus::Synced;
    return row;
  }

  SyncEngine& engine() { return *engine_; }
  // The configuration the engine was built with.
  const Config& config() const { return config_; }
  StateStore& store() { return *store_; }
  DevServer& server() { return server_; }
  std::filesystem::path folder() const { return dir_.path() / "sync"; }
  std::filesystem::path database() const { return dir_.path() / "sync.db"; }
  std::filesystem::path file(const std::string& key) const { return folder() / key; }
  RuntimeHandle handle() const { return runtime_->handle(); }
  MemorySession& session() { return *session_; }
  // The demo user as the session names it.
  SessionAccount demo_account() {
    if (demo_id_.empty()) {
      for (const auto& user : server_.list_users()) {
        if (user.email == kDemoEmail) {
          demo_id_ = user.id;
        }
      }
    }
    return {demo_id_, kDemoEmail};
  }

  // The environment the engine was built with (tests may build more engines
  // with it).
  EngineEnvironment environment() {
    EngineEnvironment env;
    env.session = session_;
    env.wall_clock =
        std::make_shared<ManualClock>(ManualClock::Mode::Held, from_unix_seconds(kTestNow));
    env.stability_sleeper = std::make_shared<ManualClock>(ManualClock::Mode::AutoAdvance);
    auto retry_clock = std::make_shared<ManualClock>(ManualClock::Mode::AutoAdvance);
    env.retry_timing = {retry_clock, retry_clock, std::make_shared<SystemRandom>()};
    return env;
  }

  void run(Task<void> task) { ASSERT_TRUE(block_on(handle(), std::move(task))); }
  template <class T>
  T run(Task<T> task) {
    auto value = block_on(handle(), std::move(task));
    EXPECT_TRUE(value.has_value());
    return std::move(value).value();
  }

  std::optional<SyncStateRecord> row(const std::string& key) {
    auto found = store_->get_by_path(key);
    EXPECT_TRUE(found.ok());
    return found ? *found : std::nullopt;
  }

  // Every status sent so far.
  const std::vector<EngineStatus>& statuses() {
    while (auto status = status_rx_->try_receive()) {
      statuses_.push_back(std::move(*status));
    }
    return statuses_;
  }
  std::vector<std::string> status_texts() {
    std::vector<std::string> texts;
    for (const auto& status : statuses()) {
      texts.push_back(debug_text(status));
    }
    return texts;
  }

  // The files the demo account holds, by name, with their bytes.
  std::map<std::string, std::string> remote_tree() {
    std::map<std::string, std::string> tree;
    for (const auto& file : server_.list_files(kDemoEmail, true)) {
      tree[file.file_name] = file.bytes.value_or("");
    }
    return tree;
  }

 private:
  static std::optional<Runtime> start_runtime() {
    auto runtime = Runtime::start();
    if (!runtime) {
      ADD_FAILURE() << runtime.error();
      std::abort();
    }
    return std::move(runtime).value();
  }
  static std::optional<StateStore> open_store(const std::filesystem::path& path) {
    auto store = StateStore::open(path);
    if (!store || !store->migrate()) {
      ADD_FAILURE() << "cannot open " << path;
      std::abort();
    }
    return std::move(store).value();
  }

  DevServer& server_;
  TempFolder dir_;
  std::optional<Runtime> runtime_;
  std::shared_ptr<MemorySession> session_ = std::make_shared<MemorySession>();
  std::string demo_id_;
  std::optional<StateStore> store_;
  Config config_;
  std::optional<Receiver<EngineStatus>> status_rx_;
  std::vector<EngineStatus> statuses_;
  std::unique_ptr<SyncEngine> engine_;
};

}  // namespace vx::testing
