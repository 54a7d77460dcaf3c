#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "crypto/checksum.h"
#include "db/write_warning.h"
#include "log/log.h"
#include "runtime/join_all.h"
#include "runtime/work_queue.h"
#include "sync/file_facts.h"
#include "sync/fresh_poll.h"
#include "sync/full_sync.h"
#include "sync/ignore_rule.h"
#include "sync/local_change_rules.h"
#include "sync/relative_path.h"
#include "sync/until_stopped.h"
#include "sync/upload.h"
#include "sync/watcher_batches.h"
#include "sync/windowed_deletions.h"
#include "text/path_text.h"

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

struct PresentFile {
  std::filesystem::path path;
  std::string key;
};

std::optional<std::uintmax_t> size_of(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? std::nullopt : std::optional(size);
}

// The files whose size stays the same across one delay for the whole
// batch: a file still being written changes size. One whose size cannot be
// read counts as stable, so that reading it reports the fault.
Task<std::vector<PresentFile>> stable_files(SyncEngine& engine, std::vector<PresentFile> files) {
  if (files.empty()) {
    co_return files;
  }
  std::vector<std::optional<std::uintmax_t>> before;
  before.reserve(files.size());
  for (const auto& file : files) {
    before.push_back(size_of(file.path));
  }
  co_await engine.environment.stability_sleeper->sleep(kStabilityDelay);
  std::vector<PresentFile> stable;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto after = size_of(files[i].path);
    if (before[i] && after && *before[i] != *after) {
      log::debug(log::kSync, "skipping unstable file: {}", files[i].key);
    } else {
      stable.push_back(std::move(files[i]));
    }
  }
  co_return stable;
}

// A file that vanished meanwhile is left to the watcher's next batch.
void note_unreadable(SyncEngine& engine, const std::filesystem::path& path, const std::string& key,
                     const std::string& why) {
  if (!exists_no_follow(path)) {
    return;
  }
  engine.unreadable.note(key);
  log::warn(log::kSync, "skipping {}: {}", key, why);
}

// The file's checksum iff its contents differ from its row (then recorded,
// and, when `may_send`, uploaded unless the service holds a version not
// fetched here).
Task<std::optional<std::string>> handle_stable_file(SyncEngine& engine, const PresentFile& file,
                                                    bool may_send) {
  // Not a structured binding: the lambda below takes `path`.
  const std::filesystem::path& path = file.path;
  const std::string& key = file.key;
  const auto facts = platform::read_file_metadata(path);
  if (!facts) {
    note_unreadable(engine, path, key, "cannot read metadata: " + facts.error().message());
    co_return std::nullopt;
  }
  auto checksum = co_await engine.file_work.run([&path] { return compute_checksum(path); });
  if (!checksum) {
    note_unreadable(engine, path, key, "checksum failed: " + checksum.error().display());
    co_return std::nullopt;
  }
  engine.unreadable.clear(key);
  auto found = engine.store.get_by_path(key);
  const std::optional<SyncStateRecord> row = found ? std::move(found).value() : std::nullopt;
  if (row && row->local_checksum == *checksum) {
    // Saved without a change (or touched): the new facts keep the next
    // remote edit from taking the file for an edited one.
    if (!unchanged_since_row(*facts, *row)) {
      SyncStateRecord touched = *row;
      record_local_facts(touched, *facts);
      warn_if_unwritten(engine.store.upsert(touched), log::kSync, "the unchanged file", key);
    }
    co_return std::nullopt;
  }
  SyncStateRecord record;
  record.relative_path = key;
  record.remote_id = row ? row->remote_id : std::nullopt;
  // What the service holds is unchanged by a local edit; a conflict needs it.
  record.remote_checksum = row ? row->remote_checksum : std::nullopt;
  record.status = classify_local_content(row, *checksum);
  record.local_checksum = *checksum;
  if (record.status == SyncStatus::Synced) {
    record.remote_checksum = *checksum;
  }
  record_local_facts(record, *facts);
  record.remote_mtime = std::nullopt;
  record.error_count = 0;
  record.is_pinned = row && row->is_pinned;
  record.is_hydrated = true;
  // The upload records its own outcome.
  warn_if_unwritten(engine.store.upsert(record), log::kSync, "the changed file",
                    record.relative_path);
  if (may_send &&
      (record.status == SyncStatus::LocalNewer || record.status == SyncStatus::LocalOnly)) {
    auto permit = co_await engine.transfer_gate.acquire();
    (void)co_await until_stopped(engine, upload_file(engine, record));
  }
  co_return std::move(checksum).value();
}

