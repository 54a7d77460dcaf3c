// The timing rules of the device-token poll, kept apart from the loop that
// follows them so they can be checked case by case.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "auth/auth_error.h"
#include "auth/device_records.h"

namespace vx::auth::poll {

using Seconds = std::chrono::seconds;

inline constexpr Seconds kMinInterval{2};
inline constexpr Seconds kSlowDownStep{5};
inline constexpr Seconds kMaxNetworkBackoff{30};

// `seconds` from the service as a duration. Values beyond a century are cut
// to one, so later time arithmetic cannot overflow.
Seconds from_service(std::uint64_t seconds);

// The interval to poll with when the service asks for `requested` seconds:
// never below kMinInterval (an interval below 3 s becomes 2 s).
Seconds usable_interval(std::uint64_t requested);

// The wait after the `failures`-th network failure in a row (failures >= 1):
// interval × 2^failures, at most kMaxNetworkBackoff.
Seconds network_backoff(Seconds interval, std::uint32_t failures);

// Keep polling, every `interval` from now on; `slowed_down` iff the service
// asked for a slower pace.
struct KeepPolling {
  Seconds interval;
  bool slowed_down = false;
};

// What a failure answer of the token endpoint means for a poll running at
// `interval`: keep polling (pending, slow_down) or end with an error.
std::variant<KeepPolling, AuthError> after_error_answer(const ApiErrorResponse& answer,
                                                        Seconds interval);

}  // namespace vx::auth::poll
