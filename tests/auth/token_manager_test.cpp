// TokenManager against a real devserver, with an in-memory secret store and
// a recording launcher. Wall time (token expiry) follows the test clock.
#include "auth/token_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "auth_test_support.h"
#include "platform/sim/memory_secret_store.h"
#include "platform/sim/recording_launcher.h"
#include "service_fixture.h"
#include "support/log_capture.h"

namespace vx::auth {
namespace {

using platform::MemorySecretStore;
using std::chrono::seconds;

// The manual clock starts here, so expected expiry times are written as this value plus the waits
// made so far plus the lifetime.
constexpr std::uint64_t kStartTime = testing::kWallStart;

// Managers made by this fixture share one secret store, launcher and clock, so a second manager
// behaves like the next run of the program. Events collect in a channel that the tests read
// themselves.
class TokenManagerTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Made on the runtime, hence after the base set-up. The tests that read events only after a
    // sign-in has ended rely on the room for 32: a sign-in whose browser fails to open sends five.
    auto [tx, rx] = make_channel<SessionEvent>(rt(), 32);
    tx_.emplace(std::move(tx));
    rx_.emplace(std::move(rx));
  }

  Sender<SessionEvent>& events_tx() { return *tx_; }
  Receiver<SessionEvent>& events_rx() { return *rx_; }

  // Seconds since 1970 as the code under test sees them.
  std::uint64_t unix_time() const { return unix_seconds(*clock_); }

  // Takes the clock, sleeper and server address as they are at the call, so start_server and
  // use_held_clock have to come before it. Without a server it gets a fixed loopback address,
  // which is enough for tests that send nothing. If creation fails, the test is marked failed and
  // the result is null.
  std::shared_ptr<TokenManager> make_manager() {
    TokenManager::Options options;
    options.api_url = server_ ? server_->api_url() : "http://127.0.0.1:9/api/v1";
    options.secrets = secrets_;
    options.launcher = launcher_;
    options.clock = clock_;
    options.sleeper = sleeper_;
    auto made = TokenManager::create(rt(), std::move(options));
    EXPECT_TRUE(made.ok());
    return made.ok() ? *made : nullptr;
  }

  CredentialStore store() const { return CredentialStore(secrets_); }

  // Reads through a new CredentialStore, so it shows what was really saved and not what a manager
  // holds in memory. A failed load also gives nullopt, but marks the test failed.
  std::optional<StoredCredentials> stored() const {
    auto loaded = store().load();
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? *loaded : std::nullopt;
  }

  // A signed-in record for the demo user, issued by the server, whose access
  // token expires `access_left` seconds from now.
  StoredCredentials seed_session(std::uint64_t access_left) {
    // The tokens are real ones from the server; access_left alters only the expiry written in the
    // record. With 0 the client sees an expired token whatever the server thinks of it. Call this
    // before make_manager, which picks up the stored session at creation. The save counts as one
    // write in secrets_.
    const auto pair = server_->issue_tokens(testing::kDemoEmail);
    StoredCredentials credentials{pair.access_token, pair.refresh_token, unix_time() + access_left,
                                  unix_time() + 86400,
                                  UserInfo{"", testing::kDemoEmail, testing::kDemoName, {}, {}}};
    EXPECT_TRUE(store().save(credentials).ok());
    return credentials;
  }

  // The lambda captures nothing and takes everything as parameters, because parameters are kept in
  // the coroutine frame while captures would vanish with the temporary lambda. The frame's shared
  // pointer also keeps the manager alive until the sign-in ends.
  std::future<Result<UserInfo, AuthError>> start_login(std::shared_ptr<TokenManager> manager) {
    auto done = std::make_shared<std::promise<Result<UserInfo, AuthError>>>();
    auto result = done->get_future();
    rt().spawn([](auto m, Sender<SessionEvent> tx, auto promise) -> Task<void> {
      promise->set_value(co_await m->login(std::move(tx)));
    }(std::move(manager), events_tx(), done));
    return result;
  }

