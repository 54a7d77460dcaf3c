// Internal: FileMetadata from what stat(2) answers for a regular file.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "platform/file_metadata.h"

namespace vx::platform {

inline FileMetadata metadata_of(const struct stat& info) {
  const auto seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  return FileMetadata{.size = static_cast<std::int64_t>(info.st_size),
                      .mtime_seconds = std::max<std::int64_t>(seconds, 0),
                      .mtime_ns = seconds * 1'000'000'000 + info.st_mtim.tv_nsec,
                      .inode = static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace vx::platform
