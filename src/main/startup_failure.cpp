/*
 * Joins step and error under kExitFatal, as in "cannot open database: disk full".
 */
#include "main/startup_failure.h"

#include <fmt/format.h>

#include "main/exit_status.h"

namespace vx {

StartupFailure StartupFailure::fatal(std::string_view step_message, std::string_view error) {
  return {kExitFatal, fmt::format("{}: {}", step_message, error)};
}

}  // namespace vx
