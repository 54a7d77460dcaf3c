/*
 * Stores one folder path per sync root id as a string value under a single per-user registry key,
 * and reads the environment switch that turns the feature on. Nothing is cached between calls, and
 * a lookup that fails for whatever reason looks the same as an id never stored.
 */
#include "platform/windows/sync_root_paths_windows.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

#include "platform/windows/wide_text.h"

namespace vx::platform::windows {
namespace {

constexpr const wchar_t* kKey = L"Software\\Vellumox\\SyncRoots";

class RegistrySyncRootPaths final : public cf::SyncRootPaths {
 public:
  std::optional<std::filesystem::path> find(const std::string& id) override {
    const std::wstring name = to_wide(id);
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // The size is in bytes: 20 bytes give 20 / 2 + 1 = 11 zeroed units, so the text ends in a
    // terminator.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::filesystem::path(std::wstring(text.data()));
  }

  Result<void, OsError> remember(const std::string& id,
                                 const std::filesystem::path& path) override {
    const std::wstring& text = path.native();
    // REG_SZ counts bytes and includes the terminator: 4 units take (4 + 1) * 2 = 10.
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, to_wide(id).c_str(), REG_SZ, text.c_str(), bytes);
    if (status != ERROR_SUCCESS) {
      return err(os_error(static_cast<std::uint32_t>(status)));
    }
    return {};
  }

  void forget(const std::string& id) override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, to_wide(id).c_str());
  }
};

}  // namespace

std::shared_ptr<cf::SyncRootPaths> make_registry_sync_root_paths() {
  return std::make_shared<RegistrySyncRootPaths>();
}

bool cloud_files_opted_in() {
  const wchar_t* value = _wgetenv(L"VELLUMOX_CLOUD_FILES");
  // Only the exact text "1" counts; "true" does not.
  return value != nullptr && std::wcscmp(value, L"1") == 0;
}

}  // namespace vx::platform::windows
