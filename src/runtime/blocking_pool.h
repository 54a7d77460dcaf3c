// BlockingPool: a few threads of their own for blocking work (hashing large
// files, walking a folder tree), so that the runtime's two workers stay free
// for the sign-in, the refresher and the transfers.
//
//   BlockingPool files(2);
//   auto sum = co_await files.run([&] { return compute_checksum(path); });
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/runtime.h"

namespace vx {

class BlockingPool {
 public:
  // REQUIRES: threads > 0.
  explicit BlockingPool(std::size_t threads) : pool_(threads) {}
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  // Waits for work in progress to end, then joins the threads.
  ~BlockingPool() { pool_.join(); }

  // Runs `work` on one of the pool's threads; the awaiting task resumes on
  // its own executor with the result. Work that has started runs to its end
  // even if the awaiting task is cancelled meanwhile.
  // REQUIRES: whatever `work` refers to outlives it.
  template <class F>
  Task<std::invoke_result_t<F&>> run(F work) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      co_await asio::co_spawn(
          pool_.get_executor(),
          [work = std::move(work)]() mutable -> Task<void> {
            work();
            co_return;
          },
          asio::use_awaitable);
    } else {
      // co_spawn hands over a default-constructed value on failure, which a
      // Result has not.
      auto done = co_await asio::co_spawn(
          pool_.get_executor(),
          [work = std::move(work)]() mutable -> Task<std::optional<R>> { co_return work(); },
          asio::use_awaitable);
      co_return std::move(*done);
    }
  }

 private:
  asio::thread_pool pool_;
};

}  // namespace vx
