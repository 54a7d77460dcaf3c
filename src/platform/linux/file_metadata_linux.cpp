/*
 * Reads one path's metadata through stat and accepts regular files only; anything else becomes an
 * error code.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_metadata.h"
#include "platform/linux/stat_metadata.h"

namespace vx::platform {

Result<FileMetadata, std::error_code> read_file_metadata(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file yields its target's metadata.
  if (::stat(path.c_str(), &info) != 0) {
    return err(std::error_code(errno, std::generic_category()));
  }
  if (S_ISDIR(info.st_mode)) {
    return err(std::make_error_code(std::errc::is_a_directory));
  }
  if (!S_ISREG(info.st_mode)) {
    return err(std::make_error_code(std::errc::not_supported));
  }
  return metadata_of(info);
}

}  // namespace vx::platform
