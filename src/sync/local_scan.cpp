#include "sync/local_scan.h"

#include "crypto/checksum.h"
#include "log/log.h"
#include "platform/folder_walk.h"
#include "platform/lossy_text.h"
#include "sync/file_facts.h"
#include "sync/ignore_rule.h"
#include "sync/local_change_rules.h"
#include "sync/relative_path.h"
#include "sync/row_batch.h"

namespace vx {
namespace {

constexpr std::int32_t kGivenUpErrors = 5;

void scan_one(SyncEngine& engine, const std::filesystem::path& path,
              const Result<platform::FileMetadata, std::error_code>& metadata, ScanOutcome& outcome,
              RowBatch& rows) {
  if (should_ignore(path)) {
    return;
  }
  if (name_holds_backslash(path, engine.sync_folder)) {
    log::warn(kSyncLog, "skipping {}: a backslash in a name cannot be synced",
              platform::path_utf8_lossy(path));
    return;
  }
  const std::string key = to_relative_path(path, engine.sync_folder);
  outcome.seen_keys.insert(key);
  if (!metadata) {
    outcome.unreadable.insert(key);
    log::warn(kSyncLog, "skipping {}: cannot read metadata: {}", key, metadata.error().message());
    return;
  }
  auto row = engine.store.get_by_path(key);
  if (!row) {
    log::warn(kSyncLog, "skipping {}: db read failed: {}", key, row.error().display());
    return;
  }
  const std::optional<SyncStateRecord>& existing = *row;
  if (existing && unchanged_since_row(*metadata, *existing) &&
      (existing->status == SyncStatus::Synced || existing->error_count >= kGivenUpErrors)) {
    return;
  }
  if (existing && engine.cloud_filter && metadata->size == 0 && !existing->is_hydrated) {
    return;  // a placeholder whose contents were never fetched
  }
  auto checksum = compute_checksum(path);
  if (!checksum) {
    outcome.unreadable.insert(key);
    log::warn(kSyncLog, "skipping {}: checksum failed: {}", key, checksum.error().display());
    return;
  }
  const bool same_contents = existing && existing->local_checksum == *checksum;
  SyncStateRecord record = existing.value_or(SyncStateRecord{});
  record.relative_path = key;
  record.status = classify_local_content(existing, *checksum);
  record_local_facts(record, *metadata);
  record.is_hydrated = true;
  if (!same_contents) {
    // New contents deserve new attempts; failures of the old ones stay
    // counted, so a file that keeps failing is not sent on every pass.
    record.error_count = 0;
    outcome.new_checksums.insert(*checksum);
  }
  if (record.status == SyncStatus::Synced && existing && !same_contents) {
    record.remote_checksum = *checksum;
  }
  record.local_checksum = std::move(checksum).value();
  if (!existing) {
    record.remote_id.reset();
    record.remote_checksum.reset();
    record.remote_mtime.reset();
    record.is_pinned = false;
  }
  if (existing && record == *existing) {
    return;
  }
  rows.add(std::move(record));
}

}  // namespace

ScanOutcome scan_local_files(SyncEngine& engine) {
  ScanOutcome outcome;
  RowBatch rows(engine.store);
  const auto stopping = [&] { return engine.stopping.is_cancelled(); };
  // The walk reads each file's metadata as it lists the folder.
  platform::walk_regular_files(
      engine.sync_folder,
      [&](const std::filesystem::path& path,
          const Result<platform::FileMetadata, std::error_code>& metadata) {
        scan_one(engine, path, metadata, outcome, rows);
      },
      stopping);
  rows.flush();
  outcome.complete = !stopping();
  if (outcome.complete) {
    engine.unreadable.replace(outcome.unreadable);
  } else {
    for (const auto& key : outcome.unreadable) {
      engine.unreadable.note(key);
    }
  }
  return outcome;
}

}  // namespace vx
