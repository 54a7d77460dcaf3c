// Starts the process-wide logger.
#pragma once

#include <optional>
#include <string>

#include "error/result.h"
#include "log/log_guard.h"

namespace vx {

// Writes records to the daily file "vellumox.log.YYYY-MM-DD" (UTC) in
// config_dir()/"logs" through the queued writer, and returns its guard; keep
// the guard until the very end, since destroying it flushes the file.
// When that directory cannot be resolved or created, records go to standard
// output and the result holds no guard. Fails only when today's file cannot
// be opened, with the reason. If a logger is already installed, it stays.
// With the file logger, daily files more than 14 days older than today are
// removed (today's file is never touched).
Result<std::optional<log::LogGuard>, std::string> init_logging();

}  // namespace vx
