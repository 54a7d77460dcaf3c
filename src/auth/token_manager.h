// Owns the signed-in state: the session (the current StoredCredentials, kept
// in step with the credential store), the device-authorization sign-in from
// showing the code to storing the result, cancelling it, signing out, and
// keeping the access token fresh.
//
// It is the only holder of the token pair in the process: every API client
// asks it for a token (SessionAccess) and asks it to renew after a
// rejection. At most one refresh is under way at a time, whoever wanted it;
// everyone who wants one meanwhile waits for it and shares its outcome.
// Every refresh writes the store once.
//
// Created once at start-up and shared. Every operation may be called from
// any thread or task; coroutines keep the manager alive while they run.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "api/session_access.h"
#include "auth/auth_error.h"
#include "auth/credential_store.h"
#include "auth/device_flow.h"
#include "auth/session_event.h"
#include "platform/launcher.h"
#include "platform/secret_store.h"
#include "runtime/cancellation_token.h"
#include "runtime/channel.h"
#include "runtime/one_shot.h"
#include "runtime/sleeper.h"

namespace vx::auth {

// The access token is replaced this long before it expires.
inline constexpr std::uint64_t kAccessTokenMargin = 30;
// The refresher checks the token this often.
inline constexpr std::chrono::seconds kRefreshCheckPeriod{60};

class TokenManager final : public SessionAccess, public std::enable_shared_from_this<TokenManager> {
 public:
  // REQUIRES: every member set (non-null).
  struct Options {
    std::string api_url;
    std::shared_ptr<platform::SecretStore> secrets;
    // Opens the sign-in page; only http and https addresses are handed to it.
    std::shared_ptr<platform::Launcher> launcher;
    // Time and waits: the poll window and interval, the refresh period, and
    // (in calendar time) token expiry.
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    std::shared_ptr<Sleeper> sleeper = std::make_shared<TimerSleeper>();
  };

  // Migrates legacy tokens, then takes the stored record as the session if
  // it is still live (a load error counts as nothing stored). Fails only if
  // the HTTP client cannot be built; start-up treats that as fatal.
  static Result<std::shared_ptr<TokenManager>, std::string> create(const RuntimeHandle& runtime,
                                                                   Options options);

  // A copy of the session, without any expiry check.
  std::optional<StoredCredentials> current_credentials() const;
  // The session's user iff the session is live.
  std::optional<UserInfo> current_user() const;

  // Signs in through the browser, reporting progress on `events`
  // (LoginPending, Notifications, LoggedIn). Cancels any sign-in already
  // running. On success the session and the store hold the new record (a
  // failed save is logged and the sign-in still succeeds). On failure the
  // session is left as it was; Cancelled iff cancel_login() or another
  // login() ended it.
  Task<Result<UserInfo, AuthError>> login(Sender<SessionEvent> events);

  // Ends the sign-in in progress, if any, with Cancelled.
  void cancel_login();

  // Cancels any sign-in, clears store and session, and sends LoggedOut and
  // the "Logged Out" notification, also when nobody was signed in.
  Task<void> logout(Sender<SessionEvent> events);

  // Deletes the stored record (a failure is logged) and empties the session.
  void clear_session();

  // The session's access token, refreshed first if it expires within
  // kAccessTokenMargin; nothing if there is no session or the refresh failed.
  // A refresh token the service refuses clears the session, unless the
  // session has changed meanwhile (sign-out, new sign-in); a refresh that
  // completes after such a change is discarded.
  Task<std::optional<std::string>> valid_access_token();

  // SessionAccess: what every API client of the process asks for. A
  // refresh that fails without a verdict on the session leaves the current
  // token to be used as it is.
  Task<std::optional<SessionToken>> access_token() override;
  Task<Renewal> renew_after_rejection(std::string rejected_access_token) override;
  std::optional<SessionAccount> account() const override;

  // One turn of the refresher: wait kRefreshCheckPeriod, then
  // valid_access_token().
  Task<void> refresh_tick();
  // The refresher, a task on the runtime: refresh_tick() until `shutdown`
  // is cancelled.
  Task<void> run_refresh_loop(CancellationToken shutdown);

  // For quitting: ends the sign-in under way, if any, and starts no further
  // refresh request. A refresh already sent is left to finish (see
  // finish_refresh()): its answer has rotated the pair at the service and
  // must reach the store. The session stays as it is.
  void stop();
  // Completes once no refresh is under way.
  Task<void> finish_refresh();

 private:
  TokenManager(const RuntimeHandle& runtime, Options options, DeviceFlow flow);

  struct PendingLogin {
    std::uint64_t id;
    OneShotSender cancel;
  };
  // The one refresh under way (token_refresh.cpp).
  struct Flight;

  // Replaces the session with `credentials` and persists it, unless the
  // session has changed since `expected_generation` (if given). True iff
  // stored. `save_error_message` prefixes a failed save in the log.
  bool commit(const StoredCredentials& credentials,
              std::optional<std::uint64_t> expected_generation,
              std::string_view save_error_message);
  // clear_session(), unless the session has changed since
  // `expected_generation` (if given). True iff cleared.
  bool clear_session_if(std::optional<std::uint64_t> expected_generation);
  // Installs a fresh cancel signal; yields its receiving end and its id.
  std::pair<OneShotReceiver, std::uint64_t> arm_cancel();
  // Empties the cancel slot iff it still holds sign-in `id`.
  void disarm_cancel(std::uint64_t id);

  // Refreshes the session, or joins the refresh under way. `rejected`: the
  // access token the service refused (empty: unknown); nothing: refresh only
  // if the current token is about to expire.
  Task<Renewal> refresh_once(std::optional<std::string> rejected);
  // The refresh itself, spawned on its own so that no waiter's
  // cancellation can abandon it halfway.
  Task<void> run_flight(std::shared_ptr<Flight> flight, std::string refresh_token);
  // What a finished refresh request means for the session it started from.
  Renewal settle(std::uint64_t generation, Result<RefreshResponse, AuthError> refreshed);
  // The session's token iff there is a live session.
  std::optional<SessionToken> session_token() const;

  RuntimeHandle runtime_;
  Options options_;
  DeviceFlow flow_;
  CredentialStore store_;

  // Held across a session change and its persistence, so a sign-out and a
  // refresh (or sign-in) completing at the same time cannot interleave.
  // Taken before session_mutex_, never while awaiting.
  std::mutex commit_mutex_;
  mutable std::shared_mutex session_mutex_;
  std::optional<StoredCredentials> session_;
  std::uint64_t session_generation_ = 0;  // bumped by every session change
  std::shared_ptr<Flight> flight_;        // the refresh under way, if any
  bool stopped_ = false;                  // set by stop()

  mutable std::shared_mutex cancel_mutex_;
  std::optional<PendingLogin> cancel_slot_;
  std::uint64_t next_login_id_ = 0;
};

}  // namespace vx::auth
