#include "main/instance_lock.h"

#include <fmt/format.h>

#include <system_error>

#include "config/paths.h"
#include "config/text_file.h"
#include "platform/private_files.h"
#include "platform/process_lookup.h"
#include "text/path_text.h"
#include "text/utf8.h"

namespace vx {
namespace {

// The id in the lock file iff it names a live process. Every way of not
// finding one (no file, unreadable, not UTF-8, no number, no such process)
// means the lock is free to take.
std::optional<std::uint32_t> live_holder(const std::filesystem::path& lock_path) {
  const auto text = read_text_file(lock_path);
  if (!text || !is_valid_utf8(*text)) {
    return std::nullopt;
  }
  const auto pid = parse_lock_pid(*text);
  if (!pid || !platform::process_is_running(*pid)) {
    return std::nullopt;
  }
  return pid;
}

}  // namespace

Result<std::filesystem::path, std::string> acquire_instance_lock() {
  auto dir = config_dir();
  if (!dir) {
    return err(dir.error().display());
  }
  if (auto made = platform::create_private_folders(*dir); !made) {
    return err(SyncError::io(path_utf8_lossy(*dir), made.error()).display());
  }
  auto lock_path = *dir / ".lock";
  if (const auto holder = live_holder(lock_path)) {
    return err(fmt::format("Vellumox Sync is already running (pid {}). Delete {} if this is wrong.",
                           *holder, path_utf8_lossy(lock_path)));
  }
  std::error_code ec;
  std::filesystem::remove(lock_path, ec);  // stale or absent; the write below decides
  const auto written = write_text_file(lock_path, std::to_string(platform::current_process_id()));
  if (!written) {
    return err(written.error().display());
  }
  return lock_path;
}

void release_instance_lock(const std::filesystem::path& lock_path) {
  std::error_code ignored;
  std::filesystem::remove(lock_path, ignored);
}

}  // namespace vx
