// Drive letters and what a drive-letter mapping needs to know about paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "error/result.h"
#include "platform/os_error.h"

namespace vx::platform {

// Safe to use from any thread.
class DriveLetters {
 public:
  virtual ~DriveLetters() = default;

  // Bit 0 is A:, bit 25 is Z:; a set bit means the letter is in use.
  // 0 iff the system has no drive letters (or could not list them).
  virtual std::uint32_t logical_drive_mask() = 0;

  // True iff the root directory "{letter}:\" exists.
  // REQUIRES: letter is one of 'A'..'Z'.
  virtual bool drive_root_exists(char letter) = 0;

  // `path` as the file system finally names it: absolute, links resolved,
  // as display text. May start with the extended-length prefix "\\?\".
  [[nodiscard]] virtual Result<std::string, OsError> final_path_name(
      const std::filesystem::path& path) = 0;
};

// The system's drive letters (Linux: none, the mask is 0).
std::shared_ptr<DriveLetters> make_system_drive_letters();

}  // namespace vx::platform
