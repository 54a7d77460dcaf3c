/*
 * Sorts sync errors into a few failure classes and derives from the class when a row is tried
 * again: after a growing, randomly shortened wait, or only once something changes. The class is
 * also kept as text, by which waits are cleared and repeated failures recognised in the log. Retry
 * times are set and compared on the engine's poll clock, so both sides must keep using it.
 */
#include "sync/retry_policy.h"

#include <algorithm>
#include <array>
#include <utility>

#include "db/write_warning.h"
#include "log/log.h"

namespace vx {
namespace {

constexpr std::chrono::seconds kFirstRetryWait{30};

// These texts are what the store is searched by and what log_failure compares, so changing one
// orphans rows that hold the old text. A new Failure needs an entry here and a larger array size;
// without one to_text gives an empty view.
constexpr std::array<std::pair<Failure, std::string_view>, 8> kTexts = {{
    {Failure::Unreachable, "unreachable"},
    {Failure::Service, "service"},
    {Failure::StorageFull, "storage_full"},
    {Failure::TooLarge, "too_large"},
    {Failure::Refused, "refused"},
    {Failure::Unreadable, "unreadable"},
    {Failure::Local, "local"},
    {Failure::Name, "name"},
}};

}  // namespace

std::string_view to_text(Failure failure) {
  for (const auto& [value, text] : kTexts) {
    if (value == failure) {
      return text;
    }
  }
  return {};
}

std::optional<Failure> failure_from_text(std::string_view text) {
  for (const auto& [value, stored] : kTexts) {
    if (stored == text) {
      return value;
    }
  }
  return std::nullopt;
}

std::string_view describe(Failure failure) {
  switch (failure) {
    case Failure::Unreachable:
      return "the service cannot be reached";
    case Failure::Service:
      return "the service is not answering as it should";
    case Failure::StorageFull:
      return "storage full on the service";
    case Failure::TooLarge:
      return "file too large for the service";
    case Failure::Refused:
      return "refused by the service";
    case Failure::Unreadable:
      return "the file cannot be read";
    case Failure::Local:
      return "the file cannot be written here";
    case Failure::Name:
      return "name not allowed on this system";
  }
  return {};
}

// Only an Api error goes on to the HTTP status below; the other kinds are settled by the switch
// alone.
Failure failure_of(const SyncError& error) {
  switch (error.kind()) {
    case SyncError::Kind::Network:
      return Failure::Unreachable;
    case SyncError::Kind::Api:
      break;
    case SyncError::Kind::AuthExpired:
      return Failure::Service;  // refused again after a renewal
    case SyncError::Kind::Io:
      return Failure::Local;
    case SyncError::Kind::Database:
    case SyncError::Kind::Config:
      return Failure::Local;
  }
  const auto status = error.status();
  // 507 and 413 must be tested before the ranges below, which would turn them into Service and
  // Refused.
  if (status == 507) {
    return Failure::StorageFull;
  }
  if (status == 413) {
    return Failure::TooLarge;
  }
  // 409: the file's state on the service moved meanwhile; another attempt
  // starts from what it holds now.
  if (status == 401 || status == 408 || status == 409 || status == 429 || status >= 500) {
    return Failure::Service;
  }
  // What remains from 400 up, such as 404, is Refused and waits for a change; a status below 400
  // counts as Service and is retried on time.
  return status >= 400 ? Failure::Refused : Failure::Service;
}

// Shared by next_attempt and log_failure, so the log announces the same kind of wait that the row
// is given.
bool waits_for_change(Failure failure) {
  switch (failure) {
    case Failure::TooLarge:
    case Failure::Refused:
    case Failure::Unreadable:
    case Failure::Name:
      return true;
    case Failure::Unreachable:
    case Failure::Service:
    case Failure::StorageFull:
    case Failure::Local:
      return false;
  }
  return false;
}

// The wait doubles from 30 s with each failure up to kLongestRetryWait: 30 for the first, 60, then
// 120. A count of zero or less is treated as the first failure. Up to a quarter is then taken off
// at random, so that clients or files that failed together spread out: with three failures and
// next_unit() at 0.5, 120 * 0.5 / 4 = 15 leaves 105 s.
std::chrono::seconds retry_wait(std::int32_t failures, RandomSource& random) {
  std::chrono::seconds nominal = kFirstRetryWait;
  // Stopping at the limit also keeps a very large failure count from overflowing the doubling.
  for (std::int32_t i = 1; i < failures && nominal < kLongestRetryWait; ++i) {
    nominal *= 2;
  }
  nominal = std::min(nominal, kLongestRetryWait);
  const auto shortened = static_cast<std::int64_t>(random.next_unit() * nominal.count() / 4);
  return nominal - std::chrono::seconds(shortened);
}

std::int64_t retry_clock_now(const SyncEngine& engine) {
  return static_cast<std::int64_t>(unix_seconds(*engine.environment.poll_clock));
}

// A failure that waits for a change gets the marker kRetryOnChange instead of a time, whatever the
// number of failures.
std::int64_t next_attempt(SyncEngine& engine, std::int32_t failures, Failure failure) {
  if (waits_for_change(failure)) {
    return kRetryOnChange;
  }
  return retry_clock_now(engine) + retry_wait(failures, *engine.environment.random).count();
}

// Clears the three fields together, since a count left behind would make the next failure start
// with a longer wait. Only the struct changes; the caller writes the row.
void forget_failures(SyncStateRecord& row) {
  row.error_count = 0;
  row.retry_at.reset();
  row.failure.reset();
}

SyncResult<std::vector<SyncStateRecord>> due_rows(SyncEngine& engine) {
  const std::int64_t now = retry_clock_now(engine);
  // The second bound is the furthest time next_attempt could set right now; a timed wait beyond it
  // points to a clock that was set back since.
  return engine.store.get_due(now, now + kLongestRetryWait.count());
}

void end_all_waits(SyncEngine& engine) {
  warn_if_unwritten(engine.store.clear_waits(), log::kSync, "the end of the retry waits");
}

// Both classes end here because neither is about the file itself; waits for full storage or local
// trouble stay. The two writes are independent, so a failure of the first is logged and the second
// still runs.
void end_unreachable_waits(SyncEngine& engine) {
  for (const Failure failure : {Failure::Unreachable, Failure::Service}) {
    warn_if_unwritten(engine.store.clear_waits_of(to_text(failure)), log::kSync,
                      "the end of the retry waits");
  }
}

// `previous` is the failure text the row held before this attempt, so it must be read before the
// row is updated. The same class again logs at debug level only, which keeps a long outage from
// repeating its warning on each retry; "service" followed by StorageFull is logged in full.
void log_failure(const std::string& key, const std::string& what, Failure failure,
                 const std::optional<std::string>& previous) {
  if (previous && *previous == to_text(failure)) {
    if (!what.empty()) {
      log::debug(log::kSync, "{}", what);
    }
    return;
  }
  const std::string_view when = waits_for_change(failure)
                                    ? "tried again when the file changes or on Sync Now"
                                    : "tried again after a growing wait";
  if (!what.empty()) {
    log::warn(log::kSync, "{}", what);
  }
  log::info(log::kSync, "{} could not be synced: {} \u2014 {}", key, describe(failure), when);
}

}  // namespace vx
