// The one retry policy of the engine's transfers and remote deletions.
//
// Every failure is recorded with its cause, and the file waits on its own
// clock: after the 1st, 2nd, 3rd ... failure in a row it is tried again
// after 30 s, 1, 2, 4 ... minutes, at most 60 minutes, each wait shortened
// by a random part of up to a quarter so that files failing together do not
// come back together. Nothing is given up for good. A failure that cannot
// heal without the user (the service refuses the file, the file cannot be
// read, its name cannot be held) waits instead for a change of the file or
// the user's "Sync Now". "Sync Now" and a start of the engine end every
// wait; so does the service answering again after it could not be reached,
// for the files that failed for that reason alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sync_state_record.h"
#include "error/sync_error.h"
#include "runtime/random_source.h"
#include "sync/sync_engine.h"

namespace vx {

// What made a transfer or a deletion fail, stored in the row as its text.
enum class Failure {
  Unreachable,  // no answer: network, time limit, an answer that is no envelope
  Service,      // the service failed or asked to wait: 5xx, 408, 409, 429
  StorageFull,  // 507: the account's storage is full
  TooLarge,     // 413: the file is larger than the service takes
  Refused,      // any other 4xx: the service will not take this file as it is
  Unreadable,   // the local file cannot be read
  Local,        // writing here failed (a temporary file, a rename, a folder in the way)
  Name,         // the name cannot be held on this system or on the service
};

// The stored text, e.g. "storage_full".
std::string_view to_text(Failure failure);
// Inverse of to_text; nothing for another text.
std::optional<Failure> failure_from_text(std::string_view text);
// For the log and the status line, e.g. "storage full on the service".
std::string_view describe(Failure failure);

// The cause of a failed request.
Failure failure_of(const SyncError& error);

// True iff only a change of the file (or "Sync Now") may end the wait.
bool waits_for_change(Failure failure);

// The longest wait on the clock.
inline constexpr std::chrono::seconds kLongestRetryWait{3600};

// The wait after the `failures`-th failure in a row (1 or more).
std::chrono::seconds retry_wait(std::int32_t failures, RandomSource& random);

// Unix seconds on the engine's clock (the poll clock's calendar time).
std::int64_t retry_clock_now(const SyncEngine& engine);

// When a file that failed `failures` times in a row, the last time for
// `failure`, is tried next: a unix second, or kRetryOnChange.
std::int64_t next_attempt(SyncEngine& engine, std::int32_t failures, Failure failure);

// Clears the failure facts of a row whose file changed or whose transfer
// succeeded: no count, no wait, no cause.
void forget_failures(SyncStateRecord& row);

// The rows not synced whose wait is over, in dispatch order.
SyncResult<std::vector<SyncStateRecord>> due_rows(SyncEngine& engine);

// "Sync Now" and a start: every file may be tried at once.
void end_all_waits(SyncEngine& engine);

// The service answers again after it could not be reached: files that
// failed only for that reason may be tried at once.
void end_unreachable_waits(SyncEngine& engine);

// Logs a failure once per change of cause: when the cause differs from
// `previous`, `what` (which names the file and the error) as a warning, then
// "{key} could not be synced: {cause} — {when it is tried again}"; when it
// is the same cause once more, `what` at debug level only. An empty `what`:
// the caller has warned of the details itself.
void log_failure(const std::string& key, const std::string& what, Failure failure,
                 const std::optional<std::string>& previous);

}  // namespace vx
