/*
 * Adds an atomic offset, raised by advance(), to the system clock, so a jump shows in later
 * readings, and formats whole seconds as UTC text.
 */
#include "clock.h"

#include <chrono>
#include <ctime>

namespace vx::devserver {

std::int64_t Clock::now_ms() const {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + offset_ms_.load();
}

std::string format_utc(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace vx::devserver