  // Every tray event sent so far, oldest first.
  std::vector<SessionEvent> drain_events() {
    // Takes what is in the channel without waiting, so call it after the operation under test has
    // finished. Events are removed: a second call returns only newer ones.
    std::vector<SessionEvent> events;
    while (auto event = events_rx().try_receive()) {
      events.push_back(std::move(*event));
    }
    return events;
  }

  // The refresh requests that reached the service so far.
  int refresh_requests() const {
    // Reads the whole log again at each call, so the result is a total since the server started,
    // not the number since the last call. A server must be running.
    std::ifstream log(server_->log_path());
    int count = 0;
    for (std::string line; std::getline(log, line);) {
      count += line.find("/api/v1/device/refresh") != std::string::npos ? 1 : 0;
    }
    return count;
  }

  // Runs `task` on the runtime without waiting; its value arrives later.
  template <class T>
  std::future<T> start(Task<T> task) {
    // Uses the same capture-free coroutine as start_login. T cannot be void, since the awaited
    // value is passed to set_value; a Task<void> has to be wrapped in one that returns something.
    auto done = std::make_shared<std::promise<T>>();
    auto result = done->get_future();
    rt().spawn([](Task<T> t, auto promise) -> Task<void> {
      promise->set_value(co_await std::move(t));
    }(std::move(task), done));
    return result;
  }

  SessionEvent next_event() {
    auto event = run(events_rx().receive());
    EXPECT_TRUE(event.has_value());
    return event.value_or(SessionEvent(LoggedOut{}));
  }

  // Shared by the managers, store() and stored(); this is what carries a session from one manager
  // to the next.
  std::shared_ptr<MemorySecretStore> secrets_ = std::make_shared<MemorySecretStore>();
  std::shared_ptr<platform::RecordingLauncher> launcher_ =
      std::make_shared<platform::RecordingLauncher>();
  // The tray event channel, as start-up makes it.
  std::optional<Sender<SessionEvent>> tx_;
  std::optional<Receiver<SessionEvent>> rx_;
};

TEST_F(TokenManagerTest, WholeSignInStoresTheRecordAndTellsTheTrayInOrder) {
  testing::LogCapture log;
  testing::DevServerOptions options;
  options.auto_approve = true;
  // An interval of 0 is raised to the 2-second floor, which is where the single wait of 2 checked
  // below comes from.
  options.device_interval_secs = 0;
  start_server(options);
  const auto manager = make_manager();
  EXPECT_EQ(manager->current_user(), std::nullopt);

  const auto user = run(manager->login(events_tx()));
  ASSERT_TRUE(user.ok()) << user.error().display();
  EXPECT_EQ(user->email, testing::kDemoEmail);

  const auto events = drain_events();
  // Has to stop the test on a wrong count, since the events are then read by index.
  ASSERT_EQ(events.size(), 4u);
  const auto code = std::get<LoginPending>(events[0]).user_code;
  EXPECT_EQ(events[1],
            SessionEvent(Notification{"VELLUMOX Login",
                                      "Opening browser to complete login.\nYour code: " + code}));
  EXPECT_EQ(events[2], SessionEvent(LoggedIn{*user}));
  EXPECT_EQ(events[3], SessionEvent(Notification{"Login Successful", "Signed in as Demo User"}));
  ASSERT_EQ(launcher_->opened().size(), 1u);
  // rfind with position 0 is a prefix test: it yields 0 only if the address starts with this text.
  EXPECT_EQ(launcher_->opened()[0].rfind(server_->origin() + "/device?user_code=", 0), 0u)
      << launcher_->opened()[0];

  // One poll after the 2-second floor; lifetimes counted from that moment.
  EXPECT_EQ(sleeps(), std::vector<long>{2});
  const auto record = stored();
  ASSERT_TRUE(record.has_value());
  // The wait moved the clock by 2 s before the tokens arrived, so with a lifetime of 900 s the
  // access token ends at start + 902. Counting from the start of the sign-in would give start +
  // 900.
  EXPECT_EQ(record->access_token_expires_at, kStartTime + 2 + 900);
  EXPECT_EQ(record->refresh_token_expires_at, kStartTime + 2 + 2592000);
  EXPECT_EQ(record->user, *user);
  EXPECT_EQ(manager->current_credentials(), record);
  EXPECT_EQ(manager->current_user(), user.value());
  EXPECT_EQ(log.count("INFO vellumox_sync::auth::token_manager: device code received. user code: " +
                      code),
            1);
  EXPECT_EQ(log.count("INFO vellumox_sync::auth::token_manager: login successful: " +
                      std::string(testing::kDemoEmail)),
            1);

  // The next run of the program finds the session.
  EXPECT_EQ(make_manager()->current_user(), user.value());
}

