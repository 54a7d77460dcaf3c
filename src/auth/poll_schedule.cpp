/*
 * Turns the seconds and error codes sent by the service into the poll's next step, using pure
 * functions that keep no state; the caller carries the interval from one call to the next.
 */
#include "auth/poll_schedule.h"

#include <algorithm>

namespace vx::auth::poll {
namespace {

// 3162240000 s, or about 3.2e18 ns, which still fits a signed 64-bit count.
constexpr std::uint64_t kCentury = 100ull * 366 * 24 * 3600;

}  // namespace

Seconds from_service(std::uint64_t seconds) {
  return Seconds(static_cast<Seconds::rep>(std::min(seconds, kCentury)));
}

Seconds usable_interval(std::uint64_t requested) {
  return std::max(from_service(requested), kMinInterval);
}

Seconds network_backoff(Seconds interval, std::uint32_t failures) {
  Seconds wait = interval;
  // Stopping at the cap keeps the doubling from overflowing, however many failures there were: 5 s
  // gives 10, 20, then 40 cut to 30.
  for (std::uint32_t i = 0; i < failures && wait < kMaxNetworkBackoff; ++i) {
    wait *= 2;
  }
  return std::min(wait, kMaxNetworkBackoff);
}

std::variant<KeepPolling, AuthError> after_error_answer(const ApiErrorResponse& answer,
                                                        Seconds interval) {
  if (answer.error == "authorization_pending") {
    return KeepPolling{interval};
  }
  if (answer.error == "slow_down") {
    // The floor also holds here: an answer of 0 must not make us poll flat out.
    const Seconds slower =
        answer.interval ? usable_interval(*answer.interval) : interval + kSlowDownStep;
    return KeepPolling{slower, true};
  }
  if (answer.error == "access_denied") {
    return AuthError::access_denied();
  }
  if (answer.error == "expired_token") {
    return AuthError::expired_token();
  }
  // Any other code ends the poll; the code itself is the text when no message came.
  return AuthError::server(answer.message.value_or(answer.error));
}

}  // namespace vx::auth::poll
