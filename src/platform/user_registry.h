// The current user's branch of the system registry (HKEY_CURRENT_USER).
// Key paths are relative to that branch, with "\" between levels; key and
// value names compare case-insensitively. The empty value name is the key's
// unnamed (default) value. All text is UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "error/result.h"
#include "platform/os_error.h"

namespace vx::platform {

// An open key. Safe to use from one thread at a time.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // Writes a plain string value (never an expandable one), replacing any
  // earlier value of that name.
  [[nodiscard]] virtual Result<void, OsError> set_string(std::string_view name,
                                                         std::string_view data) = 0;
  // Writes a 32-bit value, replacing any earlier value of that name.
  [[nodiscard]] virtual Result<void, OsError> set_dword(std::string_view name,
                                                        std::uint32_t data) = 0;
  // Fails with kErrorFileNotFound iff there is no such value.
  [[nodiscard]] virtual Result<void, OsError> delete_value(std::string_view name) = 0;
};

// Safe to use from any thread.
class UserRegistry {
 public:
  virtual ~UserRegistry() = default;

  // Opens `path` with full access, creating it and any missing parents.
  [[nodiscard]] virtual Result<std::unique_ptr<RegistryKey>, OsError> create_key(
      std::string_view path) = 0;
  // Opens an existing key with write access; kErrorFileNotFound iff missing.
  [[nodiscard]] virtual Result<std::unique_ptr<RegistryKey>, OsError> open_key_for_write(
      std::string_view path) = 0;
  // Deletes `path` with every key and value below it; kErrorFileNotFound
  // iff it does not exist.
  [[nodiscard]] virtual Result<void, OsError> delete_tree(std::string_view path) = 0;
};

// The user's registry (Linux: an empty one that holds nothing and accepts
// no writes).
std::shared_ptr<UserRegistry> make_user_registry();

}  // namespace vx::platform
