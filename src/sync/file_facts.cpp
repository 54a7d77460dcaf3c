#include "sync/file_facts.h"

#include "platform/file_metadata.h"

namespace vx {

Result<FileFacts, std::error_code> read_file_facts(const std::filesystem::path& path) {
  auto metadata = platform::read_file_metadata(path);
  if (!metadata) {
    return err(metadata.error());
  }
  return FileFacts{.size = metadata->size, .mtime = metadata->mtime_seconds};
}

std::int64_t mtime_seconds(const std::filesystem::path& path) {
  const auto facts = read_file_facts(path);
  return facts ? facts->mtime : 0;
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
