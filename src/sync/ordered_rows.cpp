#include "sync/ordered_rows.h"

namespace vx {

SyncResult<bool> OrderedRows::fill() {
  if (next_ < page_.size()) {
    return true;
  }
  if (at_end_) {
    return false;
  }
  VX_TRY_ASSIGN(page_, store_.get_page_after(last_key_, kPageRows));
  next_ = 0;
  // A short page is the last: rows written meanwhile behind it are the
  // caller's own or are looked up.
  at_end_ = page_.size() < kPageRows;
  if (page_.empty()) {
    return false;
  }
  last_key_ = page_.back().relative_path;
  return true;
}

SyncResult<std::optional<SyncStateRecord>> OrderedRows::find(std::string_view key) {
  for (;;) {
    VX_TRY_ASSIGN(const bool more, fill());
    if (!more) {
      break;
    }
    SyncStateRecord& row = page_[next_];
    const int order = std::string_view(row.relative_path).compare(key);
    if (order > 0) {
      break;
    }
    ++next_;
    if (order == 0) {
      return std::optional<SyncStateRecord>(std::move(row));
    }
    passed_.insert(std::move(row.relative_path));
  }
  // Not where the order puts it: a new file, or a key out of order.
  VX_TRY_ASSIGN(auto row, store_.get_by_path(key));
  if (row) {
    passed_.erase(row->relative_path);
  }
  return row;
}

SyncResult<std::vector<std::string>> OrderedRows::finish() {
  for (;;) {
    VX_TRY_ASSIGN(const bool more, fill());
    if (!more) {
      break;
    }
    passed_.insert(std::move(page_[next_++].relative_path));
  }
  return std::vector<std::string>(std::make_move_iterator(passed_.begin()),
                                  std::make_move_iterator(passed_.end()));
}

}  // namespace vx