TEST_F(TokenManagerTest, LauncherFailureLeavesTheAddressAndCodeForTheUser) {
  testing::LogCapture log;
  testing::DevServerOptions options;
  options.auto_approve = true;
  start_server(options);
  // Only the launcher fails. The server still approves the code, so the sign-in has to go on
  // polling and succeed.
  launcher_->fail_with("no browser here");
  const auto user = run(make_manager()->login(events_tx()));
  ASSERT_TRUE(user.ok()) << user.error().display();
  const auto events = drain_events();
  ASSERT_EQ(events.size(), 5u);
  const auto code = std::get<LoginPending>(events[0]).user_code;
  // The extra event sits between the "Opening browser" notice and LoggedIn. It names the plain
  // /device address without the code in it, because the user types the code by hand.
  EXPECT_EQ(events[2], SessionEvent(Notification{
                           "Open Browser Manually",
                           "Go to " + server_->origin() + "/device and enter code: " + code}));
  EXPECT_EQ(log.count("WARN vellumox_sync::auth::token_manager: failed to open browser: no "
                      "browser here. User must navigate manually."),
            1)
      << log.dump();
}

TEST_F(TokenManagerTest, OnlyWebPagesAreOpened) {
  start_server();
  testing::FaultRule rule;
  rule.path_prefix = "/api/v1/device/code";
  rule.status = 200;
  rule.body = R"({"device_code":"d","user_code":"ABCD-EFGH","verification_uri":"https://x/device",)"
              R"("verification_uri_complete":"file:///etc/passwd","expires_in":60,"interval":5})";
  // The complete address has a file: scheme and must not reach the launcher; the https one goes
  // into the message for the user.
  server_->add_fault(rule);
  (void)run(make_manager()->login(events_tx()));
  EXPECT_TRUE(launcher_->opened().empty());
  const auto events = drain_events();
  // The server never issued device code "d", so how this sign-in ends is left open. Only the first
  // three events are relied on.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[2],
            SessionEvent(Notification{"Open Browser Manually",
                                      "Go to https://x/device and enter code: ABCD-EFGH"}));
}

TEST_F(TokenManagerTest, FailedSaveStillSignsInForThisRunOnly) {
  testing::LogCapture log;
  testing::DevServerOptions options;
  options.auto_approve = true;
  start_server(options);
  // Reads keep working, so the new manager at the end loads normally and finds no record, rather
  // than failing to load.
  secrets_->set_fault(MemorySecretStore::Operation::Write, "vault locked");
  const auto manager = make_manager();
  const auto user = run(manager->login(events_tx()));
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(manager->current_user(), user.value());
  EXPECT_EQ(log.count("ERROR vellumox_sync::auth::token_manager: failed to persist credentials: "
                      "keyring save error: vault locked"),
            1)
      << log.dump();
  EXPECT_EQ(make_manager()->current_user(), std::nullopt);
}

