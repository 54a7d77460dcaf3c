#include <sys/stat.h>

#include "platform/mount_points.h"

namespace vx::platform {

bool is_mount_point(const std::filesystem::path& folder) {
  struct stat self {};
  struct stat parent {};
  if (::lstat(folder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) {
    return false;
  }
  // ".." of a mount point is the folder it is mounted in.
  const std::filesystem::path up = folder / "..";
  return ::stat(up.c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

}  // namespace vx::platform
