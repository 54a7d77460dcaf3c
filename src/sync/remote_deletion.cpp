#include "sync/remote_deletion.h"

#include "log/log.h"
#include "platform/lossy_text.h"
#include "sync/file_facts.h"
#include "sync/remote_name.h"

namespace vx {
namespace {

void move_to_trash(SyncEngine& engine, const std::string& key, const std::filesystem::path& local) {
  const auto trashed = local_path_for(engine.sync_folder / std::string(kTrashFolder), key);
  std::error_code ec;
  if (trashed) {
    std::filesystem::create_directories(trashed->parent_path(), ec);
    std::filesystem::rename(local, *trashed, ec);
  } else {
    ec = std::make_error_code(std::errc::invalid_argument);
  }
  if (ec) {
    log::warn(kSyncLog, "failed to trash {}: {}", platform::path_utf8_lossy(local), ec.message());
    return;
  }
  log::info(kSyncLog, "moved to trash (remote deleted): {} -> {}/{}", key, kTrashFolder, key);
}

}  // namespace

void apply_remote_deletion(SyncEngine& engine, const std::string& remote_id) {
  auto found = engine.store.get_by_remote_id(remote_id);
  if (!found || !found->has_value()) {
    return;
  }
  const SyncStateRecord& row = **found;
  // Rows hold keys that were checked when they arrived; checking again keeps
  // a row from any other source from moving files outside the folder.
  const auto local = local_path_for(engine.sync_folder, row.relative_path);
  if (local && exists_no_follow(*local)) {
    if (row.is_hydrated) {
      move_to_trash(engine, row.relative_path, *local);
    } else {
      std::error_code ignored;
      std::filesystem::remove(*local, ignored);
    }
  }
  (void)engine.store.remove(row.relative_path);
}

}  // namespace vx
