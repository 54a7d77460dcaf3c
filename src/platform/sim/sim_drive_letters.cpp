/*
 * Answers drive letter queries from values set beforehand, while final_path_name() resolves
 * against the real file system. The mask and the visible letters are independent, so a letter can
 * be in use without a visible root, or the reverse.
 */
#include "platform/sim/sim_drive_letters.h"

#include <system_error>

#include "text/path_text.h"

namespace vx::platform::sim {

std::uint32_t drive_mask(std::string_view letters) {
  std::uint32_t mask = 0;
  for (char letter : letters) {
    // Bit 0 is A, so "CD" gives 4 | 8 = 12. Letters must be upper case A to Z, as others would
    // shift by the wrong amount.
    mask |= 1u << (letter - 'A');
  }
  return mask;
}

void SimDriveLetters::set_mask(std::uint32_t mask) {
  std::lock_guard lock(mutex_);
  mask_ = mask;
}

void SimDriveLetters::set_visible(std::set<char> letters) {
  std::lock_guard lock(mutex_);
  visible_ = std::move(letters);
}

void SimDriveLetters::fail_final_path(OsError error) {
  std::lock_guard lock(mutex_);
  final_path_failure_ = std::move(error);
}

int SimDriveLetters::root_checks() const {
  std::lock_guard lock(mutex_);
  return root_checks_;
}

std::uint32_t SimDriveLetters::logical_drive_mask() {
  std::lock_guard lock(mutex_);
  return mask_;
}

bool SimDriveLetters::drive_root_exists(char letter) {
  std::lock_guard lock(mutex_);
  ++root_checks_;
  return visible_.count(letter) != 0;
}

Result<std::string, OsError> SimDriveLetters::final_path_name(const std::filesystem::path& path) {
  {
    std::lock_guard lock(mutex_);
    if (final_path_failure_) {
      return err(*final_path_failure_);
    }
  }
  std::error_code ec;
  // canonical() needs the path to exist; whatever error it reports comes back under the one code
  // below, with its own message.
  auto resolved = std::filesystem::canonical(path, ec);
  if (ec) {
    return err(OsError{0x80070002, ec.message()});
  }
  return "\\\\?\\" + path_utf8_lossy(resolved);
}

}  // namespace vx::platform::sim
