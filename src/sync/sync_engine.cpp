/*
 * Builds the engine's shared state and keeps its view of the session and the service. Tasks
 * running at once share it, so the last status and poll time are guarded by mutexes, while the
 * reach and the login-required flag are atomics. Sending an Offline or LoginRequired status lowers
 * the reach until reached() restores it. When a token renewal is refused, report_login_required
 * sets the flag; the next successful claim_session clears it and resumes interrupted transfers.
 */
#include "sync/sync_engine.h"

#include <algorithm>
#include <utility>

#include "db/write_warning.h"
#include "log/log.h"
#include "sync/account_binding.h"
#include "sync/account_switch.h"
#include "sync/folder_identity.h"
#include "sync/interrupted_transfers.h"
#include "sync/retry_policy.h"

namespace vx {
namespace {

std::filesystem::path normalised_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(folder, ec);
  if (ec) {
    path = folder;
  }
  path = path.lexically_normal();
  // A trailing separator leaves an empty file name, so "/home/a/sync/" becomes "/home/a/sync". A
  // bare root has no relative path and is kept as it is.
  if (!path.has_filename() && path.has_relative_path()) {
    path = path.parent_path();
  }
  return path;
}

}  // namespace

EngineEnvironment EngineEnvironment::with_defaults() const {
  EngineEnvironment env = *this;
  if (!env.poll_clock) {
    env.poll_clock = std::make_shared<SystemClock>();
  }
  if (!env.poll_sleeper) {
    env.poll_sleeper = std::make_shared<TimerSleeper>();
  }
  if (!env.stability_sleeper) {
    env.stability_sleeper = std::make_shared<TimerSleeper>();
  }
  if (!env.wall_clock) {
    env.wall_clock = std::make_shared<SystemClock>();
  }
  if (!env.random) {
    env.random = std::make_shared<SystemRandom>();
  }
  if (!env.create_watcher) {
    env.create_watcher = [](FileWatchHandler handler, FileWatcherOptions options) {
      return create_file_watcher(std::move(handler), std::move(options));
    };
  }
  return env;
}

// Members are initialised in the order of their declaration, not of this list: api must stay
// declared before store, because AccountBoundSession is given state_store before it is moved from.
// Likewise environment must precede session, which is read from it. A max_concurrency of 0 becomes
// 1, so the gate has a permit.
SyncEngine::SyncEngine(const RuntimeHandle& runtime_handle, const Config& config,
                       StateStore state_store, Sender<EngineStatus> status, bool filter,
                       EngineEnvironment env)
    : runtime(runtime_handle),
      sync_folder(normalised_folder(config.sync_folder)),
      poll_interval_secs(config.poll_interval_secs),
      max_concurrency(std::max<std::uint64_t>(config.max_concurrency, 1)),
      max_delete(config.max_delete),
      cloud_filter(filter),
      environment(env.with_defaults()),
      session(environment.session),
      api(ApiClient::create(runtime_handle, config.api_url,
                            std::make_shared<AccountBoundSession>(session, state_store),
                            environment.retry_timing)),
      store(std::move(state_store)),
      transfer_gate(runtime_handle, static_cast<std::size_t>(max_concurrency)),
      stopping(runtime_handle),
      status_(std::move(status)) {}

Task<void> SyncEngine::send_status(EngineStatus status) {
  if (status.kind == EngineStatus::Kind::Offline) {
    reach_.store(Reach::Offline);
  } else if (status.kind == EngineStatus::Kind::LoginRequired) {
    reach_.store(Reach::LoginRequired);
  }
  {
    // Locked in a block of its own so that the mutex is released before the co_await: the
    // coroutine may resume on another worker, and a std::mutex must be unlocked by the thread that
    // locked it.
    std::lock_guard lock(last_status_mutex_);
    last_status_ = status;
  }
  co_await status_.send(std::move(status));
}

std::optional<Clock::TimePoint> SyncEngine::last_poll() const {
  std::lock_guard lock(last_poll_mutex_);
  return last_poll_;
}

void SyncEngine::polled_at(Clock::TimePoint time) {
  std::lock_guard lock(last_poll_mutex_);
  last_poll_ = time;
}

void SyncEngine::forget_last_poll() {
  std::lock_guard lock(last_poll_mutex_);
  last_poll_.reset();
}

void SyncEngine::reached() {
  // The exchange lets just one of several concurrent callers see Offline, so the waits are ended
  // once per outage. Coming back from LoginRequired ends none here.
  if (reach_.exchange(Reach::Reached) == Reach::Offline) {
    end_unreachable_waits(*this);
  }
}

EngineStatus SyncEngine::last_status_sent() const {
  std::lock_guard lock(last_status_mutex_);
  return last_status_;
}

bool SyncEngine::sync_folder_present() {
  return check_sync_folder(sync_folder, store, *environment.random);
}

Task<void> SyncEngine::notify(auth::SessionEvent event) {
  if (!environment.notifications) {
    if (const auto* note = std::get_if<auth::Notification>(&event)) {
      log::info(log::kSync, "notice: {} \u2014 {}", note->title, note->body);
    }
    co_return;
  }
  Sender<auth::SessionEvent> tray = *environment.notifications;
  // A tray that has gone needs no news.
  (void)co_await tray.send(std::move(event));
}

bool SyncEngine::has_usable_credentials() {
  const auto account = session->account();
  return account && folder_belongs_to(store, account->id);
}

Task<bool> SyncEngine::claim_session() {
  const auto account = session->account();
  if (!account) {
    co_return false;
  }
  auto recorded = store.get_account();
  if (!recorded) {
    log::warn(log::kSync, "cannot read the sync folder's account: {}", recorded.error().display());
    co_return false;
  }
  if (!*recorded) {
    log::info(log::kSync, "sync folder belongs to {} from now on", account->email);
    // Without a stored owner the claim fails, so the engine does not go on with a folder whose
    // account is unrecorded.
    if (!store.set_account({account->id, account->email})) {
      co_return false;
    }
  } else if ((*recorded)->user_id != account->id) {
    const bool switched = co_await switch_account(*this, **recorded, *account);
    if (!switched) {
      co_return false;
    }
  } else if ((*recorded)->email != account->email) {
    // The email only names an aside folder.
    warn_if_unwritten(store.set_account({account->id, account->email}), log::kSync,
                      "the account's new email");
  }
  // Only a claim that succeeded gets here; the early returns above leave the flag set, so a later
  // claim still resumes the transfers.
  if (login_required_sent_.exchange(false)) {
    resume_interrupted_transfers(*this);  // signed in again
  }
  co_return true;
}

Task<bool> SyncEngine::refresh_api_token() {
  const Renewal renewal = co_await api.renew_session();
  if (renewal.outcome == Renewal::Outcome::Renewed) {
    co_return true;
  }
  log::warn(log::kSync, "API token refresh failed: {}", renewal.failure);
  if (renewal.outcome == Renewal::Outcome::Unreachable) {
    co_return true;
  }
  co_await report_login_required();
  co_return false;
}

Task<void> SyncEngine::report_login_required() {
  // When several transfers fail together, the first exchange returns false and sends; the others
  // see true and stay silent.
  if (!login_required_sent_.exchange(true)) {
    co_await send_status(EngineStatus::login_required());
  }
}

}  // namespace vx
