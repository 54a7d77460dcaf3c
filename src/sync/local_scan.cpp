#include "sync/local_scan.h"

#include "crypto/checksum.h"
#include "log/log.h"
#include "platform/folder_walk.h"
#include "sync/file_facts.h"
#include "sync/ignore_rule.h"
#include "sync/local_change_rules.h"
#include "sync/ordered_rows.h"
#include "sync/relative_path.h"
#include "sync/row_batch.h"
#include "text/path_text.h"

namespace vx {
namespace {

constexpr std::int32_t kGivenUpErrors = 5;

// True iff the scan leaves the file alone: unchanged since its row, and its
// row synced or given up; or a placeholder whose contents were never fetched.
bool is_settled(const SyncStateRecord& row, const platform::FileMetadata& metadata,
                bool cloud_filter) {
  if (unchanged_since_row(metadata, row) &&
      (row.status == SyncStatus::Synced || row.error_count >= kGivenUpErrors)) {
    return true;
  }
  return cloud_filter && metadata.size == 0 && !row.is_hydrated;
}

void scan_one(SyncEngine& engine, const std::filesystem::path& path,
              const Result<platform::FileMetadata, std::error_code>& metadata, OrderedRows& known,
              ScanOutcome& outcome, RowBatch& rows) {
  if (should_ignore(path)) {
    return;
  }
  if (name_holds_backslash(path, engine.sync_folder)) {
    log::warn(log::kSync, "skipping {}: a backslash in a name cannot be synced",
              path_utf8_lossy(path));
    return;
  }
  const std::string key = to_relative_path(path, engine.sync_folder);
  auto paged = known.find(key);
  if (!paged) {
    log::warn(log::kSync, "skipping {}: db read failed: {}", key, paged.error().display());
    outcome.unreadable.insert(key);
    return;
  }
  if (!metadata) {
    outcome.unreadable.insert(key);
    log::warn(log::kSync, "skipping {}: cannot read metadata: {}", key, metadata.error().message());
    return;
  }
  std::optional<SyncStateRecord> existing = std::move(paged).value();
  if (existing) {
    if (is_settled(*existing, *metadata, engine.cloud_filter)) {
      return;
    }
    // The file is hashed and its row written: decide on the row as it is
    // now, not as its page read it.
    auto fresh = engine.store.get_by_path(key);
    if (!fresh) {
      log::warn(log::kSync, "skipping {}: db read failed: {}", key, fresh.error().display());
      outcome.unreadable.insert(key);
      return;
    }
    existing = std::move(fresh).value();
    if (existing && is_settled(*existing, *metadata, engine.cloud_filter)) {
      return;
    }
  }
  auto checksum = compute_checksum(path);
  if (!checksum) {
    outcome.unreadable.insert(key);
    log::warn(log::kSync, "skipping {}: checksum failed: {}", key, checksum.error().display());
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
  OrderedRows known(engine.store);
  // A file whose row could not be written is not synced: it counts as such
  // until a later scan writes its row.
  RowBatch rows(engine.store, RowBatch::kMaxAge,
                [&outcome](const std::string& key) { outcome.unreadable.insert(key); });
  const auto stopping = [&] { return engine.stopping.is_cancelled(); };
  // The walk reads each file's metadata as it lists the folder.
  platform::walk_regular_files(
      engine.sync_folder,
      [&](const std::filesystem::path& path,
          const Result<platform::FileMetadata, std::error_code>& metadata) {
        scan_one(engine, path, metadata, known, outcome, rows);
      },
      stopping);
  rows.flush();
  outcome.complete = !stopping();
  if (outcome.complete) {
    auto passed = known.finish();
    if (passed) {
      outcome.unseen_keys = std::move(passed).value();
    } else {
      // Without every row read, no row can be taken for a deleted file.
      log::warn(log::kSync, "failed to look for deleted files: {}", passed.error().display());
      outcome.complete = false;
    }
  }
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
