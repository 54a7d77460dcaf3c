// An asynchronous counting semaphore: tasks wait for a permit without
// blocking a thread. Copies share the permits.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "runtime/runtime.h"

namespace vx {

class AsyncSemaphore {
 public:
  // Holds one permit; gives it back when destroyed. Move-only.
  class Permit {
   public:
    Permit(Permit&& other) noexcept;
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit();

   private:
    friend class AsyncSemaphore;
    struct State;
    explicit Permit(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // REQUIRES: permits >= 1.
  AsyncSemaphore(const RuntimeHandle& runtime, std::size_t permits);

  // Waits until a permit is free and takes it. Waiters are served in the
  // order they started waiting. A cancelled wait ends the awaiting coroutine
  // with asio::error::operation_aborted and takes no permit.
  Task<Permit> acquire() const;
  // Takes a permit iff one is free right now.
  std::optional<Permit> try_acquire() const;
  // Permits free right now.
  std::size_t available() const;

 private:
  std::shared_ptr<Permit::State> state_;
};

}  // namespace vx
