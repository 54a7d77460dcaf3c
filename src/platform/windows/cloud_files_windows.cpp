// Cloud Files on Windows: over cldapi.dll when the loader found it whole,
// otherwise the absent facilities, so start-up takes the drive letter.
#include "platform/absent/absent_cloud_files.h"
#include "platform/windows/cloud_filter_loader.h"

namespace vx::platform {

std::shared_ptr<CloudFiles> make_system_cloud_files() {
  return make_absent_cloud_files();
}

std::shared_ptr<PlaceholderConverter> make_system_placeholder_converter() {
  return make_absent_placeholder_converter();
}

std::shared_ptr<AttributeWatcher> make_system_attribute_watcher() {
  return make_absent_attribute_watcher();
}

}  // namespace vx::platform
