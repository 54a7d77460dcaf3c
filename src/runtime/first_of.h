// first_of: waits for the first of several tasks to end and cancels the
// others (their pending waits end with asio::error::operation_aborted and
// they are awaited to their end before first_of returns).
//
//   auto r = co_await first_of(token.wait(), commands.receive());
//   if (r.index() == 0) { ... shutdown ... }
//   else { auto& command = std::get<1>(r); ... }
//
// The result is a std::variant whose alternative i is the value of task i
// (std::monostate for a Task<void>); the index tells which task ended first.
// If the first task to end ended by an exception, first_of rethrows it.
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
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "runtime/own_strand.h"
#include "runtime/runtime.h"

namespace vx {
namespace detail {

template <class T>
using FirstOfValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Turns every task into one whose value is default-constructible, as the
// parallel group requires.
template <class T>
Task<std::optional<FirstOfValue<T>>> first_of_wrap(Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    co_return std::monostate{};
  } else {
    co_return co_await std::move(task);
  }
}

template <class Variant, std::size_t I, class Results>
Variant first_of_pick(std::size_t winner, Results& results) {
  if constexpr (I + 1 < std::variant_size_v<Variant>) {
    if (winner != I) {
      return first_of_pick<Variant, I + 1>(winner, results);
    }
  }
  return Variant(std::in_place_index<I>, std::move(*std::get<2 * I + 2>(results)));
}

template <class Variant, std::size_t I, class Results>
std::exception_ptr first_of_failure(std::size_t winner, Results& results) {
  if constexpr (I + 1 < std::variant_size_v<Variant>) {
    if (winner != I) {
      return first_of_failure<Variant, I + 1>(winner, results);
    }
  }
  return std::get<2 * I + 1>(results);
}

template <class... Ts>
Task<std::variant<FirstOfValue<Ts>...>> first_of_here(Task<Ts>... tasks) {
  using Variant = std::variant<FirstOfValue<Ts>...>;
  auto executor = co_await asio::this_coro::executor;
  auto results = co_await asio::experimental::make_parallel_group(
                     asio::co_spawn(executor, first_of_wrap<Ts>(std::move(tasks)),
                                    asio::experimental::deferred)...)
                     .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  const std::size_t winner = std::get<0>(results)[0];
  if (auto failure = first_of_failure<Variant, 0>(winner, results)) {
    std::rethrow_exception(failure);
  }
  co_return first_of_pick<Variant, 0>(winner, results);
}

}  // namespace detail

template <class... Ts>
Task<std::variant<detail::FirstOfValue<Ts>...>> first_of(Task<Ts>... tasks) {
  static_assert(sizeof...(Ts) >= 2, "first_of needs at least two tasks");
  return on_own_strand(detail::first_of_here<Ts...>(std::move(tasks)...));
}

}  // namespace vx