TEST_F(TokenManagerTest, FailedDeviceCodeRequestTellsTheTrayNothing) {
  start_server();
  testing::FaultRule rule;
  rule.path_prefix = "/api/v1/device/code";
  rule.status = 503;
  rule.body = "down";
  rule.content_type = "text/plain";
  server_->add_fault(rule);
  // The failure comes before there is a code to show, so no LoginPending may be sent that the tray
  // would then have to take back.
  const auto result = run(make_manager()->login(events_tx()));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().display(), "Server error: HTTP 503: down");
  EXPECT_TRUE(drain_events().empty());
  EXPECT_TRUE(launcher_->opened().empty());
}

TEST_F(TokenManagerTest, SecondSignInCancelsTheFirstAndRunsNormally) {
  testing::LogCapture log;
  start_server();  // interval 5, approved by hand
  // Comes after start_server, so that the new sleeper is attached to the running server, and
  // before seed_session and make_manager, which both take the clock.
  use_held_clock();
  const auto manager = make_manager();
  const auto signed_in_before = seed_session(900);
  const auto before = make_manager();  // with a session, to see that a failed sign-in keeps it

  auto first = start_login(before);
  const auto first_code = std::get<LoginPending>(next_event()).user_code;
  // Ensures the first sign-in is parked in its poll wait, so the second one interrupts it there
  // and not at some random earlier step.
  wait_until([&] { return clock_->waiting() == 1; }, "the first poll's wait");

  auto second = start_login(before);
  // Returns only once the second sign-in has ended the first. The held clock has not moved, so no
  // poll can have finished it instead.
  const auto first_result = first.get();
  ASSERT_FALSE(first_result.ok());
  EXPECT_EQ(first_result.error().display(), "Login cancelled");
  EXPECT_EQ(log.count("INFO vellumox_sync::auth::token_manager: login flow cancelled"), 1);
  EXPECT_EQ(before->current_credentials(), signed_in_before);

  // The first sign-in's browser notice is still queued; it has to be taken out before the second
  // LoginPending can be read.
  EXPECT_TRUE(std::holds_alternative<Notification>(next_event()));
  const auto second_code = std::get<LoginPending>(next_event()).user_code;
  EXPECT_NE(second_code, first_code);
  // Approved while the clock stands still, so the first poll after the 5-second advance already
  // gets the tokens.
  server_->approve_device(second_code);
  wait_until([&] { return clock_->waiting() == 1; }, "the second poll's wait");
  clock_->advance(seconds(5));
  const auto second_result = second.get();
  ASSERT_TRUE(second_result.ok()) << second_result.error().display();
  EXPECT_NE(before->current_credentials(), signed_in_before);
  EXPECT_EQ(stored(), before->current_credentials());
  (void)manager;
}

TEST_F(TokenManagerTest, CancelLoginEndsTheSignIn) {
  start_server();
  use_held_clock();
  const auto manager = make_manager();
  auto login = start_login(manager);
  (void)next_event();  // LoginPending
  // Sent only after LoginPending has arrived, which proves that a sign-in is running. An earlier
  // cancel could find nothing to end.
  manager->cancel_login();
  EXPECT_EQ(login.get().error(), AuthError::cancelled());
  EXPECT_EQ(manager->current_credentials(), std::nullopt);
  manager->cancel_login();  // nothing to cancel: no effect
}

