// DeviceFlow against a real devserver; odd answers come from its fault rules.
#include "auth/device_flow.h"

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "support/log_capture.h"

namespace vx::auth {
namespace {

using testing::FaultRule;

constexpr const char* kTokenPath = "/api/v1/device/token";
constexpr const char* kCodePath = "/api/v1/device/code";
constexpr const char* kRefreshPath = "/api/v1/device/refresh";

// Builds a rule that replies to POSTs under `path` with this status and body for `times` requests.
// Tests add several rules for one path and rely on their being used up in the order they were
// added.
FaultRule answer(const char* path, int status, std::string body,
                 std::string content_type = "application/json", int times = 1) {
  FaultRule rule;
  rule.method = "POST";
  rule.path_prefix = path;
  rule.times = times;
  rule.status = status;
  rule.body = std::move(body);
  rule.content_type = std::move(content_type);
  return rule;
}

// Builds a rule that closes the connection without any answer, which the client sees as a network
// failure and not as a server error.
FaultRule dropped(const char* path, int times) {
  FaultRule rule;
  rule.method = "POST";
  rule.path_prefix = path;
  rule.times = times;
  rule.drop_connection = true;
  return rule;
}

// A test calls start() before anything else, as flow_ is empty until then. Requests for codes and
// refreshes go through flow_, while poll() makes its own flow on the same server, clock and
// sleeper.
class DeviceFlowTest : public testing::ServiceTest {
 protected:
  // May be called again within one test to get a server with other options. The sleeper is kept,
  // so sleeps() goes on growing from one server to the next.
  void start(testing::DevServerOptions options = {}) {
    // Idle connections of an old flow would hold up the old server's exit.
    flow_.reset();
    start_server(std::move(options));
    auto made = DeviceFlow::create(rt(), {server_->api_url(), clock_, sleeper_});
    ASSERT_TRUE(made.ok()) << made.error();
    flow_.emplace(std::move(made).value());
  }

  // Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a
  // function that returns one. On failure the caller gets an empty record.
  DeviceCodeResponse code() {
    auto got = run(flow_->request_device_code());
    EXPECT_TRUE(got.ok()) << got.error().display();
    return got.ok() ? *got : DeviceCodeResponse{};
  }

  // A device code the demo user has approved already.
  DeviceCodeResponse approved_code() {
    auto c = code();
    server_->approve_device(c.user_code);
    return c;
  }

  // Polls through a flow of its own: its first poll opens a fresh connection,
  // so each dropped connection is one failure (libcurl retries a request
  // once when a connection it reused turns out dead).
  Result<TokenResponse, AuthError> poll(const DeviceCodeResponse& c) {
    auto made = DeviceFlow::create(rt(), {server_->api_url(), clock_, sleeper_});
    EXPECT_TRUE(made.ok());
    return run(made->poll_for_token(c));
  }

  // Plants one fault and returns the text that the next device code request ends with, or `no
  // error` if the request succeeded after all.
  std::string device_code_error(FaultRule rule) {
    server_->add_fault(rule);
    auto got = run(flow_->request_device_code());
    return got.ok() ? "no error" : got.error().display();
  }

