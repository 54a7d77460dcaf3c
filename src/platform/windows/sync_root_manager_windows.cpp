// The sync-root register on Windows decides whether the provider starts:
// without cldapi.dll and every function the provider calls, nothing is
// supported and start-up maps the drive letter.
#include "platform/absent/absent_cloud_files.h"
#include "platform/windows/cloud_filter_loader.h"

namespace vx::platform {

std::shared_ptr<SyncRootManager> make_system_sync_root_manager() {
  return make_absent_sync_root_manager();
}

}  // namespace vx::platform
