// The length, last-write time and identity of a file, read together. The
// local scan reads them for every file of the folder, so they cost one
// metadata request to the file system, not one each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "error/result.h"

namespace vx::platform {

struct FileMetadata {
  std::int64_t size = 0;
  std::int64_t mtime_seconds = 0;  // since 1970-01-01 UTC; 0 for earlier times
  // The same time to the nanosecond, as the file system reports it (earlier
  // times negative): two writes within one second still differ here.
  std::int64_t mtime_ns = 0;
  // The file's identity within its file system (the inode number): a file
  // replaced by another under the same name gets a different one.
  std::uint64_t inode = 0;
};

// Follows symbolic links. Fails for a folder (is_a_directory) and for
// anything else that is not a regular file (not_supported), as asking a
// file system for a file's length does.
Result<FileMetadata, std::error_code> read_file_metadata(const std::filesystem::path& path);

}  // namespace vx::platform
