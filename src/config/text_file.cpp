/*
 * Reads and writes whole files in binary mode, so no newline is translated. A failure becomes an
 * Io error built from the path and errno, which is cleared before each open so that an older value
 * is not reported.
 */
#include "config/text_file.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "config/paths.h"
#include "platform/private_files.h"
#include "text/path_text.h"

namespace vx {
namespace {

// The reason the last stream operation failed, as the C library recorded it.
SyncError io_failure(const std::filesystem::path& path, int error_number) {
  // Zero means success in an error_code, so a failure that left errno unset is reported as EIO.
  if (error_number == 0) {
    error_number = EIO;
  }
  return SyncError::io(path_utf8_lossy(path),
                       std::error_code(error_number, std::generic_category()));
}

}  // namespace

SyncResult<std::string> read_text_file(const std::filesystem::path& path) {
  std::error_code ec;
  // When this check itself fails, the open below reports the cause.
  if (std::filesystem::is_directory(path, ec)) {
    return err(
        SyncError::io(path_utf8_lossy(path), std::make_error_code(std::errc::is_a_directory)));
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return err(io_failure(path, errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    return err(io_failure(path, errno));
  }
  return text.str();
}

SyncResult<void> write_text_file(const std::filesystem::path& path, std::string_view text) {
  // Created before the stream opens it, since ofstream would give a new file default permissions.
  if (auto created = platform::create_private_file(path); !created) {
    return err(SyncError::io(path_utf8_lossy(path), created.error()));
  }
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return err(io_failure(path, errno));
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffered bytes, so the check below also catches a write that fails only
  // then.
  out.close();
  if (!out) {
    return err(io_failure(path, errno));
  }
  return {};
}

}  // namespace vx
