// BlockingPool: a few threads of their own for blocking work (hashing large
// files, walking a folder tree), so that the runtime's two workers stay free
// for the sign-in, the refresher and the transfers.
//
//   BlockingPool files(2);
//   auto sum = co_await files.run([&] { return compute_checksum(path); });
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "runtime/runtime.h"

namespace vx {

class BlockingPool {
 public:
  // REQUIRES: threads > 0.
  explicit BlockingPool(std::size_t threads) : pool_(threads) {}
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  // Waits for work in progress to end, then joins the threads.
  ~BlockingPool() {
    { std::lock_guard posted(posting_); }
    pool_.join();
  }

  // Runs `work` on one of the pool's threads; the awaiting task resumes on
  // its own executor with the result (or the exception `work` threw). Work
  // that has started runs to its end even if the awaiting task is cancelled
  // meanwhile.
  // REQUIRES: whatever `work` refers to outlives it.
  template <class F>
  Task<std::invoke_result_t<F&>> run(F work) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      co_await run([work = std::move(work)]() mutable {
        work();
        return std::monostate{};
      });
    } else {
      auto done = co_await asio::async_initiate<const asio::use_awaitable_t<>,
                                                void(std::exception_ptr, std::optional<R>)>(
          [this](auto handler, F job) { this->start(std::move(handler), std::move(job)); },
          asio::use_awaitable, std::move(work));
      co_return std::move(*done);
    }
  }

 private:
  template <class Handler, class F>
  void start(Handler handler, F work) {
    auto home = asio::prefer(asio::get_associated_executor(handler),
                             asio::execution::outstanding_work.tracked);
    // asio wakes a pool thread only after releasing its own lock, so the
    // poster may still be inside `post` when the work has already ended and
    // its awaiting task moved on. Holding this lock across the post keeps
    // the destructor from tearing the pool down beneath that wake-up.
    std::lock_guard posted(posting_);
    asio::post(pool_, [handler = std::move(handler), work = std::move(work),
                       home = std::move(home)]() mutable {
      std::exception_ptr failure;
      std::optional<std::invoke_result_t<F&>> value;
      try {
        value.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
      asio::post(home, [handler = std::move(handler), failure, value = std::move(value)]() mutable {
        std::move(handler)(failure, std::move(value));
      });
    });
  }

  std::mutex posting_;
  asio::thread_pool pool_;
};

}  // namespace vx
