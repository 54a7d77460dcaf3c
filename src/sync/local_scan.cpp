#include "sync/local_scan.h"

#include "crypto/checksum.h"
#include "db/write_warning.h"
#include "log/log.h"
#include "platform/folder_walk.h"
#include "platform/mount_points.h"
#include "sync/file_facts.h"
#include "sync/ignore_rule.h"
#include "sync/local_change_rules.h"
#include "sync/ordered_rows.h"
#include "sync/relative_path.h"
#include "sync/retry_policy.h"
#include "sync/row_batch.h"
#include "text/path_text.h"

namespace vx {
namespace {

// True iff the scan leaves the file alone: unchanged since its row, and its
// row synced or waiting to be tried again (the retry policy sends it, and
// hashing it again would tell nothing new); or a placeholder whose contents
// were never fetched.
bool is_settled(const SyncStateRecord& row, const platform::FileMetadata& metadata,
                bool cloud_filter) {
  if (unchanged_since_row(metadata, row) &&
      (row.status == SyncStatus::Synced || row.error_count > 0)) {
    return true;
  }
  return cloud_filter && metadata.size == 0 && !row.is_hydrated;
}

// What the scan knows of the folder whose files it visits, worked out once
// for all of them.
struct FolderFacts {
  std::filesystem::path::string_type native;  // which folder
  bool ignored = false;
  bool name_holds_backslash = false;  // a folder's name below the sync folder
  bool name_is_not_text = false;      // the same
  std::string key_prefix;             // "Docs/Plans/", or "" in the sync folder
};

class LocalScan {
 public:
  LocalScan(SyncEngine& engine, OrderedRows& known, ScanOutcome& outcome, RowBatch& rows,
            std::vector<std::string> recorded_mounts)
      : engine_(engine),
        known_(known),
        outcome_(outcome),
        rows_(rows),
        recorded_mounts_(std::move(recorded_mounts)) {}

  void visit(const platform::WalkedFile& file,
             const Result<platform::FileMetadata, std::error_code>& metadata) {
    const FolderFacts& folder = facts_of(file.folder);
    if (folder.ignored) {
      return;
    }
    const std::string name = native_utf8_lossy(file.name);
    if (name_is_ignored(name)) {
      return;
    }
    if (folder.name_holds_backslash || name.find('\\') != std::string::npos) {
      log::warn(log::kSync, "skipping {}: a backslash in a name cannot be synced",
                path_utf8_lossy(file.path()));
      return;
    }
    // One buffer for every key: an unchanged file costs no allocation here.
    key_.assign(folder.key_prefix).append(name);
    if (folder.name_is_not_text || !native_is_text(file.name)) {
      // Counted under the key its name reads as, U+FFFD for what is not text.
      outcome_.unreadable.insert(key_);
      log::warn(log::kSync, "skipping {}: a name that is not valid UTF-8 cannot be synced",
                path_utf8_lossy(file.path()));
      return;
    }
    auto paged = known_.find(key_);
    if (!paged) {
      log::warn(log::kSync, "skipping {}: db read failed: {}", key_, paged.error().display());
      outcome_.unreadable.insert(key_);
      return;
    }
    if (!metadata) {
      outcome_.unreadable.insert(key_);
      log::warn(log::kSync, "skipping {}: cannot read metadata: {}", key_,
                metadata.error().message());
      return;
    }
    scan_file(file, *metadata, std::move(paged).value());
  }

 private:
  const FolderFacts& facts_of(const std::filesystem::path& folder) {
    if (folder.native() != folder_.native) {
      folder_.native = folder.native();
      folder_.ignored = folder_is_ignored(folder);
      folder_.name_holds_backslash = name_holds_backslash(folder, engine_.sync_folder);
      folder_.name_is_not_text = name_is_not_text(folder, engine_.sync_folder);
      folder_.key_prefix = to_relative_path(folder, engine_.sync_folder);
      note_mount_points(folder, folder_.key_prefix);
      if (!folder_.key_prefix.empty()) {
        folder_.key_prefix += '/';
      }
    }
    return folder_;
  }

