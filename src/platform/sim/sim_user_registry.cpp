/*
 * Models the registry tree as one sorted map from folded full path to values, where the hierarchy
 * exists only in the backslashes. create_key() adds every ancestor and delete_tree() removes every
 * descendant, so a key never exists without its parents. The handles given out store a path and
 * look it up again on each call under the registry's mutex.
 */
#include "platform/sim/sim_user_registry.h"

#include <cctype>

namespace vx::platform::sim {
namespace {

OsError not_found() {
  return {kErrorFileNotFound, "The system cannot find the file specified."};
}

OsError deleted_key() {
  return {1018, "Illegal operation attempted on a registry key that has been marked for deletion."};
}

}  // namespace

// Refers to its owner, so the registry must outlive every handle. The path arrives already folded
// and can be used directly as a key of keys_.
class SimUserRegistry::Key final : public RegistryKey {
 public:
  Key(SimUserRegistry& owner, std::string path) : owner_(owner), path_(std::move(path)) {}

  Result<void, OsError> set_string(std::string_view name, std::string_view data) override {
    return set(name, std::string(data));
  }
  Result<void, OsError> set_dword(std::string_view name, std::uint32_t data) override {
    return set(name, data);
  }
  Result<void, OsError> delete_value(std::string_view name) override {
    std::lock_guard lock(owner_.mutex_);
    auto key = owner_.keys_.find(path_);
    // delete_tree() may have removed the key while this handle was held. Holding a path rather
    // than an iterator keeps that case detectable.
    if (key == owner_.keys_.end()) {
      return err(deleted_key());
    }
    if (key->second.erase(fold(name)) == 0) {
      return err(not_found());
    }
    return {};
  }

 private:
  Result<void, OsError> set(std::string_view name, RegistryValue data) {
    std::lock_guard lock(owner_.mutex_);
    // Tested before the key lookup, so an injected error wins even over a deleted key. value_key()
    // folds path_ again, which changes nothing.
    auto failure = owner_.set_failures_.find(value_key(path_, name));
    if (failure != owner_.set_failures_.end()) {
      return err(failure->second);
    }
    auto key = owner_.keys_.find(path_);
    if (key == owner_.keys_.end()) {
      return err(deleted_key());
    }
    // Replaces the old value together with its type, so a number can take the place of a string.
    key->second[fold(name)] = std::move(data);
    return {};
  }

  SimUserRegistry& owner_;
  std::string path_;
};

std::string SimUserRegistry::fold(std::string_view text) {
  std::string folded(text);
  for (auto& c : folded) {
    // tolower() is undefined for negative values other than EOF, hence the cast through unsigned
    // char for non-ASCII bytes.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

std::string SimUserRegistry::value_key(std::string_view path, std::string_view name) {
  // The zero byte keeps pairs apart: without it, "ab" with "c" and "a" with "bc" would both become
  // "abc".
  return fold(path) + '\0' + fold(name);
}

void SimUserRegistry::fail_create_key(std::string_view path, OsError error) {
  std::lock_guard lock(mutex_);
  create_failures_[fold(path)] = std::move(error);
}

void SimUserRegistry::fail_set_value(std::string_view path, std::string_view name, OsError error) {
  std::lock_guard lock(mutex_);
  set_failures_[value_key(path, name)] = std::move(error);
}

void SimUserRegistry::fail_delete_tree(std::string_view path, OsError error) {
  std::lock_guard lock(mutex_);
  delete_failures_[fold(path)] = std::move(error);
}

bool SimUserRegistry::has_key(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return keys_.count(fold(path)) != 0;
}

std::optional<RegistryValue> SimUserRegistry::value(std::string_view path,
                                                    std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto key = keys_.find(fold(path));
  if (key == keys_.end()) {
    return std::nullopt;
  }
  auto found = key->second.find(fold(name));
  if (found == key->second.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::vector<std::string> SimUserRegistry::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  for (const auto& [path, values] : keys_) {
    paths.push_back(path);
  }
  return paths;
}

Result<std::unique_ptr<RegistryKey>, OsError> SimUserRegistry::create_key(std::string_view path) {
  std::lock_guard lock(mutex_);
  const auto folded = fold(path);
  // Tested before any insertion, so a failed create leaves no ancestors behind.
  auto failure = create_failures_.find(folded);
  if (failure != create_failures_.end()) {
    return err(failure->second);
  }
  // Every level above exists too, as on the real registry.
  for (auto at = folded.find('\\'); at != std::string::npos; at = folded.find('\\', at + 1)) {
    // For "a\b\c" this adds "a" and "a\b", and the full path follows after the loop. try_emplace()
    // leaves the values of existing keys alone.
    keys_.try_emplace(folded.substr(0, at));
  }
  keys_.try_emplace(folded);
  return std::unique_ptr<RegistryKey>(std::make_unique<Key>(*this, folded));
}

Result<std::unique_ptr<RegistryKey>, OsError> SimUserRegistry::open_key_for_write(
    std::string_view path) {
  std::lock_guard lock(mutex_);
  const auto folded = fold(path);
  // Shares its failures with create_key(), so one knob covers both ways to get a handle.
  auto failure = create_failures_.find(folded);
  if (failure != create_failures_.end()) {
    return err(failure->second);
  }
  if (keys_.count(folded) == 0) {
    return err(not_found());
  }
  return std::unique_ptr<RegistryKey>(std::make_unique<Key>(*this, folded));
}

Result<void, OsError> SimUserRegistry::delete_tree(std::string_view path) {
  std::lock_guard lock(mutex_);
  const auto folded = fold(path);
  auto failure = delete_failures_.find(folded);
  if (failure != delete_failures_.end()) {
    return err(failure->second);
  }
  if (keys_.erase(folded) == 0) {
    return err(not_found());
  }
  // The trailing backslash spares siblings: deleting "a\b" removes "a\b\c" but not "a\bc". Paths
  // with this prefix are adjacent in the sorted map, so the loop can stop at the first mismatch.
  const auto below = folded + '\\';
  for (auto it = keys_.lower_bound(below);
       it != keys_.end() && it->first.compare(0, below.size(), below) == 0;) {
    it = keys_.erase(it);
  }
  return {};
}

}  // namespace vx::platform::sim
