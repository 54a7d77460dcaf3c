/*
 * Answers questions about drive letters straight from the system: which are in use, whether a root
 * is there, and what path an opened file or folder really has. Nothing is cached, so each call
 * sees the present state.
 */
#include <windows.h>

#include "platform/drive_letters.h"
#include "platform/windows/file_system.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {
namespace {

class SystemDriveLetters final : public DriveLetters {
 public:
  std::uint32_t logical_drive_mask() override { return GetLogicalDrives(); }

  bool drive_root_exists(char letter) override {
    // The backslash matters: "D:" alone means the current folder on that drive, "D:\" its root.
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    const DWORD attributes = GetFileAttributesW(root);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  Result<std::string, OsError> final_path_name(const std::filesystem::path& path) override {
    windows::Handle handle(CreateFileW(
        windows::long_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) {
      return err(windows::last_os_error());
    }
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetFinalPathNameByHandleW(handle.get(), name.data(), static_cast<DWORD>(name.size()), 0);
      if (length == 0) {
        return err(windows::last_os_error());
      }
      // Success returns the length without the terminator, so it is below the size. A
      // 300-character path first returns 301, and the second round then fits.
      if (length < name.size()) {
        name.resize(length);
        return windows::to_utf8(name);
      }
      name.resize(length);  // the size needed, with the terminator
    }
  }
};

}  // namespace

std::shared_ptr<DriveLetters> make_system_drive_letters() {
  return std::make_shared<SystemDriveLetters>();
}

}  // namespace vx::platform
