/*
 * Reads a file's metadata through a single open handle, so the type checks and the returned values
 * describe the same file even if its name is reused meanwhile.
 */
#include "platform/file_metadata.h"
#include "platform/windows/file_system.h"

namespace vx::platform {

Result<FileMetadata, std::error_code> read_file_metadata(const std::filesystem::path& path) {
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links to their target.
  windows::Handle file(CreateFileW(windows::long_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) {
    return err(windows::file_error(GetLastError()));
  }
  VX_TRY_ASSIGN(const auto facts, windows::facts_of(file.get()));
  // FILE_FLAG_BACKUP_SEMANTICS lets folders open, so they are reported as such here instead of
  // failing as permission_denied.
  if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return err(std::make_error_code(std::errc::is_a_directory));
  }
  if (facts.attributes & FILE_ATTRIBUTE_DEVICE) {
    return err(std::make_error_code(std::errc::not_supported));
  }
  return facts.metadata;
}

}  // namespace vx::platform
