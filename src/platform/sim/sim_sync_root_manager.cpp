/*
 * Answers sync-root calls from a map keyed by id, with one mutex over all mutable state. The knobs
 * store at most one error per kind of call, and lookup, register and unregister test theirs before
 * touching the map, so an injected failure leaves the registrations as they were. Only the folder
 * check goes outside this state, to the file system.
 */
#include "platform/sim/sim_sync_root_manager.h"

#include <system_error>

namespace vx::platform::sim {

void SimSyncRootManager::set_supported(bool supported) {
  std::lock_guard lock(mutex_);
  supported_ = supported;
}

void SimSyncRootManager::fail_is_supported(OsError error) {
  std::lock_guard lock(mutex_);
  is_supported_failure_ = std::move(error);
}

void SimSyncRootManager::fail_lookup(OsError error) {
  std::lock_guard lock(mutex_);
  lookup_failure_ = std::move(error);
}

void SimSyncRootManager::fail_register(OsError error) {
  std::lock_guard lock(mutex_);
  register_failure_ = std::move(error);
}

void SimSyncRootManager::fail_unregister(OsError error) {
  std::lock_guard lock(mutex_);
  unregister_failure_ = std::move(error);
}

void SimSyncRootManager::add_registration(SyncRootRegistration registration) {
  std::lock_guard lock(mutex_);
  // std::move is only a cast: the members move inside the assignment, after operator[] has read
  // the id. An entry with the same id is replaced, and register_calls_ stays unchanged.
  registrations_[registration.id] = std::move(registration);
}

std::optional<SyncRootRegistration> SimSyncRootManager::registration(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto found = registrations_.find(id);
  if (found == registrations_.end()) {
    return std::nullopt;
  }
  return found->second;
}

int SimSyncRootManager::register_calls() const {
  std::lock_guard lock(mutex_);
  return register_calls_;
}

int SimSyncRootManager::unregister_calls() const {
  std::lock_guard lock(mutex_);
  return unregister_calls_;
}

Result<bool, OsError> SimSyncRootManager::is_supported() {
  std::lock_guard lock(mutex_);
  if (is_supported_failure_) {
    return err(*is_supported_failure_);
  }
  return supported_;
}

Result<void, OsError> SimSyncRootManager::get_sync_root_information(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (lookup_failure_) {
    return err(*lookup_failure_);
  }
  if (registrations_.count(id) == 0) {
    return err(OsError{kHresultNotFound, "Element not found."});
  }
  return {};
}

Result<void, OsError> SimSyncRootManager::open_storage_folder(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports instead of throwing. A missing path and a failed query both
  // make exists() false, so both give 0x80070002. Links are followed, so a link to a directory
  // passes.
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    return err(OsError{0x80070002, "The system cannot find the file specified."});
  }
  if (!std::filesystem::is_directory(status)) {
    return err(OsError{0x8007010B, "The directory name is invalid."});
  }
  return {};
}

Result<void, OsError> SimSyncRootManager::register_sync_root(
    const SyncRootRegistration& registration) {
  std::lock_guard lock(mutex_);
  // Counted before the failure test, so refused attempts are included.
  ++register_calls_;
  if (register_failure_) {
    return err(*register_failure_);
  }
  registrations_[registration.id] = registration;
  return {};
}

Result<void, OsError> SimSyncRootManager::unregister_sync_root(const std::string& id) {
  std::lock_guard lock(mutex_);
  ++unregister_calls_;
  if (unregister_failure_) {
    return err(*unregister_failure_);
  }
  // erase() returns 0 for an unknown id, which makes a second unregister of the same id fail.
  if (registrations_.erase(id) == 0) {
    return err(OsError{kHresultNotFound, "Element not found."});
  }
  return {};
}

}  // namespace vx::platform::sim
