// Wall-clock time in whole seconds since 1970-01-01 UTC, the unit of every
// stored token expiry.
#pragma once

#include <cstdint>
#include <functional>

namespace vx::auth {

// The current system time in whole seconds since 1970-01-01 UTC; 0 if the
// clock is set before that instant.
std::uint64_t unix_now();

// A source of unix_now-style times; tests substitute a fixed or stepped one.
using UnixClock = std::function<std::uint64_t()>;

}  // namespace vx::auth
