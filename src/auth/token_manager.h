// Owns the signed-in state: the session (the current StoredCredentials, kept
// in step with the credential store), the device-authorization sign-in from
// showing the code to storing the result, cancelling it, signing out, and
// keeping the access token fresh for the token-refresh thread.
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

#include "auth/auth_error.h"
#include "auth/credential_store.h"
#include "auth/device_flow.h"
#include "auth/tray_event.h"
#include "platform/launcher.h"
#include "platform/secret_store.h"
#include "runtime/channel.h"
#include "runtime/clock.h"
#include "runtime/one_shot.h"

namespace vx::auth {

// The access token is replaced this long before it expires.
inline constexpr std::uint64_t kAccessTokenMargin = 30;
// The refresh thread checks the token this often.
inline constexpr std::chrono::seconds kRefreshCheckPeriod{60};

class TokenManager : public std::enable_shared_from_this<TokenManager> {
 public:
  // REQUIRES: every member set (non-null).
  struct Options {
    std::string api_url;
    std::shared_ptr<platform::SecretStore> secrets;
    // Opens the sign-in page; only http and https addresses are handed to it.
    std::shared_ptr<platform::Launcher> launcher;
    // Monotonic time and waits: the poll window and interval, the refresh period.
    std::shared_ptr<const Clock> clock = std::make_shared<SteadyClock>();
    std::shared_ptr<Sleeper> sleeper = std::make_shared<TimerSleeper>();
    // Wall time for token expiry.
    UnixClock unix_clock = unix_now;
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
  Task<Result<UserInfo, AuthError>> login(Sender<TrayEvent> events);

  // Ends the sign-in in progress, if any, with Cancelled.
  void cancel_login();

  // Cancels any sign-in, clears store and session, and sends LoggedOut and
  // the "Logged Out" notification, also when nobody was signed in.
  Task<void> logout(Sender<TrayEvent> events);

  // Deletes the stored record (a failure is logged) and empties the session.
  void clear_session();

  // The session's access token, refreshed first if it expires within
  // kAccessTokenMargin; nothing if there is no session or the refresh failed.
  // A rejected refresh token clears the session. A refresh that completes
  // after the session changed (sign-out, new sign-in) is discarded.
  Task<std::optional<std::string>> valid_access_token();

  // One turn of the token-refresh thread: wait kRefreshCheckPeriod, then
  // valid_access_token().
  Task<void> refresh_tick();
  // The token-refresh thread's whole work: refresh_tick() forever.
  Task<void> run_refresh_loop();

 private:
  TokenManager(const RuntimeHandle& runtime, Options options, DeviceFlow flow);

  struct PendingLogin {
    std::uint64_t id;
    OneShotSender cancel;
  };

  // Replaces the session with `credentials` and persists it, unless the
  // session has changed since `expected_generation` (if given). True iff
  // stored. `save_error_message` prefixes a failed save in the log.
  bool commit(const StoredCredentials& credentials,
              std::optional<std::uint64_t> expected_generation,
              std::string_view save_error_message);
  // Installs a fresh cancel signal; yields its receiving end and its id.
  std::pair<OneShotReceiver, std::uint64_t> arm_cancel();
  // Empties the cancel slot iff it still holds sign-in `id`.
  void disarm_cancel(std::uint64_t id);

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

  mutable std::shared_mutex cancel_mutex_;
  std::optional<PendingLogin> cancel_slot_;
  std::uint64_t next_login_id_ = 0;
};

}  // namespace vx::auth
