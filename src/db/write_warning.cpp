/*
 * Logs a failed write and returns at once on success, because error() may be read only when the
 * result holds one.
 */
#include "db/write_warning.h"

#include "log/log.h"

namespace vx {

void warn_if_unwritten(const SyncResult<void>& written, std::string_view log_target,
                       std::string_view what, std::string_view key) {
  if (written) {
    return;
  }
  if (key.empty()) {
    log::warn(log_target, "could not record {}: {}", what, written.error().display());
  } else {
    log::warn(log_target, "could not record {} of {}: {}", what, key, written.error().display());
  }
}

}  // namespace vx
