// on_own_strand: runs a task on a strand of its own and awaits it.
//
// Operations that cancel one another (a parallel group's losers) must run on
// one strand: asio delivers a cancellation by calling into the operation,
// which must not be completing on the other worker at that moment. The
// strand is made over the caller's executor: when the caller is itself a
// task of an outer group, the outer strand's cancellations and this strand's
// work take turns too.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/runtime.h"

namespace vx {

namespace detail {

// co_spawn and parallel groups hand a default-constructed value over on
// failure, which not every T has.
template <class T>
Task<std::optional<T>> as_optional(Task<T> task) {
  co_return co_await std::move(task);
}

}  // namespace detail

template <class T>
Task<T> on_own_strand(Task<T> task) {
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  if constexpr (std::is_void_v<T>) {
    co_await asio::co_spawn(strand, std::move(task), asio::use_awaitable);
  } else {
    auto done =
        co_await asio::co_spawn(strand, detail::as_optional(std::move(task)), asio::use_awaitable);
    co_return std::move(*done);
  }
}

}  // namespace vx