  std::optional<DeviceFlow> flow_;
};

TEST_F(DeviceFlowTest, SignsInOnceTheUserApproves) {
  testing::DevServerOptions options;
  options.device_interval_secs = 5;
  start(options);
  const auto c = code();
  EXPECT_FALSE(c.device_code.empty());
  EXPECT_NE(c.verification_uri_complete.find(c.verification_uri), std::string::npos);
  EXPECT_EQ(c.interval, 5u);
  // Each poll comes after a sleep, so approval during the third sleep leaves the first two polls
  // pending and lets the third succeed. That gives exactly three waits of 5 s.
  sleeper_->on_sleep([&](int n) {
    if (n == 3) {
      server_->approve_device(c.user_code);
    }
  });
  const auto tokens = poll(c);
  ASSERT_TRUE(tokens.ok()) << tokens.error().display();
  EXPECT_FALSE(tokens->access_token.empty());
  EXPECT_EQ(tokens->user.email, testing::kDemoEmail);
  EXPECT_EQ(tokens->user.name, testing::kDemoName);
  EXPECT_EQ(sleeps(), (std::vector<long>{5, 5, 5}));
}

TEST_F(DeviceFlowTest, PollsNoFasterThanEveryTwoSeconds) {
  // Pairs of the interval the server names and the wait expected: 0 and 1 are raised to 2, while 2
  // and 3 are used as they are.
  const std::pair<std::int64_t, long> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}};
  for (const auto& [server_interval, expected] : cases) {
    testing::DevServerOptions options;
    options.device_interval_secs = server_interval;
    start(options);
    const auto c = code();
    ASSERT_EQ(c.interval, static_cast<std::uint64_t>(server_interval));
    // Sleeps are numbered across all rounds. The second round starts with 3 already recorded, so
    // its approval has to come at sleep 6, and only the entries from index 3 on belong to it.
    const auto before = sleeps().size();
    sleeper_->on_sleep([&, first = static_cast<int>(before)](int n) {
      if (n == first + 3) {
        server_->approve_device(c.user_code);
      }
    });
    ASSERT_TRUE(poll(c).ok()) << server_interval;
    const auto all = sleeps();
    EXPECT_EQ(std::vector<long>(all.begin() + static_cast<long>(before), all.end()),
              std::vector<long>(3, expected))
        << "server interval " << server_interval;
  }
}

TEST_F(DeviceFlowTest, SlowDownRaisesTheIntervalOrTakesTheServersValue) {
  testing::LogCapture log;
  start();  // interval 5
  const auto c = approved_code();
  server_->add_fault(answer(kTokenPath, 400, R"({"error":"slow_down"})"));
  server_->add_fault(answer(kTokenPath, 400, R"({"error":"slow_down","interval":7})"));
  ASSERT_TRUE(poll(c).ok());
  // The first poll comes after 5 s. A slow_down without an interval raises the wait to 10, and the
  // next one names 7, which replaces the 10 although it is lower. The poll after that finds the
  // approval.
  EXPECT_EQ(sleeps(), (std::vector<long>{5, 10, 7}));
  EXPECT_EQ(log.count("INFO vellumox_sync::auth::device_flow: server requested slow_down, new "
                      "interval: 10s"),
            1)
      << log.dump();
  EXPECT_EQ(log.count("server requested slow_down, new interval: 7s"), 1);
}

TEST_F(DeviceFlowTest, NetworkFailuresBackOffDoublingUpToThirtySeconds) {
  testing::LogCapture log;
  start();  // interval 5
  const auto c = approved_code();
  server_->add_fault(dropped(kTokenPath, 3));
  ASSERT_TRUE(poll(c).ok());
  // Each failure adds a back-off wait, and the normal 5 s wait still comes before the next poll.
  // The back-offs are 10, 20 and 30, where doubling alone would have made the third 40.
  EXPECT_EQ(sleeps(), (std::vector<long>{5, 10, 5, 20, 5, 30, 5}));
  for (const auto& expected : {std::pair{1, 10}, {2, 20}, {3, 30}}) {
    const int attempt = expected.first;  // named, not bound: the lambda below takes both
    const int wait = expected.second;
    const auto lines = log.lines();
    // Both parts must be on the same line. The text between them is the transport's own error
    // message, which is not compared.
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(fmt::format("WARN vellumox_sync::auth::device_flow: poll network error "
                                   "(attempt {}): ",
                                   attempt)) != std::string::npos &&
             line.find(fmt::format(". Retrying in {}s", wait)) != std::string::npos;
    });
    EXPECT_NE(found, lines.end()) << attempt << "\n" << log.dump();
  }
}

