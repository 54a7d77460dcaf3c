#include "sync/remote_deletion.h"

#include "log/log.h"
#include "sync/local_place.h"
#include "sync/remote_name.h"
#include "text/path_text.h"

namespace vx {
namespace {

std::string shown(const std::filesystem::path& path) {
  return path_utf8_lossy(path);
}

void move_to_trash(SyncEngine& engine, const std::string& key, const LocalPlace& place) {
  auto trash = open_local_place(engine.sync_folder, key, /*create_folders=*/true, kTrashFolder);
  if (!trash) {
    log::warn(log::kSync, "failed to trash {}: {}", shown(place.path),
              place_failure_text(trash.error()));
    return;
  }
  auto moved =
      place.folder.move(place.name, trash->folder, trash->name, platform::ExistingTarget::Replace);
  if (!moved) {
    log::warn(log::kSync, "failed to trash {}: {}", shown(place.path), moved.error().message());
    return;
  }
  log::info(log::kSync, "moved to trash (remote deleted): {} -> {}/{}", key, kTrashFolder, key);
}

// Trashes (or, for a placeholder never fetched, deletes) the local copy of
// `row`, reached without following links.
void remove_local_copy(SyncEngine& engine, const SyncStateRecord& row) {
  // Rows hold keys that were checked when they arrived; checking again keeps
  // a row from any other source from moving files outside the folder.
  const auto local = local_path_for(engine.sync_folder, row.relative_path);
  if (!local) {
    return;
  }
  auto place = open_local_place(engine.sync_folder, row.relative_path, /*create_folders=*/false);
  if (!place) {
    if (place.error() != std::errc::no_such_file_or_directory) {
      log::warn(log::kSync, "failed to trash {}: {}", shown(*local),
                place_failure_text(place.error()));
    }
    return;
  }
  const auto entry = place->folder.entry(place->name);
  if (entry && entry->kind == platform::EntryKind::Missing) {
    return;
  }
  if (entry && entry->kind == platform::EntryKind::Folder) {
    log::warn(log::kSync, "failed to trash {}: it is a folder", shown(*local));
    return;
  }
  if (engine.cloud_filter && !row.is_hydrated) {
    (void)place->folder.remove_file(place->name);  // ignored: a placeholder holds no bytes
    return;
  }
  move_to_trash(engine, row.relative_path, *place);
}

}  // namespace

bool apply_remote_deletion(SyncEngine& engine, const std::string& remote_id) {
  auto found = engine.store.get_by_remote_id(remote_id);
  if (!found || !found->has_value()) {
    return true;
  }
  const SyncStateRecord& row = **found;
  remove_local_copy(engine, row);
  return engine.store.remove(row.relative_path).ok();
}

}  // namespace vx
