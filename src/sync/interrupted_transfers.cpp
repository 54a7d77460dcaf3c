#include "sync/interrupted_transfers.h"

#include "db/write_warning.h"
#include "log/log.h"
#include "platform/folder_walk.h"
#include "sync/remote_deletion.h"
#include "text/path_text.h"

namespace vx {
namespace {

// Every download writes through a name ending so; none runs yet, so any
// such file outside the trash is one an earlier run left behind. The name
// is looked at first: this runs over every file at each start.
bool is_leftover_download(const std::filesystem::path& sync_folder,
                          const platform::WalkedFile& file) {
  if (!native_utf8_lossy(file.name).ends_with(".vellumox.tmp")) {
    return false;
  }
  for (const auto& part : file.folder.lexically_relative(sync_folder)) {
    if (part == std::filesystem::path(kTrashFolder)) {
      return false;
    }
  }
  return true;
}

void remove_leftover_downloads(const std::filesystem::path& sync_folder) {
  platform::walk_regular_files(sync_folder, [&](const platform::WalkedFile& file, const auto&) {
    if (!is_leftover_download(sync_folder, file)) {
      return;
    }
    const std::filesystem::path path = file.path();
    std::error_code ec;
    if (std::filesystem::remove(path, ec)) {
      log::info(log::kSync, "removed temporary file of an interrupted download: {}",
                path_utf8_lossy(path));
    }
  });
}

}  // namespace

void resume_interrupted_transfers(SyncEngine& engine) {
  remove_leftover_downloads(engine.sync_folder);
  return_interrupted_rows(engine);
}

void return_interrupted_rows(SyncEngine& engine) {
  auto pending = engine.store.get_pending();
  if (!pending) {
    return;
  }
  for (const SyncStateRecord& row : *pending) {
    SyncStatus resumed;
    if (row.status == SyncStatus::Uploading) {
      resumed = row.remote_id ? SyncStatus::LocalNewer : SyncStatus::LocalOnly;
    } else if (row.status == SyncStatus::Downloading && row.remote_id) {
      resumed = SyncStatus::RemoteNewer;
    } else {
      continue;
    }
    log::info(log::kSync, "resuming interrupted transfer of {}", row.relative_path);
    warn_if_unwritten(engine.store.update_status(row.relative_path, resumed), log::kSync,
                      "the resumed transfer", row.relative_path);
  }
}

}  // namespace vx
