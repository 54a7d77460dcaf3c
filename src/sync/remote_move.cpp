#include "sync/remote_move.h"

#include <optional>
#include <string>
#include <utility>

#include "log/log.h"
#include "sync/file_facts.h"
#include "sync/local_place.h"
#include "sync/remote_classify.h"
#include "text/path_text.h"

namespace vx {
namespace {

bool written(const SyncResult<void>& result, const std::string& key) {
  if (!result) {
    log::warn(log::kSync, "cannot record the remote rename of {}: {}", key,
              result.error().display());
  }
  return result.ok();
}

// True iff the file at `from` moved to the place of `new_key`.
bool move_local_file(SyncEngine& engine, const LocalPlace& from, const std::string& new_key) {
  auto to = open_local_place(engine.sync_folder, new_key, /*create_folders=*/true);
  if (!to) {
    log::warn(log::kSync, "cannot move {} to {}: {}", path_utf8_lossy(from.path), new_key,
              place_failure_text(to.error()));
    return false;
  }
  auto moved = from.folder.move(from.name, to->folder, to->name, platform::ExistingTarget::Keep);
  if (!moved) {
    log::warn(log::kSync, "cannot move {} to {}: {}", path_utf8_lossy(from.path), new_key,
              moved.error().message());
    return false;
  }
  return true;
}

}  // namespace

Task<bool> apply_remote_move(SyncEngine& engine, SyncStateRecord old, RemoteFile remote) {
  const std::string old_key = old.relative_path;
  auto place = open_local_place(engine.sync_folder, old_key, /*create_folders=*/false);
  if (!place) {
    // No file (or none reachable without a link): nothing to move or keep.
    co_return written(engine.store.remove(old_key), old_key);
  }
  const auto entry = place->folder.entry(place->name);
  if (entry && entry->kind == platform::EntryKind::Missing) {
    co_return written(engine.store.remove(old_key), old_key);
  }
  // A placeholder never fetched holds no edit, and reading it would fetch it.
  const bool placeholder = engine.cloud_filter && !old.is_hydrated;
  bool as_recorded = placeholder;
  if (!placeholder && entry && entry->kind == platform::EntryKind::File) {
    const auto current =
        co_await current_checksum(engine.file_work, old, place->path, entry->metadata);
    as_recorded = current && *current == old.local_checksum && !holds_unsent_local_content(old);
    if (current && *current != old.local_checksum) {
      old.local_checksum = *current;
      record_local_facts(old, entry->metadata);
    }
  }
  if (as_recorded && move_local_file(engine, *place, remote.file_name)) {
    log::info(log::kSync, "moved (renamed remotely): {} -> {}", old_key, remote.file_name);
    {  // Closed first: Windows keeps a folder with an open handle in place.
      const LocalPlace closing = std::move(place).value();
    }
    remove_emptied_folders(engine.sync_folder, old_key);
    SyncStateRecord moved = old;
    moved.relative_path = remote.file_name;
    // The old row goes first: a failure in between leaves no row, which the
    // next poll rebuilds from the same entry, never two rows with one id.
    co_return written(engine.store.remove(old_key), old_key) &&
        written(engine.store.upsert(moved), remote.file_name);
  }
  const SyncStateRecord kept = unknown_to_service(old);
  log::info(log::kSync, "kept {} as a new file: renamed remotely to {}", old_key, remote.file_name);
  co_return written(engine.store.upsert(kept), old_key);
}

}  // namespace vx
