// Linux hosts no cloud sync roots: nothing is supported or registered.
#include "platform/absent/absent_cloud_files.h"

namespace vx::platform {

std::shared_ptr<SyncRootManager> make_system_sync_root_manager() {
  return make_absent_sync_root_manager();
}

}  // namespace vx::platform
