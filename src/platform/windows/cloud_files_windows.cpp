// Cloud Files on Windows: over cldapi.dll when the loader found it whole,
// otherwise the absent facilities, so start-up takes the drive letter.
#include "platform/absent/absent_cloud_files.h"
#include "platform/cloud_filter/cloud_filter_connection.h"
#include "platform/cloud_filter/cloud_filter_sync_roots.h"
#include "platform/windows/attribute_watcher_windows.h"
#include "platform/windows/cloud_filter_loader.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {

std::shared_ptr<CloudFiles> make_system_cloud_files() {
  const auto& table = windows::system_cloud_filter();
  if (!table) {
    return make_absent_cloud_files();
  }
  return cf::make_cloud_filter_connection(*table, windows::error_text);
}

std::shared_ptr<PlaceholderConverter> make_system_placeholder_converter() {
  const auto& table = windows::system_cloud_filter();
  if (!table) {
    return make_absent_placeholder_converter();
  }
  return cf::make_cloud_filter_converter(*table, windows::error_text);
}

std::shared_ptr<AttributeWatcher> make_system_attribute_watcher() {
  return windows::make_directory_attribute_watcher();
}

}  // namespace vx::platform
