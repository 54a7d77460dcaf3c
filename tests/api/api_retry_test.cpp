// Status mapping and the retry wrapper against the devserver.
#include <numeric>

#include "api_fixture.h"

namespace vx::testing {
namespace {

using namespace std::chrono_literals;
constexpr const char* kDelta = "/api/v1/sync/delta";
constexpr const char* kStartCursor = "1970-01-01T00:00:00Z";

TEST_F(ApiServiceTest, WithoutASessionNothingIsSentAndTheCallFailsAsExpired) {
  auto api = client();
  // The suite shares one server and its log, so earlier tests may have left delta requests in it;
  // only the difference tells whether this call sent anything.
  const int before = logged_requests(kDelta);
  auto delta = run(api.get_delta(kStartCursor));
  ASSERT_FALSE(delta.ok());
  EXPECT_EQ(delta.error(), SyncError::auth_expired());
  EXPECT_EQ(logged_requests(kDelta), before);
  EXPECT_TRUE(clock_->sleeps().empty());
}

TEST_F(ApiServiceTest, A401EndsTheCallAtOnceAndTheRenewalNamesTheRefusedToken) {
  ensure_user();
  // The server never issued this token, so it answers the first call with a 401.
  auto api = client("refused-token");
  int issued = 0;
  // Counts how often the session really obtains a new token, as opposed to reporting one that is
  // already there.
  session_->renew_with([&]() -> std::optional<std::string> {
    ++issued;
    return server().issue_tokens(email()).access_token;
  });
  auto delta = run(api.get_delta(kStartCursor));
  ASSERT_FALSE(delta.ok());
  EXPECT_EQ(delta.error(), SyncError::auth_expired());
  EXPECT_TRUE(clock_->sleeps().empty());
  EXPECT_TRUE(retry_warnings().empty());

  EXPECT_EQ(run(api.renew_session()).outcome, Renewal::Outcome::Renewed);
  // A count of one also shows that get_delta did not renew anything by itself: the 401 was only
  // reported, and renewing was left to the caller.
  EXPECT_EQ(issued, 1);
  // The next call carries the renewed token, fetched anew.
  EXPECT_TRUE(run(api.get_delta(kStartCursor)).ok());
  // A late renewal for the same refusal finds the token replaced already.
  EXPECT_EQ(run(api.renew_session()).outcome, Renewal::Outcome::Renewed);
  EXPECT_EQ(issued, 1);
}

TEST_F(ApiServiceTest, A503ThenA200SucceedsAfterOneWarningAndOneWait) {
  auto api = signed_in_client();
  server().add_fault(fault("GET", kDelta, 503, "busy"));
  auto delta = run(api.get_delta(kStartCursor));
  ASSERT_TRUE(delta.ok()) << delta.error().display();
  const auto warnings = retry_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("retryable error, will retry: API returned error 503: busy"),
            std::string::npos)
      << warnings[0];
  ASSERT_EQ(clock_->sleeps().size(), 1u);
  // The nominal first wait is 500 ms and jitter may move it by half either way, giving 250 to 750
  // ms; the extra nanosecond allows for rounding.
  EXPECT_GE(clock_->sleeps()[0], 250ms);
  EXPECT_LE(clock_->sleeps()[0], 750ms + 1ns);
}

// With the jitter draw fixed at 0.5 every wait is the nominal interval:
// 0.5, 0.75, ... 12.81 s, then 15 s; after the wait that ends at 52.44 s
// the next one would pass the 60 s budget, so the 11th failure ends it.
const std::vector<Clock::Duration> kFullSchedule = {
    500ms,     750ms,        1125ms,       1687500us,     2531250us,
    3796875us, 5695312500ns, 8542968750ns, 12814453125ns, 15s};

TEST_F(ApiServiceTest, AServiceThatAlwaysFailsIsRetriedUntilTheBudgetIsSpent) {
  auto api = signed_in_client();
  // 1000 uses are far more than the 11 attempts the budget allows, so the fault cannot run out and
  // let a call succeed.
  server().add_fault(fault("GET", kDelta, 500, "down", 1000));
  auto delta = run(api.get_delta(kStartCursor));
  ASSERT_FALSE(delta.ok());
  EXPECT_EQ(delta.error(), SyncError::api(500, "down"));
  EXPECT_EQ(clock_->sleeps(), kFullSchedule);
  const auto waited =
      std::accumulate(kFullSchedule.begin(), kFullSchedule.end(), Clock::Duration{});
  EXPECT_LE(waited, 60s);
  // Ten waits separate eleven attempts, and the last failure is logged too although no retry
  // follows it.
  EXPECT_EQ(retry_warnings().size(), kFullSchedule.size() + 1);  // one per attempt
}

TEST_F(ApiServiceTest, ANonJsonSuccessIsRetriedLikeANetworkFailureAndEndsAsNetwork) {
  auto api = signed_in_client();
  // The status says success but the body cannot be decoded. That counts as a passing fault worth
  // retrying, and only when the budget is spent does it surface as a Network error.
  auto rule = fault("GET", kDelta, 200, "<html>maintenance</html>", 1000);
  rule.content_type = "text/html";
  server().add_fault(rule);
  auto delta = run(api.get_delta(kStartCursor));
  ASSERT_FALSE(delta.ok());
  EXPECT_EQ(delta.error().kind(), SyncError::Kind::Network);
  EXPECT_NE(delta.error().display().find("error decoding response body"), std::string::npos)
      << delta.error().display();
  EXPECT_EQ(clock_->sleeps(), kFullSchedule);
}

TEST_F(ApiServiceTest, OtherClientErrorsAreReportedAfterOneAttemptWithTheBodyText) {
  auto api = signed_in_client();
  struct Case {
    int status;
    bool retried;
  };
  for (const Case c : {Case{404, false}, Case{400, false}, Case{429, true}}) {
    // A ManualClock keeps its list of waits, so each case needs a new one to count from zero. The
    // client receives the clock at creation and therefore has to be rebuilt after it.
    clock_ = std::make_shared<ManualClock>(ManualClock::Mode::AutoAdvance);
    api = signed_in_client();
    server().clear_faults();
    server().add_fault(fault("GET", kDelta, c.status, "no such thing"));
    auto delta = run(api.get_delta(kStartCursor));
    // Of these three client errors only 429 is retried. Its fault applies once, so one wait is
    // enough to reach the real answer.
    if (c.retried) {
      EXPECT_TRUE(delta.ok()) << c.status;  // the second attempt reaches the service
      EXPECT_EQ(clock_->sleeps().size(), 1u) << c.status;
    } else {
      ASSERT_FALSE(delta.ok());
      // The response body becomes the error's message unchanged.
      EXPECT_EQ(delta.error(),
                SyncError::api(static_cast<std::uint16_t>(c.status), "no such thing"));
      EXPECT_TRUE(clock_->sleeps().empty()) << c.status;
    }
  }
}

TEST_F(ApiServiceTest, AnUnreachableServiceIsANetworkErrorRetriedToTheBudget) {
  // Port 9 (discard) is closed on the loopback interface of a test machine.
  auto api = client("token", "http://127.0.0.1:9/api/v1");
  auto deleted = run(api.delete_file("f1"));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().kind(), SyncError::Kind::Network);
  // "token" is the access token this client holds, so finding it in the message would mean that a
  // credential leaks into error text.
  EXPECT_EQ(deleted.error().display().find("token"), std::string::npos);
  // Refused connections follow the same schedule as error statuses, and the waits pass on the
  // manual clock, so the full budget costs no real time.
  EXPECT_EQ(clock_->sleeps(), kFullSchedule);
}

}  // namespace
}  // namespace vx::testing
