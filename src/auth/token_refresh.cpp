// TokenManager's background refresh: the token-refresh thread runs
// run_refresh_loop() for the life of the process.
#include "auth/token_manager.h"
#include "log/log.h"

namespace vx::auth {
namespace {

constexpr std::string_view kLogTarget = "vellumox_sync::auth::token_manager";

bool access_token_valid(const StoredCredentials& credentials, std::uint64_t now) {
  const std::uint64_t expires = credentials.access_token_expires_at;
  return now < (expires > kAccessTokenMargin ? expires - kAccessTokenMargin : 0);
}

}  // namespace

Task<std::optional<std::string>> TokenManager::valid_access_token() {
  const auto self = shared_from_this();
  std::string refresh_token;
  std::uint64_t generation = 0;
  {
    std::shared_lock lock(session_mutex_);
    if (!session_) {
      co_return std::nullopt;
    }
    if (access_token_valid(*session_, options_.unix_clock())) {
      co_return session_->access_token;
    }
    refresh_token = session_->refresh_token;
    generation = session_generation_;
  }
  log::info(kLogTarget, "refreshing access token...");
  auto refreshed = co_await flow_.refresh_tokens(std::move(refresh_token));
  if (!refreshed) {
    if (refreshed.error().kind() == AuthError::Kind::SessionExpired) {
      log::warn(kLogTarget, "refresh token rejected — clearing credentials");
      clear_session();
    } else {
      log::error(kLogTarget, "token refresh failed: {}. Will retry on next API call.",
                 refreshed.error().text());
    }
    co_return std::nullopt;
  }

  // The profile does not change with a refresh: take it from the session the
  // refresh started from. If that session has gone (signed out, or signed in
  // anew) while the refresh was under way, the sign-out or sign-in wins.
  std::optional<UserInfo> user;
  {
    std::shared_lock lock(session_mutex_);
    if (session_ && session_generation_ == generation) {
      user = session_->user;
    }
  }
  const std::uint64_t now = options_.unix_clock();
  if (!user || !commit(StoredCredentials{refreshed->access_token, refreshed->refresh_token,
                                         now + refreshed->expires_in,
                                         now + refreshed->refresh_expires_in, *user},
                       generation, "failed to save refreshed credentials")) {
    log::info(kLogTarget, "session changed during token refresh; refreshed tokens discarded");
    co_return std::nullopt;
  }
  log::info(kLogTarget, "access token refreshed");
  co_return refreshed->access_token;
}

Task<void> TokenManager::refresh_tick() {
  const auto self = shared_from_this();
  co_await options_.sleeper->sleep(kRefreshCheckPeriod);
  (void)co_await valid_access_token();
}

Task<void> TokenManager::run_refresh_loop() {
  const auto self = shared_from_this();
  for (;;) {
    co_await refresh_tick();
  }
}

}  // namespace vx::auth
