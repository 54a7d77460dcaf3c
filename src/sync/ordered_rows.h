// The rows of the state store read page by page in key order, beside a walk
// that visits files in the same order (platform/walk_order.h): each file's
// row is found by moving forward, not by a lookup, and the rows the walk
// passes without a file are the ones whose file may be gone.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/state_store.h"

namespace vx {

class OrderedRows {
 public:
  static constexpr std::size_t kPageRows = 512;

  explicit OrderedRows(StateStore& store) : store_(store) {}

  // The row keyed `key` as read with its page, or nullopt when there is
  // none (an answer read now, not with an earlier page). Rows keyed before `key` and not asked for
  // are counted as passed. Keys asked for out of order are still answered (by a lookup), only more
  // slowly. Fails when a page or the lookup cannot be read.
  SyncResult<std::optional<SyncStateRecord>> find(std::string_view key);

  // Counts every row not yet reached as passed and returns the keys of all
  // passed rows, in key order. Rows written after their page was read may be
  // among them, and are to be checked against the disk.
  SyncResult<std::vector<std::string>> finish();

 private:
  // Reads the next page when the current one is used up; false at the end.
  SyncResult<bool> fill();

  StateStore& store_;
  std::vector<SyncStateRecord> page_;
  std::size_t next_ = 0;
  std::string last_key_;  // of the last row read
  bool at_end_ = false;
  std::set<std::string> passed_;
};

}  // namespace vx