TEST_F(TokenManagerTest, LogoutClearsStoreAndSessionAndAlwaysTellsTheTray) {
  start_server();
  seed_session(900);
  const auto manager = make_manager();
  ASSERT_TRUE(manager->current_user().has_value());
  // The same two events are expected in both rounds: signing out when already signed out is not
  // silent.
  const std::vector<SessionEvent> expected = {
      LoggedOut{}, Notification{"Logged Out", "You have been signed out of VELLUMOX."}};
  for (int round = 0; round < 2; ++round) {  // signed in, then already signed out
    run(manager->logout(events_tx()));
    EXPECT_EQ(drain_events(), expected) << round;
    EXPECT_EQ(manager->current_credentials(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
  }
}

TEST_F(TokenManagerTest, StartUpTakesOnlyALiveStoredSession) {
  const auto user = testing::sample_user();
  struct Case {
    std::uint64_t refresh_expires_at;
    bool live;
  };
  for (const Case c :
       {Case{kStartTime - 1, false}, Case{kStartTime, false}, Case{kStartTime + 1, true}}) {
    // The access token is 100 seconds past its expiry in each case, so only the refresh token's
    // expiry decides. It has to lie strictly after now: at start + 0 the session is dead, at start
    // + 1 it is live.
    ASSERT_TRUE(store().save({"a", "r", kStartTime - 100, c.refresh_expires_at, user}).ok());
    const auto manager = make_manager();
    EXPECT_EQ(manager->current_user().has_value(), c.live) << c.refresh_expires_at;
    EXPECT_EQ(manager->current_credentials().has_value(), c.live);
    EXPECT_TRUE(stored().has_value());  // a stale record stays in the store
  }
}

TEST_F(TokenManagerTest, StartUpMigratesLegacyTokens) {
  secrets_->add_item(kLegacyService, kLegacyAccessAccount, "old-a");
  secrets_->add_item(kLegacyService, kLegacyRefreshAccount, "old-r");
  // No server runs here, so the migration has to finish within creation, without the network.
  const auto manager = make_manager();
  ASSERT_TRUE(manager->current_user().has_value());
  EXPECT_EQ(manager->current_user()->name, "Vellumox User");
  EXPECT_EQ(manager->current_credentials()->refresh_token, "old-r");
}

TEST_F(TokenManagerTest, RefreshCheckReplacesTokensWithin30SecondsOfExpiry) {
  testing::LogCapture log;
  start_server();
  // 60 s check period: 29 s before expiry at the check.
  const auto soon = seed_session(60 + 29);
  const auto manager = make_manager();
  // One tick waits a whole period first and then checks: 89 - 60 leaves 29 seconds, inside the
  // limit of 30, so it refreshes.
  run(manager->refresh_tick());
  EXPECT_EQ(sleeps(), std::vector<long>{60});
  const auto refreshed = manager->current_credentials();
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_NE(refreshed->access_token, soon.access_token);
  // Lifetimes count from the moment of the refresh, 60 s after the start, which makes the access
  // token end at start + 960.
  EXPECT_EQ(refreshed->access_token_expires_at, kStartTime + 60 + 900);
  EXPECT_EQ(refreshed->refresh_token_expires_at, kStartTime + 60 + 2592000);
  EXPECT_EQ(refreshed->user, soon.user);
  EXPECT_EQ(stored(), refreshed);
  EXPECT_EQ(log.count("INFO vellumox_sync::auth::token_manager: refreshing access token..."), 1);
  EXPECT_EQ(log.count("INFO vellumox_sync::auth::token_manager: access token refreshed"), 1);
}

TEST_F(TokenManagerTest, TokenWith31SecondsLeftWaitsForTheNextCheck) {
  start_server();
  // 91 - 60 leaves 31 seconds at the first check, one too many for a refresh. The second check
  // falls at 120 s, when the token has been expired for 29.
  const auto later = seed_session(60 + 31);
  const auto manager = make_manager();
  run(manager->refresh_tick());
  EXPECT_EQ(manager->current_credentials(), later);
  EXPECT_EQ(run(manager->valid_access_token()), later.access_token);
  run(manager->refresh_tick());  // by now it has expired
  EXPECT_NE(manager->current_credentials()->access_token, later.access_token);
}

TEST_F(TokenManagerTest, RejectedRefreshClearsSessionAndStore) {
  testing::LogCapture log;
  start_server();
  // No time left: the expiry equals the current time, which already makes a refresh due.
  seed_session(0);
  const auto manager = make_manager();
  // Revoked after the manager has loaded the session, so it holds a pair that only the service
  // knows to be void.
  server_->revoke_tokens(testing::kDemoEmail);
  EXPECT_EQ(run(manager->valid_access_token()), std::nullopt);
  EXPECT_EQ(manager->current_credentials(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(log.count("WARN vellumox_sync::auth::token_manager: refresh token rejected — clearing "
                      "credentials"),
            1)
      << log.dump();
  // Dropping the session this way puts nothing in the tray channel, unlike logout().
  EXPECT_TRUE(drain_events().empty());
}

TEST_F(TokenManagerTest, OtherRefreshFailureChangesNothing) {
  testing::LogCapture log;
  start_server();
  const auto expired = seed_session(0);
  const auto manager = make_manager();
  testing::FaultRule rule;
  rule.path_prefix = "/api/v1/device/refresh";
  rule.status = 500;
  rule.body = "boom";
  rule.content_type = "text/plain";
  // The rule answers a single request; the successful retry at the end of the test depends on
  // that.
  server_->add_fault(rule);
  // No token is handed out, although the session is kept: nullopt here does not mean signed out.
  EXPECT_EQ(run(manager->valid_access_token()), std::nullopt);
  EXPECT_EQ(manager->current_credentials(), expired);
  EXPECT_EQ(stored(), expired);
  EXPECT_EQ(log.count("ERROR vellumox_sync::auth::token_manager: token refresh failed: Server "
                      "error: HTTP 500: boom. Will retry on next API call."),
            1)
      << log.dump();
  // The next check tries again, and succeeds.
  ASSERT_TRUE(run(manager->valid_access_token()).has_value());
}

TEST_F(TokenManagerTest, SignOutPrevailsOverARefreshInFlight) {
  testing::LogCapture log;
  start_server();
  seed_session(0);
  const auto manager = make_manager();
  testing::FaultRule slow;
  slow.path_prefix = "/api/v1/device/refresh";
  // The server holds the answer for a second, which leaves time for the sign-out to happen while
  // the refresh is still open.
  slow.delay_ms = 1000;
  server_->add_fault(slow);

  auto refreshed = std::make_shared<std::promise<std::optional<std::string>>>();
  auto result = refreshed->get_future();
  rt().spawn([](auto m, auto promise) -> Task<void> {
    promise->set_value(co_await m->valid_access_token());
  }(manager, refreshed));
  // The request is on its way (held by the server) once this line is logged.
  wait_until([&] { return log.count("refreshing access token...") == 1; }, "the refresh");
  run(manager->logout(events_tx()));

  // The late answer carries valid new tokens, but the session it belonged to is gone, so the
  // caller gets none.
  EXPECT_EQ(result.get(), std::nullopt);
  EXPECT_EQ(manager->current_credentials(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt);
  // A second write would mean that the refreshed pair had reached the store, even if it was
  // removed again afterwards.
  EXPECT_EQ(secrets_->write_count(), 1);  // the seeded record only
  EXPECT_EQ(log.count("access token refreshed"), 0);
}

}  // namespace
}  // namespace vx::auth

namespace vx::auth {
namespace {

// The engine's client and the refresher share one session: whichever
// refreshes first, the other goes on with the rotated pair.
TEST_F(TokenManagerTest, AfterTheEngineRenewedTheRefresherRefreshesWithTheNewPair) {
  testing::LogCapture log;
  testing::DevServerOptions options;
  // The tick below waits 60 s, exactly the lifetime of the renewed token, so nothing is left at
  // the check and the refresher has to act.
  options.access_ttl_secs = 60;  // renewed tokens are due again at the next check
  start_server(options);
  const auto seeded = seed_session(900);
  const auto manager = make_manager();
  // Now the service refuses a token whose saved expiry is still 900 s away. The check by time
  // would not renew it; only the refusal leads to a refresh.
  server_->expire_tokens(testing::kDemoEmail);  // e.g. the laptop slept

  const auto renewed = run(manager->renew_after_rejection(seeded.access_token));
  EXPECT_EQ(renewed.outcome, Renewal::Outcome::Renewed) << renewed.failure;
  const auto after_engine = manager->current_credentials();
  ASSERT_TRUE(after_engine.has_value());
  EXPECT_NE(after_engine->refresh_token, seeded.refresh_token);
  EXPECT_EQ(stored(), after_engine);

  run(manager->refresh_tick());
  const auto after_refresher = manager->current_credentials();
  ASSERT_TRUE(after_refresher.has_value());
  // The refresher must send the refresh token the engine's renewal brought. The seeded one has
  // been replaced and would be refused, clearing the session.
  EXPECT_NE(after_refresher->refresh_token, after_engine->refresh_token);
  EXPECT_EQ(after_refresher->user, seeded.user);
  EXPECT_EQ(stored(), after_refresher);
  EXPECT_EQ(refresh_requests(), 2);
  EXPECT_EQ(log.count("refresh token rejected"), 0) << log.dump();
  EXPECT_EQ(make_manager()->current_user(), seeded.user);  // the next start finds it
}

TEST_F(TokenManagerTest, AfterTheRefresherRefreshedARefusedOldTokenNeedsNoSecondRefresh) {
  start_server();
  const auto seeded = seed_session(60 + 29);
  const auto manager = make_manager();
  run(manager->refresh_tick());
  ASSERT_EQ(refresh_requests(), 1);
  const auto current = manager->current_credentials();
  ASSERT_NE(current->access_token, seeded.access_token);

  // A request that went out with the old token comes back refused.
  const auto renewed = run(manager->renew_after_rejection(seeded.access_token));
  // The refused token is not the current one, so a newer pair is already there. The caller is told
  // Renewed without a request and can retry with the current token.
  EXPECT_EQ(renewed.outcome, Renewal::Outcome::Renewed);
  EXPECT_EQ(refresh_requests(), 1);
  const auto token = run(manager->access_token());
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->access_token, current->access_token);
  EXPECT_EQ(manager->current_credentials(), current);
}

TEST_F(TokenManagerTest, RefreshesWantedAtOnceReachTheServiceOnceAndShareTheOutcome) {
  start_server();
  const auto seeded = seed_session(0);  // expired: the proactive path wants one too
  const auto manager = make_manager();
  testing::FaultRule slow;
  slow.path_prefix = "/api/v1/device/refresh";
  // Half a second keeps the first request open while the other callers arrive, so they must join
  // it rather than find it finished.
  slow.delay_ms = 500;
  server_->add_fault(slow);

  auto engine_side = start(manager->renew_after_rejection(seeded.access_token));
  auto provider_side = start(manager->renew_after_rejection(seeded.access_token));
  // This path gives back the token itself, while the two above report only an outcome. It does not
  // matter which of the three sends the request.
  auto refresher_side = start(manager->valid_access_token());

  EXPECT_EQ(engine_side.get().outcome, Renewal::Outcome::Renewed);
  EXPECT_EQ(provider_side.get().outcome, Renewal::Outcome::Renewed);
  const auto fresh = refresher_side.get();
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(refresh_requests(), 1);
  // Three writes or more would mean that callers sharing the refresh had each saved its result.
  EXPECT_EQ(secrets_->write_count(), 2);  // the seeded record, then the refresh once
  EXPECT_EQ(manager->current_credentials()->access_token, *fresh);
  EXPECT_EQ(stored(), manager->current_credentials());
}

TEST_F(TokenManagerTest, ARefusalOfARefreshTokenThatASignInReplacedKeepsTheNewSession) {
  testing::LogCapture log;
  testing::DevServerOptions options;
  options.auto_approve = true;
  options.device_interval_secs = 0;
  start_server(options);
  const auto seeded = seed_session(0);
  const auto manager = make_manager();
  testing::FaultRule refused;
  refused.path_prefix = "/api/v1/device/refresh";
  refused.status = 401;
  refused.body = R"({"error":"invalid_grant"})";
  // The sign-in takes little real time, as its 2-second poll wait only moves the test clock. It
  // can therefore finish while this refusal is still being held back.
  refused.delay_ms = 1000;
  server_->add_fault(refused);

  auto refresh = start(manager->renew_after_rejection(seeded.access_token));
  // The refresh must have left with the old refresh token before the sign-in replaces the session;
  // otherwise the refusal would concern the new one.
  wait_until([&] { return log.count("refreshing access token...") == 1; }, "the refresh");
  const auto user = run(manager->login(events_tx()));
  ASSERT_TRUE(user.ok()) << user.error().display();
  const auto signed_in = manager->current_credentials();

  // The refusal concerns a pair that is no longer current, so it neither clears the session nor
  // counts as failure: the caller has a new token to go on with.
  EXPECT_EQ(refresh.get().outcome, Renewal::Outcome::Renewed);
  EXPECT_EQ(manager->current_credentials(), signed_in);
  EXPECT_EQ(stored(), signed_in);
  EXPECT_EQ(log.count("refresh token rejected"), 0) << log.dump();
}

TEST_F(TokenManagerTest, SignedOutThereIsNoTokenAndNothingToRenew) {
  start_server();
  const auto manager = make_manager();
  EXPECT_EQ(run(manager->access_token()), std::nullopt);
  EXPECT_EQ(manager->account(), std::nullopt);
  // With no session there is no refresh token to send, so the outcome is known without a request,
  // whatever token is named.
  EXPECT_EQ(run(manager->renew_after_rejection("anything")).outcome, Renewal::Outcome::SignedOut);
  EXPECT_EQ(refresh_requests(), 0);

  const auto seeded = seed_session(900);
  // A new manager is needed, because the first one was created before the record was saved.
  const auto signed_in = make_manager();
  EXPECT_EQ(signed_in->account(), (SessionAccount{seeded.user.id, seeded.user.email}));
  const auto token = run(signed_in->access_token());
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->access_token, seeded.access_token);
}

TEST_F(TokenManagerTest, QuittingEndsTheRefresherButARefreshAlreadySentReachesTheStore) {
  testing::LogCapture log;
  start_server();
  // Holds the loop in its first wait, so the test decides when the check happens.
  use_held_clock();
  const auto seeded = seed_session(0);
  const auto manager = make_manager();
  testing::FaultRule slow;
  slow.path_prefix = "/api/v1/device/refresh";
  slow.delay_ms = 1000;
  server_->add_fault(slow);
  const CancellationToken shutdown(rt());
  // start() needs a value to deliver, so the void loop is wrapped in a task that returns true. The
  // token is passed by copy, and cancelling shutdown still reaches it.
  auto refresher = start([](auto m, CancellationToken token) -> Task<bool> {
    co_await m->run_refresh_loop(token);
    co_return true;
  }(manager, shutdown));
  wait_until([&] { return clock_->waiting() == 1; }, "the first check's wait");
  // One full check period. The seeded token was due from the beginning, so this check sends a
  // refresh.
  clock_->advance(seconds(60));
  wait_until([&] { return log.count("refreshing access token...") == 1; }, "the refresh");

  shutdown.cancel();
  EXPECT_TRUE(refresher.get());
  // stop() comes first so that no new refresh can begin; finish_refresh() then waits for the one
  // already sent. Reading the session without that wait could still show the old pair.
  manager->stop();
  run(manager->finish_refresh());
  // The service has rotated the pair: the answer is stored, not dropped.
  const auto refreshed = manager->current_credentials();
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_NE(refreshed->refresh_token, seeded.refresh_token);
  EXPECT_EQ(stored(), refreshed);
  // Stopped: nothing further is sent.
  EXPECT_EQ(run(manager->renew_after_rejection(refreshed->access_token)).outcome,
            Renewal::Outcome::Unreachable);
  // Still the one request from the loop: the call after stop() was answered with Unreachable
  // without asking the service.
  EXPECT_EQ(refresh_requests(), 1);
}

}  // namespace
}  // namespace vx::auth
