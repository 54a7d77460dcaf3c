// Linux has no Cloud Files: nothing connects, converts or is watched.
#include "platform/absent/absent_cloud_files.h"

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
