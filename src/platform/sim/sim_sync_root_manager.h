// A sync-root register in memory, with knobs for each answer the provider
// must handle. Storage folders are checked against the real file system.
#pragma once

#include <map>
#include <mutex>
#include <optional>

#include "platform/sync_root_manager.h"

namespace vx::platform::sim {

class SimSyncRootManager final : public SyncRootManager {
 public:
  // Knobs. An injected failure applies to every later call of that kind.
  void set_supported(bool supported);
  void fail_is_supported(OsError error);
  void fail_lookup(OsError error);  // instead of answering "registered" or kHresultNotFound
  void fail_register(OsError error);
  void fail_unregister(OsError error);
  // A registration left by an earlier run.
  void add_registration(SyncRootRegistration registration);

  // Observations.
  std::optional<SyncRootRegistration> registration(const std::string& id) const;
  int register_calls() const;
  int unregister_calls() const;

  Result<bool, OsError> is_supported() override;
  Result<void, OsError> get_sync_root_information(const std::string& id) override;
  Result<void, OsError> open_storage_folder(const std::filesystem::path& path) override;
  Result<void, OsError> register_sync_root(const SyncRootRegistration& registration) override;
  Result<void, OsError> unregister_sync_root(const std::string& id) override;

 private:
  mutable std::mutex mutex_;
  bool supported_ = true;
  std::optional<OsError> is_supported_failure_;
  std::optional<OsError> lookup_failure_;
  std::optional<OsError> register_failure_;
  std::optional<OsError> unregister_failure_;
  std::map<std::string, SyncRootRegistration> registrations_;
  int register_calls_ = 0;
  int unregister_calls_ = 0;
};

}  // namespace vx::platform::sim
