/*
 * Turns a failed transfer into a stored retry: its row gets the cause, the count and the time of
 * the next try.
 */
#include "sync/transfer_failure.h"

#include "db/write_warning.h"
#include "log/log_targets.h"

namespace vx {

void record_transfer_failure(SyncEngine& engine, const std::string& key, SyncStatus retry_as,
                             Failure failure, const std::string& what) {
  auto found = engine.store.get_by_path(key);
  if (!found || !found->has_value()) {
    log_failure(key, what, failure, std::nullopt);
    return;
  }
  SyncStateRecord row = **found;
  // Must run before row.failure is overwritten below, because it compares the new cause with the
  // old.
  log_failure(key, what, failure, row.failure);
  // Raised before next_attempt, which expects the count to include this failure: 0 becomes 1, the
  // first wait.
  row.error_count += 1;
  row.status = retry_as;
  row.retry_at = next_attempt(engine, row.error_count, failure);
  row.failure = std::string(to_text(failure));
  warn_if_unwritten(engine.store.upsert(row), log::kSync, "the failed transfer", row.relative_path);
}

void record_transfer_failure(SyncEngine& engine, const std::string& key, SyncStatus retry_as,
                             const SyncError& error, const std::string& what) {
  record_transfer_failure(engine, key, retry_as, failure_of(error), what);
}

}  // namespace vx
