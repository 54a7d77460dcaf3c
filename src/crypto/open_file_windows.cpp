#include <windows.h>

#include <cerrno>

#include "crypto/open_file.h"

namespace vx::detail {

std::FILE* open_for_reading(const std::filesystem::path& path) {
  // The C runtime answers "Permission denied" for a folder; callers are
  // told what it is.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return nullptr;
  }
  return _wfopen(path.c_str(), L"rb");
}

}  // namespace vx::detail