TEST_F(DeviceFlowTest, AnyAnswerResetsTheBackOff) {
  start();  // interval 5
  const auto c = approved_code();
  server_->add_fault(dropped(kTokenPath, 2));
  server_->add_fault(answer(kTokenPath, 400, R"({"error":"authorization_pending"})"));
  // The answer leaves its connection open for reuse: libcurl meets the next
  // drop on it and retries once on a fresh connection (two drops make one
  // failure), WinHTTP does not (two failures). Either way the first wait
  // after the answer starts the back-off again at 10 s.
  server_->add_fault(dropped(kTokenPath, 2));
  ASSERT_TRUE(poll(c).ok());
  const auto waits = sleeps();
  // Seven waits are what both client libraries have in common. With one failure after the answer
  // an eighth wait of 5 s follows and polling succeeds; with two failures there are more. Without
  // the reset, the seventh wait would be 30 and not 10.
  ASSERT_GE(waits.size(), 7u);
  EXPECT_EQ(std::vector<long>(waits.begin(), waits.begin() + 7),
            (std::vector<long>{5, 10, 5, 20, 5, 5, 10}));
}

TEST_F(DeviceFlowTest, UnreadableErrorAnswerIsLoggedAndPollingGoesOn) {
  testing::LogCapture log;
  start();
  const auto c = approved_code();
  server_->add_fault(answer(kTokenPath, 502, "Bad Gateway", "text/plain"));
  ASSERT_TRUE(poll(c).ok());
  // The second wait is the plain interval: an unreadable answer still shows that the server was
  // reached, so it causes no back-off.
  EXPECT_EQ(sleeps(), (std::vector<long>{5, 5}));
  EXPECT_EQ(
      log.count("WARN vellumox_sync::auth::device_flow: failed to parse poll error response: "), 1)
      << log.dump();
}

// Each block asks for a new code, so that an outcome which ends one sign-in has no effect on the
// next.
TEST_F(DeviceFlowTest, TerminalPollAnswers) {
  start();
  {
    const auto c = code();
    server_->deny_device(c.user_code);
    EXPECT_EQ(poll(c).error().display(), "Access denied by user");
  }
  {
    const auto c = code();
    // The flow's own clock does not move along. The answer must therefore come from the server as
    // `Device code expired`; the local window running out would read `Authorization timed out`.
    server_->advance_clock(901);  // past the code's life on the server only
    EXPECT_EQ(poll(c).error().display(), "Device code expired");
  }
  {
    auto c = code();
    // The error code is not one the flow handles specially, so the server's message is shown.
    c.device_code = "never-issued";
    EXPECT_EQ(poll(c).error().display(), "Server error: unknown or spent device code");
  }
  {
    const auto c = code();
    // With a null message there is nothing better to show, and the error code itself becomes the
    // text.
    server_->add_fault(answer(kTokenPath, 400, R"({"error":"invalid_client","message":null})"));
    EXPECT_EQ(poll(c).error().display(), "Server error: invalid_client");
  }
}

TEST_F(DeviceFlowTest, PollWindowIsCheckedBeforeAndAfterEachSleep) {
  start();
  auto c = code();
  // Changes only the local copy; the server still regards the code as valid. A window of 0 is over
  // at once, before the first sleep.
  c.expires_in = 0;
  EXPECT_EQ(poll(c).error().display(), "Authorization timed out");
  EXPECT_TRUE(sleeps().empty());  // nothing was sent

  c.expires_in = 10;  // interval 5: one poll at 5 s, then the window closes during the sleep
  EXPECT_EQ(poll(c).error().display(), "Authorization timed out");
  // At 5 s the window is open and the poll finds the sign-in pending. At 10 of 10 s it counts as
  // closed, so the second sleep is not followed by a poll.
  EXPECT_EQ(sleeps(), (std::vector<long>{5, 5}));
}

