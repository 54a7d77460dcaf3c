// Drive letters as the test sets them. Final path names resolve on the real
// file system and carry the extended-length prefix, as Windows gives them.
#pragma once

#include <mutex>
#include <optional>
#include <set>

#include "platform/drive_letters.h"

namespace vx::platform::sim {

class SimDriveLetters final : public DriveLetters {
 public:
  void set_mask(std::uint32_t mask);
  // Letters whose root directory exists.
  void set_visible(std::set<char> letters);
  void fail_final_path(OsError error);
  int root_checks() const;

  std::uint32_t logical_drive_mask() override;
  bool drive_root_exists(char letter) override;
  Result<std::string, OsError> final_path_name(const std::filesystem::path& path) override;

 private:
  mutable std::mutex mutex_;
  std::uint32_t mask_ = 0;
  std::set<char> visible_;
  std::optional<OsError> final_path_failure_;
  int root_checks_ = 0;
};

// The mask with exactly `letters` in use.
std::uint32_t drive_mask(std::string_view letters);

}  // namespace vx::platform::sim
