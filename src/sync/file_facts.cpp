#include "sync/file_facts.h"

#include <chrono>

namespace vx {
namespace {

std::int64_t to_unix_seconds(std::filesystem::file_time_type time) {
  const auto since_epoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace

Result<FileFacts, std::error_code> read_file_facts(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    return err(ec);
  }
  FileFacts facts;
  facts.size = static_cast<std::int64_t>(size);
  facts.mtime = mtime_seconds(path);
  return facts;
}

std::int64_t mtime_seconds(const std::filesystem::path& path) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  return ec ? 0 : to_unix_seconds(time);
}

bool is_plain_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

bool exists_no_follow(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace vx
