/*
 * Stands in for the Cloud Files interfaces with objects that hold no state and do no work. Calls
 * return a fixed answer at once, whatever their arguments. Callers thus take their ordinary error
 * paths and need no null check or platform test.
 */
#include "platform/absent/absent_cloud_files.h"

namespace vx::platform {
namespace {

OsError not_supported() {
  return {kHresultNotSupported, "Cloud Files is not supported on this system."};
}

OsError not_found() {
  return {kHresultNotFound, "Element not found."};
}

// As connect never issues a key, disconnect has none to accept and fails for whatever it is given.
class AbsentCloudFiles final : public CloudFiles {
 public:
  Result<ConnectionKey, OsError> connect_sync_root(const std::filesystem::path&,
                                                   std::shared_ptr<CloudFilesHandler>,
                                                   ConnectFlags) override {
    // The handler is not stored: this call's reference ends with it, and no callback is ever
    // raised.
    return err(not_supported());
  }
  Result<void, OsError> disconnect_sync_root(ConnectionKey) override {
    return err(not_supported());
  }
};

class AbsentPlaceholderConverter final : public PlaceholderConverter {
 public:
  Result<std::unique_ptr<OplockedFile>, OsError> open_with_oplock(
      const std::filesystem::path&) override {
    return err(not_supported());
  }
};

class AbsentAttributeWatcher final : public AttributeWatcher {
 public:
  Result<std::unique_ptr<AttributeWatch>, OsError> watch(const std::filesystem::path&,
                                                         AttributeChangeCallback) override {
    // No thread starts and the callback is dropped unused.
    return err(not_supported());
  }
};

// Being unsupported is a successful answer of false, not an error. Looking up or unregistering an
// id says "not found", as nothing can have been registered, while opening a folder or registering
// says "not supported".
class AbsentSyncRootManager final : public SyncRootManager {
 public:
  Result<bool, OsError> is_supported() override { return false; }
  Result<void, OsError> get_sync_root_information(const std::string&) override {
    return err(not_found());
  }
  Result<void, OsError> open_storage_folder(const std::filesystem::path&) override {
    return err(not_supported());
  }
  Result<void, OsError> register_sync_root(const SyncRootRegistration&) override {
    return err(not_supported());
  }
  Result<void, OsError> unregister_sync_root(const std::string&) override {
    return err(not_found());
  }
};

}  // namespace

std::shared_ptr<CloudFiles> make_absent_cloud_files() {
  return std::make_shared<AbsentCloudFiles>();
}

std::shared_ptr<PlaceholderConverter> make_absent_placeholder_converter() {
  return std::make_shared<AbsentPlaceholderConverter>();
}

std::shared_ptr<AttributeWatcher> make_absent_attribute_watcher() {
  return std::make_shared<AbsentAttributeWatcher>();
}

std::shared_ptr<SyncRootManager> make_absent_sync_root_manager() {
  return std::make_shared<AbsentSyncRootManager>();
}

}  // namespace vx::platform
