/*
 * Turns failed remote deletions into stored entries and works them off later. A failure writes an
 * entry with its error count, cause and next attempt; the retry pass sends the due ones again, and
 * the count sorts them into waiting and refused. Both passes drop an entry once its row is gone or
 * no longer asks for a remote deletion, so counting writes to the store too.
 */
#include "sync/deletion_retries.h"

#include <algorithm>
#include <set>

#include "db/write_warning.h"
#include "log/log.h"
#include "sync/local_change_rules.h"
#include "sync/local_deletions.h"
#include "sync/remote_name.h"
#include "sync/retry_policy.h"
#include "sync/until_stopped.h"

namespace vx {
namespace {

// True iff the row still asks for its remote file to be deleted: its file
// is gone, and the service holds the version this device deleted.
bool still_to_delete(GoneFiles& gone, const SyncStateRecord& row) {
  return gone(row) && decide_local_gone(row).action == GoneAction::DeleteRemote;
}

bool due(const PendingDeletion& deletion, std::int64_t now) {
  if (!deletion.retry_at) {
    return true;
  }
  // A time beyond the longest wait, as after the clock was set back, counts as due, or the
  // deletion could be stuck far longer than intended. Were the longest wait 100 and now 1000, then
  // 1050 still waits, while 900 and 1101 are due. A negative time is not due here.
  const std::int64_t at = *deletion.retry_at;
  return at >= 0 && (at <= now || at > now + kLongestRetryWait.count());
}

void forget(SyncEngine& engine, const std::string& key) {
  warn_if_unwritten(engine.store.remove_pending_deletion(key), log::kSync,
                    "the deletion no longer needed", key);
}

}  // namespace

void record_deletion_failure(SyncEngine& engine, const std::string& key, const SyncError& error,
                             const std::string& what) {
  // Used as it is for a first failure; otherwise the stored entry replaces it, so that its error
  // count goes on.
  PendingDeletion deletion{key};
  if (auto pending = engine.store.pending_deletions()) {
    const auto found = std::find_if(pending->begin(), pending->end(),
                                    [&](const auto& known) { return known.relative_path == key; });
    if (found != pending->end()) {
      deletion = *found;
    }
  }
  const Failure failure = failure_of(error);
  // Must run before the cause is overwritten below, as it is given the previous one.
  log_failure(key, what, failure, deletion.failure);
  deletion.error_count += 1;
  deletion.retry_at = next_attempt(engine, deletion.error_count, failure);
  deletion.failure = std::string(to_text(failure));
  warn_if_unwritten(engine.store.set_pending_deletion(deletion), log::kSync, "the failed deletion",
                    key);
}

Task<void> retry_pending_deletions(SyncEngine& engine) {
  // While the folder is missing, every file in it would look deleted.
  if (engine.last_reach() != SyncEngine::Reach::Reached || !engine.sync_folder_present()) {
    co_return;
  }
  auto pending = engine.store.pending_deletions();
  if (!pending) {
    co_return;
  }
  std::set<std::string> held;
  if (auto keys = engine.store.held_deletions()) {
    held.insert(keys->begin(), keys->end());
  }
  const std::int64_t now = retry_clock_now(engine);
  GoneFiles gone(engine);
  for (const PendingDeletion& deletion : *pending) {
    if (engine.stopping.is_cancelled()) {
      co_return;
    }
    if (!due(deletion, now) || held.contains(deletion.relative_path)) {
      continue;
    }
    auto row = engine.store.get_by_path(deletion.relative_path);
    // An unreadable row proves nothing, so the entry stays for a later pass.
    if (!row) {
      continue;
    }
    if (!*row || !still_to_delete(gone, **row)) {
      forget(engine, deletion.relative_path);
      continue;
    }
    (void)co_await until_stopped(engine, delete_everywhere(engine, **row));  // quit: kept
  }
}

PendingDeletionCount count_pending_deletions(SyncEngine& engine) {
  PendingDeletionCount count;
  auto pending = engine.store.pending_deletions();
  if (!pending) {
    return count;
  }
  GoneFiles gone(engine);
  for (const PendingDeletion& deletion : *pending) {
    auto row = engine.store.get_by_path(deletion.relative_path);
    if (!row) {
      ++count.waiting;  // unknown: not said to be synced
      continue;
    }
    if (!*row || !still_to_delete(gone, **row)) {
      forget(engine, deletion.relative_path);
      continue;
    }
    // An entry with no cause, or with a text that names none, counts as waiting.
    const auto failure = deletion.failure ? failure_from_text(*deletion.failure) : std::nullopt;
    if (failure && waits_for_change(*failure)) {
      ++count.refused;
    } else {
      ++count.waiting;
    }
  }
  return count;
}

}  // namespace vx
