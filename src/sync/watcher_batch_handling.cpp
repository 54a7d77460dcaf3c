#include <chrono>

#include "crypto/checksum.h"
#include "log/log.h"
#include "sync/file_facts.h"
#include "sync/full_sync.h"
#include "sync/relative_path.h"
#include "sync/upload.h"
#include "sync/watcher_batches.h"

namespace vx {
namespace {

constexpr auto kStabilityDelay = std::chrono::milliseconds(500);

// True iff `path` lies strictly below `folder`, compared component by
// component.
bool lies_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) {
      continue;  // a trailing separator
    }
    if (p == path.end() || *p != *f) {
      return false;
    }
  }
  return p != path.end();
}

// A file still being written changes size across the delay.
Task<bool> size_is_stable(SyncEngine& engine, const std::filesystem::path& path) {
  std::error_code ec;
  const auto before = std::filesystem::file_size(path, ec);
  if (ec) {
    co_return false;
  }
  co_await engine.environment.stability_sleeper->sleep(kStabilityDelay);
  const auto after = std::filesystem::file_size(path, ec);
  co_return !ec && before == after;
}

Task<void> handle_present_file(SyncEngine& engine, const std::filesystem::path& path,
                               const std::string& key) {
  if (!co_await size_is_stable(engine, path)) {
    log::debug(kSyncLog, "skipping unstable file: {}", key);
    co_return;
  }
  const auto facts = read_file_facts(path);
  if (!facts) {
    co_return;
  }
  auto checksum = compute_checksum(path);
  if (!checksum) {
    co_return;
  }
  auto found = engine.store.get_by_path(key);
  const std::optional<SyncStateRecord> row = found ? std::move(found).value() : std::nullopt;
  if (row && row->local_checksum == *checksum) {
    co_return;
  }
  SyncStateRecord record;
  record.relative_path = key;
  record.remote_id = row ? row->remote_id : std::nullopt;
  record.local_checksum = std::move(checksum).value();
  record.remote_checksum = std::nullopt;
  record.local_mtime = facts->mtime;
  record.local_size = facts->size;
  record.local_mtime_ns = facts->mtime_ns;
  record.local_inode = facts->inode;
  record.remote_mtime = std::nullopt;
  record.error_count = 0;
  record.is_pinned = row && row->is_pinned;
  record.is_hydrated = true;
  record.status = record.remote_id ? SyncStatus::LocalNewer : SyncStatus::LocalOnly;
  (void)engine.store.upsert(record);
  co_await upload_file(engine, std::move(record));
}

Task<void> handle_gone_path(SyncEngine& engine, const std::string& key) {
  auto found = engine.store.get_by_path(key);
  if (!found || !found->has_value()) {
    co_return;
  }
  const SyncStateRecord& row = **found;
  if (row.remote_id) {
    auto deleted = co_await engine.api.delete_file(*row.remote_id);
    if (deleted) {
      log::info(kSyncLog, "deleted remote file: {}", key);
    } else {
      log::warn(kSyncLog, "remote delete failed for {}: {}", key, deleted.error().display());
    }
  }
  (void)engine.store.remove(key);
}

}  // namespace

Task<void> handle_path_batch(SyncEngine& engine, PathBatch batch) {
  for (const auto& path : batch.paths) {
    if (!lies_below(path, engine.sync_folder)) {
      continue;
    }
    const std::string key = to_relative_path(path, engine.sync_folder);
    if (is_plain_file(path)) {
      co_await handle_present_file(engine, path, key);
    } else {
      co_await handle_gone_path(engine, key);
    }
  }
  if (batch.rescan && engine.has_usable_credentials()) {
    log::info(kSyncLog, "running a full sync pass to find changes the file watcher missed");
    co_await full_sync(engine);
  }
}

}  // namespace vx
