// Linux has no drive letters. Paths still resolve, through the C++ library.
#include <system_error>

#include "platform/drive_letters.h"
#include "text/path_text.h"

namespace vx::platform {
namespace {

class AbsentDriveLetters final : public DriveLetters {
 public:
  // One bit per letter, so 0 means none is in use.
  std::uint32_t logical_drive_mask() override { return 0; }
  bool drive_root_exists(char) override { return false; }
  Result<std::string, OsError> final_path_name(const std::filesystem::path& path) override {
    std::error_code ec;
    // canonical follows symlinks and needs the whole path to exist; with ec, failure is returned,
    // not thrown.
    auto resolved = std::filesystem::canonical(path, ec);
    if (ec) {
      // The code is an errno value, such as 13 for permission denied, not a Win32 one.
      return err(OsError{static_cast<std::uint32_t>(ec.value()), ec.message()});
    }
    return path_utf8_lossy(resolved);
  }
};

}  // namespace

std::shared_ptr<DriveLetters> make_system_drive_letters() {
  return std::make_shared<AbsentDriveLetters>();
}

}  // namespace vx::platform
