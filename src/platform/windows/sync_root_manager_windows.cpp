// The sync-root register on Windows decides whether the provider starts:
// without cldapi.dll and every function the provider calls, or without the
// user's opt-in, nothing is supported and start-up maps the drive letter.
#include "platform/absent/absent_cloud_files.h"
#include "platform/windows/cloud_filter_loader.h"
#include "platform/windows/sync_root_paths_windows.h"
#include "platform/windows/wide_text.h"

namespace vx::platform {

std::shared_ptr<SyncRootManager> make_system_sync_root_manager() {
  const auto& table = windows::system_cloud_filter();
  if (!table || !windows::cloud_files_opted_in()) {
    return make_absent_sync_root_manager();
  }
  return cf::make_cloud_filter_sync_roots(*table, windows::error_text,
                                          windows::make_registry_sync_root_paths());
}

}  // namespace vx::platform
