/*
 * Checks the rules that set the pace of sign-in polling, using tables of inputs and expected
 * results, without a server or a clock. One rule puts a floor under the interval the service asks
 * for, and another stretches it after network failures up to a ceiling. The last turns an error
 * answer into either a new interval to go on with or the error that ends the sign-in.
 */
#include "auth/poll_schedule.h"

#include <gtest/gtest.h>

namespace vx::auth::poll {
namespace {

using std::chrono::seconds;

TEST(PollSchedule, IntervalNeverBelowTwoSeconds) {
  const std::pair<std::uint64_t, seconds> cases[] = {
      {0, seconds(2)}, {1, seconds(2)}, {2, seconds(2)}, {3, seconds(3)}, {17, seconds(17)}};
  for (const auto& [requested, expected] : cases) {
    EXPECT_EQ(usable_interval(requested), expected) << requested;
  }
  // The largest request does not fit a signed 64-bit count. A conversion that wrapped round to a
  // negative number would fail the second check.
  EXPECT_EQ(usable_interval(UINT64_MAX), from_service(UINT64_MAX));
  EXPECT_GT(from_service(UINT64_MAX), seconds(3'000'000'000));
}

TEST(PollSchedule, NetworkBackoffDoublesPerFailureUpToThirtySeconds) {
  // From 5 s the waits run 10, 20, then 40 cut to 30; from 2 s the fourth failure gives 32, also
  // cut to 30. The ceiling even shortens an interval of 40. A count of 1000 checks that repeated
  // doubling does not overflow.
  const std::tuple<seconds, std::uint32_t, seconds> cases[] = {
      {seconds(5), 1, seconds(10)},  {seconds(5), 2, seconds(20)},   {seconds(5), 3, seconds(30)},
      {seconds(5), 4, seconds(30)},  {seconds(2), 1, seconds(4)},    {seconds(2), 4, seconds(30)},
      {seconds(40), 1, seconds(30)}, {seconds(5), 1000, seconds(30)}};
  for (const auto& [interval, failures, expected] : cases) {
    EXPECT_EQ(network_backoff(interval, failures), expected)
        << interval.count() << "s after " << failures;
  }
}

TEST(PollSchedule, ErrorAnswers) {
  const auto answer = [](std::string code, std::optional<std::string> message = std::nullopt,
                         std::optional<std::uint64_t> interval = std::nullopt) {
    return ApiErrorResponse{std::move(code), std::move(message), interval};
  };
  struct Case {
    ApiErrorResponse answer;
    std::variant<KeepPolling, AuthError> expected;
  };
  // All start from an interval of 5 s. A pending answer ignores the 99 it carries; slow_down takes
  // the service's interval, with 0 raised to 2, or goes to 10 if none is given. An unlisted code
  // such as invalid_grant becomes a server error with the message, or with the code itself when
  // there is no message.
  const Case cases[] = {
      {answer("authorization_pending"), KeepPolling{seconds(5), false}},
      {answer("authorization_pending", "wait", 99), KeepPolling{seconds(5), false}},
      {answer("slow_down"), KeepPolling{seconds(10), true}},
      {answer("slow_down", std::nullopt, 7), KeepPolling{seconds(7), true}},
      {answer("slow_down", std::nullopt, 0), KeepPolling{seconds(2), true}},
      {answer("access_denied", "no"), AuthError::access_denied()},
      {answer("expired_token"), AuthError::expired_token()},
      {answer("invalid_grant", "unknown or spent device code"),
       AuthError::server("unknown or spent device code")},
      {answer("invalid_grant"), AuthError::server("invalid_grant")},
  };
  for (const auto& c : cases) {
    const auto got = after_error_answer(c.answer, seconds(5));
    // Must stop the test on a mismatch, because std::get below throws when the variant holds the
    // other alternative.
    ASSERT_EQ(got.index(), c.expected.index()) << c.answer.error;
    if (const auto* keep = std::get_if<KeepPolling>(&got)) {
      EXPECT_EQ(keep->interval, std::get<KeepPolling>(c.expected).interval) << c.answer.error;
      EXPECT_EQ(keep->slowed_down, std::get<KeepPolling>(c.expected).slowed_down);
    } else {
      EXPECT_EQ(std::get<AuthError>(got), std::get<AuthError>(c.expected)) << c.answer.error;
    }
  }
}

}  // namespace
}  // namespace vx::auth::poll
