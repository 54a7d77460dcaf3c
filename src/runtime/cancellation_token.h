// CancellationToken: a shared flag that is cancelled once, stays cancelled,
// and wakes every task waiting on it. Copies share the flag.
#pragma once

#include <memory>

#include "runtime/runtime.h"

namespace vx {

class CancellationToken {
 public:
  explicit CancellationToken(const RuntimeHandle& runtime);

  // Cancels the token and wakes every waiter. Any thread; idempotent.
  void cancel() const;
  // True iff cancel() has been called on any copy.
  bool is_cancelled() const;

  // Completes once the token is cancelled (at once if it already is). A
  // cancelled wait (e.g. the losing branch of first_of) ends the awaiting
  // coroutine with asio::error::operation_aborted.
  Task<void> wait() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vx
