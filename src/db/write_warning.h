// For a state-store write its caller goes on without (the row's file is
// found again by a later pass): a failure is still said, once, as a warning
// naming what the write was for.
#pragma once

#include <string_view>

#include "error/sync_error.h"

namespace vx {

// Logs "could not record {what} of {key}: {error}" at `log_target` iff
// `written` failed ("could not record {what}: {error}" when `key` is empty).
void warn_if_unwritten(const SyncResult<void>& written, std::string_view log_target,
                       std::string_view what, std::string_view key = {});

}  // namespace vx
