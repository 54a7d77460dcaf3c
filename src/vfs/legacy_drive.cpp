/*
 * Maps a free drive letter to the sync folder by running "subst" and removes it again when the
 * owning object is unmounted or destroyed. mount picks a letter from the drive mask, resolves the
 * target text, creates the mapping and polls until the root is visible; only then does an object
 * exist. That object shares ownership of the subst runner, so it can unmount after the
 * DrivePlatform is gone. Its unmounted_ flag decides who still has to remove the mapping.
 */
#include "vfs/legacy_drive.h"

#include <fmt/format.h>

#include <system_error>
#include <thread>
#include <utility>

#include "log/log.h"
#include "text/path_text.h"
#include "vfs/subst_text.h"

namespace vx::vfs {
namespace {

constexpr int kVisibilityChecks = 20;
constexpr std::chrono::milliseconds kCheckInterval{100};
constexpr std::string_view kExtendedLengthPrefix = "\\\\?\\";

// The first letter from D: on whose bit is clear, or nothing.
std::optional<char> free_letter(std::uint32_t mask) {
  // Bit 0 stands for A:, so with C: and D: taken the mask is 0b1100: bit 3 is set for 'D', bit 4
  // is clear, and the result is 'E'.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if ((mask & (1u << (letter - 'A'))) == 0) {
      return letter;
    }
  }
  return std::nullopt;
}

std::string subst_target(platform::DriveLetters& drives, const std::filesystem::path& folder) {
  auto final_path = drives.final_path_name(folder);
  std::string target = final_path ? *final_path : path_utf8_lossy(folder);
  // "\\?\C:\Sync" becomes "C:\Sync", the plain form passed to subst.
  if (target.rfind(kExtendedLengthPrefix, 0) == 0) {
    target.erase(0, kExtendedLengthPrefix.size());
  }
  return target;
}

bool becomes_visible(const DrivePlatform& platform, char letter) {
  for (int check = 0; check < kVisibilityChecks; ++check) {
    if (platform.drives->drive_root_exists(letter)) {
      return true;
    }
    // The wait also follows the last failed check, so giving up takes 20 x 100 ms.
    platform.sleep(kCheckInterval);
  }
  return false;
}

}  // namespace

DrivePlatform system_drive_platform() {
  return {platform::make_system_drive_letters(), platform::make_system_subst_runner(),
          [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }};
}

Result<std::optional<LegacyDrive>, std::string> LegacyDrive::mount(
    const std::filesystem::path& sync_folder, const DrivePlatform& platform) {
  const auto mask = platform.drives->logical_drive_mask();
  const auto letter = free_letter(mask);
  // A zero mask has every bit clear, so free_letter would answer 'D'; the extra test stops that
  // from passing for a free letter.
  if (mask == 0 || !letter) {
    return std::optional<LegacyDrive>();
  }
  std::error_code ec;
  std::filesystem::create_directories(sync_folder, ec);
  if (ec) {
    return err(std::string("failed to create sync folder for drive mount"));
  }
  const auto target = subst_target(*platform.drives, sync_folder);
  const auto drive = fmt::format("{}:", *letter);

  (void)platform.subst->run({drive, "/D"});
  auto mapped = platform.subst->run({drive, target});
  if (!mapped) {
    return err(std::string("failed to run subst command"));
  }
  if (!mapped->success) {
    return err(fmt::format("subst {}={} failed (exit {}): {} {}", drive, target,
                           mapped->status_text, trimmed_text(mapped->standard_error),
                           trimmed_text(mapped->standard_output)));
  }
  // No LegacyDrive exists yet to clean up, so a timeout has to remove the mapping here.
  if (!becomes_visible(platform, *letter)) {
    (void)platform.subst->run({drive, "/D"});
    return err(fmt::format("drive {}:\\ not accessible after subst (target: {})", *letter, target));
  }
  log::info(log::kVfs, "legacy drive mapped {}:\\ -> {} (verified accessible)", *letter, target);
  return std::optional<LegacyDrive>(LegacyDrive(*letter, platform.subst));
}

// Marking the source unmounted keeps its destructor away from the moved-from subst_.
LegacyDrive::LegacyDrive(LegacyDrive&& other) noexcept
    : letter_(other.letter_),
      unmounted_(std::exchange(other.unmounted_, true)),
      subst_(std::move(other.subst_)) {}

LegacyDrive& LegacyDrive::operator=(LegacyDrive&& other) noexcept {
  if (this != &other) {
    // The old mapping must go before letter_ and subst_ are overwritten.
    unmount();
    letter_ = other.letter_;
    unmounted_ = std::exchange(other.unmounted_, true);
    subst_ = std::move(other.subst_);
  }
  return *this;
}

LegacyDrive::~LegacyDrive() {
  unmount();
}

void LegacyDrive::unmount() {
  if (unmounted_) {
    return;
  }
  // Set before the run, so the destructor does not repeat a failed removal.
  unmounted_ = true;
  const auto drive = fmt::format("{}:", letter_);
  auto removed = subst_->run({drive, "/D"});
  if (!removed) {
    log::warn(log::kVfs, "failed to run subst /D for {}: {}", drive, removed.error());
  } else if (!removed->success) {
    log::warn(log::kVfs, "subst /D {} exit {}: {}", drive, removed->status_text,
              trimmed_text(removed->standard_error));
  } else {
    log::info(log::kVfs, "legacy drive {}:\\ unmounted", letter_);
  }
}

}  // namespace vx::vfs
