// Linux has no Cloud Files: nothing connects, converts or is watched.
#include "platform/attribute_watcher.h"
#include "platform/cloud_files.h"
#include "platform/placeholder_conversion.h"

namespace vx::platform {
namespace {

OsError not_supported() {
  return {kHresultNotSupported, "Cloud Files is not supported on this system."};
}

class AbsentCloudFiles final : public CloudFiles {
 public:
  Result<ConnectionKey, OsError> connect_sync_root(const std::filesystem::path&,
                                                   std::shared_ptr<CloudFilesHandler>,
                                                   ConnectFlags) override {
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
    return err(not_supported());
  }
};

}  // namespace

std::shared_ptr<CloudFiles> make_system_cloud_files() {
  return std::make_shared<AbsentCloudFiles>();
}

std::shared_ptr<PlaceholderConverter> make_system_placeholder_converter() {
  return std::make_shared<AbsentPlaceholderConverter>();
}

std::shared_ptr<AttributeWatcher> make_system_attribute_watcher() {
  return std::make_shared<AbsentAttributeWatcher>();
}

}  // namespace vx::platform
