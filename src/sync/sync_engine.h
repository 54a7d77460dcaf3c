// SyncEngine: the state every engine operation works on (sync folder,
// settings, API client, state store, status sender, transfer gate), and the
// engine's handling of credentials.
//
// Built once by the engine's main task (engine_loop.h) and shared by
// reference with the tasks it starts; those tasks may run on both runtime
// workers at once, so everything here is safe for concurrent use except
// `paused`, which only the loop touches.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "auth/unix_time.h"
#include "config/config.h"
#include "db/state_store.h"
#include "platform/file_watcher.h"
#include "runtime/blocking_pool.h"
#include "runtime/cancellation_token.h"
#include "runtime/channel.h"
#include "runtime/clock.h"
#include "runtime/random_source.h"
#include "runtime/runtime.h"
#include "runtime/semaphore.h"
#include "sync/credential_access.h"
#include "sync/engine_messages.h"
#include "sync/temp_path_claims.h"

namespace vx {

inline constexpr std::string_view kSyncLog = "vellumox_sync::sync";

using FileWatcherFactory = std::function<Result<std::unique_ptr<FileWatcher>, std::string>(
    FileWatchHandler, FileWatcherOptions)>;

// What the engine takes from its surroundings besides its inputs: the
// credential store and every source of time and chance, so tests can drive
// them. Empty members take the defaults of with_defaults().
struct EngineEnvironment {
  std::shared_ptr<CredentialAccess> credentials;  // required
  std::shared_ptr<Clock> poll_clock;              // steady clock
  std::shared_ptr<Sleeper> poll_sleeper;          // asio timers
  std::shared_ptr<Sleeper> stability_sleeper;     // asio timers
  auth::UnixClock unix_clock;                     // auth::unix_now
  RetryTiming retry_timing;                       // the API client's defaults
  std::shared_ptr<RandomSource> random;           // SystemRandom
  FileWatcherFactory create_watcher;              // create_file_watcher
  FileWatcherOptions watcher_options;             // 2 s quiet period, 500 ms checks

  // A copy with every empty member filled in.
  EngineEnvironment with_defaults() const;
};

// What start-up hands the engine thread.
struct EngineInputs {
  Config config;  // carries the tokens of a live stored sign-in, if one was found
  StateStore store;
  Receiver<EngineCommand> commands;
  Sender<EngineStatus> status;
  CancellationToken shutdown;
  bool cloud_filter = false;
};

class SyncEngine {
 public:
  // The engine's main task (engine_loop.cpp): builds the engine state,
  // watches the sync folder, runs the initial pass, then serves the shutdown
  // token, commands, watcher batches and poll ticks until the token is
  // cancelled or Shutdown arrives. Returns when the engine has stopped.
  static Task<void> run(RuntimeHandle runtime_handle, EngineInputs inputs, EngineEnvironment env);

  // The engine state's `new`: builds the API client from `config` (its
  // tokens included) and a transfer gate of max_concurrency permits (at
  // least one). paused starts false.
  // REQUIRES: environment.credentials is set.
  SyncEngine(const RuntimeHandle& runtime, const Config& config, StateStore store,
             Sender<EngineStatus> status, bool cloud_filter, EngineEnvironment environment);

  // Sends `status`, waiting while the channel is full. A status channel
  // whose tray is gone swallows it.
  Task<void> send_status(EngineStatus status);

  // True iff a live stored sign-in (refresh token not yet expired) was found
  // and its tokens are now in the API client.
  bool reload_credentials();

  // After an authentication failure: refreshes through the service and
  // stores the new pair, or falls back to stored credentials. True iff the
  // API client holds usable tokens afterwards; sends LoginRequired when not.
  Task<bool> refresh_api_token();

  // True iff the API client holds tokens or stored ones could be loaded.
  bool has_usable_credentials() { return api.has_token() || reload_credentials(); }

  // True iff the sync folder is the one the state database describes (see
  // folder_identity.h); adopts the folder on a first run.
  bool sync_folder_present();

  // How the service answered last: a pass that could not reach it must not
  // end by saying that every file is synced.
  enum class Reach { Reached, Offline, LoginRequired };
  Reach last_reach() const { return reach_.load(); }
  // The status most recently sent (Idle before the first).
  EngineStatus last_status_sent() const;
  void reached() { reach_.store(Reach::Reached); }

  const RuntimeHandle runtime;
  // Absolute and normalised, without a trailing separator.
  const std::filesystem::path sync_folder;
  const std::uint64_t poll_interval_secs;
  const std::uint64_t max_concurrency;
  // More local deletions than this in one pass or batch (and more than half
  // of the rows) are held until the user confirms them.
  const std::uint64_t max_delete;
  const bool cloud_filter;
  const EngineEnvironment environment;
  ApiClient api;
  StateStore store;
  AsyncSemaphore transfer_gate;
  TempPathClaims temp_paths;
  // Hashing and folder walks: never on the runtime's two workers.
  BlockingPool file_work{2};
  // Cancelled when the process quits: no new row is taken, back-off waits
  // and transfers in flight end. Replaced by run() with start-up's token.
  CancellationToken stopping;
  bool paused = false;

 private:
  Sender<EngineStatus> status_;
  std::atomic<Reach> reach_{Reach::Reached};
  mutable std::mutex last_status_mutex_;
  EngineStatus last_status_ = EngineStatus::idle();
};

}  // namespace vx