// The checksums of the batch's files whose contents changed. Any thread.
class ChangedChecksums {
 public:
  void add(std::string checksum) {
    std::lock_guard lock(mutex_);
    checksums_.insert(std::move(checksum));
  }
  std::unordered_set<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::move(checksums_);
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> checksums_;
};

Task<void> stable_file_worker(SyncEngine& engine, WorkQueue<PresentFile>& queue,
                              ChangedChecksums& changed, bool may_send) {
  while (!engine.stopping.is_cancelled()) {
    const auto file = queue.take();
    if (!file) {
      break;
    }
    if (auto checksum = co_await handle_stable_file(engine, *file, may_send)) {
      changed.add(std::move(*checksum));
    }
  }
}

// Records the files and, when `may_send`, uploads them, at most
// max_concurrency at a time; the checksums of the changed ones.
Task<std::unordered_set<std::string>> handle_present_files(SyncEngine& engine,
                                                           std::vector<PresentFile> files,
                                                           bool may_send) {
  WorkQueue<PresentFile> queue(co_await stable_files(engine, std::move(files)));
  ChangedChecksums changed;
  std::vector<Task<void>> workers;
  for (std::uint64_t i = 0; i < engine.max_concurrency; ++i) {
    workers.push_back(stable_file_worker(engine, queue, changed, may_send));
  }
  co_await join_all(engine.runtime, std::move(workers));
  co_return changed.take();
}

}  // namespace

Task<void> handle_path_batch(SyncEngine& engine, PathBatch batch) {
  if (!engine.sync_folder_present()) {
    // The paths may name a folder that moved away; the next full pass after
    // the folder is back finds every change.
    co_return;
  }
  std::vector<PresentFile> present;
  std::vector<std::string> gone_keys;
  for (const auto& path : batch.paths) {
    if (!lies_below(path, engine.sync_folder)) {
      continue;
    }
    if (name_holds_backslash(path, engine.sync_folder)) {
      log::warn(log::kSync, "skipping {}: a backslash in a name cannot be synced",
                path_utf8_lossy(path));
      continue;
    }
    const std::string key = to_relative_path(path, engine.sync_folder);
    if (name_is_not_text(path, engine.sync_folder)) {
      // Never a row: its key would name another file (U+FFFD in its name).
      if (is_plain_file(path)) {
        engine.unreadable.note(key);
        log::warn(log::kSync, "skipping {}: a name that is not valid UTF-8 cannot be synced",
                  path_utf8_lossy(path));
      } else {
        engine.unreadable.clear(key);
      }
      continue;
    }
    if (is_plain_file(path)) {
      if (!should_ignore(path)) {  // an ignored name comes only to look below it once gone
        present.push_back({path, key});
      }
    } else {
      engine.unreadable.clear(key);
      gone_keys.push_back(key);
    }
  }
  // Uploads go out on a fresh view of the service, so that an edit meeting
  // a version made elsewhere is a conflict; without one, the files are only
  // recorded and the next tick whose poll succeeds sends them.
  bool may_send = false;
  if (!present.empty()) {
    may_send = co_await poll_if_stale(engine);
  }
  auto reappeared = co_await handle_present_files(engine, std::move(present), may_send);
  if (engine.stopping.is_cancelled()) {
    co_return;  // the next start's full pass finds the rest
  }
  co_await note_gone_paths(engine, std::move(gone_keys), std::move(reappeared));
  if (batch.rescan && engine.has_usable_credentials()) {
    log::info(log::kSync, "running a full sync pass to find changes the file watcher missed");
    co_await full_sync(engine);
  }
}

}  // namespace vx
