// TokenManager's side of SessionAccess: handing out the session's token,
// the one refresh under way at a time, and the refresher task.
#include "auth/token_manager.h"
#include "log/log.h"
#include "runtime/first_of.h"

namespace vx::auth {
namespace {

bool access_token_valid(const StoredCredentials& credentials, std::uint64_t now) {
  const std::uint64_t expires = credentials.access_token_expires_at;
  return now < (expires > kAccessTokenMargin ? expires - kAccessTokenMargin : 0);
}

}  // namespace

struct TokenManager::Flight {
  Flight(const RuntimeHandle& runtime, std::uint64_t from_generation)
      : done(runtime), generation(from_generation) {}

  CancellationToken done;  // cancelled once `outcome` is set
  std::uint64_t generation;
  Renewal outcome;
};

std::optional<SessionToken> TokenManager::session_token() const {
  const std::uint64_t now = unix_seconds(*options_.clock);
  std::shared_lock lock(session_mutex_);
  if (!session_ || !is_live(*session_, now)) {
    return std::nullopt;
  }
  return SessionToken{session_->access_token, session_->user.id};
}

std::optional<SessionAccount> TokenManager::account() const {
  auto user = current_user();
  if (!user) {
    return std::nullopt;
  }
  return SessionAccount{std::move(user->id), std::move(user->email)};
}

Task<std::optional<std::string>> TokenManager::valid_access_token() {
  const auto self = shared_from_this();
  const auto renewal = co_await refresh_once(std::nullopt);
  if (renewal.outcome != Renewal::Outcome::Renewed) {
    co_return std::nullopt;
  }
  auto token = session_token();
  co_return token ? std::optional<std::string>(std::move(token->access_token)) : std::nullopt;
}

Task<std::optional<SessionToken>> TokenManager::access_token() {
  const auto self = shared_from_this();
  (void)co_await refresh_once(std::nullopt);
  co_return session_token();
}

Task<Renewal> TokenManager::renew_after_rejection(std::string rejected_access_token) {
  const auto self = shared_from_this();
  co_return co_await refresh_once(std::move(rejected_access_token));
}

Task<Renewal> TokenManager::refresh_once(std::optional<std::string> rejected) {
  const auto self = shared_from_this();
  const std::uint64_t now = unix_seconds(*options_.clock);
  std::shared_ptr<Flight> flight;
  std::optional<Renewal> answer;
  std::optional<std::string> refresh_token;  // set iff this call starts the refresh
  {
    std::unique_lock lock(session_mutex_);
    if (flight_) {
      flight = flight_;
    } else if (stopped_) {
      answer = Renewal::unreachable("the client is stopping");
    } else if (!session_ || !is_live(*session_, now)) {
      answer = Renewal::signed_out("not signed in");
    } else if (rejected ? !rejected->empty() && *rejected != session_->access_token
                        : access_token_valid(*session_, now)) {
      answer = Renewal::renewed();  // nothing to do: the token is (already) a good one
    } else {
      flight = flight_ = std::make_shared<Flight>(runtime_, session_generation_);
      refresh_token = session_->refresh_token;
    }
  }
  if (answer) {
    co_return std::move(*answer);
  }
  if (refresh_token) {
    // Outside the lock: the task may start running on this very thread.
    runtime_.spawn(run_flight(flight, std::move(*refresh_token)));
  }
  co_await flight->done.wait();
  co_return flight->outcome;
}

Task<void> TokenManager::run_flight(std::shared_ptr<Flight> flight, std::string refresh_token) {
  const auto self = shared_from_this();
  log::info(log::kAuthTokens, "refreshing access token...");
  // Never abandoned once sent: the service rotates the pair, so an answer
  // that is not stored would leave the stored refresh token dead.
  auto refreshed = co_await flow_.refresh_tokens(std::move(refresh_token));
  Renewal outcome = settle(flight->generation, std::move(refreshed));
  {
    std::unique_lock lock(session_mutex_);
    flight->outcome = std::move(outcome);
    flight_.reset();
  }
  flight->done.cancel();
}

Renewal TokenManager::settle(std::uint64_t generation,
                             Result<RefreshResponse, AuthError> refreshed) {
  const auto now_signed_in = [this] {
    return current_user() ? Renewal::renewed() : Renewal::signed_out("signed out meanwhile");
  };
  if (!refreshed) {
    const AuthError& error = refreshed.error();
    if (error.kind() != AuthError::Kind::SessionExpired) {
      log::error(log::kAuthTokens, "token refresh failed: {}. Will retry on next API call.",
                 error.display());
      return Renewal::unreachable(error.display());
    }
    // Only the refresh token that was refused ends the session: one that a
    // sign-out or a new sign-in has replaced meanwhile says nothing about
    // the current session.
    if (clear_session_if(generation)) {
      log::warn(log::kAuthTokens, "refresh token rejected \u2014 clearing credentials");
      return Renewal::signed_out(error.display());
    }
    log::info(log::kAuthTokens,
              "refused refresh token belonged to an earlier session; session kept");
    return now_signed_in();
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
  const std::uint64_t now = unix_seconds(*options_.clock);
  if (!user || !commit(StoredCredentials{refreshed->access_token, refreshed->refresh_token,
                                         now + refreshed->expires_in,
                                         now + refreshed->refresh_expires_in, *user},
                       generation, "failed to save refreshed credentials")) {
    log::info(log::kAuthTokens, "session changed during token refresh; refreshed tokens discarded");
    return now_signed_in();
  }
  log::info(log::kAuthTokens, "access token refreshed");
  return Renewal::renewed();
}

Task<void> TokenManager::refresh_tick() {
  const auto self = shared_from_this();
  co_await options_.sleeper->sleep(kRefreshCheckPeriod);
  (void)co_await valid_access_token();
}

Task<void> TokenManager::run_refresh_loop(CancellationToken shutdown) {
  const auto self = shared_from_this();
  for (;;) {
    auto turn = co_await first_of(shutdown.wait(), refresh_tick());
    // A wait that lost a race may end without the token being cancelled:
    // only the token itself tells.
    if (turn.index() == 0 && shutdown.is_cancelled()) {
      co_return;
    }
  }
}

Task<void> TokenManager::finish_refresh() {
  const auto self = shared_from_this();
  std::shared_ptr<Flight> flight;
  {
    std::shared_lock lock(session_mutex_);
    flight = flight_;
  }
  if (flight) {
    co_await flight->done.wait();
  }
}

}  // namespace vx::auth
