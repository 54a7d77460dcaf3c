// SyncEngine: the state every engine operation works on (sync folder,
// settings, API client, state store, status sender, transfer gate), and the
// engine's side of the session: it holds no tokens, asks the session's owner
// for them (SessionAccess) and syncs only while signed in as the account the
// folder belongs to.
//
// Built once by the engine's main task (run_sync_engine, engine_loop.h) and shared by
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
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/session_access.h"
#include "auth/session_event.h"
#include "config/config.h"
#include "db/state_store.h"
#include "platform/file_watcher.h"
#include "runtime/blocking_pool.h"
#include "runtime/cancellation_token.h"
#include "runtime/channel.h"
#include "runtime/random_source.h"
#include "runtime/runtime.h"
#include "runtime/semaphore.h"
#include "runtime/sleeper.h"
#include "sync/deletion_window.h"
#include "sync/engine_messages.h"
#include "sync/temp_path_claims.h"
#include "sync/unreadable_files.h"

namespace vx {

using FileWatcherFactory = std::function<Result<std::unique_ptr<FileWatcher>, std::string>(
    FileWatchHandler, FileWatcherOptions)>;

// What the engine takes from its surroundings besides its inputs: the
// session, where notices for the user go, and every source of time and
// chance, so tests can drive them. Empty members take the defaults of
// with_defaults().
struct EngineEnvironment {
  std::shared_ptr<SessionAccess> session;  // required: the process's one session
  // The tray event channel; without it notices are only logged.
  std::optional<Sender<auth::SessionEvent>> notifications;
  std::shared_ptr<Clock> poll_clock;           // SystemClock
  std::shared_ptr<Sleeper> poll_sleeper;       // asio timers
  std::shared_ptr<Sleeper> stability_sleeper;  // asio timers
  std::shared_ptr<const Clock> wall_clock;     // SystemClock: conflict-copy names
  RetryTiming retry_timing;                    // the API client's defaults
  std::shared_ptr<RandomSource> random;        // SystemRandom
  FileWatcherFactory create_watcher;           // create_file_watcher
  FileWatcherOptions watcher_options;          // 2 s quiet period, 500 ms checks

  // A copy with every empty member filled in.
  EngineEnvironment with_defaults() const;
};

// What start-up hands the engine thread.
struct EngineInputs {
  Config config;
  StateStore store;
  Receiver<EngineCommand> commands;
  Sender<EngineStatus> status;
  CancellationToken shutdown;
  bool cloud_filter = false;
};

class SyncEngine {
 public:
  // The engine state's `new`: builds the API client over the session, as
  // the folder's account sees it (AccountBoundSession), and a transfer gate
  // of max_concurrency permits (at least one). paused starts false.
  // REQUIRES: environment.session is set.
  SyncEngine(const RuntimeHandle& runtime, const Config& config, StateStore store,
             Sender<EngineStatus> status, bool cloud_filter, EngineEnvironment environment);

  // Sends `status`, waiting while the channel is full. A status channel
  // whose tray is gone swallows it.
  Task<void> send_status(EngineStatus status);
  // Hands `event` to the tray, waiting while its channel is full; logged
  // only when there is no tray.
  Task<void> notify(auth::SessionEvent event);

  // True iff signed in, as whichever account.
  bool signed_in() const { return session->account().has_value(); }
  // True iff signed in as the account the sync folder belongs to.
  bool has_usable_credentials();
  // Between actions of the loop: true iff signed in and the folder belongs
  // to the signed-in account afterwards. A folder that belongs to no
  // account yet is recorded as the session's; one that belongs to another
  // account is switched over (account_switch.h). The first claim after a
  // LoginRequired also resumes the transfers given up for lack of a session.
  // REQUIRES: no transfer of the engine runs.
  Task<bool> claim_session();

  // After an authentication failure: asks the session to renew the refused
  // token, once for all callers. True iff the caller should try once more
  // (renewed, or the renewal could not reach the service: the retry then
  // fails on its own); false means signed out, LoginRequired sent.
  Task<bool> refresh_api_token();
  // Sends LoginRequired, unless it was sent since the last successful claim.
  Task<void> report_login_required();

  // True iff the sync folder is the one the state database describes (see
  // folder_identity.h); adopts the folder on a first run.
  bool sync_folder_present();

  // How the service answered last: a pass that could not reach it must not
  // end by saying that every file is synced.
  enum class Reach { Reached, Offline, LoginRequired };
  Reach last_reach() const { return reach_.load(); }
  // The status most recently sent (Idle before the first).
  EngineStatus last_status_sent() const;
  // The service answered. After it could not be reached, the files that
  // failed for that reason alone may be tried at once.
  void reached();

  // When the change feed was last read through (poll_clock); nothing
  // before the first time.
  std::optional<Clock::TimePoint> last_poll() const;
  void polled_at(Clock::TimePoint time);
  // The next local change waits for a poll, however recent the last one:
  // while paused, nothing was looked at.
  void forget_last_poll();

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
  const std::shared_ptr<SessionAccess> session;
  ApiClient api;
  StateStore store;
  AsyncSemaphore transfer_gate;
  TempPathClaims temp_paths;
  // Hashing and folder walks: never on the runtime's two workers.
  BlockingPool file_work{2};
  // Cancelled when the process quits: no new row is taken, back-off waits
  // and transfers in flight end. Replaced by run() with start-up's token.
  CancellationToken stopping;
  // Counted as failures in the status line until they are read.
  UnreadableFiles unreadable;
  // Local deletions found between full passes, waiting to be applied as one.
  DeletionWindow deletion_window;
  bool paused = false;

 private:
  Sender<EngineStatus> status_;
  std::atomic<Reach> reach_{Reach::Reached};
  mutable std::mutex last_poll_mutex_;
  std::optional<Clock::TimePoint> last_poll_;
  mutable std::mutex last_status_mutex_;
  EngineStatus last_status_ = EngineStatus::idle();
  std::atomic<bool> login_required_sent_{false};
};

}  // namespace vx
