#include "sync/conflict_copy.h"

#include "log/log.h"
#include "platform/lossy_text.h"
#include "sync/file_facts.h"
#include "sync/file_name_parts.h"
#include "sync/move_no_replace.h"
#include "sync/remote_name.h"
#include "sync/transfer_failure.h"

namespace vx {

bool keep_local_version(SyncEngine& engine, const std::string& key,
                        const std::filesystem::path& local) {
  if (!exists_no_follow(local)) {
    return true;
  }
  const auto copy = conflict_copy_path(local, engine.environment.unix_clock());
  auto moved = move_without_replacing(local, copy);
  if (!moved) {
    log::warn(kSyncLog, "failed to save conflict copy {} -> {}: {}",
              platform::path_utf8_lossy(local), platform::path_utf8_lossy(copy),
              moved.error().message());
    // The row stays in conflict: as anything else, a later remote change
    // would download over the very file that could not be kept.
    record_transfer_failure(engine, key, SyncStatus::Conflict);
    return false;
  }
  log::info(kSyncLog, "conflict: local copy saved as {}", platform::path_utf8_lossy(copy));
  return true;
}

bool save_conflict_copy(SyncEngine& engine, const SyncStateRecord& row) {
  const auto local = local_path_for(engine.sync_folder, row.relative_path);
  if (!local) {
    return true;  // the download refuses the name itself
  }
  return keep_local_version(engine, row.relative_path, *local);
}

}  // namespace vx
