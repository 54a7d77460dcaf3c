// A drive letter mapped onto the sync folder with "subst": a plain alias
// that gives the user a short path to the folder when it cannot be a cloud
// sync root. The mapping lasts until unmount or the user's logoff.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "error/result.h"
#include "platform/drive_letters.h"
#include "platform/subst.h"

namespace vx::vfs {

struct DrivePlatform {
  std::shared_ptr<platform::DriveLetters> drives;
  std::shared_ptr<platform::SubstRunner> subst;
  // How mount waits between its checks for the new drive.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The system's facilities, with a real sleep.
DrivePlatform system_drive_platform();

class LegacyDrive {
 public:
  // Maps the first free letter from D: to Z: onto `sync_folder` (created
  // when missing) and waits until the drive is visible. Nothing iff no
  // letter is free or the system has no drive letters. Blocks for the
  // "subst" runs and up to about 2 s of checks.
  static Result<std::optional<LegacyDrive>, std::string> mount(
      const std::filesystem::path& sync_folder, const DrivePlatform& platform);

  LegacyDrive(LegacyDrive&& other) noexcept;
  LegacyDrive& operator=(LegacyDrive&& other) noexcept;
  LegacyDrive(const LegacyDrive&) = delete;
  LegacyDrive& operator=(const LegacyDrive&) = delete;
  // Unmounts.
  ~LegacyDrive();

  // One of 'D'..'Z'.
  char letter() const { return letter_; }

  // Removes the mapping; only the first call does anything, and a failure
  // is logged, not retried.
  void unmount();

 private:
  LegacyDrive(char letter, std::shared_ptr<platform::SubstRunner> subst)
      : letter_(letter), subst_(std::move(subst)) {}

  char letter_;
  bool unmounted_ = false;
  std::shared_ptr<platform::SubstRunner> subst_;
};

}  // namespace vx::vfs
