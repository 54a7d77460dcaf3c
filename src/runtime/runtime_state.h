// Internal: what every RuntimeHandle shares. Not for use outside
// src/runtime.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "runtime/block_on.h"

namespace vx::detail {

// The io_context, with a way to destroy every pending handler while the
// context itself stays alive for the handles still around.
class RuntimeContext : public asio::io_context {
 public:
  using asio::io_context::io_context;
  void drop_pending() { shutdown(); }
};

struct RuntimeState {
  // Declared first so they outlive the context: handlers destroyed with the
  // context still deregister from block_on_waits.
  std::shared_mutex lifecycle;  // exclusive only while `stopped` is set
  bool stopped = false;
  std::mutex mutex;
  std::vector<std::thread::id> worker_ids;
  std::mutex wait_mutex;
  std::vector<BlockOnWait*> block_on_waits;

  RuntimeContext context{Runtime::kWorkerThreads};
  std::optional<asio::executor_work_guard<Executor>> work{context.get_executor()};
  std::vector<std::thread> workers;
};

}  // namespace vx::detail
