/*
 * Carries the signed-in state from sign-in to sign-out. A sign-in gets a device code, opens the
 * browser, then races polling for tokens against a cancel signal; tokens go to commit(). Both
 * commit() and clear_session_if() take commit_mutex_, change the store, then swap the in-memory
 * session under session_mutex_ and bump its generation, so a caller that passes an older
 * generation is turned away. The cancel slot has its own mutex and holds at most one pending
 * sign-in, matched by id.
 */
#include "auth/token_manager.h"

#include <algorithm>
#include <cctype>

#include "log/log.h"
#include "runtime/first_of.h"

namespace vx::auth {
namespace {

// The service names the page to open; only a web page may reach the
// launcher, never a local file or another scheme's handler.
Result<void, std::string> open_web_page(platform::Launcher& launcher, const std::string& address) {
  std::string scheme = address.substr(0, address.find(':'));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if ((scheme != "https" && scheme != "http") || address.compare(scheme.size(), 3, "://") != 0) {
    return err(std::string("not a web address"));
  }
  return launcher.open(address);
}

// A tray that has gone away is not an error of ours.
Task<void> send_event(Sender<SessionEvent>& events, SessionEvent event) {
  (void)co_await events.send(std::move(event));
}

}  // namespace

// store_ is built from options_, not from the moved-out parameter, so options_ must stay declared
// before it.
TokenManager::TokenManager(const RuntimeHandle& runtime, Options options, DeviceFlow flow)
    : runtime_(runtime),
      options_(std::move(options)),
      flow_(std::move(flow)),
      store_(options_.secrets, options_.clock) {}

Result<std::shared_ptr<TokenManager>, std::string> TokenManager::create(
    const RuntimeHandle& runtime, Options options) {
  auto flow = DeviceFlow::create(runtime, {options.api_url, options.clock, options.sleeper});
  if (!flow) {
    return err(std::move(flow).error());
  }
  std::shared_ptr<TokenManager> manager(
      new TokenManager(runtime, std::move(options), std::move(flow).value()));
  manager->store_.migrate_legacy_tokens();
  auto stored = manager->store_.load();
  // An expired record is not taken up and the session stays empty. session_ is written without its
  // lock because the manager has not been handed to anyone yet.
  if (stored.ok() && stored->has_value() &&
      is_live(**stored, unix_seconds(*manager->options_.clock))) {
    manager->session_ = std::move(**stored);
  }
  return manager;
}

std::optional<StoredCredentials> TokenManager::current_credentials() const {
  std::shared_lock lock(session_mutex_);
  return session_;
}

std::optional<UserInfo> TokenManager::current_user() const {
  const std::uint64_t now = unix_seconds(*options_.clock);
  std::shared_lock lock(session_mutex_);
  if (!session_ || !is_live(*session_, now)) {
    return std::nullopt;
  }
  return session_->user;
}

Task<Result<UserInfo, AuthError>> TokenManager::login(Sender<SessionEvent> events) {
  const auto self = shared_from_this();
  cancel_login();
  log::info(log::kAuthTokens, "starting device authorization flow...");
  auto code = co_await flow_.request_device_code();
  if (!code) {
    co_return err(std::move(code).error());
  }
  log::info(log::kAuthTokens, "device code received. user code: {}", code->user_code);
  // Armed before the tray learns of the code: a cancel chosen from then on
  // must reach this sign-in.
  auto [cancelled, login_id] = arm_cancel();
  co_await send_event(events, LoginPending{code->user_code});
  co_await send_event(
      events, Notification{"VELLUMOX Login",
                           "Opening browser to complete login.\nYour code: " + code->user_code});
  if (auto opened = open_web_page(*options_.launcher, code->verification_uri_complete); !opened) {
    log::warn(log::kAuthTokens, "failed to open browser: {}. User must navigate manually.",
              opened.error());
    co_await send_event(
        events, Notification{"Open Browser Manually", "Go to " + code->verification_uri +
                                                          " and enter code: " + code->user_code});
  }

  // Whichever finishes first wins. The wait also ends when the sender is dropped, so being
  // displaced by a newer sign-in counts as cancelled too.
  auto race = co_await first_of(flow_.poll_for_token(*code), cancelled.wait());
  if (race.index() == 1) {
    log::info(log::kAuthTokens, "login flow cancelled");
    co_return err(AuthError::cancelled());
  }
  disarm_cancel(login_id);
  auto tokens = std::get<0>(std::move(race));
  if (!tokens) {
    co_return err(std::move(tokens).error());
  }

  const std::uint64_t now = unix_seconds(*options_.clock);
  // Lifetimes arrive as seconds from now and are kept as absolute times: at 1000, an expires_in of
  // 900 is stored as 1900.
  const StoredCredentials credentials{tokens->access_token, tokens->refresh_token,
                                      now + tokens->expires_in, now + tokens->refresh_expires_in,
                                      tokens->user};
  // No expected generation is given, so a new sign-in replaces whatever session is there, and
  // commit() has no reason to return false.
  commit(credentials, std::nullopt, "failed to persist credentials");
  log::info(log::kAuthTokens, "login successful: {}", credentials.user.email);
  co_await send_event(events, LoggedIn{credentials.user});
  co_await send_event(events,
                      Notification{"Login Successful", "Signed in as " + credentials.user.name});
  co_return credentials.user;
}

std::pair<OneShotReceiver, std::uint64_t> TokenManager::arm_cancel() {
  auto [sender, receiver] = make_one_shot(runtime_);
  std::optional<PendingLogin> replaced;
  std::uint64_t id = 0;
  {
    std::unique_lock lock(cancel_mutex_);
    id = ++next_login_id_;
    replaced = std::exchange(cancel_slot_, PendingLogin{id, std::move(sender)});
  }
  // `replaced` goes here, outside the lock: dropping its sender ends that
  // sign-in's wait.
  return {std::move(receiver), id};
}

void TokenManager::disarm_cancel(std::uint64_t id) {
  // Declared before the lock, so it is destroyed after the unlock and the sender is not dropped
  // while cancel_mutex_ is held.
  std::optional<PendingLogin> finished;
  std::unique_lock lock(cancel_mutex_);
  // A newer sign-in may have armed the slot meanwhile; leave its signal alone.
  if (cancel_slot_ && cancel_slot_->id == id) {
    finished = std::exchange(cancel_slot_, std::nullopt);
  }
}

void TokenManager::cancel_login() {
  std::optional<PendingLogin> pending;
  {
    std::unique_lock lock(cancel_mutex_);
    // The slot is emptied under the lock and the signal fired after it, so of two concurrent calls
    // only one gets the sender.
    pending = std::exchange(cancel_slot_, std::nullopt);
  }
  if (pending) {
    pending->cancel.fire();
  }
}

Task<void> TokenManager::logout(Sender<SessionEvent> events) {
  const auto self = shared_from_this();
  cancel_login();
  clear_session();
  co_await send_event(events, LoggedOut{});
  co_await send_event(events, Notification{"Logged Out", "You have been signed out of VELLUMOX."});
}

void TokenManager::clear_session() {
  (void)clear_session_if(std::nullopt);
}

bool TokenManager::clear_session_if(std::optional<std::uint64_t> expected_generation) {
  // Held to the end, so the generation checked below cannot move before the reset: commit() needs
  // this mutex too. With 4 expected and 5 current, nothing is touched and the result is false.
  std::lock_guard commit_lock(commit_mutex_);
  if (expected_generation) {
    std::shared_lock lock(session_mutex_);
    if (session_generation_ != *expected_generation) {
      return false;
    }
  }
  if (auto cleared = store_.clear(); !cleared) {
    log::error(log::kAuthTokens, "failed to clear stored credentials: {}", cleared.error());
  }
  std::unique_lock lock(session_mutex_);
  session_.reset();
  ++session_generation_;
  return true;
}

void TokenManager::stop() {
  {
    // refresh_once() reads the flag under the same mutex, so it has either registered its refresh
    // before this point or starts none.
    std::unique_lock lock(session_mutex_);
    stopped_ = true;
  }
  cancel_login();
}

bool TokenManager::commit(const StoredCredentials& credentials,
                          std::optional<std::uint64_t> expected_generation,
                          std::string_view save_error_message) {
  // The session lock is released before the save, so readers do not wait for the store;
  // commit_mutex_ alone keeps the generation from moving meanwhile.
  std::lock_guard commit_lock(commit_mutex_);
  if (expected_generation) {
    std::shared_lock lock(session_mutex_);
    if (session_generation_ != *expected_generation) {
      return false;
    }
  }
  // A failed save is not a failed commit: the new session still takes effect in memory and the
  // result is true.
  if (auto saved = store_.save(credentials); !saved) {
    log::error(log::kAuthTokens, "{}: {}", save_error_message, saved.error());
  }
  std::unique_lock lock(session_mutex_);
  session_ = credentials;
  ++session_generation_;
  return true;
}

}  // namespace vx::auth
