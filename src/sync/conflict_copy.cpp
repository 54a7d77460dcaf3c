#include "sync/conflict_copy.h"

#include "log/log.h"
#include "sync/file_name_parts.h"
#include "sync/transfer_failure.h"
#include "text/path_text.h"

namespace vx {
namespace {

std::string shown(const std::filesystem::path& path) {
  return path_utf8_lossy(path);
}

// The row stays in conflict: as anything else, a later remote change would
// download over the very file that could not be kept.
bool refuse(SyncEngine& engine, const std::string& key) {
  record_transfer_failure(engine, key, SyncStatus::Conflict, Failure::Local, {});  // warned
  return false;
}

}  // namespace

bool keep_local_version(SyncEngine& engine, const std::string& key, const LocalPlace& place) {
  const auto entry = place.folder.entry(place.name);
  if (entry && entry->kind == platform::EntryKind::Missing) {
    return true;
  }
  if (entry && entry->kind == platform::EntryKind::Folder) {
    log::warn(log::kSync, "cannot keep {} as a conflict copy: it is a folder", shown(place.path));
    return refuse(engine, key);
  }
  const auto copy = conflict_copy_path(place.path, unix_seconds(*engine.environment.wall_clock));
  auto moved =
      place.folder.move(place.name, place.folder, copy.filename(), platform::ExistingTarget::Keep);
  if (!moved) {
    log::warn(log::kSync, "failed to save conflict copy {} -> {}: {}", shown(place.path),
              shown(copy), moved.error().message());
    return refuse(engine, key);
  }
  log::info(log::kSync, "conflict: local copy saved as {}", shown(copy));
  return true;
}

bool save_conflict_copy(SyncEngine& engine, const SyncStateRecord& row) {
  auto place = open_local_place(engine.sync_folder, row.relative_path, /*create_folders=*/false);
  if (!place) {
    if (place.error() == std::errc::no_such_file_or_directory ||
        place.error() == std::errc::invalid_argument) {
      return true;  // no file to keep; the download refuses a bad name itself
    }
    log::warn(log::kSync, "refusing to save a conflict copy of {}: {}",
              shown(engine.sync_folder / row.relative_path), place_failure_text(place.error()));
    return refuse(engine, row.relative_path);
  }
  return keep_local_version(engine, row.relative_path, *place);
}

}  // namespace vx
