/*
 * Collects sync rows and writes them to the store in bounded batches as add calls come in.
 */
#include "sync/row_batch.h"

#include "log/log.h"
#include "sync/sync_engine.h"

namespace vx {

void RowBatch::add(SyncStateRecord record) {
  const auto now = std::chrono::steady_clock::now();
  if (rows_.empty()) {
    first_added_ = now;
  }
  rows_.push_back(std::move(record));
  // Age is checked only when a row arrives, so a smaller batch stays queued until the next add,
  // flush or destruction.
  if (rows_.size() >= kMaxRows || now - first_added_ >= max_age_) {
    flush();
  }
}

void RowBatch::flush() {
  if (rows_.empty()) {
    return;
  }
  auto written = store_.upsert_all(rows_);
  if (!written) {
    for (const auto& row : rows_) {
      log::warn(log::kSync, "skipping {}: db upsert failed: {}", row.relative_path,
                written.error().display());
      if (on_dropped_) {
        on_dropped_(row.relative_path);
      }
    }
  }
  rows_.clear();
}

}  // namespace vx