  // Notes the folders from `folder` (key `key`, which holds files) up to
  // the sync folder that are mount points, each folder looked at once; and
  // the recorded mount points above it on which nothing is mounted now.
  void note_mount_points(const std::filesystem::path& folder, const std::string& key) {
    std::filesystem::path path = folder;
    std::string folder_key = key;
    while (!folder_key.empty() && looked_at_.insert(folder_key).second) {
      if (platform::is_mount_point(path)) {
        outcome_.mount_points.insert(folder_key);
      }
      const auto slash = folder_key.rfind('/');
      folder_key.resize(slash == std::string::npos ? 0 : slash);
      path = path.parent_path();
    }
    for (const std::string& mount : recorded_mounts_) {
      if ((key == mount || (key.starts_with(mount) && key[mount.size()] == '/')) &&
          !outcome_.mount_points.contains(mount) && !outcome_.plain_again.contains(mount) &&
          !platform::is_mount_point(engine_.sync_folder / path_from_utf8(mount))) {
        outcome_.plain_again.insert(mount);
      }
    }
  }

  // key_'s file, with the row its page read.
  void scan_file(const platform::WalkedFile& file, const platform::FileMetadata& metadata,
                 std::optional<SyncStateRecord> existing) {
    if (existing) {
      if (is_settled(*existing, metadata, engine_.cloud_filter)) {
        return;
      }
      // The file is hashed and its row written: decide on the row as it is
      // now, not as its page read it.
      auto fresh = engine_.store.get_by_path(key_);
      if (!fresh) {
        log::warn(log::kSync, "skipping {}: db read failed: {}", key_, fresh.error().display());
        outcome_.unreadable.insert(key_);
        return;
      }
      existing = std::move(fresh).value();
      if (existing && is_settled(*existing, metadata, engine_.cloud_filter)) {
        return;
      }
    }
    auto checksum = compute_checksum(file.path());
    if (!checksum) {
      outcome_.unreadable.insert(key_);
      log::warn(log::kSync, "skipping {}: checksum failed: {}", key_, checksum.error().display());
      return;
    }
    const bool same_contents = existing && existing->local_checksum == *checksum;
    SyncStateRecord record = existing.value_or(SyncStateRecord{});
    record.relative_path = key_;
    record.status = classify_local_content(existing, *checksum);
    record_local_facts(record, metadata);
    record.is_hydrated = true;
    if (!same_contents) {
      // New contents deserve new attempts at once; failures of the old ones
      // keep their wait.
      forget_failures(record);
      outcome_.new_checksums.insert(*checksum);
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
    rows_.add(std::move(record));
  }

  SyncEngine& engine_;
  OrderedRows& known_;
  ScanOutcome& outcome_;
  RowBatch& rows_;
  FolderFacts folder_;
  std::string key_;
  std::vector<std::string> recorded_mounts_;
  std::unordered_set<std::string> looked_at_;  // folder keys
};

void update_mount_points(SyncEngine& engine, const ScanOutcome& outcome) {
  for (const auto& key : outcome.mount_points) {
    warn_if_unwritten(engine.store.record_mount_point(key), log::kSync, "the mount point", key);
  }
  for (const auto& key : outcome.plain_again) {
    log::info(log::kSync, "{} is no longer a mount point: its files count as its own", key);
    warn_if_unwritten(engine.store.forget_mount_point(key), log::kSync, "the former mount point",
                      key);
  }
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
  auto recorded_mounts = engine.store.mount_points();
  LocalScan scan(engine, known, outcome, rows,
                 recorded_mounts ? std::move(recorded_mounts).value() : std::vector<std::string>{});
  // The walk reads each file's metadata as it lists the folder.
  platform::walk_regular_files(
      engine.sync_folder,
      [&scan](const platform::WalkedFile& file,
              const Result<platform::FileMetadata, std::error_code>& metadata) {
        scan.visit(file, metadata);
      },
      stopping);
  rows.flush();
  update_mount_points(engine, outcome);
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
