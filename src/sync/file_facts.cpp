/*
 * Decides whether a local file changed by comparing its metadata with the stored row, so that
 * content is read only when the two differ.
 */
#include "sync/file_facts.h"

#include "crypto/checksum.h"

namespace vx {

std::int64_t mtime_seconds(const std::filesystem::path& path) {
  const auto metadata = platform::read_file_metadata(path);
  return metadata ? metadata->mtime_seconds : 0;
}

bool is_plain_file(const std::filesystem::path& path) {
  // With the error_code overload a missing or unreadable path gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

bool exists_no_follow(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool unchanged_since_row(const platform::FileMetadata& metadata, const SyncStateRecord& row) {
  if (metadata.size != row.local_size) {
    return false;
  }
  // The exact test needs both values; with either missing, the inode is ignored and whole seconds
  // decide.
  if (row.local_mtime_ns && row.local_inode) {
    return metadata.mtime_ns == *row.local_mtime_ns && metadata.inode == *row.local_inode;
  }
  return metadata.mtime_seconds == row.local_mtime;
}

void record_local_facts(SyncStateRecord& row, const platform::FileMetadata& metadata) {
  row.local_mtime = metadata.mtime_seconds;
  row.local_size = metadata.size;
  row.local_mtime_ns = metadata.mtime_ns;
  row.local_inode = metadata.inode;
}

// The row is held by reference, so it must outlive the task; path and metadata are the coroutine's
// own.
Task<std::optional<std::string>> current_checksum(BlockingPool& pool, const SyncStateRecord& row,
                                                  std::filesystem::path path,
                                                  platform::FileMetadata metadata) {
  if (unchanged_since_row(metadata, row)) {
    co_return row.local_checksum;
  }
  // The lambda refers to the path kept in the coroutine frame while the task is suspended here.
  auto checksum = co_await pool.run([&path] { return compute_checksum(path); });
  if (!checksum) {
    co_return std::nullopt;
  }
  co_return std::move(checksum).value();
}

}  // namespace vx
