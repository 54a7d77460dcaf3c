#include "sync/transfer_failure.h"

#include "db/write_warning.h"
#include "log/log_targets.h"

namespace vx {

void record_transfer_failure(SyncEngine& engine, const std::string& key, SyncStatus retry_as) {
  auto found = engine.store.get_by_path(key);
  if (!found || !found->has_value()) {
    return;
  }
  SyncStateRecord row = **found;
  row.error_count += 1;
  row.status = retry_as;
  warn_if_unwritten(engine.store.upsert(row), log::kSync, "the failed transfer", row.relative_path);
}

}  // namespace vx
