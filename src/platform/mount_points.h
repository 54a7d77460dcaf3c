// Folders where another file system is mounted. A disk that is not attached
// leaves its mount point empty (or the folder gone): the files it held are
// absent then, not deleted.
#pragma once

#include <filesystem>

namespace vx::platform {

// True iff another file system is mounted on the folder `folder` now: on
// Linux its device differs from its parent's; on Windows it is the root of
// a volume mounted there. False when it is missing, not a folder (a link
// included), or cannot be read.
bool is_mount_point(const std::filesystem::path& folder);

}  // namespace vx::platform
