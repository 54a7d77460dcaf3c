#include "sync/sync_engine.h"

#include <algorithm>
#include <utility>

#include "log/log.h"
#include "sync/folder_identity.h"

namespace vx {
namespace {

std::filesystem::path normalised_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(folder, ec);
  if (ec) {
    path = folder;
  }
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) {
    path = path.parent_path();
  }
  return path;
}

}  // namespace

EngineEnvironment EngineEnvironment::with_defaults() const {
  EngineEnvironment env = *this;
  if (!env.poll_clock) {
    env.poll_clock = std::make_shared<SteadyClock>();
  }
  if (!env.poll_sleeper) {
    env.poll_sleeper = std::make_shared<TimerSleeper>();
  }
  if (!env.stability_sleeper) {
    env.stability_sleeper = std::make_shared<TimerSleeper>();
  }
  if (!env.unix_clock) {
    env.unix_clock = auth::unix_now;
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
      api(ApiClient::create(runtime_handle, config, environment.retry_timing)),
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
    std::lock_guard lock(last_status_mutex_);
    last_status_ = status;
  }
  co_await status_.send(std::move(status));
}

EngineStatus SyncEngine::last_status_sent() const {
  std::lock_guard lock(last_status_mutex_);
  return last_status_;
}

bool SyncEngine::sync_folder_present() {
  return check_sync_folder(sync_folder, store, *environment.random);
}

bool SyncEngine::reload_credentials() {
  auto loaded = environment.credentials->load();
  if (!loaded || !loaded->has_value()) {
    return false;
  }
  const auth::StoredCredentials& stored = **loaded;
  if (!auth::is_live(stored, environment.unix_clock())) {
    return false;
  }
  api.set_tokens(stored.access_token, stored.refresh_token);
  log::info(kSyncLog, "engine loaded fresh credentials from credential store");
  return true;
}

Task<bool> SyncEngine::refresh_api_token() {
  auto tokens = co_await api.refresh_auth_tokens();
  if (tokens) {
    auto saved =
        environment.credentials->update_tokens(tokens->access_token, tokens->refresh_token);
    if (!saved) {
      log::warn(kSyncLog, "failed to persist refreshed credentials: {}", saved.error());
    }
    co_return true;
  }
  log::warn(kSyncLog, "API token refresh failed: {}", tokens.error().display());
  if (reload_credentials()) {
    co_return true;
  }
  co_await send_status(EngineStatus::login_required());
  co_return false;
}

}  // namespace vx
