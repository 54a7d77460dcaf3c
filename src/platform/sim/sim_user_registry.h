// A per-user registry tree in memory with case-insensitive key and value
// names (ASCII letters fold; the real registry folds other letters too), and
// knobs that make chosen operations fail.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/user_registry.h"

namespace vx::platform::sim {

// REG_SZ data as a string, REG_DWORD data as a number.
using RegistryValue = std::variant<std::string, std::uint32_t>;

class SimUserRegistry final : public UserRegistry {
 public:
  // Knobs: creating (or opening) the key, writing one of its values, or
  // deleting its tree fails with the given error.
  void fail_create_key(std::string_view path, OsError error);
  void fail_set_value(std::string_view path, std::string_view name, OsError error);
  void fail_delete_tree(std::string_view path, OsError error);

  bool has_key(std::string_view path) const;
  std::optional<RegistryValue> value(std::string_view path, std::string_view name) const;
  // Every key path (lower case), sorted.
  std::vector<std::string> keys() const;

  Result<std::unique_ptr<RegistryKey>, OsError> create_key(std::string_view path) override;
  Result<std::unique_ptr<RegistryKey>, OsError> open_key_for_write(std::string_view path) override;
  Result<void, OsError> delete_tree(std::string_view path) override;

 private:
  class Key;
  using Values = std::map<std::string, RegistryValue>;

  static std::string fold(std::string_view text);
  static std::string value_key(std::string_view path, std::string_view name);

  mutable std::mutex mutex_;
  std::map<std::string, Values> keys_;
  std::map<std::string, OsError> create_failures_;
  std::map<std::string, OsError> set_failures_;  // by value_key
  std::map<std::string, OsError> delete_failures_;
};

}  // namespace vx::platform::sim
