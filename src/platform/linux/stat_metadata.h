// Internal: FileMetadata from what stat(2) answers for a regular file.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "platform/file_metadata.h"

namespace vx::platform {

inline FileMetadata metadata_of(const struct stat& info) {
  return FileMetadata{.size = static_cast<std::int64_t>(info.st_size),
                      .mtime_seconds = std::max<std::int64_t>(info.st_mtim.tv_sec, 0)};
}

}  // namespace vx::platform
