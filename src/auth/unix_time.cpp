/*
 * Reads the system clock as whole seconds, dropping the fraction and turning a negative count into
 * 0.
 */
#include "auth/unix_time.h"

#include <chrono>

namespace vx::auth {

std::uint64_t unix_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace vx::auth
