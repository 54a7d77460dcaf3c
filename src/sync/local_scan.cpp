#include "sync/local_scan.h"

#include "crypto/checksum.h"
#include "log/log.h"
#include "platform/folder_walk.h"
#include "sync/ignore_rule.h"
#include "sync/relative_path.h"

namespace vx {
namespace {

SyncStatus classify(const std::optional<SyncStateRecord>& row, const std::string& checksum) {
  if (!row) {
    return SyncStatus::LocalOnly;
  }
  if (row->local_checksum == checksum) {
    return row->status;
  }
  return row->remote_id ? SyncStatus::LocalNewer : SyncStatus::LocalOnly;
}

void scan_one(SyncEngine& engine, const std::filesystem::path& path,
              const Result<platform::FileMetadata, std::error_code>& metadata) {
  if (should_ignore(path)) {
    return;
  }
  const std::string key = to_relative_path(path, engine.sync_folder);
  if (!metadata) {
    log::warn(kSyncLog, "skipping {}: cannot read metadata: {}", key, metadata.error().message());
    return;
  }
  auto row = engine.store.get_by_path(key);
  if (!row) {
    log::warn(kSyncLog, "skipping {}: db read failed: {}", key, row.error().display());
    return;
  }
  const std::optional<SyncStateRecord>& existing = *row;
  if (existing && existing->local_mtime == metadata->mtime_seconds &&
      existing->local_size == metadata->size && existing->status == SyncStatus::Synced) {
    return;
  }
  if (existing && engine.cloud_filter && metadata->size == 0 && !existing->is_hydrated) {
    return;  // a placeholder whose contents were never fetched
  }
  auto checksum = compute_checksum(path);
  if (!checksum) {
    log::warn(kSyncLog, "skipping {}: checksum failed: {}", key, checksum.error().display());
    return;
  }
  SyncStateRecord record = existing.value_or(SyncStateRecord{});
  record.relative_path = key;
  record.status = classify(existing, *checksum);
  record.local_checksum = std::move(checksum).value();
  record.local_mtime = metadata->mtime_seconds;
  record.local_size = metadata->size;
  record.local_mtime_ns = metadata->mtime_ns;
  record.local_inode = metadata->inode;
  record.error_count = 0;
  record.is_hydrated = true;
  if (!existing) {
    record.remote_id.reset();
    record.remote_checksum.reset();
    record.remote_mtime.reset();
    record.is_pinned = false;
  }
  auto written = engine.store.upsert(record);
  if (!written) {
    log::warn(kSyncLog, "skipping {}: db upsert failed: {}", key, written.error().display());
  }
}

}  // namespace

void scan_local_files(SyncEngine& engine) {
  // The walk reads each file's metadata as it lists the folder.
  platform::walk_regular_files(
      engine.sync_folder, [&](const std::filesystem::path& path,
                              const Result<platform::FileMetadata, std::error_code>& metadata) {
        scan_one(engine, path, metadata);
      });
}

}  // namespace vx
