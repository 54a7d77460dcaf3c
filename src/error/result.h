// Result<T, E>: the value of an operation or the error that stopped it, never
// both. Errors travel as values; nothing in this project reports failure by
// unwinding across a module boundary.
//
// Which layer returns which error: each says what failed in its own words,
// and the layer above converts where it adds meaning.
//   platform          OsError (a system error code with its text) or
//                     std::error_code; SecretError for the secret store
//   json              a text saying what is wrong, never quoting the input
//   http              HttpError (a kind, and a text with addresses redacted)
//   db, config, crypto, api, sync
//                     SyncError (the kinds the engine acts on and shows)
//   auth              AuthError (how a sign-in or a refresh failed)
//   cloud_provider    ProviderError (a message wrapping its causes)
// Each error type calls its human text display(). A failure that a caller
// goes on without is logged once, with what the work was for, where it is
// dropped (db/write_warning.h for the state store); never discarded silently.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vx {

// Wraps an error so that it converts into any Result with that error type.
template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& error) {
  return Err<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  template <class F, class = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Err<F> e) : state_(std::in_place_index<1>, std::move(e.error)) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // REQUIRES: ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // REQUIRES: !ok().
  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <class F, class = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Err<F> e) : error_(std::move(e.error)) {}  // NOLINT: implicit

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  // REQUIRES: !ok().
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace vx

#define VX_CONCAT_INNER(a, b) a##b
#define VX_CONCAT(a, b) VX_CONCAT_INNER(a, b)

// VX_TRY(expr): evaluates a Result; on error returns that error from the
// enclosing function (whose own Result must take the same error type).
#define VX_TRY(expr)                                      \
  do {                                                    \
    auto&& vx_try_result = (expr);                        \
    if (!vx_try_result) {                                 \
      return ::vx::err(std::move(vx_try_result).error()); \
    }                                                     \
  } while (false)

// VX_TRY_ASSIGN(decl, expr): as VX_TRY, and on success moves the value into
// `decl` (e.g. `auto rows` or an existing variable).
#define VX_TRY_ASSIGN(decl, expr) VX_TRY_ASSIGN_IMPL(VX_CONCAT(vx_try_, __LINE__), decl, expr)
#define VX_TRY_ASSIGN_IMPL(tmp, decl, expr)   \
  auto tmp = (expr);                          \
  if (!tmp) {                                 \
    return ::vx::err(std::move(tmp).error()); \
  }                                           \
  decl = std::move(tmp).value()

// Coroutine forms of the two above.
#define VX_CO_TRY(expr)                                      \
  do {                                                       \
    auto&& vx_try_result = (expr);                           \
    if (!vx_try_result) {                                    \
      co_return ::vx::err(std::move(vx_try_result).error()); \
    }                                                        \
  } while (false)
#define VX_CO_TRY_ASSIGN(decl, expr) VX_CO_TRY_ASSIGN_IMPL(VX_CONCAT(vx_try_, __LINE__), decl, expr)
#define VX_CO_TRY_ASSIGN_IMPL(tmp, decl, expr)   \
  auto tmp = (expr);                             \
  if (!tmp) {                                    \
    co_return ::vx::err(std::move(tmp).error()); \
  }                                              \
  decl = std::move(tmp).value()
