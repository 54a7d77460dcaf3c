// Work that must not hold up a quit: a transfer, a poll, a remote deletion.
// Once the engine is stopping, the work is cancelled at its next wait (an
// HTTP request is abandoned, a back-off sleep ends) and the caller goes on
// at once.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "runtime/first_of.h"
#include "sync/sync_engine.h"

namespace vx {

// The task's value, or nothing when the engine began stopping first.
template <class T>
Task<std::optional<T>> until_stopped(SyncEngine& engine, Task<T> task) {
  auto ended = co_await first_of(std::move(task), engine.stopping.wait());
  if (ended.index() != 0) {
    co_return std::nullopt;
  }
  co_return std::move(std::get<0>(ended));
}

// True iff the task ran to its end before the engine began stopping.
inline Task<bool> until_stopped(SyncEngine& engine, Task<void> task) {
  auto ended = co_await first_of(std::move(task), engine.stopping.wait());
  co_return ended.index() == 0;
}

}  // namespace vx
