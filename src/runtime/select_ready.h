// select_ready: waits until at least one of several tasks has ended, cancels
// the rest, and yields the value of EVERY task that ended with one. Unlike
// a plain "first of", a value that a losing task had already taken (a
// message received from a channel in the same instant) is never dropped.
#pragma once

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "runtime/own_strand.h"
#include "runtime/runtime.h"

namespace vx {
namespace detail {

inline bool is_cancellation(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& e) {
    return e.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

template <class T>
void select_collect(const std::exception_ptr& failure, std::optional<T>& value,
                    std::optional<T>& out, std::exception_ptr& first_failure) {
  if (!failure) {
    out = std::move(value);
  } else if (!first_failure && !is_cancellation(failure)) {
    first_failure = failure;
  }
}

template <class T, std::size_t N, std::size_t... I>
Task<std::array<std::optional<T>, N>> select_ready_impl(std::array<Task<T>, N> tasks,
                                                        std::index_sequence<I...>) {
  auto executor = co_await asio::this_coro::executor;
  auto results = co_await asio::experimental::make_parallel_group(
                     asio::co_spawn(executor, as_optional(std::move(tasks[I])),
                                    asio::experimental::deferred)...)
                     .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  std::array<std::optional<T>, N> out;
  std::exception_ptr failure;
  (select_collect<T>(std::get<2 * I + 1>(results), std::get<2 * I + 2>(results), out[I], failure),
   ...);
  if (failure) {
    std::rethrow_exception(failure);
  }
  co_return out;
}

}  // namespace detail

// Slot i of the result holds task i's value iff it ended with one. Tasks
// cancelled before they ended contribute nothing; a task that failed any
// other way makes select_ready rethrow its exception.
template <class T, std::size_t N>
Task<std::array<std::optional<T>, N>> select_ready(std::array<Task<T>, N> tasks) {
  static_assert(N >= 2, "select_ready needs at least two tasks");
  return on_own_strand(
      detail::select_ready_impl<T, N>(std::move(tasks), std::make_index_sequence<N>{}));
}

}  // namespace vx
