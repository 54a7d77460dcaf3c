#include "sync/full_sync.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/write_warning.h"
#include "log/log.h"
#include "runtime/join_all.h"
#include "runtime/work_queue.h"
#include "sync/conflict_copy.h"
#include "sync/download.h"
#include "sync/interrupted_transfers.h"
#include "sync/local_deletions.h"
#include "sync/local_scan.h"
#include "sync/remote_poll.h"
#include "sync/retry_policy.h"
#include "sync/settled_status.h"
#include "sync/until_stopped.h"
#include "sync/upload.h"

namespace vx {
namespace {

void mark_dehydrated(SyncEngine& engine, SyncStateRecord row) {
  forget_failures(row);
  row.is_hydrated = false;
  row.status = SyncStatus::Synced;
  warn_if_unwritten(engine.store.upsert(row), log::kSync, "the dehydrated file", row.relative_path);
}

Task<void> dispatch(SyncEngine& engine, SyncStateRecord row, PendingScope scope) {
  switch (row.status) {
    case SyncStatus::LocalNewer:
    case SyncStatus::LocalOnly:
      if (scope == PendingScope::All) {
        co_await upload_file(engine, std::move(row));
      }
      break;
    case SyncStatus::RemoteNewer:
    case SyncStatus::RemoteOnly:
      if (engine.cloud_filter && !row.is_pinned) {
        mark_dehydrated(engine, std::move(row));
      } else {
        co_await download_file(engine, std::move(row));
      }
      break;
    case SyncStatus::Conflict:
      if (save_conflict_copy(engine, row)) {
        co_await download_file(engine, std::move(row));
      }
      break;
    case SyncStatus::Synced:
    case SyncStatus::Uploading:
    case SyncStatus::Downloading:
    case SyncStatus::Error:
      break;
  }
}

// The pass's rows, handed out in query order to its workers.
using RowQueue = WorkQueue<SyncStateRecord>;

Task<void> worker(SyncEngine& engine, std::shared_ptr<RowQueue> queue, PendingScope scope) {
  while (!engine.stopping.is_cancelled()) {
    auto row = queue->take();
    if (!row) {
      break;
    }
    auto permit = co_await engine.transfer_gate.acquire();
    // A transfer abandoned at quit leaves its row uploading or downloading,
    // which the next start sends again.
    (void)co_await until_stopped(engine, dispatch(engine, std::move(*row), scope));
  }
}

}  // namespace

Task<void> process_pending(SyncEngine& engine, PendingScope scope) {
  auto pending = due_rows(engine);
  if (!pending) {
    log::warn(log::kSync, "failed to query pending entries: {}", pending.error().display());
    co_return;
  }
  const std::size_t count = pending->size();
  auto queue = std::make_shared<RowQueue>(std::move(pending).value());
  // Each worker holds one row at a time and takes the next in order as soon
  // as its row is done: at most max_concurrency rows are in hand.
  const std::size_t workers =
      std::min<std::size_t>(static_cast<std::size_t>(engine.max_concurrency), count);
  std::vector<Task<void>> tasks;
  for (std::size_t i = 0; i < workers; ++i) {
    tasks.push_back(worker(engine, queue, scope));
  }
  co_await join_all(engine.runtime, std::move(tasks));
}

Task<void> full_sync(SyncEngine& engine) {
  co_await engine.send_status(EngineStatus::syncing("Scanning local files..."));
  if (!engine.sync_folder_present()) {
    // An empty mount point or a renamed folder: scanning it would delete
    // everything remotely, downloading into it would fill the wrong disk.
    co_await engine.send_status(folder_missing_status());
    co_return;
  }
  return_interrupted_rows(engine);
  const ScanOutcome scan =
      co_await engine.file_work.run([&engine] { return scan_local_files(engine); });
  bool polled = false;
  if (!engine.stopping.is_cancelled()) {
    polled = co_await poll_remote(engine);
  }
  // After the poll: a file deleted here that changed remotely meanwhile is
  // fetched again (by this pass's transfers) rather than deleted there.
  const bool deleting = polled && scan.complete && !engine.stopping.is_cancelled();
  std::vector<std::string> to_delete;
  if (deleting) {
    to_delete = co_await engine.file_work.run([&engine, &scan] {
      std::vector<std::string> keys;
      for (auto& row : settle_locally(engine, rows_gone_since_scan(engine, scan.unseen_keys))) {
        keys.push_back(std::move(row.relative_path));
      }
      return keys;
    });
  }
  if (!engine.stopping.is_cancelled()) {
    co_await process_pending(engine, polled ? PendingScope::All : PendingScope::DownloadsOnly);
  }
  // After the uploads: a renamed file's old name goes once its new one is
  // on the service.
  if (deleting && !engine.stopping.is_cancelled()) {
    auto gone = co_await engine.file_work.run(
        [&engine, &to_delete] { return rows_gone_since_scan(engine, to_delete); });
    (void)co_await apply_local_deletions(engine, std::move(gone), scan.new_checksums);  // held
  }
  co_await report_settled_status(engine);
  log::info(log::kSync, "full sync complete");
}

}  // namespace vx