TEST_F(DeviceFlowTest, SuccessAnswerMissingAMemberIsANetworkError) {
  start();
  const auto c = code();
  // Complete apart from `scope`. A 200 whose body cannot be read as the record is filed under
  // Network, not under Server, and ends the polling.
  server_->add_fault(answer(kTokenPath, 200,
                            R"({"access_token":"a","refresh_token":"r","token_type":"Bearer",)"
                            R"("expires_in":900,"refresh_expires_in":9000,)"
                            R"("user":{"id":"1","email":"e","name":"n"}})"));
  const auto polled = poll(c);
  ASSERT_FALSE(polled.ok());
  EXPECT_EQ(polled.error().kind(), AuthError::Kind::Network);
  EXPECT_EQ(polled.error().display().rfind("Network error: ", 0), 0u);
  EXPECT_NE(polled.error().display().find("missing member `scope`"), std::string::npos)
      << polled.error().display();
}

TEST_F(DeviceFlowTest, DeviceCodeRequestFailures) {
  start();
  // A 429 becomes a rate limit only if its body reads as an error record. Its `interval` then
  // gives the wait, with 60 s used when there is none; a body without `error`, or one that is not
  // JSON, gives a network error instead.
  EXPECT_EQ(device_code_error(answer(kCodePath, 429, R"({"error":"slow_down"})")),
            "Rate limited, retry after 60s");
  EXPECT_EQ(device_code_error(answer(kCodePath, 429, R"({"error":"slow_down","interval":12})")),
            "Rate limited, retry after 12s");
  EXPECT_EQ(device_code_error(answer(kCodePath, 429, R"({"message":"too many"})"))
                .rfind("Network error: ", 0),
            0u);
  EXPECT_EQ(device_code_error(answer(kCodePath, 429, "Too Many Requests", "text/plain"))
                .rfind("Network error: ", 0),
            0u);
  EXPECT_EQ(device_code_error(answer(kCodePath, 503, "Service Unavailable", "text/plain")),
            "Server error: HTTP 503: Service Unavailable");
  EXPECT_EQ(device_code_error(answer(kCodePath, 200, R"({"device_code":"d"})"))
                .rfind("Network error: ", 0),
            0u);
  // Only 200 counts as success here: a 201 is reported as a server error along with its body.
  EXPECT_EQ(device_code_error(answer(kCodePath, 201, "{}")), "Server error: HTTP 201: {}");
  // The flow goes first, since its idle connections would hold up the server's exit. Creating
  // another one afterwards still works, because no connection is needed until the request is sent.
  flow_.reset();
  server_->stop();
  auto flow = DeviceFlow::create(rt(), {server_->api_url(), clock_, sleeper_});
  ASSERT_TRUE(flow.ok());
  EXPECT_EQ(run(flow->request_device_code()).error().kind(), AuthError::Kind::Network);
}

TEST_F(DeviceFlowTest, Refresh) {
  start();
  // Gets a token pair straight from the server, without going through a device sign-in.
  const auto session = server_->issue_tokens(testing::kDemoEmail);
  const auto refreshed = run(flow_->refresh_tokens(session.refresh_token));
  ASSERT_TRUE(refreshed.ok()) << refreshed.error().display();
  // A refresh hands out a new refresh token and spends the old one, so a caller has to store the
  // new pair or lose the session.
  EXPECT_NE(refreshed->refresh_token, session.refresh_token);
  EXPECT_EQ(refreshed->expires_in, 900u);
  EXPECT_EQ(refreshed->refresh_expires_in, 2592000u);

  // The old refresh token was rotated away.
  EXPECT_EQ(run(flow_->refresh_tokens(session.refresh_token)).error(),
            AuthError::session_expired());
  // A 500 must not be taken for a lost session: it is a server error, and the caller can keep its
  // tokens.
  server_->add_fault(answer(kRefreshPath, 500, "boom", "text/plain"));
  EXPECT_EQ(run(flow_->refresh_tokens(refreshed->refresh_token)).error().display(),
            "Server error: HTTP 500: boom");
  // Revoking on the server gives the same error as reusing a spent token; the caller cannot tell
  // the two apart.
  server_->revoke_tokens(testing::kDemoEmail);
  EXPECT_EQ(run(flow_->refresh_tokens(refreshed->refresh_token)).error().display(),
            "Session expired or revoked");
}

}  // namespace
}  // namespace vx::auth
