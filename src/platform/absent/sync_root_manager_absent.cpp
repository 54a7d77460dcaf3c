// Linux hosts no cloud sync roots: nothing is supported or registered.
#include "platform/sync_root_manager.h"

namespace vx::platform {
namespace {

OsError not_supported() {
  return {kHresultNotSupported, "Cloud sync roots are not supported on this system."};
}

class AbsentSyncRootManager final : public SyncRootManager {
 public:
  Result<bool, OsError> is_supported() override { return false; }
  Result<void, OsError> get_sync_root_information(const std::string&) override {
    return err(OsError{kHresultNotFound, "Element not found."});
  }
  Result<void, OsError> open_storage_folder(const std::filesystem::path&) override {
    return err(not_supported());
  }
  Result<void, OsError> register_sync_root(const SyncRootRegistration&) override {
    return err(not_supported());
  }
  Result<void, OsError> unregister_sync_root(const std::string&) override {
    return err(OsError{kHresultNotFound, "Element not found."});
  }
};

}  // namespace

std::shared_ptr<SyncRootManager> make_system_sync_root_manager() {
  return std::make_shared<AbsentSyncRootManager>();
}

}  // namespace vx::platform
