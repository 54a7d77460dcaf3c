#include "main/logging_setup.h"

#include <system_error>

#include "config/paths.h"
#include "log/daily_file.h"
#include "log/stdout_sink.h"

namespace vx {
namespace {

// The log directory, created if missing; nullopt when that is impossible.
std::optional<std::filesystem::path> log_dir() {
  auto dir = config_dir();
  if (!dir) {
    return std::nullopt;
  }
  auto logs = *dir / "logs";
  std::error_code ec;
  std::filesystem::create_directories(logs, ec);
  if (ec) {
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
  auto file =
      log::DailyFile::open(*dir, "vellumox.log", [] { return std::chrono::system_clock::now(); });
  if (!file) {
    return err(std::move(file).error());
  }
  std::shared_ptr<log::QueuedSink> sink;
  try {
    sink = std::make_shared<log::QueuedSink>(std::move(file).value());
  } catch (const std::system_error& e) {
    return err(std::string("cannot start the log writer thread: ") + e.what());
  }
  log::install(sink);
  return std::optional<log::LogGuard>(log::LogGuard(sink));
}

}  // namespace vx
