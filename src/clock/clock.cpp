/*
 * Converts a calendar time to whole seconds: 12.9 s gives 12, -5 s gives 0.
 */
#include "clock/clock.h"

namespace vx {

std::uint64_t unix_seconds(Clock::WallTime time) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace vx
