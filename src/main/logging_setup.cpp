/*
 * Chooses where log records go and installs that sink. With a usable directory, the daily file is
 * opened, handed to a QueuedSink and installed, and then old files are removed. Without one, a
 * StdoutSink is installed and the call still succeeds, with an empty optional.
 */
#include "main/logging_setup.h"

#include <memory>
#include <system_error>

#include "clock/clock.h"
#include "config/paths.h"
#include "log/daily_file.h"
#include "log/log_targets.h"
#include "log/old_daily_files.h"
#include "log/stdout_sink.h"
#include "platform/private_files.h"
#include "text/path_text.h"

namespace vx {
namespace {

constexpr std::string_view kLogPrefix = "vellumox.log";
// Daily files whose day lies further back than this are removed at start-up.
constexpr std::chrono::days kLogDaysKept{14};

// The log directory, created if missing; nullopt when that is impossible.
std::optional<std::filesystem::path> log_dir() {
  auto dir = config_dir();
  if (!dir) {
    return std::nullopt;
  }
  auto logs = *dir / "logs";
  if (!platform::create_private_folders(logs)) {
    return std::nullopt;
  }
  return logs;
}

}  // namespace

Result<std::optional<log::LogGuard>, std::string> init_logging() {
  const auto dir = log_dir();
  if (!dir) {
    log::install(std::make_shared<log::StdoutSink>());
    return std::optional<log::LogGuard>();
  }
  const auto clock = std::make_shared<SystemClock>();
  // Taken before the file is opened: if midnight passes in between, the cutoff is a day earlier,
  // which can only keep more files.
  const auto now = clock->wall_now();
  auto file = log::DailyFile::open(
      *dir, std::string(kLogPrefix), clock, [](const std::filesystem::path& path) {
        (void)platform::create_private_file(path);  // else opening it reports the failure
      });
  if (!file) {
    return err(std::move(file).error());
  }
  std::shared_ptr<log::QueuedSink> sink;
  // The sink's constructor starts a thread and may throw; the exception becomes an error result
  // like the other failures here.
  try {
    sink = std::make_shared<log::QueuedSink>(std::move(file).value());
  } catch (const std::system_error& e) {
    return err(std::string("cannot start the log writer thread: ") + e.what());
  }
  // Installed before the removal, so its outcomes can be logged.
  log::install(sink);
  for (const auto& removal : log::remove_old_daily_files(*dir, kLogPrefix, now, kLogDaysKept)) {
    if (removal.error) {
      log::warn(log::kApp, "cannot remove old log file {}: {}", path_utf8_lossy(removal.path),
                removal.error.message());
    } else {
      log::debug(log::kApp, "removed old log file {}", path_utf8_lossy(removal.path));
    }
  }
  return std::optional<log::LogGuard>(log::LogGuard(sink));
}

}  // namespace vx
