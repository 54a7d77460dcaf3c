#include "sync/remote_deletion.h"

#include <optional>
#include <utility>

#include "log/log.h"
#include "sync/file_facts.h"
#include "sync/file_name_parts.h"
#include "sync/local_place.h"
#include "sync/remote_classify.h"
#include "sync/remote_name.h"
#include "text/path_text.h"

namespace vx {
namespace {

// More trashed copies of one name than anyone keeps; past it the file stays.
constexpr int kMaxTrashCopies = 10000;

std::string shown(const std::filesystem::path& path) {
  return path_utf8_lossy(path);
}

// Moves the file at `place` below the trash folder under the first name of
// "name", "name (2)", ... that is free. True iff it moved.
bool move_to_trash(SyncEngine& engine, const std::string& key, const LocalPlace& place) {
  auto trash = open_local_place(engine.sync_folder, key, /*create_folders=*/true, kTrashFolder);
  if (!trash) {
    log::warn(log::kSync, "failed to trash {}: {}", shown(place.path),
              place_failure_text(trash.error()));
    return false;
  }
  const std::string name = shown(trash->name);
  const std::string folder_key = key.substr(0, key.size() - name.size());
  for (int number = 1; number <= kMaxTrashCopies; ++number) {
    const std::string trashed = number == 1 ? name : numbered_name(name, number);
    auto moved = place.folder.move(place.name, trash->folder, path_from_utf8(trashed),
                                   platform::ExistingTarget::Keep);
    if (moved) {
      log::info(log::kSync, "moved to trash (remote deleted): {} -> {}/{}{}", key, kTrashFolder,
                folder_key, trashed);
      return true;
    }
    if (moved.error() != std::errc::file_exists) {
      log::warn(log::kSync, "failed to trash {}: {}", shown(place.path), moved.error().message());
      return false;
    }
  }
  log::warn(log::kSync, "failed to trash {}: {} copies of it are in the trash", shown(place.path),
            kMaxTrashCopies);
  return false;
}

// What the local file holds when it is not the deleted remote version: its
// checksum (the row's own when it cannot be read, so unread bytes stay), or
// nothing when it is that version.
Task<std::optional<std::string>> unsent_content(SyncEngine& engine, const SyncStateRecord& row,
                                                const LocalPlace& place,
                                                const platform::FileMetadata& facts) {
  const auto current = co_await current_checksum(engine.file_work, row, place.path, facts);
  if (!current) {
    co_return row.local_checksum;
  }
  if (!holds_unsent_local_content(row) && *current == row.remote_checksum.value_or("")) {
    co_return std::nullopt;
  }
  co_return current;
}

// The row of a kept edit: a local file the service does not know, which
// the next pending dispatch uploads as new. False iff it was not written.
Task<bool> keep_as_local(SyncEngine& engine, SyncStateRecord row, std::string checksum,
                         const platform::FileMetadata& facts) {
  if (checksum != row.local_checksum) {
    row.local_checksum = std::move(checksum);
    record_local_facts(row, facts);
  }
  row = unknown_to_service(std::move(row));
  if (auto written = engine.store.upsert(row); !written) {
    log::warn(log::kSync, "cannot keep the local edit of {}: {}", row.relative_path,
              written.error().display());
    co_return false;
  }
  log::info(log::kSync, "kept local edit (remote deleted): {}", row.relative_path);
  // Named first: see session_event.h on class-type temporaries in co_await.
  auth::SessionEvent note = auth::Notification{
      "Edit Kept", "Kept your edit of " + row.relative_path + ", deleted elsewhere"};
  co_await engine.notify(std::move(note));
  co_return true;
}

}  // namespace

Task<bool> apply_remote_deletion(SyncEngine& engine, const std::string& remote_id) {
  auto found = engine.store.get_by_remote_id(remote_id);
  if (!found || !found->has_value()) {
    co_return true;
  }
  const SyncStateRecord row = **found;
  const std::string& key = row.relative_path;
  const auto forget = [&engine, &key] { return engine.store.remove(key).ok(); };
  // Rows hold keys that were checked when they arrived; checking again keeps
  // a row from any other source from moving files outside the folder.
  const auto local = local_path_for(engine.sync_folder, key);
  if (!local) {
    co_return forget();
  }
  auto place = open_local_place(engine.sync_folder, key, /*create_folders=*/false);
  if (!place) {
    if (place.error() != std::errc::no_such_file_or_directory) {
      log::warn(log::kSync, "failed to trash {}: {}", shown(*local),
                place_failure_text(place.error()));
    }
    co_return forget();
  }
  const auto entry = place->folder.entry(place->name);
  if (entry && entry->kind == platform::EntryKind::Missing) {
    co_return forget();
  }
  if (entry && entry->kind == platform::EntryKind::Folder) {
    log::warn(log::kSync, "failed to trash {}: it is a folder", shown(*local));
    co_return forget();
  }
  if (engine.cloud_filter && !row.is_hydrated) {
    (void)place->folder.remove_file(place->name);  // ignored: a placeholder holds no bytes
    co_return forget();
  }
  if (entry && entry->kind == platform::EntryKind::File) {
    if (auto kept = co_await unsent_content(engine, row, *place, entry->metadata)) {
      co_return co_await keep_as_local(engine, row, std::move(*kept), entry->metadata);
    }
  }
  if (move_to_trash(engine, key, *place)) {
    {  // Closed first: Windows keeps a folder with an open handle in place.
      const LocalPlace closing = std::move(place).value();
    }
    remove_emptied_folders(engine.sync_folder, key);
  }
  co_return forget();
}

}  // namespace vx
