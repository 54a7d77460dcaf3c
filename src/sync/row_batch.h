// Rows written in transactions of bounded size: a scan of a big folder
// holds the store's lock for one batch at a time, so a Cloud Files callback
// or a tray read waits for one batch at most, and a crash loses at most the
// batch not yet committed, which the next scan writes again.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "db/state_store.h"

namespace vx {

class RowBatch {
 public:
  static constexpr std::size_t kMaxRows = 256;
  static constexpr std::chrono::milliseconds kMaxAge{25};

  // Called with the key of each row of a batch that could not be written.
  using DroppedRow = std::function<void(const std::string& key)>;

  explicit RowBatch(StateStore& store, std::chrono::steady_clock::duration max_age = kMaxAge,
                    DroppedRow on_dropped = {})
      : store_(store), max_age_(max_age), on_dropped_(std::move(on_dropped)) {}
  ~RowBatch() { flush(); }
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;

  // Queues `record`; writes the batch once it holds kMaxRows rows or its
  // first row has waited `max_age`.
  void add(SyncStateRecord record);
  // Writes what is queued. A batch that cannot be written is logged, one
  // warning per row, handed to `on_dropped` and dropped: the next scan
  // finds those files again.
  void flush();

 private:
  StateStore& store_;
  const std::chrono::steady_clock::duration max_age_;
  const DroppedRow on_dropped_;
  std::vector<SyncStateRecord> rows_;
  // Real time, not an injected Clock: the age bounds how long other threads
  // wait for the store.
  std::chrono::steady_clock::time_point first_added_;
};

}  // namespace vx
