// HKEY_CURRENT_USER through the registry API, all names as UTF-16.
#include <windows.h>

#include "platform/user_registry.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {
namespace {

// Registry functions return their error code directly instead of through GetLastError, so the
// status itself becomes the OsError.
Result<void, OsError> checked(LSTATUS status) {
  if (status != ERROR_SUCCESS) {
    return err(windows::os_error(static_cast<std::uint32_t>(status)));
  }
  return {};
}

// Owns one open HKEY and closes it on destruction. Copying is deleted because a second copy would
// close the same handle again.
class Key final : public RegistryKey {
 public:
  explicit Key(HKEY key) : key_(key) {}
  ~Key() override { RegCloseKey(key_); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  Result<void, OsError> set_string(std::string_view name, std::string_view data) override {
    const std::wstring value = windows::to_wide(data);
    // REG_SZ sizes are in bytes and include the terminating null: "abc" gives (3 + 1) * 2 = 8, and
    // an empty string gives 2.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return checked(RegSetValueExW(key_, windows::to_wide(name).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.c_str()), bytes));
  }

  Result<void, OsError> set_dword(std::string_view name, std::uint32_t data) override {
    const DWORD value = data;
    return checked(RegSetValueExW(key_, windows::to_wide(name).c_str(), 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&value), sizeof value));
  }

  // A value that does not exist is reported as an error (ERROR_FILE_NOT_FOUND), not as success.
  Result<void, OsError> delete_value(std::string_view name) override {
    return checked(RegDeleteValueW(key_, windows::to_wide(name).c_str()));
  }

 private:
  HKEY key_;
};

class CurrentUserRegistry final : public UserRegistry {
 public:
  Result<std::unique_ptr<RegistryKey>, OsError> create_key(std::string_view path) override {
    HKEY key = nullptr;
    // Opens the key if it already exists; otherwise creates it along with any missing parents in
    // the path.
    VX_TRY(
        checked(RegCreateKeyExW(HKEY_CURRENT_USER, windows::to_wide(path).c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr)));
    return std::unique_ptr<RegistryKey>(std::make_unique<Key>(key));
  }

  // Unlike create_key, fails when the key is missing. KEY_WRITE is enough for setting and deleting
  // values but grants no right to read them.
  Result<std::unique_ptr<RegistryKey>, OsError> open_key_for_write(std::string_view path) override {
    HKEY key = nullptr;
    VX_TRY(checked(
        RegOpenKeyExW(HKEY_CURRENT_USER, windows::to_wide(path).c_str(), 0, KEY_WRITE, &key)));
    return std::unique_ptr<RegistryKey>(std::make_unique<Key>(key));
  }

  Result<void, OsError> delete_tree(std::string_view path) override {
    // RegDeleteTreeW with a subkey deletes the key itself too; an empty
    // path would mean the whole branch and is never a key to delete.
    if (path.empty()) {
      return err(windows::os_error(ERROR_INVALID_PARAMETER));
    }
    // Removes subkeys and values at every depth; a missing key comes back as an error.
    return checked(RegDeleteTreeW(HKEY_CURRENT_USER, windows::to_wide(path).c_str()));
  }
};

}  // namespace

std::shared_ptr<UserRegistry> make_user_registry() {
  return std::make_shared<CurrentUserRegistry>();
}

}  // namespace vx::platform
