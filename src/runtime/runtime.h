// The process's one asynchronous runtime: an asio::io_context run by exactly
// two worker threads. Asynchronous work is C++20 coroutines (`Task<T>`).
//
//   auto runtime = Runtime::start();             // the owner
//   RuntimeHandle rt = runtime->handle();        // cheap copies for everyone else
//   rt.spawn(do_work());                         // fire and forget
//   auto n = block_on(rt, count_files());        // a plain thread waits (block_on.h)
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <memory>
#include <string>
#include <type_traits>

#include "error/result.h"

namespace vx {

// An asynchronous operation yielding T; lazily started, awaited with co_await.
template <class T>
using Task = asio::awaitable<T>;

using Executor = asio::io_context::executor_type;

namespace detail {
struct RuntimeState;

// A non-owning reference to a callable, for RuntimeHandle::if_running.
class FunctionRef {
 public:
  template <class F>
  FunctionRef(F&& f)  // NOLINT: implicit, binds to a callable for one call
      : object_(&f),
        call_([](void* object) { (*static_cast<std::remove_reference_t<F>*>(object))(); }) {}
  void operator()() const { call_(object_); }

 private:
  void* object_;
  void (*call_)(void*);
};
}  // namespace detail

// A shared reference to the runtime. Copies are cheap and may be used from
// any thread. A handle keeps the scheduler's memory alive (so channels and
// tokens made from it stay valid), not its worker threads.
class RuntimeHandle {
 public:
  // Executor for co_spawn, timers and channels.
  Executor executor() const;

  // True iff the owning Runtime has been destroyed; tasks spawned from then
  // on never run.
  bool stopped() const;

  // Starts `task` on the workers without waiting for it. An exception that
  // ends the task is logged at error level and goes no further.
  // REQUIRES: everything the task refers to outlives it (pass by value).
  void spawn(Task<void> task) const;

  // For the runtime's own building blocks (channels, signals, the HTTP
  // client): runs `action` iff the runtime has not stopped, holding off the
  // owner's teardown meanwhile. True iff it ran. `action` must not call
  // if_running again.
  bool if_running(detail::FunctionRef action) const;

 private:
  friend class Runtime;
  friend struct RuntimeAccess;
  explicit RuntimeHandle(std::shared_ptr<detail::RuntimeState> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::RuntimeState> state_;
};

// Owns the two worker threads. Destroying it stops the workers and drops
// every task still pending: they never resume, and a `block_on` waiting for
// one returns without a value.
class Runtime {
 public:
  static constexpr int kWorkerThreads = 2;

  // Starts the workers. The error text describes why a thread could not be
  // created.
  static Result<Runtime, std::string> start();

  Runtime(Runtime&&) noexcept = default;
  Runtime& operator=(Runtime&&) = delete;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // REQUIRES: not called on one of this runtime's worker threads.
  ~Runtime();

  RuntimeHandle handle() const { return RuntimeHandle(state_); }

 private:
  explicit Runtime(std::shared_ptr<detail::RuntimeState> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::RuntimeState> state_;
};

}  // namespace vx
