// The system's register of cloud sync roots: which folders a cloud provider
// serves for the current user, and with which policies.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "error/result.h"
#include "platform/os_error.h"

namespace vx::platform {

// What a registration names and promises. The numeric policies are the
// platform's own values.
struct SyncRootRegistration {
  std::string id;
  std::filesystem::path path;
  std::string display_name;
  std::string icon_resource;  // "{executable},{icon index}"
  std::string version;
  std::uint32_t hydration_policy = 0;
  std::uint32_t hydration_policy_modifier = 0;
  std::uint32_t population_policy = 0;
  bool show_siblings_as_group = false;
  bool allow_pinning = false;
};

// Safe to use from any thread.
class SyncRootManager {
 public:
  virtual ~SyncRootManager() = default;

  // True iff the system can host cloud sync roots. An error iff the
  // question itself could not be asked.
  [[nodiscard]] virtual Result<bool, OsError> is_supported() = 0;

  // Succeeds iff a sync root with `id` is registered. A root that is not
  // registered answers with code kHresultNotFound; any other code means the
  // lookup itself failed.
  [[nodiscard]] virtual Result<void, OsError> get_sync_root_information(const std::string& id) = 0;

  // Succeeds iff the platform can open `path` as a storage folder, which
  // requires an existing directory. A registration needs this first.
  [[nodiscard]] virtual Result<void, OsError> open_storage_folder(
      const std::filesystem::path& path) = 0;

  // REQUIRES: open_storage_folder(registration.path) succeeded.
  [[nodiscard]] virtual Result<void, OsError> register_sync_root(
      const SyncRootRegistration& registration) = 0;

  [[nodiscard]] virtual Result<void, OsError> unregister_sync_root(const std::string& id) = 0;
};

// The system's manager (Linux: none is supported, nothing is registered).
std::shared_ptr<SyncRootManager> make_system_sync_root_manager();

}  // namespace vx::platform
